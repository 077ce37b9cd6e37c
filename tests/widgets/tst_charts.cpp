// The speed chart: stepping and painting under a style of distinct colours,
// the style texts and how a style is applied.
#include "core/Tools.h"
#include "support/Screenshot.h"
#include "support/TestDataFolder.h"
#include "widgets/ChartToolBar.h"
#include "widgets/PerformanceChart.h"

#include <QApplication>
#include <QLinearGradient>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace {

// Every part of the chart in its own opaque colour; the texts are off or
// out of the way of what the tests look at.
const QColor Grid(0xff, 0, 0);
const QColor Background(0x20, 0x20, 0x20);
const QColor InfoForeground(0, 0xff, 0);
const QColor InfoBackground(0, 0, 0xff);
const QColor LastValue(0xff, 0xff, 0);
const QColor Data(0xff, 0, 0xff);
const QColor DataFill(0, 0xff, 0xff);
const QColor Border(0x80, 0x80, 0x80);

// Builds a bare declaration sheet that names each colour as #rrggbb and turns off the maximum,
// unit and zero texts. The extra declarations in info go last, so they override earlier ones, as
// the "last value wins" row of applying shows. A single multi-argument arg() fills %1 to %9 at
// once, so a percent sign inside info is left as it is.
QString TestStyle(const QString &info = QString())
{
    return QString("grid-strips-color: %1; grid-background: %2; info-foreground-color: %3; "
                   "info-background-color: %4; last-value-color: %5; data-color: %6; "
                   "data-fill-color: %7; border-color: %8; draw-max-value: false; draw-unit: false; "
                   "draw-zero: false; %9")
        .arg(Grid.name(), Background.name(), InfoForeground.name(), InfoBackground.name(), LastValue.name(),
            Data.name(), DataFill.name(), Border.name(), info);
}

// A chart as the main window makes it, shown so that it has its real size.
std::unique_ptr<PerformanceChart> MakeChart(bool preview = false, const QString &style = TestStyle())
{
    // The chart is 205 by 45, the same size as the image that horizontalGridAndFrame grabs. The
    // preview flag is passed through, which previewHasNoLeftEdge uses.
    auto chart = std::make_unique<PerformanceChart>(nullptr, 205, 45, preview);
    chart->setStyle(style);
    chart->show();
    // A window that never gets exposed only logs a warning, so the test goes on and fails on its
    // pixel checks instead.
    if (!QTest::qWaitForWindowExposed(chart.get()))
        qWarning("the chart was not exposed");
    return chart;
}

// Returns a QColor, so QCOMPARE against the style's colours prints both colours when they differ.
QColor At(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y);
}

} // namespace

// The first group of slots covers stepping and painting with the distinct-colour style. The second
// group covers the style text: how it expands, whether it is valid, how it is applied and how a
// style is looked up by number.
class ChartsTest : public QObject
{
    Q_OBJECT

private slots:
    // Each test gets a new TestDataFolder. The "no custom ones" row of styleByNumber expects the
    // built-in fallback, so no custom styles may be left over from earlier rows.
    void init();
    void cleanup();

    void gridScrollsWithEachStep_data();
    void gridScrollsWithEachStep();
    void horizontalGridAndFrame();
    void newestSampleAndFill();
    void maximumRounding_data();
    void maximumRounding();
    void idleChartStandsStill();
    void samplesStayBounded();
    void previewHasNoLeftEdge();
    void transparentInfoLetsCurveReachTheEdge();
    void toolBarFollowsItsChart();
    void wheelChangesNothing();

    void expansion_data();
    void expansion();
    void builtInStylesApply_data();
    void builtInStylesApply();
    void validity_data();
    void validity();
    void applying_data();
    void applying();
    void styleByNumber_data();
    void styleByNumber();
    void screenshots();

private:
    std::unique_ptr<TestDataFolder> m_data;
};

void ChartsTest::init()
{
    m_data = std::make_unique<TestDataFolder>();
}

void ChartsTest::cleanup()
{
    m_data.reset();
}

