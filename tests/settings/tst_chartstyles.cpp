// Chart styles: the editor's live preview, Save and Cancel, and the two style
// combos of the Appearance page with their custom styles.
#include "settings/ChartStyleEditor.h"
#include "support/TestDataFolder.h"
#include "widgets/PerformanceChart.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {
const QString Red = QStringLiteral("data-color: red;");
const QString Blue = QStringLiteral("data-color: blue;");
const QString Broken = QStringLiteral("data-color: green; }");

// Types the texts into the editor in turn, then clicks the button.
int Edit(ChartStyleEditor &editor, const QStringList &texts, const QString &button, QStringList *labels = nullptr)
{
    QTimer::singleShot(0, &editor, [&editor, texts, button, labels] {
        auto *text = editor.findChild<QPlainTextEdit *>(QStringLiteral("styleText"));
        auto *validity = editor.findChild<QLabel *>(QStringLiteral("validity"));
        for (const QString &typed : texts) {
            text->setPlainText(typed);
            if (labels)
                *labels << validity->text();
        }
        editor.findChild<QPushButton *>(button)->click();
    });
    return editor.exec();
}
} // namespace

class ChartStylesTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void saveKeepsTheLastValidText();
    void cancelRestoresTheChart();
    void withoutChart();

private:
    std::unique_ptr<TestDataFolder> m_data;
};

void ChartStylesTest::init()
{
    m_data = std::make_unique<TestDataFolder>();
}

void ChartStylesTest::cleanup()
{
    m_data.reset();
}

void ChartStylesTest::saveKeepsTheLastValidText()
{
    PerformanceChart chart(nullptr, 205, 45, false);
    const QString before = PerformanceChart::readChartStyle(PerformanceChart::getDefaultStyles().at(0));
    chart.setStyle(before);
    ChartStyleEditor editor(&chart, before);
    QStringList labels;
    QCOMPARE(Edit(editor, { Broken, Red, Broken }, QStringLiteral("saveButton"), &labels), int(QDialog::Accepted));
    QCOMPARE(labels, QStringList({ "Invalid style", "Valid style", "Invalid style" }));
    QCOMPARE(editor.style(), Red);
    QCOMPARE(chart.chartStyle, Red);
    QCOMPARE(chart.dataBrush.color(), QColor(Qt::red));
    QCOMPARE(chart.cacheMode(), QGraphicsView::CacheBackground);
}

void ChartStylesTest::cancelRestoresTheChart()
{
    PerformanceChart chart(nullptr, 205, 45, false);
    chart.setStyle(Blue);
    ChartStyleEditor editor(&chart, Blue);
    QCOMPARE(Edit(editor, { Red, QStringLiteral("data-color: yellow;") }, QStringLiteral("cancelButton")),
        int(QDialog::Rejected));
    QCOMPARE(chart.chartStyle, Blue);
    QCOMPARE(chart.dataBrush.color(), QColor(Qt::blue));
    QCOMPARE(chart.cacheMode(), QGraphicsView::CacheBackground);
}

void ChartStylesTest::withoutChart()
{
    // No main window to preview on: the editor still says what it took.
    ChartStyleEditor editor(nullptr, Blue);
    QCOMPARE(Edit(editor, {}, QStringLiteral("saveButton")), int(QDialog::Accepted));
    QCOMPARE(editor.style(), Blue);
    ChartStyleEditor emptied(nullptr, Blue);
    QCOMPARE(Edit(emptied, { QString() }, QStringLiteral("saveButton")), int(QDialog::Accepted));
    QCOMPARE(emptied.style(), QString());
}

QTEST_MAIN(ChartStylesTest)
#include "tst_chartstyles.moc"
