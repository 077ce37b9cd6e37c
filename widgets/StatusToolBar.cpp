#include "widgets/StatusToolBar.h"
#include "core/SettingKeys.h"

#include "core/Tools.h"

#include <QPaintEvent>
#include <QPainter>

void StatusToolBar::paintEvent(QPaintEvent *event)
{
    if (SettingKeys::TransparentStatusBar.value().toBool())
        return;
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().window());
    painter.setPen(QColor(130, 135, 144));
    painter.drawRect(contentsRect().adjusted(0, 0, -1, -1));
}
