// Chart styles: the editor's live preview, Save and Cancel, the two style
// combos of the Appearance page with their custom styles, and the open
// window's charts that they restyle.
#include "mainwindow/WindowFixture.h"
#include "mainwindow/Zevra.h"
#include "settings/ChartStyleEditor.h"
#include "settings/Settings.h"
#include "support/ProgramState.h"
#include "support/TestDataFolder.h"
#include "widgets/PerformanceChart.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {
// Red and Blue are valid one-rule styles whose colour the tests read back from the chart's
// dataBrush; Broken ends in a stray closing brace, and the editor labels it "Invalid style".
const QString Red = QStringLiteral("data-color: red;");
const QString Blue = QStringLiteral("data-color: blue;");
const QString Broken = QStringLiteral("data-color: green; }");

// Types the texts into the editor in turn, then clicks the button.
int Edit(ChartStyleEditor &editor, const QStringList &texts, const QString &button, QStringList *labels = nullptr)
{
    // The script is queued on a zero timer so that it runs inside exec's own event loop, after the
    // dialog is up; clicking before exec would come before the modal loop the click is meant to
    // end.
    QTimer::singleShot(0, &editor, [&editor, texts, button, labels] {
        auto *text = editor.findChild<QPlainTextEdit *>(QStringLiteral("styleText"));
        auto *validity = editor.findChild<QLabel *>(QStringLiteral("validity"));
        for (const QString &typed : texts) {
            text->setPlainText(typed);
            // The label is read straight after each setPlainText, which gives one entry per typed
            // text, taken before the next text replaces it.
            if (labels)
                *labels << validity->text();
        }
        // The button is found by its object name, "saveButton" or "cancelButton"; its click ends
        // exec with Accepted or Rejected, and Edit returns that result.
        editor.findChild<QPushButton *>(button)->click();
    });
    return editor.exec();
}

// Opens the box's "Edit" and answers the editor: the texts typed in turn,
// then the button.
void EditFromBox(Settings *dialog, QComboBox *box, const QStringList &texts, const QString &button)
{
    // The signal is emitted at once in this thread, as a right click on the box would emit it, so
    // the box's menu already exists when findChild looks for it on the next line.
    QMetaObject::invokeMethod(
        dialog, [box] { emit box->customContextMenuRequested(QPoint(5, 5)); }, Qt::DirectConnection);
    auto *menu = box->findChild<QMenu *>();
    QVERIFY(menu);
    // The first action is taken as "Edit". The menu is closed right away, and the action is
    // triggered below with no menu on screen.
    QAction *edit = menu->actions().value(0);
    menu->close();
    // The editor that the action opens is modal and runs its own loop, so this 10 ms poll is
    // started before the trigger. It waits until the editor is the active, visible modal widget,
    // then types and clicks. Stopping the poll and calling deleteLater make the script run only
    // once and free the parentless timer.
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, texts, button] {
        auto *editor = qobject_cast<ChartStyleEditor *>(QApplication::activeModalWidget());
        if (!editor || !editor->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        auto *text = editor->findChild<QPlainTextEdit *>(QStringLiteral("styleText"));
        for (const QString &typed : texts)
            text->setPlainText(typed);
        editor->findChild<QPushButton *>(button)->click();
    });
    poll->start();
    // The trigger returns after the poll's click has closed the editor, so callers check the saved
    // result straight after EditFromBox.
    edit->trigger();
}
} // namespace

// Combo indices count the built-in styles first, 0 to 12, and then the custom styles in list order
// from 13. The checks depend on this layout.
class ChartStylesTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void saveKeepsTheLastValidText();
    void cancelRestoresTheChart();
    void withoutChart();

    void previews();
    void unEditedBuiltInIsAppended();
    void editedCustomKeepsBothBoxes();
    void emptiedCustomGoesAndTheOtherBoxFollows_data();
    void emptiedCustomGoesAndTheOtherBoxFollows();
    void windowChartsFollowTheSettings();