void ChartsTest::gridScrollsWithEachStep_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("firstLine");
    // With no steps the first vertical line is at x offset 9. Each step moves it 3 pixels left,
    // and the pattern repeats every 9 pixels.
    QTest::newRow("fresh") << 0 << 9;
    QTest::newRow("1 step") << 1 << 6;
    QTest::newRow("2 steps") << 2 << 3;
    // At offset 0 the check loop expects lines at x = 27, 36, … because (x − 0) % 9 == 0. No line
    // is drawn at x = 0.
    QTest::newRow("3 steps (line at 0 not drawn)") << 3 << 0;
    // The offset wraps from 0 to 6, not to 9: 0 − 3 plus the 9-pixel period gives 6.
    QTest::newRow("4 steps") << 4 << 6;
}

void ChartsTest::gridScrollsWithEachStep()
{
    QFETCH(int, steps);
    QFETCH(int, firstLine);
    auto chart = MakeChart();
    for (int i = 0; i < steps; ++i)
        chart->addSample(0);
    QCOMPARE(chart->gridOffset, firstLine);

    // Samples of 0 draw no curve, so only the grid and the background are in the rows under test.
    const QImage image = chart->grab().toImage();
    // Right of the info panel, above the horizontal lines and the texts.
    for (int x = 24; x < 203; ++x) {
        // Worked example for firstLine 3: lines at x = 30, 39, 48, …, and every other x from 24 to
        // 202 is background.
        const bool line = (x - firstLine) % 9 == 0;
        QCOMPARE(At(image, x, 3), line ? Grid : Background);
    }
    // Vertical lines run from y = 1 to 43 inside the frame.
    const int x = firstLine + 27;
    QCOMPARE(At(image, x, 1), Grid);
    QCOMPARE(At(image, x, 43), Grid);
    QCOMPARE(At(image, x, 0), Border);
    QCOMPARE(At(image, x, 44), Border);
}

void ChartsTest::horizontalGridAndFrame()
{
    auto chart = MakeChart();
    // The scene is one pixel narrower than the 205-pixel widget image.
    QCOMPARE(chart->sceneRect(), QRectF(0, 0, 204, 45));
    const QImage image = chart->grab().toImage();
    QCOMPARE(image.size(), QSize(205, 45));
    for (int y = 1; y < 44; ++y) {
        // The horizontal lines are 9 pixels apart, the same pitch as the vertical ones. x = 40
        // lies between the info panel and the first vertical line for a fresh chart.
        const bool line = y == 8 || y == 17 || y == 26 || y == 35;
        QCOMPARE(At(image, 40, y), line ? Grid : Background);
    }
    // Frame all round; the left edge line in the info colour inside it.
    QCOMPARE(At(image, 100, 0), Border);
    QCOMPARE(At(image, 100, 44), Border);
    QCOMPARE(At(image, 204, 20), Border);
    // The left edge column is painted in the info background colour, not the border colour; the
    // preview chart expects the border colour here instead.
    QCOMPARE(At(image, 0, 20), InfoBackground);
    QCOMPARE(At(image, 0, 0), Border);
    // Info panel: fill, then the separator at x = 23.
    QCOMPARE(At(image, 10, 20), InfoBackground);
    QCOMPARE(At(image, 23, 20), InfoForeground);
}

void ChartsTest::newestSampleAndFill()
{
    auto chart = MakeChart();
    for (int i = 0; i < 4; ++i)
        chart->addSample(50);
    // Four samples of 50 give a maximum of 50 (see maximumRounding), so each sample is drawn at
    // the top, y = 1.
    QCOMPARE(chart->maxValue, 50);
    const QImage image = chart->grab().toImage();
    // The newest sample stands at x = 202, a sample at the maximum at y = 1.
    QCOMPARE(At(image, 202, 1), Data);
    QCOMPARE(At(image, 193, 1), Data);
    QCOMPARE(At(image, 203, 1), Background);
    // Below the curve, from y = 2 downward, is the fill colour.
    QCOMPARE(At(image, 196, 2), DataFill);
    QCOMPARE(At(image, 196, 20), DataFill);
    // Left of the oldest sample the curve falls to the anchor on the bottom.
    QCOMPARE(At(image, 180, 2), Background);
}

