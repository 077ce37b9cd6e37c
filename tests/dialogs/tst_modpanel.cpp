// The moderator panel against stand-in file servers on loopback: the rows
// pasted hashcodes give, the header box, the check's outcomes and details,
// moderator deletions, and the bound on operations running at once.
#include "core/Global.h"
#include "core/ZevraHostClient.h"
#include "dialogs/ModPanel.h"
#include "standin/HashcodeMaker.h"
#include "standin/StandinFileServer.h"
#include "support/ClosedPort.h"
#include "support/ModalAnswerer.h"
#include "support/ProgramState.h"
#include "support/Screenshot.h"
#include "support/SpokenLanguage.h"
#include "support/StandinModeratorService.h"
#include "support/TestDataFolder.h"
#include "widgets/MyHeaderView.h"
#include "widgets/MyListWidget.h"

#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QTest>
#include <QTextEdit>

#include <memory>

namespace {
// Server ids the moderator service knows; in checkOutcomes a file on RefusingServerId ends as a
// connection error.
const int ServerId = StandinModeratorService::FileServerId;
const int RefusingServerId = StandinModeratorService::RefusingServerId;
// How long the panel may take to finish what it runs: on a machine running
// two suites at once, thirty checks took more than twenty seconds.
const int Wait = 60000;
// The moderator value the service accepts; deletion_data also tries this value plus one.
const qint64 ModeratorValue = StandinModeratorService::ModeratorValue;

// Column 4 holds each row's status text, which the tests compare with the expected outcome.
QString Status(const QTreeWidgetItem *row)
{
    return row->text(4);
}
} // namespace

class TestModPanel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rowsAndHeaderBox();
    void checkOutcomes();
    void atMostEightAtOnce();
    void typingWhileChecksRunIsSafe();
    void silentServerFreesItsSlot();
    void deletion_data();
    void deletion();
    void noModeratorBitNoWindow();
    void markupInAFileNameIsText();

private:
    // A file on the stand-in, `stored` bytes long, named by a hashcode that
    // says `size` bytes.
    HashcodeMaker Store(const QString &name, qint64 size, qint64 stored, int serverId = ServerId);
    ModPanel *Open(const QString &texts);
    // Each lookup is by object name and runs afresh on every call.
    MyListWidget *List() const { return m_panel->findChild<MyListWidget *>(QStringLiteral("hcList")); }
    QPushButton *Button(const char *name) const { return m_panel->findChild<QPushButton *>(QLatin1String(name)); }
    QString Details() const { return m_panel->findChild<QLabel *>(QStringLiteral("label"))->text(); }
    bool WaitForStatuses(const QStringList &notThese);

    std::unique_ptr<TestDataFolder> m_data;
    std::unique_ptr<StandinModeratorService> m_service;
    std::unique_ptr<ModalAnswerer> m_answerer;
    // A QPointer because the panel deletes itself on close or when it refuses to open; it turns
    // null once deleted, and cleanup's delete then does nothing.
    QPointer<ModPanel> m_panel;
};

void TestModPanel::init()
{
    m_data = std::make_unique<TestDataFolder>();
    ResetProgramState();
    // The service is built on this test's settings, so it must come after the data folder and the
    // reset.
    m_service = std::make_unique<StandinModeratorService>(m_data->settings());
    // Answers the modal dialogs the panel opens; tests set the button to press before the click
    // that opens one.
    m_answerer = std::make_unique<ModalAnswerer>();
}

void TestModPanel::cleanup()
{
    // The panel goes first, before the service it talks to.
    delete m_panel;
    m_answerer.reset();
    // Objects handed to deleteLater are destroyed now, while the service still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_service.reset();
    m_data.reset();
}

HashcodeMaker TestModPanel::Store(const QString &name, qint64 size, qint64 stored, int serverId)
{
    // The hashcode claims size bytes on serverId; the service holds a file under its remote name
    // only when stored is 0 or more.
    HashcodeMaker maker = HashcodeMaker::ForFile(name, size, serverId);
    maker.uploader = QStringLiteral("uploader");
    if (stored >= 0)
        m_service->files.Store(maker.remoteName, QByteArray(int(stored), 'z'), maker.FileKey(), maker.FileIv());
    return maker;
}