private:
    // Each test gets its own settings store: it is made in init and dropped in cleanup.
    std::unique_ptr<TestDataFolder> m_data;
};

void ChartStylesTest::init()
{
    m_data = std::make_unique<TestDataFolder>();
    ResetProgramState();
}

void ChartStylesTest::cleanup()
{
    m_data.reset();
}

void ChartStylesTest::saveKeepsTheLastValidText()
{
    PerformanceChart chart(nullptr, 205, 45, false);
    // The editor starts from the expanded sheet of the first built-in style, not from its short
    // text.
    const QString before = PerformanceChart::readChartStyle(PerformanceChart::getDefaultStyles().at(0));
    chart.setStyle(before);
    ChartStyleEditor editor(&chart, before);
    QStringList labels;
    // Broken, Red and Broken are typed in turn. Save still yields Red, the last valid text rather
    // than the last typed one, and the chart is left showing Red as well.
    QCOMPARE(Edit(editor, { Broken, Red, Broken }, QStringLiteral("saveButton"), &labels), int(QDialog::Accepted));
    QCOMPARE(labels, QStringList({ "Invalid style", "Valid style", "Invalid style" }));
    QCOMPARE(editor.style(), Red);
    QCOMPARE(chart.chartStyle, Red);
    QCOMPARE(chart.dataBrush.color(), QColor(Qt::red));
    // After previewing, the chart is back in background caching; the Cancel case checks this too.
    QCOMPARE(chart.cacheMode(), QGraphicsView::CacheBackground);
}

void ChartStylesTest::cancelRestoresTheChart()
{
    PerformanceChart chart(nullptr, 205, 45, false);
    chart.setStyle(Blue);
    ChartStyleEditor editor(&chart, Blue);
    // Two valid texts are previewed and then cancelled, so both the style text and the brush must
    // return to Blue.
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
    // With nothing typed, Save hands back the starting text. An emptied text is handed back empty,
    // which the Settings page takes as removal.
    QCOMPARE(Edit(editor, {}, QStringLiteral("saveButton")), int(QDialog::Accepted));
    QCOMPARE(editor.style(), Blue);
    ChartStyleEditor emptied(nullptr, Blue);
    QCOMPARE(Edit(emptied, { QString() }, QStringLiteral("saveButton")), int(QDialog::Accepted));
    QCOMPARE(emptied.style(), QString());
}

void ChartStylesTest::previews()
{
    // Index 14 is the second custom style, Blue.
    m_data->settings()->setValue(QStringLiteral("Appearance/CustomChartStyles"), QStringList({ Red, Blue }));
    m_data->settings()->setValue(QStringLiteral("Appearance/UploadChartStyle"), 14);
    Settings dialog(nullptr, false);
    for (QComboBox *box : { dialog.ui.downloadChartStyle, dialog.ui.uploadChartStyle }) {
        // Each box holds the 13 built-in styles plus the two custom ones, shown as 360 by 45 image
        // previews with no text.
        QCOMPARE(box->count(), 13 + 2);
        for (int index = 0; index < box->count(); ++index) {
            QVERIFY(box->itemText(index).isEmpty());
            QCOMPARE(box->itemIcon(index).availableSizes().value(0), QSize(360, 45));
        }
    }
    // Each preview shows its own style on the same samples.
    QVERIFY(dialog.ui.downloadChartStyle->itemIcon(13).pixmap(360, 45).toImage()
        != dialog.ui.downloadChartStyle->itemIcon(14).pixmap(360, 45).toImage());
    // The download box has no stored key and starts at 0. The upload box starts at the stored 14.
    QCOMPARE(dialog.ui.downloadChartStyle->currentIndex(), 0);
    QCOMPARE(dialog.ui.uploadChartStyle->currentIndex(), 14);
    // Opening wrote nothing.
    QVERIFY(!m_data->settings()->contains(QStringLiteral("Appearance/DownloadChartStyle")));
    dialog.close();
}

