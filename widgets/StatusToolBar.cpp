/*
 * Draws the status tool bar's frame. After each resize or relayout it hands its visible Win7Label
 * texts and stretches to Win7Label::FitTogether, which shares out their combined width.
 */
#include "widgets/StatusToolBar.h"
#include "core/SettingKeys.h"

#include "core/Tools.h"
#include "widgets/ToolBarStretch.h"
#include "widgets/Win7Label.h"

#include <QPaintEvent>
#include <QPainter>

bool StatusToolBar::event(QEvent *event)
{
    const bool handled = QToolBar::event(event);
    // Its layout has placed the widgets by now: for a new width, or for
    // texts whose width changed.
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
        FitTexts();
    return handled;
}

void StatusToolBar::FitTexts()
{
    QList<Win7Label *> labels;
    int room = 0;
    for (QObject *child : children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget || widget->isHidden())
            continue;
        if (auto *label = qobject_cast<Win7Label *>(widget)) {
            labels << label;
            room += label->width();
        } else if (dynamic_cast<ToolBarStretch *>(widget)) {
            room += widget->width();
        }
    }
    Win7Label::FitTogether(labels, room);
}

void StatusToolBar::paintEvent(QPaintEvent *event)
{
    // With the setting on, nothing is painted, so the window background shows through.
    if (SettingKeys::TransparentStatusBar.value().toBool())
        return;
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().window());
    painter.setPen(QColor(130, 135, 144));
    // The adjusted rectangle keeps the one-pixel outline inside the contents.
    painter.drawRect(contentsRect().adjusted(0, 0, -1, -1));
}