void ChartsTest::maximumRounding_data()
{
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<int>("maximum");
    // An empty chart and a chart of zeros both keep a maximum of 0.
    QTest::newRow("nothing yet") << QList<int>() << 0;
    QTest::newRow("zero") << QList<int> { 0 } << 0;
    // The maximum is rounded up to a multiple of 50: 1 and 50 both give 50, and 51 gives 100.
    QTest::newRow("1") << QList<int> { 1 } << 50;
    QTest::newRow("50") << QList<int> { 50 } << 50;
    QTest::newRow("51") << QList<int> { 51 } << 100;
    // The largest sample counts wherever it is in the list: 120 rounds up to 150 even though 3 and
    // 0 come after it.
    QTest::newRow("largest counts") << QList<int> { 120, 3, 0 } << 150;
}

void ChartsTest::maximumRounding()
{
    QFETCH(QList<int>, values);
    QFETCH(int, maximum);
    PerformanceChart chart(nullptr, 205, 45, false);
    for (int value : values)
        chart.addSample(value);
    chart.update();
    QCOMPARE(chart.maxValue, maximum);
    // Even with no samples added, the first entry is 0. The chart keeps this anchor sample at the
    // front.
    QCOMPARE(chart.samples.first(), 0);
}

void ChartsTest::idleChartStandsStill()
{
    PerformanceChart chart(nullptr, 205, 45, false);
    // Each of the first twelve zeros is accepted and grows the list.
    for (int i = 0; i < 12; ++i)
        QVERIFY(chart.addSample(0));
    const int offset = chart.gridOffset;
    // After the anchor and twelve zeros, a further zero is refused: the list stays at 13 and the
    // grid stops scrolling.
    QVERIFY(!chart.addSample(0));
    QVERIFY(!chart.addSample(0));
    QCOMPARE(chart.samples.size(), 13);
    QCOMPARE(chart.gridOffset, offset);

    // A non-zero sample is accepted again, and so is the zero after it, giving 13 + 2 = 15.
    QVERIFY(chart.addSample(7));
    QVERIFY(chart.addSample(0));
    QCOMPARE(chart.samples.size(), 15);
    QCOMPARE(chart.samples.last(), 0);
}

void ChartsTest::samplesStayBounded()
{
    // A chart that is no longer painted, as in a hidden tool bar.
    auto hidden = MakeChart();
    hidden->hide();
    for (int i = 1; i <= 1000; ++i)
        hidden->addSample(i);
    // With no painting, the sample list must still stay at 62 entries or fewer. The anchor 0 stays
    // first, and the newest value, 1000, is kept.
    QVERIFY2(hidden->samples.size() <= 62, qPrintable(QString::number(hidden->samples.size())));
    QCOMPARE(hidden->samples.first(), 0);
    QCOMPARE(hidden->samples.last(), 1000);
    QCOMPARE(hidden->maxValue, 1000);

    // Painting keeps the anchor and every visible sample: x = 205 - 3 d for
    // the d-th newest, down to the panel's edge at 23.
    auto chart = MakeChart();
    for (int i = 1; i <= 1000; ++i)
        chart->addSample(i);
    chart->grab();
    // The d-th newest sample stands at x = 205 − 3d, and it is kept only while x ≥ 23, so d ≤ 60.
    // That is 60 samples plus the anchor.
    QCOMPARE(chart->samples.size(), 61);
    // The oldest visible sample is the 60th newest: 1000 − 59 = 941.
    QCOMPARE(chart->samples.at(1), 1000 - 59);
}

void ChartsTest::previewHasNoLeftEdge()
{
    // A preview chart draws the border colour in its left column, where a normal chart shows the
    // info colour.
    auto preview = MakeChart(true);
    const QImage image = preview->grab().toImage();
    QCOMPARE(At(image, 0, 20), Border);
    QCOMPARE(At(image, 10, 20), InfoBackground);
}

void ChartsTest::transparentInfoLetsCurveReachTheEdge()
{
    // The appended declarations make the info panel transparent, so the curve is no longer cut off
    // at the panel's edge.
    auto chart = MakeChart(false, TestStyle("info-foreground-color: transparent; info-background-color: transparent;"));
    for (int i = 0; i < 80; ++i)
        chart->addSample(50);
    const QImage image = chart->grab().toImage();
    // The curve at y = 1 runs from x = 0 to the newest sample.
    QCOMPARE(At(image, 1, 1), Data);
    QCOMPARE(At(image, 10, 1), Data);
    QCOMPARE(At(image, 10, 20), DataFill);
    // No left edge line to see: it is painted in the transparent colour.
    QCOMPARE(At(image, 0, 20), DataFill);
    // Without the panel's edge at 23, samples are kept down to x = 205 − 3d ≥ 0, so d ≤ 68. That
    // is more than the 61 kept in samplesStayBounded.
    QVERIFY(chart->samples.size() > 65);
}