void ChartStylesTest::unEditedBuiltInIsAppended()
{
    m_data->settings()->setValue(QStringLiteral("Appearance/UploadChartStyle"), 3);
    QPointer<Settings> dialog = new Settings(nullptr, false);
    // The download box is set to the third built-in style, which is then saved without being typed
    // over.
    dialog->ui.downloadChartStyle->setCurrentIndex(2);
    EditFromBox(dialog, dialog->ui.downloadChartStyle, {}, QStringLiteral("saveButton"));
    // The editor started from the expanded sheet, which is not the short
    // built-in text: a new custom style, chosen in the edited box only.
    const QString expanded = PerformanceChart::readChartStyle(PerformanceChart::getDefaultStyles().at(2));
    QCOMPARE(dialog->customChartStyles, QStringList(expanded));
    QCOMPARE(m_data->settings()->value(QStringLiteral("Appearance/CustomChartStyles")).toStringList(),
        QStringList(expanded));
    // The 13 built-in styles plus the new one give 14 entries, and the edited box moves to the new
    // one at 13. The upload box stays at 3, and both indices are written at once.
    QCOMPARE(dialog->ui.downloadChartStyle->count(), 14);
    QCOMPARE(dialog->ui.downloadChartStyle->currentIndex(), 13);
    QCOMPARE(dialog->ui.uploadChartStyle->currentIndex(), 3);
    QCOMPARE(m_data->settings()->value(QStringLiteral("Appearance/DownloadChartStyle")).toInt(), 13);
    QCOMPARE(m_data->settings()->value(QStringLiteral("Appearance/UploadChartStyle")).toInt(), 3);
    dialog->close();
    delete dialog;
}

void ChartStylesTest::editedCustomKeepsBothBoxes()
{
    m_data->settings()->setValue(QStringLiteral("Appearance/CustomChartStyles"), QStringList({ Red, Blue }));
    m_data->settings()->setValue(QStringLiteral("Appearance/DownloadChartStyle"), 13);
    m_data->settings()->setValue(QStringLiteral("Appearance/UploadChartStyle"), 14);
    QPointer<Settings> dialog = new Settings(nullptr, false);
    const QString yellow = QStringLiteral("data-color: yellow;");
    // The upload box's custom style at 14 (Blue) is edited. Saving the valid yellow replaces Blue
    // in place, so neither box's index moves.
    EditFromBox(dialog, dialog->ui.uploadChartStyle, { Broken, yellow, Broken }, QStringLiteral("saveButton"));
    QCOMPARE(dialog->customChartStyles, QStringList({ Red, yellow }));
    QCOMPARE(dialog->ui.downloadChartStyle->currentIndex(), 13);
    QCOMPARE(dialog->ui.uploadChartStyle->currentIndex(), 14);
    QCOMPARE(m_data->settings()->value(QStringLiteral("Appearance/CustomChartStyles")).toStringList(),
        QStringList({ Red, yellow }));

    // Cancel changes nothing.
    EditFromBox(dialog, dialog->ui.uploadChartStyle, { Blue }, QStringLiteral("cancelButton"));
    QCOMPARE(dialog->customChartStyles, QStringList({ Red, yellow }));
    dialog->close();
    delete dialog;
}

void ChartStylesTest::emptiedCustomGoesAndTheOtherBoxFollows_data()
{
    // "other" is the upload box's starting index. "follows" is where it should land after the
    // download box's custom at 14 (Blue) is emptied and removed. For example, 15 (green) shifts
    // down to 14, 14 falls back to built-in 0, and 13 and 4 stay where they are.
    QTest::addColumn<int>("other");
    QTest::addColumn<int>("follows");
    QTest::newRow("other on a built-in style") << 4 << 4;
    QTest::newRow("other before the removed one") << 13 << 13;
    QTest::newRow("other on the removed one") << 14 << 0;
    QTest::newRow("other after the removed one") << 15 << 14;
}