ModPanel *TestModPanel::Open(const QString &texts)
{
    m_panel = new ModPanel(nullptr, texts);
    // WA_DeleteOnClose makes the panel delete itself when it is closed, and m_panel then turns
    // null.
    m_panel->setAttribute(Qt::WA_DeleteOnClose);
    m_panel->show();
    return m_panel;
}

// Polls while processing events until no row shows any of the given statuses, and returns false if
// Wait ms pass first; with an empty list it is true at once.
bool TestModPanel::WaitForStatuses(const QStringList &notThese)
{
    return QTest::qWaitFor(
        [&] {
            for (const QTreeWidgetItem *row : List()->getAllItems(false)) {
                if (notThese.contains(Status(row)))
                    return false;
            }
            return true;
        },
        Wait);
}

void TestModPanel::rowsAndHeaderBox()
{
    const QString a = Store(QStringLiteral("a.bin"), 10, 10).Text();
    const QString b = Store(QStringLiteral("b.bin"), 10, 10).Text();
    QString damaged = Store(QStringLiteral("c.bin"), 10, 10).Text();
    // Overwriting the 30 characters that end 10 before the end breaks the hashcode, and the panel
    // makes no row for it: three lines, two rows.
    damaged.replace(damaged.size() - 40, 30, QString(30, QLatin1Char('A')));
    Open(a + "\n" + damaged + "\n" + b + "\n");

    MyListWidget *list = List();
    MyHeaderView *header = list->header();
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("a.bin"));
    QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("b.bin"));
    for (const QTreeWidgetItem *row : list->getAllItems(false)) {
        QCOMPARE(row->checkState(0), Qt::Checked);
        QCOMPARE(Status(row), QStringLiteral("Not checked"));
    }
    // checkState is 1 when every row is checked, 2 when some are and 0 when none are, as the steps
    // below show.
    QCOMPARE(header->checkState, 1);
    QCOMPARE(list->selectedItems().value(0), list->topLevelItem(0));
    // Before any check the first row is selected and its details show the name, with the size from
    // the hashcode still empty.
    QVERIFY(Details().startsWith(QStringLiteral("File name: <b>a.bin</b><br />File size in hashcode:\t<br />")));
    // Delete and Edit stay disabled until a check has been started.
    QVERIFY(!Button("deleteFile")->isEnabled());
    QVERIFY(!Button("save")->isEnabled());

    // The header box follows the rows; a click on it sets them all.
    list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    QCOMPARE(header->checkState, 2);
    list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    QCOMPARE(header->checkState, 0);
    const QPoint box(header->sectionViewportPosition(0) + 5, header->height() / 2);
    // A click on the box, 5 px into section 0 and halfway down, checks every row when none is
    // checked.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, box);
    QCOMPARE(header->checkState, 1);
    QCOMPARE(list->topLevelItem(1)->checkState(0), Qt::Checked);
    list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    QCOMPARE(header->checkState, 2);
    // From the partial state a click clears every row.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, box);
    QCOMPARE(header->checkState, 0);
    QCOMPARE(list->topLevelItem(1)->checkState(0), Qt::Unchecked);
}