void ChartsTest::toolBarFollowsItsChart()
{
    // This colour is used by none of the chart's parts, so any pixel that still has it was not
    // painted by the tool bar or the chart.
    const QColor paper(0x12, 0x34, 0x56);
    const auto render = [&](QWidget &bar) {
        QImage image(bar.size(), QImage::Format_ARGB32);
        image.fill(paper);
        bar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };

    // A tool bar without a chart paints nothing; every fifth pixel in both directions must still
    // show the paper colour.
    ChartToolBar empty;
    empty.resize(300, 60);
    const QImage nothing = render(empty);
    for (int y = 0; y < nothing.height(); y += 5) {
        for (int x = 0; x < nothing.width(); x += 5)
            QCOMPARE(At(nothing, x, y), paper);
    }

    ChartToolBar bar;
    auto chart = new PerformanceChart(nullptr, 205, 45, false);
    chart->setStyle(TestStyle());
    bar.addWidget(chart);
    bar.resize(300, 60);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    const QImage framed = render(bar);
    // A one-pixel frame on the edge of the contents, the fill inside it.
    const QRect frame = bar.contentsRect();
    QCOMPARE(At(framed, frame.left(), frame.center().y()), Border);
    QCOMPARE(At(framed, frame.right(), frame.center().y()), Border);
    QCOMPARE(At(framed, frame.center().x(), frame.top()), Border);
    QCOMPARE(At(framed, frame.center().x(), frame.bottom()), Border);
    // The fill inside the frame is in the chart's info background colour, so the tool bar takes
    // its colours from the chart it holds.
    QCOMPARE(At(framed, frame.left() + 1, frame.top() + 1), InfoBackground);
    // The chart paints itself over the tool bar's fill.
    const QPoint inChart = chart->mapTo(&bar, QPoint(100, 3));
    // Either colour is accepted, because the point may fall on a grid line depending on where the
    // layout puts the chart.
    QVERIFY(At(framed, inChart.x(), inChart.y()) == Background || At(framed, inChart.x(), inChart.y()) == Grid);
}

void ChartsTest::wheelChangesNothing()
{
    // Counts the wheel events that reach the parent, so the test can tell whether the chart passed
    // the event on.
    struct WheelRecorder : QWidget
    {
        int turns = 0;
        void wheelEvent(QWheelEvent *event) override
        {
            ++turns;
            event->accept();
        }
    } parent;
    auto chart = new PerformanceChart(&parent, 205, 45, false);
    chart->addSample(10);
    const QList<int> samples = chart->samples;
    const QTransform transform = chart->viewportTransform();
    // The wheel is turned with Ctrl held, and the test expects neither scrolling nor zooming. The
    // event must be accepted, never reach the parent, and leave both the samples and the view
    // transform unchanged.
    QWheelEvent wheel(QPointF(50, 20), chart->mapToGlobal(QPoint(50, 20)), QPoint(), QPoint(0, -120), Qt::NoButton,
        Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart->viewport(), &wheel);
    QVERIFY(wheel.isAccepted());
    QCOMPARE(parent.turns, 0);
    QCOMPARE(chart->samples, samples);
    QCOMPARE(chart->viewportTransform(), transform);
}

