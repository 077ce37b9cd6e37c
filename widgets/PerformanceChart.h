#pragma once

#include <QBrush>
#include <QGraphicsView>
#include <QList>
#include <QString>
#include <QStringList>

class QGraphicsScene;

// The small scrolling chart of transfer speed. Nothing lives in its scene:
// the background layer (fill, frame) is painted into the view's background
// cache, the grid, curve and texts over it. Every new sample moves the curve
// and the vertical grid one step to the left.
class PerformanceChart : public QGraphicsView
{
    Q_OBJECT

public:
    PerformanceChart(QWidget *parent, int width, int height, bool preview);
    ~PerformanceChart() override;

    // One step: new scale maximum, grid moved left, everything repainted.
    // Hides QWidget::update() on purpose; owners call it after appending a
    // sample.
    void update();
    // Appends a sample in KB/s and steps, unless the chart has been idle
    // for a while and the sample is 0 again: an idle chart stands still.
    // Returns whether the chart stepped.
    bool addSample(int value);
    void resetToDefault();

    // Chart styles: a short one-line form that expands into a style sheet
    // of chart properties, the built-in list, and applying a sheet.
    static QString readChartStyle(const QString &text);
    static bool isStyleSheetValid(const QString &styleSheet);
    static QStringList getDefaultStyles();
    // The style text of a stored style number: the built-in styles followed
    // by the user's own; a number outside that list gives style 0.
    static QString chartStyleByNumber(int number);
    void setStyle(const QString &styleSheet);

    // Speed samples in KB/s, oldest first. Entry 0 is the anchor, always 0;
    // painting drops what has scrolled out of view.
    QList<int> samples;
    // The last style text setStyle accepted.
    QString chartStyle;

    int maxValue = 0;
    int sampleStep = 3;
    int gridStep = 9;
    int gridOffset = 9;
    int infoPanelWidth = 23;
    int fontPixelSize = 9;
    int scaleStep = 50;
    QString unit;
    bool preview = false;

    QBrush gridStripsBrush;
    QBrush gridBackgroundBrush;
    QBrush infoForegroundBrush;
    QBrush infoBackgroundBrush;
    QBrush lastValueBrush;
    QBrush dataBrush;
    QBrush dataFillBrush;
    QBrush borderBrush;
    bool drawMaxValue = true;
    bool drawUnit = true;
    bool drawZero = true;
    Qt::Alignment lastValueAlignment;
    Qt::Alignment unitAlignment;
    Qt::Alignment maxValueAlignment;
    Qt::Alignment zeroAlignment;

protected:
    void timerEvent(QTimerEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;

private:
    // Samples left of this x have scrolled out of view: the info panel's
    // edge, or 0 when the panel is see-through.
    int curveLeftLimit() const;
    // Drops the samples that lie further left than `limit`, keeping the
    // anchor.
    void dropSamplesLeftOf(int limit);
    void repaintAll();

    QGraphicsScene *scene = nullptr;
};
