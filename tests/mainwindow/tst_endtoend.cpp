// The main road through the real window, offscreen, against the stand-in
// with two file servers: files uploaded through the chooser with their
// receipts, their hashcodes pasted into the add-download dialog and
// downloaded again, paused and resumed from the tool bar and the row menu.
#include "WindowWorld.h"

#include "core/Tools.h"
#include "dialogs/AddDownloadDialog.h"
#include "mainwindow/Zevra.h"
#include "support/LocalDiskFaults.h"
#include "support/ModalAnswerer.h"
#include "support/RandomBytes.h"
#include "support/Screenshot.h"
#include "support/ShownCell.h"
#include "support/SpokenLanguage.h"
#include "support/TaskMetaTypes.h"
#include "support/TestFiles.h"
#include "transfer/Adding.h"
#include "transfer/RateController.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"
#include "widgets/MyComboEdit.h"
#include "widgets/MyListWidget.h"
#include "widgets/MyListWidgetItem.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMetaEnum>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>

#include <algorithm>

namespace {
const int Wait = 60000;
const int Limit = 1000; // KB/s

bool AllDone(const QList<Task *> &tasks)
{
    return std::all_of(tasks.begin(), tasks.end(), [](const Task *task) { return task->status == Task::Done; });
}

// Where each task stands, for a failure message.
QByteArray Progress(const QList<Task *> &tasks)
{
    QStringList states;
    for (const Task *task : tasks) {
        states << QStringLiteral("%1: %2, %3 of %4 bytes, tries %5")
                      .arg(task->hashcode().fileName,
                          QString::fromLatin1(QMetaEnum::fromType<Task::TaskStatus>().valueToKey(task->status)))
                      .arg(task->doneBytes)
                      .arg(task->hashcode().fileSize)
                      .arg(task->tries());
    }
    return states.join(QStringLiteral("; ")).toUtf8();
}

AddDownloadDialog *OpenDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<AddDownloadDialog *>(widget))
            return dialog;
    }
    return nullptr;
}

// Pastes the text into a new add-download dialog and presses Download.
void DownloadThroughDialog(Zevra *window, const QString &text, const QString &folder)
{
    window->ui.actionDodaj_plik->trigger();
    AddDownloadDialog *dialog = OpenDialog();
    QVERIFY(dialog);
    dialog->findChild<QTextEdit *>("textEdit")->setPlainText(text);
    dialog->findChild<MyComboEdit *>("lineEdit")->setEditText(folder);
    QTest::mouseClick(dialog->findChild<QPushButton *>("downloadButton"), Qt::LeftButton);
    QTRY_VERIFY(!OpenDialog());
}
} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void uploadThenDownload();
    void pausedAndResumedFromMenus();
    void limitsHoldFromTheFirstByte_data();
    void limitsHoldFromTheFirstByte();
    void failuresAreReadable_data();
    void failuresAreReadable();
};

void TestEndToEnd::initTestCase()
{
    RegisterTaskMetaTypes();
}