void TestModPanel::checkOutcomes()
{
    // Five cases: whole, stored one byte short of what its hashcode says, not stored, on the
    // refusing server, and on id 99, which the service does not know.
    const HashcodeMaker equal = Store(QStringLiteral("equal.bin"), 1000, 1000);
    const HashcodeMaker longer = Store(QStringLiteral("longer.bin"), 1001, 1000);
    const HashcodeMaker missing = Store(QStringLiteral("missing.bin"), 1000, -1);
    const HashcodeMaker refused = Store(QStringLiteral("refused.bin"), 1000, -1, RefusingServerId);
    const HashcodeMaker unknown = Store(QStringLiteral("unknown.bin"), 1000, -1, 99);
    const qint64 uploaded = QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)).toSecsSinceEpoch();
    const qint64 downloaded = QDateTime(QDate(2022, 8, 9), QTime(10, 11, 12)).toSecsSinceEpoch();
    // Only the first two files get upload and last-download times.
    for (const QString &name : { equal.remoteName, longer.remoteName }) {
        m_service->files.files[name].uploadTime = uploaded;
        m_service->files.files[name].lastDownloadTime = downloaded;
    }
    Open(QStringList { equal.Text(), longer.Text(), missing.Text(), refused.Text(), unknown.Text() }.join('\n'));
    // The click enables Delete and Edit at once, before any result arrives.
    QTest::mouseClick(Button("sprawdz"), Qt::LeftButton);
    QVERIFY(Button("deleteFile")->isEnabled());
    QVERIFY(Button("save")->isEnabled());
    QVERIFY(WaitForStatuses({ QStringLiteral("Checking...") }));

    const QList<QTreeWidgetItem *> rows = List()->getAllItems(false);
    struct Expected
    {
        QString status;
        Qt::CheckState check;
        QColor colour;
    };
    // Expected per row in order: only the whole file passes and is unchecked; every failure stays
    // checked for deletion and shows red.
    const QList<Expected> expected {
        { "OK", Qt::Unchecked, Qt::darkGreen },
        { "INCOMPLETE", Qt::Checked, Qt::red },
        { "File doesn't exist!", Qt::Checked, Qt::red },
        { "Connection error!", Qt::Checked, Qt::red },
        { "Connection error!", Qt::Checked, Qt::red },
    };
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(Status(rows.at(i)), expected.at(i).status);
        QCOMPARE(rows.at(i)->checkState(0), expected.at(i).check);
        QCOMPARE(rows.at(i)->foreground(4).color(), expected.at(i).colour);
    }
    // Nothing but the good server was asked: the unknown id tried no other.
    QCOMPARE(m_service->files.requests.size(), 3);

    // A second check runs again on the rows still checked, and only there.
    // (The port that worked is tried on every server: the refusing one is
    // kept refusing.)
    m_data->settings()->setValue("Connection/FSPort", ClosedPort());
    QTest::mouseClick(Button("sprawdz"), Qt::LeftButton);
    QVERIFY(WaitForStatuses({ QStringLiteral("Checking...") }));
    // Only the longer and missing files reach this server again, 3 + 2 = 5; the whole file, now
    // unchecked, is not checked again.
    QCOMPARE(m_service->files.requests.size(), 5);

    // Each time on its own line: the upload-finished time, then the last download.
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    // Selecting a row rebuilds the details, which QTRY waits for.
    List()->setCurrentItem(rows.at(0));
    QTRY_VERIFY(Details().contains(QStringLiteral("Upload finished on:\t<b style=\"color: green;\">%1</b>")
                                       .arg(QDateTime::fromSecsSinceEpoch(uploaded).toString(format))));
    QVERIFY(Details().contains(QStringLiteral("Last download:\t<b style=\"color: green;\">%1</b>")
                                   .arg(QDateTime::fromSecsSinceEpoch(downloaded).toString(format))));
    QVERIFY(Details().contains(QStringLiteral("File size on server:\t<b style=\"color: green;\">")));
    QVERIFY(Details().contains(QStringLiteral("(1000 bytes)</b>")));
    List()->setCurrentItem(rows.at(1));
    // For the incomplete file the last download shows as dashes in red, and the size given is the
    // hashcode's 1001 bytes.
    QTRY_VERIFY(Details().contains(QStringLiteral("Last download:\t<b style=\"color: red;\"><i> ---- </i></b>")));
    QVERIFY(Details().contains(QStringLiteral("(1001 bytes)")));
    // A server the list does not hold gives its file no address.
    List()->setCurrentItem(rows.at(4));
    QTRY_VERIFY(Details().contains(QStringLiteral("unknown.bin")));
    // The path has no host part: it is a slash and the remote name alone.
    QVERIFY2(Details().endsWith(QStringLiteral("Path to file on server: <b>/%1</b>").arg(unknown.remoteName)),
        qPrintable(Details()));
    SaveScreenshot(m_panel, QStringLiteral("modpanel-checked"));

    // Deleting the rows still checked: the incomplete file goes; the missing
    // one cannot be deleted; the others reach no server.
    m_data->settings()->setValue("Connection/FSPort", ClosedPort());
    // The answerer presses Yes on the confirmation.
    m_answerer->answer(QStringLiteral("Yes"));
    QTest::mouseClick(Button("deleteFile"), Qt::LeftButton);
    QVERIFY(WaitForStatuses({ QStringLiteral("Deleting...") }));
    QCOMPARE(Status(rows.at(1)), QStringLiteral("File has been removed from server."));
    QCOMPARE(Status(rows.at(2)), QStringLiteral("Cannot delete this file!"));
    QCOMPARE(Status(rows.at(3)), QStringLiteral("Connection error!"));
    QCOMPARE(m_service->files.deletions, QStringList { longer.remoteName });
    SaveScreenshot(m_panel, QStringLiteral("modpanel-outcomes"));

    // "Edit hashcode" opens the selected row's hashcode, modally.
    List()->setCurrentItem(rows.at(2));
    // A label no button has makes the answerer close the dialog; its title is still recorded.
    m_answerer->answer(QStringLiteral("no such button: close it"));
    QTest::mouseClick(Button("save"), Qt::LeftButton);
    QCOMPARE(m_answerer->seen.last().title, QStringLiteral("Hashcode of file \"missing.bin\""));
}

