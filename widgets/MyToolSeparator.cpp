/*
 * Draws a dark line beside a white one across a tool bar, in a widget fixed at 6 pixels thick. The
 * orientation runs opposite to the parent tool bar's and is rechecked on every paint, so the
 * separator follows a bar that is turned. The dark colour is the opaque colorization colour when
 * the status bar or main window is transparent, otherwise the window colour darkened.
 */
#include "widgets/MyToolSeparator.h"
#include "core/SettingKeys.h"

#include "core/Tools.h"
#include "widgets/QtWin.h"

#include <QPaintEvent>
#include <QPainter>
#include <QToolBar>

MyToolSeparator::MyToolSeparator(bool inStatusBar, QWidget *parent)
    : QWidget(parent)
    , inStatusBar(inStatusBar)
{
    // A parent that is no tool bar keeps the default vertical orientation.
    if (auto *toolBar = qobject_cast<QToolBar *>(parent))
        orientation = toolBar->orientation() == Qt::Horizontal ? Qt::Vertical : Qt::Horizontal;
    applyOrientation();
}

void MyToolSeparator::updateOrientation()
{
    auto *toolBar = qobject_cast<QToolBar *>(parentWidget());
    if (!toolBar)
        return;
    const Qt::Orientation wanted = toolBar->orientation() == Qt::Horizontal ? Qt::Vertical : Qt::Horizontal;
    // Called from paintEvent: touching the geometry when nothing changed
    // would make the tool bar lay out and repaint again, for ever.
    if (wanted == orientation)
        return;
    orientation = wanted;
    applyOrientation();
}

// setFixedWidth and setFixedHeight also set a maximum, so the other dimension's maximum is lifted
// in case the previous orientation had fixed it.
void MyToolSeparator::applyOrientation()
{
    if (orientation == Qt::Vertical) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::MinimumExpanding);
        setFixedWidth(6);
        setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
        setFixedHeight(6);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

void MyToolSeparator::paintEvent(QPaintEvent *event)
{
    if (!event)
        return;
    updateOrientation();

    const bool transparent = inStatusBar ? SettingKeys::TransparentStatusBar.value().toBool()
                                         : SettingKeys::TransparentMainWindow.value().toBool();
    QColor dark;
    if (transparent) {
        // Forced opaque so the colour's own alpha does not fade the line; the 0.55 opacity below
        // applies to both lines.
        dark = QtWin::colorizatinColor();
        dark.setAlphaF(1.0);
    } else {
        dark = palette().color(QPalette::Window).darker(200);
    }

    QPainter painter(this);
    painter.setOpacity(0.55);
    // The lines run four pixels in from each end of the painted area.
    const int h = event->rect().height();
    const int w = event->rect().width();
    if (orientation == Qt::Vertical) {
        painter.setPen(dark);
        painter.drawLine(2, 4, 2, h - 4);
        painter.setPen(Qt::white);
        painter.drawLine(3, 4, 3, h - 4);
    } else {
        painter.setPen(dark);
        painter.drawLine(4, 2, w - 4, 2);
        painter.setPen(Qt::white);
        painter.drawLine(4, 3, w - 4, 3);
    }
}