void ChartsTest::expansion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // This is how nine semicolon-separated fields expand: fields 2 and 3 become the two stops of a
    // vertical gradient, and each other field fills one declaration in order.
    const QString tmpl = "grid-strips-color: %1;\n"
                         "grid-background: qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, stop:0 %2, stop:1 %3);\n"
                         "info-foreground-color: %4;\ninfo-background-color: %5;\nlast-value-color: %6;\n"
                         "data-color: %7;\ndata-fill-color: %8;\nborder-color: %9;";
    const QStringList builtIn = PerformanceChart::getDefaultStyles();

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("a colon: already a sheet") << "data-color: red;"
                                              << "data-color: red;";
    QTest::newRow("a line feed: already a sheet") << "a;b\nc"
                                                  << "a;b\nc";
    QTest::newRow("no semicolon") << "red"
                                  << "red";
    // Fields after the ninth are kept and appended as further declarations, each on its own line.
    QTest::newRow("style 9") << builtIn.at(9)
                             << QString("grid-strips-color: transparent;\n"
                                        "grid-background: qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, "
                                        "stop:0 #75d6d6, stop:1 #2aaeae);\n"
                                        "info-foreground-color: white;\ninfo-background-color: black;\n"
                                        "last-value-color: white;\ndata-color: black;\ndata-fill-color: transparent;\n"
                                        "border-color: black;\ndraw-zero: false;\nunit-alignment: bottom;");
    QTest::newRow("style 12: trailing ; ignored")
        << builtIn.at(12)
        << tmpl.arg("rgba(0, 0, 0, 50)", "transparent", "transparent", "transparent", "transparent", "black", "black",
               "rgba(40, 120, 235, 128)", "transparent");
    // A tenth field is appended to the ninth field's declaration, after ";\n".
    QTest::newRow("style 2: fill gradient")
        << builtIn.at(2)
        << tmpl.arg("transparent", "transparent", "transparent", "transparent", "transparent", "black", "transparent",
               "qlineargradient(spread:pad, x1:0, y1:0, x2:1, y2:0, stop:1 rgba(255, 255, 255, 220), "
               "stop:0 transparent)",
               "transparent;\nlast-value-alignment: right bottom");
    // With fewer than nine fields, the missing ones expand to empty values.
    QTest::newRow("three fields") << "a;b;c" << tmpl.arg("a", "b", "c", "", "", "", "", "", "");
    // The fields are inserted as they are; the test expects %2 and %9 in the input to be neither
    // substituted nor shifted.
    QTest::newRow("percent signs stay") << "%2;%9;x;x;x;x;x;x;x"
                                        << tmpl.arg("%2", "%9", "x", "x", "x", "x", "x", "x", "x");
}

void ChartsTest::expansion()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(PerformanceChart::readChartStyle(text), expected);
}

void ChartsTest::builtInStylesApply_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QColor>("data");
    QTest::addColumn<QColor>("infoBackground");
    QTest::addColumn<bool>("drawUnit");
    QTest::addColumn<bool>("drawZero");
    QTest::addColumn<int>("lastValueAlignment");
    QTest::addColumn<int>("unitAlignment");
    QTest::addColumn<int>("maxValueAlignment");

    // These are the alignment values that the built-in styles are expected to produce once
    // applied.
    const int rightBottom = Qt::AlignRight | Qt::AlignBottom;
    const int unitDefault = Qt::AlignRight | Qt::AlignHCenter | Qt::AlignVCenter;
    const int bottom = Qt::AlignBottom | Qt::AlignHCenter;
    const int rightTop = Qt::AlignRight | Qt::AlignTop;
    const QColor transparent(Qt::transparent);
    QTest::newRow("0") << 0 << transparent << transparent << true << true << rightBottom << unitDefault << rightTop;
    QTest::newRow("4") << 4 << QColor(Qt::yellow) << QColor(Qt::black) << true << false << rightBottom << bottom
                       << rightTop;
    QTest::newRow("6") << 6 << QColor(Qt::black) << QColor(Qt::white) << true << false << rightBottom << bottom
                       << rightTop;
    QTest::newRow("10") << 10 << QColor(Qt::black) << transparent << false << false
                        << int(Qt::AlignLeft | Qt::AlignVCenter) << unitDefault << int(Qt::AlignCenter);
    QTest::newRow("11") << 11 << transparent << transparent << true << true << int(Qt::AlignLeft | Qt::AlignVCenter)
                        << unitDefault << rightTop;
    QTest::newRow("12") << 12 << QColor(Qt::black) << transparent << true << true << rightBottom << unitDefault
                        << rightTop;
}