void TestEndToEnd::uploadThenDownload()
{
    WindowWorld world;
    WindowWorld::Options options;
    options.askFreeSpace = true;
    QVERIFY(world.Start(options));
    QDir(world.Path("")).mkpath("mine");
    const QByteArray small = RandomBytes(49157);
    const QByteArray large = RandomBytes(5 * 1024 * 1024);
    WriteFile(world.Path("mine/small.bin"), small);
    WriteFile(world.Path("mine/large file.bin"), large);

    ModalAnswerer answerer;
    answerer.chooseFiles({ world.Path("mine/small.bin"), world.Path("mine/large file.bin") });
    world.ShowPage(world.UploadList());
    world.window->ui.actionWyslij_plik->trigger();
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(world.Uploads().size(), 2);
    QTRY_VERIFY2_WITH_TIMEOUT(AllDone(world.Uploads()), Progress(world.Uploads()).constData(), Wait);

    // Each receipt names what the stand-in registered.
    QCOMPARE(world.host.uploads.size(), 2);
    QVERIFY(Adding::FinishReceipts(10000));
    QStringList codes;
    for (const StandinHostServer::UploadRegistration &upload : qAsConst(world.host.uploads)) {
        const Task *task = nullptr;
        for (const Task *candidate : world.Uploads()) {
            if (candidate->hashcode().remoteName == upload.remoteName)
                task = candidate;
        }
        QVERIFY(task);
        const QString receipt = world.Path("Receipts/") + task->hashcode().fileName + ".txt";
        const QString text = QString::fromLocal8Bit(ReadFile(receipt));
        QCOMPARE(text,
            QStringLiteral("File name: %1\r\nFile size: %2\r\nPassword to file: \r\nDelete key: %3\r\nHashcode: %4\r\n")
                .arg(task->hashcode().fileName, Tools::instance()->ReadableSize(task->hashcode().fileSize),
                    upload.deleteKey, Hashcode::Readable(upload.hashcode)));
        QCOMPARE(QFile::permissions(receipt) & 0x0077, QFile::Permissions());
        QVERIFY(upload.remoteName.startsWith(upload.serverId == 1 ? "s1/" : "s2/"));
        // The hashcode as the receipt shows it, line breaks and all.
        codes << text.section("Hashcode: ", 1).chopped(2);
    }

    // Pasted as they stand into the dialog, to another folder.
    world.ShowPage(world.DownloadList());
    DownloadThroughDialog(world.window.get(), codes.join("\r\n"), world.Path("again"));
    QCOMPARE(world.Downloads().size(), 2);
    QTRY_VERIFY2_WITH_TIMEOUT(AllDone(world.Downloads()), Progress(world.Downloads()).constData(), Wait);
    QCOMPARE(ReadFile(world.Path("again/small.bin")), small);
    QCOMPARE(ReadFile(world.Path("again/large file.bin")), large);
    // The sources stay where they were.
    QCOMPARE(ReadFile(world.Path("mine/small.bin")), small);
    SaveScreenshot(world.window.get(), "window_after_transfers");
}