void TestModPanel::atMostEightAtOnce()
{
    // A 40 ms reply delay keeps checks open long enough to overlap.
    m_service->files.replyDelay = 40;
    QStringList texts;
    for (int i = 0; i < 30; ++i)
        texts << Store(QStringLiteral("f%1.bin").arg(i), 100, 100).Text();
    Open(texts.join('\n'));
    QTest::mouseClick(Button("sprawdz"), Qt::LeftButton);
    int seen = 0;
    for (const QTreeWidgetItem *row : List()->getAllItems(false))
        seen += Status(row) == QLatin1String("Checking...") ? 1 : 0;
    // All 30 rows turn to Checking... as soon as the button is clicked, the queued ones included.
    QCOMPARE(seen, 30);
    QVERIFY(WaitForStatuses({ QStringLiteral("Checking...") }));
    for (const QTreeWidgetItem *row : List()->getAllItems(false))
        QCOMPARE(Status(row), QStringLiteral("OK"));
    QCOMPARE(m_service->files.requests.size(), 30);
    // The most connections ever open at once equals MaxRunning: the limit is reached and never
    // passed.
    QCOMPARE(m_service->files.mostConnectionsOpen, ModPanel::MaxRunning);
}

void TestModPanel::typingWhileChecksRunIsSafe()
{
    m_service->files.replyDelay = 30;
    QStringList texts;
    for (int i = 0; i < 20; ++i)
        texts << Store(QStringLiteral("f%1.bin").arg(i), 100, 100).Text();
    Open(texts.join('\n'));
    auto *edit = m_panel->findChild<QTextEdit *>(QStringLiteral("textEdit"));
    QTest::mouseClick(Button("sprawdz"), Qt::LeftButton);
    // 45 ms in, with 30 ms replies, checks are under way when the text changes.
    QTest::qWait(45);
    // Every keystroke rebuilds the rows under the running checks.
    edit->moveCursor(QTextCursor::End);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, QStringLiteral("xyz"));
    // A second check is started on the rows the keystrokes rebuilt.
    QTest::mouseClick(Button("sprawdz"), Qt::LeftButton);
    // Replacing the text leaves three rows.
    edit->setPlainText(texts.mid(0, 3).join('\n'));
    QCOMPARE(List()->topLevelItemCount(), 3);
    // 300 ms lets every earlier check answer; none of those answers may mark the new rows.
    QTest::qWait(300);
    for (const QTreeWidgetItem *row : List()->getAllItems(false))
        QCOMPARE(Status(row), QStringLiteral("Not checked"));
    // A check on the new rows then completes normally.
    QTest::mouseClick(Button("sprawdz"), Qt::LeftButton);
    QVERIFY(WaitForStatuses({ QStringLiteral("Checking...") }));
    for (const QTreeWidgetItem *row : List()->getAllItems(false))
        QCOMPARE(Status(row), QStringLiteral("OK"));
}