void ChartsTest::builtInStylesApply()
{
    QFETCH(int, number);
    QFETCH(QColor, data);
    QFETCH(QColor, infoBackground);
    QFETCH(bool, drawUnit);
    QFETCH(bool, drawZero);
    QFETCH(int, lastValueAlignment);
    QFETCH(int, unitAlignment);
    QFETCH(int, maxValueAlignment);

    const QStringList styles = PerformanceChart::getDefaultStyles();
    // The built-in list has 13 styles, numbered 0 to 12. styleByNumber numbers the custom styles
    // from 13 on.
    QCOMPARE(styles.size(), 13);
    const QString sheet = PerformanceChart::readChartStyle(styles.at(number));
    QVERIFY(PerformanceChart::isStyleSheetValid(sheet));

    PerformanceChart chart(nullptr, 205, 45, false);
    chart.setStyle(sheet);
    QCOMPARE(chart.chartStyle, sheet);
    QCOMPARE(chart.dataBrush.color(), data);
    QCOMPARE(chart.infoBackgroundBrush.color(), infoBackground);
    QCOMPARE(chart.drawUnit, drawUnit);
    QCOMPARE(chart.drawZero, drawZero);
    QVERIFY(chart.drawMaxValue);
    QCOMPARE(int(chart.lastValueAlignment), lastValueAlignment);
    QCOMPARE(int(chart.unitAlignment), unitAlignment);
    QCOMPARE(int(chart.maxValueAlignment), maxValueAlignment);
    // The background is always the vertical gradient of fields 2 and 3.
    QCOMPARE(chart.gridBackgroundBrush.style(), Qt::LinearGradientPattern);
}

void ChartsTest::validity_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // An empty text and bare words are both valid.
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("bare declarations") << "data-color: red; draw-unit: false;" << true;
    QTest::newRow("rule for every element") << "* { data-color: red; }" << true;
    QTest::newRow("rule for the chart type") << "PerformanceChart { data-color: red; }" << true;
    QTest::newRow("bare words are skipped") << "a;b;c" << true;
    // The rows show that an unmatched closing brace makes a text invalid.
    QTest::newRow("unmatched closing brace") << "data-color: red; }" << false;
    QTest::newRow("unmatched closing brace alone") << "}" << false;
}

void ChartsTest::validity()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(PerformanceChart::isStyleSheetValid(text), valid);
}

void ChartsTest::applying_data()
{
    // Every row starts from a chart whose curve is red and whose unit is off.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QColor>("data");
    QTest::addColumn<bool>("drawUnit");
    QTest::addColumn<bool>("drawZero");
    QTest::addColumn<int>("zeroAlignment");

    // Yellow is the data colour after a reset, as the accepted rows without a data-color show.
    // drawUnit, drawZero and zeroAlignment return to true, true and right-bottom.
    const QColor red(Qt::red), blue(Qt::blue), yellow(255, 255, 0);
    const int rightBottom = Qt::AlignRight | Qt::AlignBottom;
    // An empty text is stored as the style but resets nothing, so the red colour and the unit
    // setting from before stay.
    QTest::newRow("empty: kept, no reset") << QString() << true << red << false << true << rightBottom;
    QTest::newRow("rule for the chart type: no change")
        << "PerformanceChart { data-color: blue; }" << true << red << false << true << rightBottom;
    // A universal rule or bare declarations first reset the chart to its defaults, which turns the
    // unit back on, and then apply blue.
    QTest::newRow("universal rule: reset, then applied")
        << "* { data-color: blue; }" << true << blue << true << true << rightBottom;
    QTest::newRow("bare: reset, then applied") << "data-color: blue;" << true << blue << true << true << rightBottom;
    // Only the first universal rule is read: the draw-zero: false in the second one has no effect.
    QTest::newRow("only the first universal rule")
        << "* { data-color: blue; } * { draw-zero: false; }" << true << blue << true << true << rightBottom;
    QTest::newRow("unknown names ignored")
        << "colour: blue; data-color: blue;" << true << blue << true << true << rightBottom;
    QTest::newRow("bare words skipped") << "nonsense; data-color: blue;" << true << blue << true << true << rightBottom;
    // A rejected text keeps the earlier style text and every setting.
    QTest::newRow("rejected: nothing changes") << "data-color: blue; }" << false << red << false << true << rightBottom;
    QTest::newRow("last value wins") << "draw-zero: false; draw-zero: true;" << true << yellow << true << true
                                     << rightBottom;
    // A flag is false for "false" in any case and for 0; any other number counts as true.
    QTest::newRow("FALSE") << "draw-unit: FALSE;" << true << yellow << false << true << rightBottom;
    QTest::newRow("0") << "draw-unit: 0;" << true << yellow << false << true << rightBottom;
    QTest::newRow("other numbers") << "draw-unit: 2;" << true << yellow << true << true << rightBottom;
    QTest::newRow("left center") << "zero-alignment: left center;" << true << yellow << true << true
                                 << int(Qt::AlignLeft | Qt::AlignVCenter);
    QTest::newRow("center") << "zero-alignment: center;" << true << yellow << true << true << int(Qt::AlignCenter);
    QTest::newRow("bottom") << "zero-alignment: bottom;" << true << yellow << true << true
                            << int(Qt::AlignBottom | Qt::AlignHCenter);
    // The expanded three-field text holds empty and unknown values. It is accepted, and its data
    // colour (field 7) is empty, so the default yellow stays.
    QTest::newRow("three fields expanded")
        << PerformanceChart::readChartStyle("a;b;c") << true << yellow << true << true << rightBottom;
}

