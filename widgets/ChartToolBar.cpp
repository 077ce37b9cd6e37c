#include "ChartToolBar.h"

#include "PerformanceChart.h"

#include <QPaintEvent>
#include <QPainter>

ChartToolBar::ChartToolBar(QWidget *parent)
    : QToolBar(parent)
{ }

void ChartToolBar::paintEvent(QPaintEvent *event)
{
    // Without a chart there is no look to follow: nothing is painted, not
    // even the tool bar's own surface.
    const PerformanceChart *chart = findChild<PerformanceChart *>();
    if (!chart)
        return;
    QPainter painter(this);
    painter.fillRect(event->rect(), chart->infoBackgroundBrush);
    painter.setPen(QPen(chart->borderBrush, 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawRect(contentsRect().adjusted(0, 0, -1, -1));
}
