// The speed chart: samples, stepping and painting. Its styles are in
// PerformanceChartStyles.cpp.
#include "PerformanceChart.h"

#include <QGraphicsScene>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Every line of the chart is one pixel wide whatever the view's scale.
QPen ChartPen(const QBrush &brush)
{
    return QPen(brush, 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

// How many trailing zero samples make a chart idle.
constexpr int IdleSamples = 12;

} // namespace

PerformanceChart::PerformanceChart(QWidget *parent, int width, int height, bool preview)
    : QGraphicsView()
    , preview(preview)
{
    setParent(parent);
    scene = new QGraphicsScene(this);
    scene->setSceneRect(0, 0, width, height);
    resize(width, height);
    setScene(scene);

    // What the chart leaves unpainted shows its tool bar's fill.
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("PerformanceChart { background: transparent; }"));

    setCacheMode(QGraphicsView::CacheBackground);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    samples.append(0);
    unit = tr("KB/s");
    gridOffset = gridStep;
    resetToDefault();
}

PerformanceChart::~PerformanceChart()
{
    // The view must not reach a deleted scene while it is torn down.
    setScene(nullptr);
    delete scene;
}

void PerformanceChart::update()
{
    maxValue = samples.size() > 1 ? *std::max_element(samples.cbegin() + 1, samples.cend()) : 0;
    maxValue = int(std::ceil(float(maxValue) / float(scaleStep)) * float(scaleStep));

    gridOffset -= sampleStep;
    if (gridOffset < 0)
        gridOffset += gridStep;

    // Painting drops the samples that scroll out, but a chart that is never
    // painted (a hidden tool bar) must not grow without end. One step of
    // scrolled-out samples is left for painting, so that the curve starts
    // where it always did.
    dropSamplesLeftOf(curveLeftLimit() - sampleStep);

    invalidateScene(QRectF(), QGraphicsScene::AllLayers);
}

bool PerformanceChart::addSample(int value)
{
    if (value == 0 && samples.size() > IdleSamples
        && std::all_of(samples.cend() - IdleSamples, samples.cend(), [](int sample) { return sample == 0; }))
        return false;
    samples.append(value);
    update();
    return true;
}

void PerformanceChart::resetToDefault()
{
    gridStripsBrush = QBrush(QColor(1, 128, 64));
    QLinearGradient background(0, 0, 0, height() - 1);
    background.setColorAt(0, QColor(149, 198, 49));
    background.setColorAt(1, QColor(105, 137, 41));
    gridBackgroundBrush = QBrush(background);
    infoForegroundBrush = QBrush(QColor(255, 255, 0));
    infoBackgroundBrush = QBrush(QColor(0, 0, 0));
    lastValueBrush = QBrush(QColor(255, 255, 255));
    dataBrush = QBrush(QColor(255, 255, 0));
    dataFillBrush = QBrush(Qt::transparent);
    borderBrush = QBrush(QColor(0, 0, 0));
    drawMaxValue = true;
    drawUnit = true;
    drawZero = true;
    lastValueAlignment = Qt::AlignRight | Qt::AlignBottom;
    maxValueAlignment = Qt::AlignRight | Qt::AlignTop;
    unitAlignment = Qt::AlignRight | Qt::AlignHCenter | Qt::AlignVCenter;
    zeroAlignment = Qt::AlignRight | Qt::AlignBottom;
}

void PerformanceChart::timerEvent(QTimerEvent *)
{
    update();
}

void PerformanceChart::wheelEvent(QWheelEvent *event)
{
    // Taken and ignored: the view must not scroll, and the parents must not
    // see the turn (the application hands wheel events over unaccepted).
    event->accept();
}

void PerformanceChart::resizeEvent(QResizeEvent *event)
{
    setSceneRect(0, 0, event->size().width() - 1, event->size().height());
}