void TestModPanel::silentServerFreesItsSlot()
{
    // Checks give up after the timeout value of 1000, while the server holds every reply for
    // 60000.
    m_data->settings()->setValue("Connection/ModeratorTimeout", 1000);
    m_service->files.replyDelay = 60000; // takes the query and never answers
    QStringList texts;
    for (int i = 0; i < 9; ++i)
        texts << Store(QStringLiteral("f%1.bin").arg(i), 100, 100).Text();
    Open(texts.join('\n'));
    QTest::mouseClick(Button("sprawdz"), Qt::LeftButton);
    // Eight time out, then the ninth gets its slot and times out too.
    QVERIFY(WaitForStatuses({ QStringLiteral("Checking...") }));
    for (const QTreeWidgetItem *row : List()->getAllItems(false))
        QCOMPARE(Status(row), QStringLiteral("Connection error!"));
    // All nine connections reached the server, the ninth after a slot was freed.
    QTRY_COMPARE(m_service->files.connectionsAccepted, 9);
}

void TestModPanel::deletion_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("silent"); // the server takes the deletion and never answers
    QTest::addColumn<QLocale::Language>("language");

    const QLocale::Language english = QLocale::English;
    QTest::newRow("moderator") << "mod" << ModeratorValue << "File has been removed from server." << false << english;
    QTest::newRow("wrong moderator value")
        << "mod" << ModeratorValue + 1 << "Cannot delete this file!" << false << english;
    QTest::newRow("claims the bit, is no moderator")
        << "eve" << ModeratorValue << "Cannot delete this file!" << false << english;
    // The deletion went out: the server may yet carry it out.
    const QString late = QStringLiteral("No answer; the file may be deleted.");
    QTest::newRow("silent server") << "mod" << ModeratorValue << late << true << english;
    // The Polish row keeps the English text; the test translates it before comparing.
    QTest::newRow("silent server, in Polish") << "mod" << ModeratorValue << late << true << QLocale::Polish;
}