void TestEndToEnd::pausedAndResumedFromMenus()
{
    WindowWorld world;
    QVERIFY(world.Start(WindowWorld::Options()));
    world.files1.writeMode = StandinFileServer::WriteMode::Paced;
    world.files1.paceBytes = 16 * 1024;
    const QByteArray content = RandomBytes(1024 * 1024);
    const QString code = world.Store("paced.bin", content);

    // One code twice into one folder: two tasks, two files.
    DownloadThroughDialog(world.window.get(), code + "\n" + code, world.Path("twice"));
    QCOMPARE(world.Downloads().size(), 2);
    Task *first = world.Downloads().at(0);
    Task *second = world.Downloads().at(1);
    QCOMPARE(second->status, Task::Queued);
    QTRY_VERIFY_WITH_TIMEOUT(first->doneBytes > 0, Wait);

    // Pause from the tool bar's action, with the row selected.
    first->activeRow->setSelected(true);
    world.window->ui.actionWstrzymaj->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(first->status, Task::Paused, Wait);

    // Resume from the row's menu.
    ModalAnswerer answerer;
    answerer.pickMenuEntry({ "Resume" });
    world.window->on_DownloadList_customContextMenuRequested(
        world.DownloadList()->visualItemRect(first->activeRow).center());
    QTRY_COMPARE(answerer.pending(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(first->status, Task::Transferring, Wait);

    // Into the queue, then Resume with nothing selected starts the first
    // waiting task again.
    world.window->ui.actionPrzenie_do_kolejki->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(first->status, Task::Queued, Wait);
    world.DownloadList()->clearSelection();
    world.files1.writeMode = StandinFileServer::WriteMode::Whole;
    world.window->ui.actionWznow->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(first->status == Task::Done && second->status == Task::Done, Wait);
    QCOMPARE(ReadFile(first->LocalPath()), content);
    QCOMPARE(ReadFile(second->LocalPath()), content);
    QVERIFY(first->LocalPath() != second->LocalPath());
}

void TestEndToEnd::limitsHoldFromTheFirstByte_data()
{
    QTest::addColumn<bool>("upload");
    QTest::addColumn<int>("stored"); // KB/s, before the start
    QTest::addColumn<bool>("fromTheBox"); // the limit is typed in while they run
    for (const bool upload : { false, true }) {
        const QByteArray way = upload ? "uploads, " : "downloads, ";
        QTest::newRow(way + "stored") << upload << Limit << false;
        QTest::newRow(way + "set in the box under twice as much") << upload << 2 * Limit << true;
    }
}

void TestEndToEnd::limitsHoldFromTheFirstByte()
{
    // Two transfers share a limit of 1000 KB/s: one stored before the start,
    // or typed into the status bar's box while they run under twice as
    // much. The speed tick, which would apply it as well, is stopped.
    QFETCH(bool, upload);
    QFETCH(int, stored);
    QFETCH(bool, fromTheBox);
    WindowWorld world;
    world.data->settings()->setValue(upload ? "Connection/UploadSpeedLimit" : "Connection/DownloadSpeedLimit", stored);
    QVERIFY(world.Start(WindowWorld::Options()));
    Zevra *window = world.window.get();
    window->speedTimer.stop();
    MyListWidget *list = upload ? world.UploadList() : world.DownloadList();
    world.ShowPage(list);
    const int size = 6 * 1024 * 1024;
    for (const char *name : { "one.bin", "two.bin" }) {
        if (upload) {
            WriteFile(world.Path(name), RandomBytes(size));
            QString password;
            window->UploadFiles({ world.Path(name) }, password);
        } else {
            window->AddDownloadTask(world.Store(name, RandomBytes(size)), world.Path("Downloads"), true);
        }
    }
    const QList<Task *> tasks = upload ? world.Uploads() : world.Downloads();

    // What the transfers moved: handed to the network for uploads, written
    // to the files for downloads. The stand-in, in this thread, reads late
    // when the machine is busy.
    const auto moved = [&tasks] {
        qint64 bytes = 0;
        for (const Task *task : tasks)
            bytes += qint64(task->doneBytes);
        return bytes;
    };
    // Waits until the counts change, as they do in the rate controller's
    // ticks.
    const auto nextTick = [&moved] {
        const qint64 before = moved();
        QElapsedTimer waited;
        waited.start();
        while (moved() == before && waited.elapsed() < Wait)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };

    // Timed from the moment the limit is in force: a stored one from the
    // start, one typed in from then. The bytes counted since then were all
    // released since then, so the count can only lag the limit's allowance,
    // however late this thread sees them. A clock started when the first
    // bytes are seen starts late on a busy machine, where the queue is saved
    // after them, and shortens the time while the ticks meanwhile count on.
    QElapsedTimer clock;
    qint64 start = 0;
    list->selectAll();
    if (fromTheBox) {
        window->ui.actionWznow->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(tasks.at(0)->doneBytes > 0 && tasks.at(1)->doneBytes > 0, Wait);
        clock.start();
        start = moved();
        window->limitBox.setValue(Limit);
    } else {
        clock.start();
        window->ui.actionWznow->trigger();
        QCOMPARE(moved(), 0);
    }
    nextTick();
    // From the first bytes seen, for the lower bound: the start of the
    // transfers is no time of theirs, and a late look only shortens it.
    const qint64 firstSeenMs = clock.elapsed();
    const qint64 firstSeen = moved();
    // Three seconds, so that the bytes of a tick counted at its end, and a
    // tick that lets through a little of what the last second owed, weigh
    // little against the whole.
    while (clock.elapsed() - firstSeenMs < 3000)
        nextTick();
    const qint64 elapsed = clock.elapsed();
    const double rate = double(moved() - start) * 1000 / double(elapsed);
    const double steady = double(moved() - firstSeen) * 1000 / double(elapsed - firstSeenMs);
    // A limit not yet in force lets through twice as much, or a second's
    // worth at once; one that holds, no more than it allows. Below, a busy
    // machine's late ticks cost little: what the time earned follows.
    const QString rates = QStringLiteral("%1 B/s overall, %2 B/s once moving, under a limit of %3 B/s")
                              .arg(rate)
                              .arg(steady)
                              .arg(Limit * 1024);
    QVERIFY2(rate < 1.1 * Limit * 1024, qPrintable(rates));
    QVERIFY2(steady > 0.75 * Limit * 1024, qPrintable(rates));
    QCOMPARE(
        upload ? RateController::instance()->uploadLimit : RateController::instance()->downloadLimit, Limit * 1024);
}

void TestEndToEnd::failuresAreReadable_data()
{
    QTest::addColumn<QLocale::Language>("language");
    QTest::newRow("English") << QLocale::English;
    QTest::newRow("Polish") << QLocale::Polish;
}

// Each way a transfer fails, as the user reads it in the list of a window
// of the first size, in either language: a full disk, a folder that cannot
// be written, a file the server does not have, a folder replaced since it
// was chosen, a lost connection; and an empty file refused for upload. The
// row shows what happened and why, and the countdown to the next try at its
// widest, the tooltip all of it.
void TestEndToEnd::failuresAreReadable()
{
    QFETCH(QLocale::Language, language);
    const bool english = language == QLocale::English;
    const SpokenLanguage spoken(language);

    WindowWorld world;
    QVERIFY(world.Start(WindowWorld::Options()));
    // Long waits between tries: each row keeps its failure for the picture.
    world.data->settings()->setValue("Connection/RetryDelays", "600,600,600,600");
    world.ShowPage(world.DownloadList());
    Zevra *window = world.window.get();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->width(), 1024);
    const auto translated
        = [](const char *context, const char *text) { return QCoreApplication::translate(context, text); };
    // The countdown to the next try at its widest, in the first minute of
    // the wait (a loaded machine may skip a second of it).
    const QRegularExpression widest(" 9m:5[0-9]s$");
    // `cause`: a pattern of why the last download failed, which its row
    // shows whole after at least the start of what happened, and, where the
    // download is `tried again`, the countdown's time whole after it; a
    // cause too long for the column beside that (`whole` false) shows its
    // start and its end.
    const auto readable = [&](const QString &cause, bool triedAgain, bool whole) {
        Task *task = world.Downloads().last();
        QTRY_VERIFY_WITH_TIMEOUT(task->status == Task::Reconnecting, Wait);
        QTreeWidgetItem *row = task->activeRow;
        if (triedAgain) {
            QTRY_VERIFY2_WITH_TIMEOUT(widest.match(row->text(Task::StatusColumn)).hasMatch(),
                qPrintable(row->text(Task::StatusColumn)), Wait);
        }
        const QString text = row->text(Task::StatusColumn);
        const QString kept = row->data(Task::StatusColumn, MyListWidgetItem::KeepWholeRole).toString();
        QVERIFY2(QRegularExpression(QStringLiteral("^(%1)$").arg(cause)).match(kept).hasMatch(), qPrintable(kept));
        QVERIFY(text.contains(kept));
        QCOMPARE(row->toolTip(Task::StatusColumn), text);
        const QString shown = ShownCell(world.DownloadList(), row, Task::StatusColumn);
        QVERIFY2(shown.at(0) == text.at(0) && (!triedAgain || widest.match(shown).hasMatch())
                && (whole ? shown.contains(kept) : shown.contains(kept.left(5)) && shown.contains(kept.right(5))),
            qPrintable(QStringLiteral("\"%1\" of \"%2\"").arg(shown, text)));
    };
    const auto failure = [&](const QString &code, const QString &folder, const QString &cause) {
        window->AddDownloadTask(code, folder, false);
        readable(cause, true, true);
    };

    // Without root no disk can be filled: a file size limit stops the
    // writes the same way, with its own reason.
    const SmallDisk fullDisk(world.Path("full disk"), false);
    {
        std::unique_ptr<FileSizeLimit> limit;
        if (!fullDisk.mounted())
            limit = std::make_unique<FileSizeLimit>(512 * 1024);
        failure(world.Store("big.iso", RandomBytes(3 * 1024 * 1024)), world.Path("full disk"),
            fullDisk.mounted() ? translated("ZFSProvider", "the disk is full") : QStringLiteral("File too large"));
    }
    if (QTest::currentTestFailed())
        return;
    const SmallDisk readOnly(world.Path("read-only"), true);
    if (!readOnly.mounted() && !IgnoresPermissions())
        QVERIFY(QFile::setPermissions(world.Path("read-only"), QFile::ReadOwner | QFile::ExeOwner));
    if (readOnly.mounted() || !IgnoresPermissions())
        failure(world.Store("notes.txt", "notes"), world.Path("read-only"), "Read-only file system|Permission denied");
    failure(WindowWorld::Code("gone.bin"), world.Path("Downloads"),
        QRegularExpression::escape(translated("TransferManager", "Requested file doesn't exist.")));
    if (QTest::currentTestFailed())
        return;
    // Short enough for all of it, words of the countdown and all.
    QTreeWidgetItem *gone = world.Downloads().last()->activeRow;
    QCOMPARE(ShownCell(world.DownloadList(), gone, Task::StatusColumn), gone->text(Task::StatusColumn));
    // The folder chosen, replaced by a link before the download starts.
    const QString swapped = world.Path("swapped");
    QVERIFY(QDir().mkpath(swapped) && QDir().mkpath(world.Path("elsewhere")));
    window->AddDownloadTask(world.Store("swapped.bin", "swapped"), swapped, false);
    QVERIFY(QDir(swapped).removeRecursively() && QFile::link(world.Path("elsewhere"), swapped));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^The download's folder was replaced since it was chosen"));
    // Not tried again: the folder is the user's to choose again.
    readable(QRegularExpression::escape(translated("ZFSProvider", "Chosen folder replaced")), false, true);
    if (QTest::currentTestFailed())
        return;
    world.files1.withholdData = true;
    const QString held = world.Store("held.bin", RandomBytes(4000));
    window->AddDownloadTask(held, world.Path("Downloads"), false);
    QTRY_VERIFY_WITH_TIMEOUT(!world.files1.requests.isEmpty()
            && world.files1.requests.last().remoteName == world.Downloads().last()->hashcode().remoteName,
        Wait);
    world.files1.CloseConnections();
    // The file server's connection closed, in Qt's words, which are long:
    // beside sizes as wide as these rows show, only its start and its end.
    readable(".+", true, false);
    const QTreeWidgetItem *lost = world.Downloads().last()->activeRow;
    QVERIFY(lost->text(Task::StatusColumn)
                .startsWith(
                    translated("TransferManager", "Connection error%1.")
                        .arg(" (" + lost->data(Task::StatusColumn, MyListWidgetItem::KeepWholeRole).toString() + ")")));
    QVERIFY(!SaveScreenshot(window, english ? "downloads_failing" : "downloads_failing_pl").isEmpty());

    WriteFile(world.Path("empty.txt"), QByteArray());
    ModalAnswerer answerer;
    answerer.onShown = [english](QWidget *box) {
        SaveScreenshot(box, english ? "upload_empty_file_refused" : "upload_empty_file_refused_pl");
    };
    answerer.answer("OK");
    QString password;
    window->UploadFiles({ world.Path("empty.txt") }, password);
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.seen.first().text,
        translated("Adding", "\"%1\" is empty: there is nothing to upload.").arg("empty.txt"));
}

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
