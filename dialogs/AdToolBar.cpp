/*
 * Wraps one AdWidget in a non-floating tool bar that starts hidden and shows itself once the ad
 * has loaded. From then on it refuses close and hide events.
 */
#include "AdToolBar.h"

#include <QCloseEvent>
#include <QHideEvent>

AdToolBar::AdToolBar(QWidget *parent)
    : QToolBar(parent)
    , widget(this)
{
    setFloatable(false);
    setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    setObjectName(QStringLiteral("Ads"));
    setWindowTitle(tr("Ads"));
    // Queued, so show runs after adReady has returned.
    connect(&widget, &AdWidget::adLoaded, this, &QWidget::show, Qt::QueuedConnection);
    addWidget(&widget);
    hide();
}

void AdToolBar::setAd(const Ad &ad)
{
    widget.setAd(ad);
}

void AdToolBar::closeEvent(QCloseEvent *e)
{
    if (widget.IsLoaded())
        e->ignore();
    else
        QToolBar::closeEvent(e);
}

void AdToolBar::hideEvent(QHideEvent *e)
{
    if (widget.IsLoaded())
        e->ignore();
    else
        QToolBar::hideEvent(e);
}