void TestModPanel::deletion()
{
    QFETCH(QString, login);
    QFETCH(qint64, value);
    QFETCH(QString, status);
    QFETCH(bool, silent);
    QFETCH(QLocale::Language, language);
    // Kept for the whole test; said translates each expected status in the ModPanel context, so
    // the comparisons hold in either language.
    const SpokenLanguage spoken(language);
    const auto said = [](const QString &text) { return QCoreApplication::translate("ModPanel", qPrintable(text)); };

    // The moderator value set here is sent with the deletion, as the check of the last request
    // shows.
    Global::UserAccount.login = login;
    Global::UserAccount.moderatorValue = value;
    const HashcodeMaker kept = Store(QStringLiteral("kept.bin"), 100, 100);
    const HashcodeMaker gone = Store(QStringLiteral("gone.bin"), 100, 100);
    Open(kept.Text() + '\n' + gone.Text());
    QTreeWidgetItem *keptRow = List()->topLevelItem(0);
    QTreeWidgetItem *goneRow = List()->topLevelItem(1);

    // Both are whole: the check leaves them unchecked and enables deletion.
    QTest::mouseClick(Button("sprawdz"), Qt::LeftButton);
    QVERIFY(WaitForStatuses({ said("Checking...") }));
    QCOMPARE(keptRow->checkState(0), Qt::Unchecked);
    QCOMPARE(goneRow->checkState(0), Qt::Unchecked);
    m_answerer->answer(QStringLiteral("OK"));
    QTest::mouseClick(Button("deleteFile"), Qt::LeftButton);
    // With nothing checked, Delete shows the No files selected! box instead, answered with OK.
    QCOMPARE(m_answerer->seen.value(0).title, said("No files selected!"));

    goneRow->setCheckState(0, Qt::Checked);
    if (silent) {
        // A silent server leads to this warning once the shorter timeout of 300 passes;
        // ignoreMessage expects it.
        QTest::ignoreMessage(QtWarningMsg, "A file server did not answer a check or deletion of a file in time");
        m_data->settings()->setValue("Connection/ModeratorTimeout", 300);
    }
    m_service->files.silent = silent;
    // The Yes button's text comes from the Tools translation with its & removed, so the answerer
    // finds it in Polish as well.
    m_answerer->answer(QCoreApplication::translate("Tools", "&Yes").remove(QLatin1Char('&')));
    QTest::mouseClick(Button("deleteFile"), Qt::LeftButton);
    QVERIFY(WaitForStatuses({ said("Deleting...") }));
    QCOMPARE(Status(goneRow), said(status));
    QCOMPARE(Status(keptRow), said("OK"));
    QVERIFY(m_service->files.files.contains(kept.remoteName));
    const bool removed = status.startsWith(QLatin1String("File has been removed"));
    QCOMPARE(m_service->files.files.contains(gone.remoteName), !removed);
    QCOMPARE(m_service->files.deletions, removed ? QStringList { gone.remoteName } : QStringList());
    // The last request carries an empty key and the account's moderator value, in every data row.
    QCOMPARE(m_service->files.requests.last().key, QString());
    QCOMPARE(m_service->files.requests.last().value, value);
    // A removed file's row is unchecked; any other outcome stays checked.
    QCOMPARE(goneRow->checkState(0), removed ? Qt::Unchecked : Qt::Checked);
    if (removed) {
        // Its data in roles UserRole to UserRole + 3 of column 2 is cleared, and the status turns
        // dark yellow.
        for (int role = Qt::UserRole; role <= Qt::UserRole + 3; ++role)
            QVERIFY(!goneRow->data(2, role).isValid());
        QCOMPARE(goneRow->foreground(4).color(), QColor(Qt::darkYellow));
    }

    // The outcome shows whole in the panel as it opened, in bold.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // A cell draws its text inside a margin on either side.
    const int room = List()->header()->sectionSize(4)
        - 2 * (List()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, List()) + 1);
    // For example a 300 px section with a 2 px focus margin leaves 300 - 2 * 3 = 294 px, which the
    // status text in its cell's font must fit.
    const int needed = QFontMetrics(goneRow->font(4)).horizontalAdvance(Status(goneRow));
    QVERIFY2(needed <= room, qPrintable(QStringLiteral("%1 px of %2").arg(needed).arg(room)));
    // The status column must also end inside the viewport, so no part of it is scrolled out of
    // view.
    QVERIFY(
        List()->header()->sectionViewportPosition(4) + List()->header()->sectionSize(4) <= List()->viewport()->width());
    if (silent) {
        // A late answer also gets a tool tip saying the file may be gone.
        QCOMPARE(goneRow->toolTip(4), said("The server did not answer in time; the file may have been deleted."));
        const QString suffix = language == QLocale::Polish ? QStringLiteral("_pl") : QString();
        // The screenshot must be saved; _pl marks the Polish one.
        QVERIFY(!SaveScreenshot(m_panel, QStringLiteral("modpanel-late-deletion") + suffix).isEmpty());
    }
}

void TestModPanel::noModeratorBitNoWindow()
{
    // Flags without the moderator bit.
    Global::UserAccount.permissionFlags = Account::MayDownload | Account::MayUpload;
    Open(Store(QStringLiteral("a.bin"), 10, 10).Text());
    QVERIFY(!m_panel.isNull());
    // The panel object exists but is never shown.
    QVERIFY(!m_panel->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // It scheduled its own deletion: once deferred deletes run, the pointer is null.
    QVERIFY(m_panel.isNull());
}

void TestModPanel::markupInAFileNameIsText()
{
    HashcodeMaker maker = Store(QStringLiteral("<b>bold</b>.bin"), 10, 10);
    maker.uploader = QStringLiteral("<i>who</i>");
    Open(maker.Text());
    // The list cell shows the name exactly as written.
    QCOMPARE(List()->topLevelItem(0)->text(1), QStringLiteral("<b>bold</b>.bin"));
    // In the rich-text details the same characters are escaped, so they show as text and not as
    // bold or italic.
    QVERIFY(Details().contains(QStringLiteral("File name: <b>&lt;b&gt;bold&lt;/b&gt;.bin</b>")));
    QVERIFY(Details().contains(QStringLiteral("Uploaded from account: <b>&lt;i&gt;who&lt;/i&gt;</b>")));
}

QTEST_MAIN(TestModPanel)
#include "tst_modpanel.moc"