void ChartStylesTest::emptiedCustomGoesAndTheOtherBoxFollows()
{
    QFETCH(int, other);
    QFETCH(int, follows);
    const QString green = QStringLiteral("data-color: green;");
    m_data->settings()->setValue(QStringLiteral("Appearance/CustomChartStyles"), QStringList({ Red, Blue, green }));
    m_data->settings()->setValue(QStringLiteral("Appearance/DownloadChartStyle"), 14);
    m_data->settings()->setValue(QStringLiteral("Appearance/UploadChartStyle"), other);
    QPointer<Settings> dialog = new Settings(nullptr, false);
    EditFromBox(dialog, dialog->ui.downloadChartStyle, { QString() }, QStringLiteral("saveButton"));
    QCOMPARE(dialog->customChartStyles, QStringList({ Red, green }));
    // The 13 built-in styles plus Red and green give 15 entries. The download box keeps index 14,
    // which now holds green.
    QCOMPARE(dialog->ui.downloadChartStyle->count(), 15);
    QCOMPARE(dialog->ui.downloadChartStyle->currentIndex(), 14);
    QCOMPARE(dialog->ui.uploadChartStyle->currentIndex(), follows);
    QCOMPARE(m_data->settings()->value(QStringLiteral("Appearance/UploadChartStyle")).toInt(), follows);
    QCOMPARE(m_data->settings()->value(QStringLiteral("Appearance/DownloadChartStyle")).toInt(), 14);
    QCOMPARE(m_data->settings()->value(QStringLiteral("Appearance/CustomChartStyles")).toStringList(),
        QStringList({ Red, green }));
    dialog->close();
    delete dialog;
}

void ChartStylesTest::windowChartsFollowTheSettings()
{
    // The settings of the open window restyle its own charts: a style chosen
    // shows on its chart at once and the other chart keeps its look; an edit
    // previews on the chart it edits, and the saved text stays on it.
    m_data.reset();
    WindowFixture world;
    const std::unique_ptr<Zevra> window = world.Open();
    // The dialog is opened through the window's own action, which ties the dialog to this window's
    // charts.
    window->on_actionUstawienia_triggered();
    Settings *dialog = window->settingsDialog;
    QVERIFY(dialog);
    const QString uploadLook = window->uploadChart.chartStyle;
    const QStringList builtIn = PerformanceChart::getDefaultStyles();
    // "chosen" is the expanded sheet of built-in style 3. It is checked to differ first, so that
    // the match below shows a real restyle.
    const QString chosen = PerformanceChart::readChartStyle(builtIn.at(3));
    QVERIFY(window->downloadChart.chartStyle != chosen);

    dialog->ui.downloadChartStyle->setCurrentIndex(3);
    QCOMPARE(window->downloadChart.chartStyle, chosen);
    QCOMPARE(window->downloadChart.cacheMode(), QGraphicsView::CacheBackground);
    QCOMPARE(window->uploadChart.chartStyle, uploadLook);

    EditFromBox(dialog, dialog->ui.uploadChartStyle, { Red }, QStringLiteral("saveButton"));
    QCOMPARE(window->uploadChart.chartStyle, Red);
    QCOMPARE(window->uploadChart.dataBrush.color(), QColor(Qt::red));
    QCOMPARE(window->uploadChart.cacheMode(), QGraphicsView::CacheBackground);
    QCOMPARE(window->downloadChart.chartStyle, chosen);
    // The window fixture's own data folder holds the settings the dialog wrote.
    QSettings *settings = world.folder.settings();
    QCOMPARE(settings->value("Appearance/DownloadChartStyle").toInt(), 3);
    // The edited built-in upload style was saved as a new custom style. It sits just after the
    // built-in styles, so its index equals their count.
    QCOMPARE(settings->value("Appearance/UploadChartStyle").toInt(), builtIn.size());
}

QTEST_MAIN(ChartStylesTest)
#include "tst_chartstyles.moc"