void PerformanceChart::drawBackground(QPainter *painter, const QRectF &)
{
    const QRectF area = sceneRect();
    const qreal w = area.width();
    const qreal h = area.height();
    painter->fillRect(area, gridBackgroundBrush);
    painter->setPen(ChartPen(borderBrush));
    painter->drawRect(QRectF(0, 0, w, h - 1));
    if (!preview) {
        painter->setPen(ChartPen(infoBackgroundBrush));
        painter->drawLine(QPointF(0, 1), QPointF(0, h - 2));
    }
}

void PerformanceChart::drawForeground(QPainter *painter, const QRectF &)
{
    const QRectF area = sceneRect();
    const qreal w = area.width();
    const qreal h = area.height();
    const int limit = curveLeftLimit();
    const int textLeft = limit > 0 ? infoPanelWidth + 3 : 0;

    painter->setPen(ChartPen(gridStripsBrush));
    for (int x = gridOffset; x < w - 1; x += gridStep) {
        if (x > 0)
            painter->drawLine(QPointF(x, 1), QPointF(x, int(h - 2)));
    }
    if (h - 1 > 8) {
        for (int y = 8; y < h - 1; y += gridStep)
            painter->drawLine(QPointF(1, y), QPointF(int(w - 2), y));
    }

    const double scale = maxValue > 0 ? maxValue : 1;
    if (!samples.isEmpty()) {
        QPainterPath path(QPointF(w + 1 - samples.size() * sampleStep, h - samples.first() * (h - 1) / scale));
        for (int i = 1; i < samples.size();) {
            const int x = int(w + 1 - (samples.size() - i) * sampleStep);
            if (x < limit) {
                samples.removeAt(i);
                continue;
            }
            path.lineTo(x, int(h - samples.at(i) * (h - 1) / scale));
            ++i;
        }
        QPainterPath fill = path;
        fill.lineTo(fill.currentPosition().x(), h);
        painter->fillPath(fill, dataFillBrush);
        painter->strokePath(path, ChartPen(dataBrush));
    }

    QFont font = painter->font();
    font.setPixelSize(fontPixelSize);
    painter->setFont(font);

    const int newest = samples.isEmpty() ? 0 : samples.last();
    painter->setPen(ChartPen(lastValueBrush));
    painter->drawText(QRectF(textLeft, 0, w - 3 - textLeft, h), int(lastValueAlignment),
        QString::number(newest) + QLatin1Char(' ') + unit);

    painter->fillRect(QRectF(1, 1, infoPanelWidth - 1, h - 2), infoBackgroundBrush);
    painter->setPen(ChartPen(infoForegroundBrush));
    painter->drawLine(QPointF(infoPanelWidth, 1), QPointF(infoPanelWidth, int(h - 2)));

    const QRectF infoText(1, 1, infoPanelWidth - 4, h - 2);
    if (drawMaxValue)
        painter->drawText(infoText, int(maxValueAlignment), QString::number(maxValue));
    if (drawUnit)
        painter->drawText(infoText, int(unitAlignment), unit);
    if (drawZero)
        painter->drawText(infoText, int(zeroAlignment), QStringLiteral("0"));
}

int PerformanceChart::curveLeftLimit() const
{
    const bool infoShown = infoForegroundBrush.color() != QColor(Qt::transparent)
        || infoBackgroundBrush.color() != QColor(Qt::transparent);
    return infoShown ? infoPanelWidth : 0;
}

void PerformanceChart::dropSamplesLeftOf(int limit)
{
    const qreal w = sceneRect().width();
    // Sample i lies at w + 1 - (count - i) * sampleStep: the first one that
    // is far enough right decides how many older ones go.
    int first = 1;
    while (first < samples.size() && int(w + 1 - (samples.size() - first) * sampleStep) < limit)
        ++first;
    if (first > 1)
        samples.erase(samples.begin() + 1, samples.begin() + first);
}

void PerformanceChart::repaintAll()
{
    // Switching the cache off drops the cached background outright, so the
    // next paint builds it in the new look.
    setCacheMode(QGraphicsView::CacheNone);
    invalidateScene(QRectF(), QGraphicsScene::AllLayers);
    setCacheMode(QGraphicsView::CacheBackground);
}