void ChartsTest::applying()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(QColor, data);
    QFETCH(bool, drawUnit);
    QFETCH(bool, drawZero);
    QFETCH(int, zeroAlignment);

    PerformanceChart chart(nullptr, 205, 45, false);
    const QString before = "data-color: red; draw-unit: false;";
    chart.setStyle(before);
    QCOMPARE(chart.dataBrush.color(), QColor(Qt::red));
    QVERIFY(!chart.drawUnit);

    chart.setStyle(text);
    // The stored text is the new one when it is accepted, and the earlier one when it is refused.
    QCOMPARE(chart.chartStyle, accepted ? text : before);
    QCOMPARE(chart.dataBrush.color(), data);
    QCOMPARE(chart.drawUnit, drawUnit);
    QCOMPARE(chart.drawZero, drawZero);
    QCOMPARE(int(chart.zeroAlignment), zeroAlignment);
}

void ChartsTest::styleByNumber_data()
{
    QTest::addColumn<QStringList>("custom");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("expected");

    const QStringList builtIn = PerformanceChart::getDefaultStyles();
    const QStringList custom { "data-color: red;", "data-color: blue;" };
    // Numbers 0 to 12 pick a built-in style.
    QTest::newRow("first") << QStringList() << 0 << builtIn.at(0);
    QTest::newRow("last built-in") << QStringList() << 12 << builtIn.at(12);
    QTest::newRow("first custom") << custom << 13 << custom.at(0);
    QTest::newRow("second custom") << custom << 14 << custom.at(1);
    // A number past the last custom style falls back to built-in style 0.
    QTest::newRow("past the custom ones") << custom << 15 << builtIn.at(0);
    QTest::newRow("no custom ones") << QStringList() << 13 << builtIn.at(0);
    // A negative number falls back to built-in style 0 as well.
    QTest::newRow("negative") << custom << -1 << builtIn.at(0);
}

void ChartsTest::styleByNumber()
{
    QFETCH(QStringList, custom);
    QFETCH(int, number);
    QFETCH(QString, expected);
    // The custom styles come from Appearance/CustomChartStyles and follow the 13 built-in ones. A
    // row without custom styles writes nothing.
    if (!custom.isEmpty())
        m_data->settings()->setValue("Appearance/CustomChartStyles", custom);
    QCOMPARE(PerformanceChart::chartStyleByNumber(number), expected);
}

void ChartsTest::screenshots()
{
    QWidget window;
    window.setAutoFillBackground(true);
    auto layout = new QVBoxLayout(&window);
    const QList<int> numbers { 0, 4, 10 };
    for (int number : numbers) {
        auto bar = new ChartToolBar(&window);
        auto chart = new PerformanceChart(&window, 205, 45, false);
        // A scroll area's size hints would stretch it in the tool bar.
        chart->setFixedSize(205, 45);
        chart->setStyle(PerformanceChart::readChartStyle(PerformanceChart::getDefaultStyles().at(number)));
        bar->addWidget(chart);
        layout->addWidget(bar);
        // The curve is 60 + 50·sin(i/6), truncated to int, so values range from 10 to 110; for
        // example, i = 9 gives 109. Every 17th sample, including i = 0, is multiplied by 0, which
        // puts zero dips in the picture.
        for (int i = 0; i < 70; ++i)
            chart->addSample(int(60 + 50 * std::sin(i / 6.0)) * (i % 17 != 0));
    }
    layout->addStretch();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The test treats an empty result from SaveScreenshot as a failure.
    QVERIFY(!SaveScreenshot(&window, "charts-styles-0-4-10").isEmpty());
}

QTEST_MAIN(ChartsTest)
#include "tst_charts.moc"
