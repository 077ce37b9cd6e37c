// The transfer actions of the real main window, offscreen, against the
// stand-in: pause, resume and its limit, move to queue, delete and its
// questions, change folder, double clicks, keys and the four context menus.
#include "WindowWorld.h"

#include "dialogs/ShowHashcode.h"

#include "core/Global.h"
#include "core/SettingKeys.h"
#include "core/Tools.h"
#include "mainwindow/Zevra.h"
#include "support/ModalAnswerer.h"
#include "support/Screenshot.h"
#include "support/TaskMetaTypes.h"
#include "support/TestFiles.h"
#include "support/UrlCapture.h"
#include "support/WriteCounter.h"
#include "transfer/QueueFile.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"
#include "widgets/MyDragDropData.h"
#include "widgets/MyListWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {
QString StatusName(const Task *task)
{
    return QString::fromLatin1(QMetaEnum::fromType<Task::TaskStatus>().valueToKey(task->status));
}

QStringList Statuses(const QList<Task *> &tasks)
{
    QStringList names;
    for (const Task *task : tasks)
        names << StatusName(task);
    return names;
}

void Select(MyListWidget *list, const QList<Task *> &tasks)
{
    list->clearSelection();
    for (Task *task : tasks)
        task->activeRow ? task->activeRow->setSelected(true) : task->finishedRow->setSelected(true);
}

// Grabs the first popup menu that opens, with its first submenu shown.
void ScreenshotNextMenu(const QString &name)
{
    auto *poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, name] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        poll->deleteLater();
        // Painted here, without a pass of the event loop, in which the
        // test's answer would already close the menu.
        QMenu *opened = nullptr;
        for (QAction *action : menu->actions()) {
            if (QMenu *sub = action->menu()) {
                sub->popup(menu->mapToGlobal(menu->actionGeometry(action).topRight()));
                opened = sub;
                break;
            }
        }
        const QRect area = opened ? menu->geometry() | opened->geometry() : menu->geometry();
        QImage image(area.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.drawPixmap(menu->geometry().topLeft() - area.topLeft(), menu->grab());
        if (opened) {
            painter.drawPixmap(opened->geometry().topLeft() - area.topLeft(), opened->grab());
            opened->hide();
        }
        painter.end();
        SaveScreenshot(image, name);
    });
    poll->start();
}
} // namespace

class TestActions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void resumeStopsAtTheLimit();
    void resumeStartsOnlyWaitingTasks();
    void pauseAndQueue();
    void deleteQuestions();
    void bulkQuestionIsBounded();
    void deleteFromDiskTouchesOnlyOwnFiles();
    void changeFolderMovesDownloadsOnly();
    void removeAllFinished();
    void folderReplacedByALinkStopsTheDownload();
    void bulkActionsWriteTheQueueOnce_data();
    void bulkActionsWriteTheQueueOnce();
    void removalsMoveSelectionAndCurrentOnce_data();
    void removalsMoveSelectionAndCurrentOnce();
    void bulkActionsLeaveRowsInOrder_data();
    void bulkActionsLeaveRowsInOrder();
    void doubleClickOpensTheFile();
    void keys();
    void contextMenus_data();
    void contextMenus();
    void menusLeaveNothingBehind();
    void hashcodeDialogs();

private:
    bool Start(const WindowWorld::Options &options = WindowWorld::Options());
    // A download of a stored file, queued, in the downloads folder.
    Task *Download(const QString &name, int size = 1000);
    // The deletion's question is answered Yes once and for all, as its
    // "do not ask again" box does.
    static void AnswerDeletionsYes();
    std::unique_ptr<WindowWorld> world;
};

void TestActions::AnswerDeletionsYes()
{
    SettingKeys::QuestionAnswered.setValue(qHash(QStringLiteral("Confirm deletion"), 0), true);
}

void TestActions::initTestCase()
{
    RegisterTaskMetaTypes();
}

void TestActions::cleanup()
{
    world.reset();
}

bool TestActions::Start(const WindowWorld::Options &options)
{
    world = std::make_unique<WindowWorld>();
    if (!world->Start(options))
        return false;
    // Downloads run slowly enough to be caught running.
    world->files1.writeMode = StandinFileServer::WriteMode::Paced;
    world->files1.paceBytes = 1024;
    return true;
}

Task *TestActions::Download(const QString &name, int size)
{
    const QString code = world->Store(name, QByteArray(size, 'd'));
    const int before = world->Downloads().size();
    world->window->AddDownloadTask(code, world->Path("Downloads"), true);
    return world->Downloads().size() > before ? world->Downloads().last() : nullptr;
}

void TestActions::resumeStopsAtTheLimit()
{
    QVERIFY(Start());
    QList<Task *> paused;
    for (int i = 0; i < 5; ++i) {
        paused << Download(QStringLiteral("p%1.bin").arg(i), 200000);
        paused.last()->setStatus(Task::Paused, true);
    }
    Select(world->DownloadList(), paused);
    ModalAnswerer answerer;
    answerer.answer("OK");
    world->window->ui.actionWznow->trigger();
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.seen.first().title, QStringLiteral("Limit"));
    QCOMPARE(answerer.seen.first().text, QStringLiteral("You can download max. 3 files at once."));
    QCOMPARE(Tasks::instance()->GetActiveTasks(true), 3);
    QCOMPARE(Statuses(paused).mid(3), QStringList({ "Paused", "Paused" }));
}

void TestActions::resumeStartsOnlyWaitingTasks()
{
    QVERIFY(Start());
    Task *done = Download("done.bin");
    done->setStatus(Task::Done, true);
    Task *starting = Download("starting.bin");
    starting->status = Task::Starting;
    Task *awaiting = Download("awaiting.bin");
    awaiting->status = Task::Awaiting;
    Task *failed = Download("failed.bin");
    failed->setStatus(Task::Failed, true);
    Select(world->DownloadList(), { done, starting, awaiting, failed });
    world->window->ui.actionWznow->trigger();
    QCOMPARE(
        Statuses({ done, starting, awaiting, failed }), QStringList({ "Done", "Starting", "Awaiting", "Starting" }));
    // Nothing runs twice; the download waiting for its slot counts as active.
    QCOMPARE(Tasks::instance()->GetActiveTasks(true), 3);

    // With nothing selected the first waiting task of the list starts.
    world->DownloadList()->clearSelection();
    starting->setStatus(Task::Paused, true);
    failed->setStatus(Task::Paused, true);
    world->window->ui.actionWznow->trigger();
    QCOMPARE(Statuses({ starting, failed }), QStringList({ "Starting", "Paused" }));
}

void TestActions::pauseAndQueue()
{
    QVERIFY(Start());
    Task *running = Download("run1.bin", 400000);
    Task *queued = Download("queued.bin");
    world->window->ui.actionWznow->trigger(); // starts the first queued
    QTRY_COMPARE(StatusName(running), QStringLiteral("Transferring"));
    QTRY_VERIFY(running->doneBytes > 0);

    // Pause with nothing selected: all but the queued ones.
    world->DownloadList()->clearSelection();
    world->window->ui.actionWstrzymaj->trigger();
    QTRY_COMPARE(StatusName(running), QStringLiteral("Paused"));
    QCOMPARE(StatusName(queued), QStringLiteral("Queued"));

    // "Move to queue" on a finished page works on the uploads list.
    WriteFile(world->Path("up.bin"), QByteArray(100, 'u'));
    QString password;
    world->window->UploadFiles({ world->Path("up.bin") }, password);
    Task *upload = world->Uploads().first();
    upload->setStatus(Task::Paused, true);
    Select(world->UploadList(), { upload });
    Select(world->DownloadList(), { running });
    world->ShowPage(world->DownloadedList());
    QCOMPARE(world->window->GetVisibleList(true), nullptr);
    QCOMPARE(world->window->GetVisibleList(false), world->DownloadedList());
    world->window->ui.actionPrzenie_do_kolejki->trigger();
    QTRY_COMPARE(StatusName(upload), QStringLiteral("Queued"));
    QCOMPARE(StatusName(running), QStringLiteral("Paused"));
}

void TestActions::deleteQuestions()
{
    QVERIFY(Start());
    Task *marked = Download("<b>x</b>.bin");
    Task *other = Download("other.bin");
    Select(world->DownloadList(), { marked });
    ModalAnswerer answerer;
    answerer.answer("No");
    world->window->ui.actionUsun->trigger();
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.seen.first().title, QStringLiteral("Confirm deletion"));
    // The name shows as it is: the label holds it escaped.
    QVERIFY2(answerer.seen.first().text.contains("&lt;b&gt;x&lt;/b&gt;.bin"), qPrintable(answerer.seen.first().text));
    QCOMPARE(world->Downloads().size(), 2);

    // "Don't ask again" with Yes: neither question comes again.
    answerer.answer("Yes", true);
    world->window->ui.actionUsun->trigger();
    QTRY_COMPARE(answerer.pending(), 0);
    QTRY_COMPARE(world->Downloads(), QList<Task *>({ other }));
    Task *third = Download("third.bin");
    Select(world->DownloadList(), { other, third });
    world->window->ui.actionUsun->trigger();
    QTRY_VERIFY(world->Downloads().isEmpty());
    QCOMPARE(answerer.seen.size(), 2);
    QTRY_COMPARE(world->DownloadList()->topLevelItemCount(), 0);
}

void TestActions::bulkQuestionIsBounded()
{
    QVERIFY(Start());
    QList<Task *> tasks;
    for (int i = 0; i < 25; ++i)
        tasks << Download(QStringLiteral("bulk%1.bin").arg(i, 2, 10, QLatin1Char('0')));
    tasks.first()->setStatus(Task::Done, true); // finished ones are not named
    Select(world->DownloadList(), tasks);

    // Grab the question before answering it.
    QTimer grab;
    grab.setInterval(5);
    connect(&grab, &QTimer::timeout, this, [&grab] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            grab.stop();
            SaveScreenshot(box, "delete_bulk_question");
            for (QAbstractButton *button : box->findChildren<QAbstractButton *>()) {
                if (button->text().remove('&') == "No")
                    button->click();
            }
        }
    });
    grab.start();
    world->window->ui.actionUsun->trigger();
    QCOMPARE(world->Downloads().size(), 25);

    ModalAnswerer answerer;
    answerer.answer("No");
    world->window->ui.actionUsun->trigger();
    QTRY_COMPARE(answerer.pending(), 0);
    const QString text = answerer.seen.first().text;
    QVERIFY2(text.contains("bulk01.bin,"), qPrintable(text));
    QVERIFY(text.contains("bulk20.bin,"));
    QVERIFY(!text.contains("bulk00.bin"));
    QVERIFY(!text.contains("bulk21.bin"));
    QVERIFY2(text.contains("and 4 more?"), qPrintable(text));
}

void TestActions::deleteFromDiskTouchesOnlyOwnFiles()
{
    QVERIFY(Start());
    AnswerDeletionsYes();
    // A partial download, paused.
    Task *partial = Download("partial.bin", 300000);
    world->DownloadList()->clearSelection();
    world->window->ui.actionWznow->trigger();
    QTRY_VERIFY(partial->doneBytes > 0);
    Select(world->DownloadList(), { partial });
    world->window->ui.actionWstrzymaj->trigger();
    QTRY_COMPARE(StatusName(partial), QStringLiteral("Paused"));
    const QString partialPath = partial->LocalPath();
    QVERIFY(QFile::exists(partialPath));

    // A queued task named like a file the user put there got its own name.
    WriteFile(world->Path("Downloads/mine.bin"), "the user's");
    Task *named = Download("mine.bin");
    QCOMPARE(named->hashcode().fileName, QStringLiteral("mine (2).bin"));
    WriteFile(world->Path("source.bin"), "upload source");
    QString password;
    world->window->UploadFiles({ world->Path("source.bin") }, password);
    Task *upload = world->Uploads().first();
    upload->setStatus(Task::Paused, true);

    Select(world->DownloadList(), { partial, named });
    world->window->ui.actionUsu_z_dysku->trigger();
    QTRY_VERIFY(world->Downloads().isEmpty());
    QVERIFY(!QFile::exists(partialPath));
    QCOMPARE(ReadFile(world->Path("Downloads/mine.bin")), QByteArray("the user's"));

    world->ShowPage(world->UploadList());
    Select(world->UploadList(), { upload });
    world->window->ui.actionUsu_z_dysku->trigger();
    QTRY_VERIFY(world->Uploads().isEmpty());
    QCOMPARE(ReadFile(world->Path("source.bin")), QByteArray("upload source"));
}

void TestActions::changeFolderMovesDownloadsOnly()
{
    QVERIFY(Start());
    Task *download = Download("move.bin");
    QDir(world->Path("")).mkpath("elsewhere");
    Select(world->DownloadList(), { download });
    ModalAnswerer answerer;
    answerer.cancelFileDialog();
    world->window->ui.actionZmie_folder_docelowy->trigger();
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(download->folder(), world->Path("Downloads"));
    answerer.chooseFiles({ world->Path("elsewhere") });
    world->window->ui.actionZmie_folder_docelowy->trigger();
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.seen.last().title, QStringLiteral("Select destination directory"));
    QCOMPARE(download->folder(), Tools::instance()->FixPath(world->Path("elsewhere")));

    WriteFile(world->Path("kept.bin"), "kept");
    QString password;
    world->window->UploadFiles({ world->Path("kept.bin") }, password);
    world->ShowPage(world->UploadList());
    Select(world->UploadList(), world->Uploads());
    world->window->ui.actionZmie_folder_docelowy->trigger(); // no chooser for uploads
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(world->Uploads().first()->folder(), world->dir.path());
}

void TestActions::removeAllFinished()
{
    // The finished downloads leave the downloads list and stay in the
    // finished list, files and all; the others stay. On a finished page the
    // action does nothing.
    QVERIFY(Start());
    world->files1.writeMode = StandinFileServer::WriteMode::Whole;
    Task *first = Download("first.bin");
    Task *second = Download("second.bin");
    Task *waiting = Download("waiting.bin");
    waiting->setStatus(Task::Paused, true);
    world->DownloadList()->clearSelection();
    world->window->ui.actionWznow->trigger(); // the first starts, the second follows it
    QTRY_VERIFY(
        first->status == Task::Done && second->status == Task::Done && first->finishedRow && second->finishedRow);

    world->ShowPage(world->DownloadedList());
    world->window->ui.actionDelAllDone->trigger();
    QCoreApplication::processEvents();
    QCOMPARE(world->DownloadList()->getAllTasks().size(), 3);

    world->ShowPage(world->DownloadList());
    world->window->ui.actionDelAllDone->trigger();
    QTRY_COMPARE(world->DownloadList()->getAllTasks(), QList<Task *> { waiting });
    QCOMPARE(world->DownloadedList()->getAllTasks().size(), 2);
    QCOMPARE(Tasks::instance()->tasks.size(), 3);
    QCOMPARE(Statuses({ first, second, waiting }), QStringList({ "Done", "Done", "Paused" }));
    QCOMPARE(ReadFile(first->LocalPath()), QByteArray(1000, 'd'));
    QCOMPARE(ReadFile(second->LocalPath()), QByteArray(1000, 'd'));
}

void TestActions::folderReplacedByALinkStopsTheDownload()
{
    // As a user meets it: a queued download's folder is swapped for a link
    // to another folder. The download writes nothing there and says why;
    // chosen again, the folder is the user's choice.
    QVERIFY(Start());
    Task *task = Download("swapped.bin");
    const QString folder = world->Path("Downloads");
    const QString elsewhere = world->Path("elsewhere");
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(QDir(folder).removeRecursively() && QFile::link(elsewhere, folder));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^The download's folder was replaced since it was chosen"));
    Select(world->DownloadList(), { task });
    world->window->ui.actionWznow->trigger();
    QTRY_COMPARE(StatusName(task), QStringLiteral("Reconnecting"));
    QCOMPARE(task->activeRow->text(Task::StatusColumn), QStringLiteral("Chosen folder replaced: %1").arg(folder));
    SaveScreenshot(world->window.get(), "download_folder_replaced");
    QVERIFY(QDir(elsewhere).isEmpty());

    ModalAnswerer answerer;
    answerer.chooseFiles({ folder });
    world->window->ui.actionZmie_folder_docelowy->trigger();
    QTRY_COMPARE(answerer.pending(), 0);
    world->window->ui.actionWznow->trigger();
    QTRY_COMPARE(StatusName(task), QStringLiteral("Done"));
    QCOMPARE(ReadFile(elsewhere + "/swapped.bin"), QByteArray(1000, 'd'));
}

void TestActions::bulkActionsWriteTheQueueOnce_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("before"); // of the waiting tasks
    QTest::addColumn<int>("after"); // saved for the waiting tasks; -1: none saved
    QTest::addColumn<int>("runningAfter"); // saved for the running one; -2: none runs

    QTest::newRow("pause") << "pause" << int(Task::Queued) << int(Task::Paused) << int(Task::Paused);
    // Nothing to wait for: the write comes at once, the statuses with it.
    QTest::newRow("pause, none running") << "pause" << int(Task::Queued) << int(Task::Paused) << -2;
    QTest::newRow("move to queue") << "queue" << int(Task::Paused) << int(Task::Queued) << int(Task::Queued);
    QTest::newRow("resume") << "resume" << int(Task::Paused) << int(Task::Starting) << int(Task::Transferring);
    // The running one stops, moves its file and starts again.
    QTest::newRow("change folder") << "folder" << int(Task::Paused) << int(Task::Paused) << int(Task::Starting);
    QTest::newRow("delete") << "delete" << int(Task::Paused) << -1 << -1;
    QTest::newRow("drag to the top") << "reorder" << int(Task::Queued) << int(Task::Queued) << int(Task::Transferring);
}

void TestActions::bulkActionsWriteTheQueueOnce()
{
    // Every selected row changes, one of them (mostly) a transfer that stops
    // only later: the queue is written once, after the last change, with
    // what every task became.
    QFETCH(QString, action);
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(int, runningAfter);
    QVERIFY(Start());
    AnswerDeletionsYes();
    QList<Task *> selected;
    if (runningAfter != -2) {
        selected << Download("running.bin", 2000000);
        world->window->ui.actionWznow->trigger();
        QTRY_VERIFY(selected.first()->doneBytes > 0);
    }
    QList<Task *> waiting;
    for (const char *name : { "w1.bin", "w2.bin" }) {
        world->window->AddDownloadTask(WindowWorld::Code(name), world->Path("Downloads"), true);
        waiting << world->Downloads().last();
        waiting.last()->setStatus(Task::TaskStatus(before), true);
    }
    QDir().mkpath(world->Path("elsewhere"));
    const QString elsewhere = Tools::instance()->FixPath(world->Path("elsewhere"));
    ModalAnswerer answerer;
    const QString queueFile = Tools::instance()->GetSettingsFile("tasks.bin");
    // The saves made so far are in the file before the writes are counted.
    QVERIFY(Tasks::instance()->WaitForSaves());
    WriteCounter writes(queueFile);

    Select(world->DownloadList(), selected + waiting);
    if (action == "pause") {
        world->window->ui.actionWstrzymaj->trigger();
    } else if (action == "queue") {
        world->window->ui.actionPrzenie_do_kolejki->trigger();
    } else if (action == "resume") {
        world->window->ui.actionWznow->trigger();
    } else if (action == "folder") {
        answerer.chooseFiles({ world->Path("elsewhere") });
        world->window->ui.actionZmie_folder_docelowy->trigger();
    } else if (action == "delete") {
        world->window->ui.actionUsun->trigger();
    } else {
        MyListWidget *list = world->DownloadList();
        list->insertTopLevelItem(0, list->takeTopLevelItem(list->indexOfTopLevelItem(waiting.at(1)->activeRow)));
        emit list->taskDropped(MyDragDropData());
    }

    // The file, record by file name, in its order.
    QMap<QString, QueueFile::Record> saved;
    QStringList order;
    const auto savedStatus = [&](const QString &name) {
        QList<QueueFile::Record> records;
        QueueFile::Read(ReadQueue(queueFile), &records);
        saved.clear();
        order.clear();
        for (const QueueFile::Record &record : qAsConst(records)) {
            order << Hashcode(record.hashcode).fileName;
            saved.insert(order.last(), record);
        }
        return saved.contains(name) ? saved.value(name).status : -1;
    };
    // Once the running transfer has stopped, moved or gone, nothing more
    // may come. Resumed downloads are written again as each makes its file,
    // on later passes: the action's own write is the one before them.
    if (action != "resume") {
        if (runningAfter != -2)
            QTRY_COMPARE_WITH_TIMEOUT(savedStatus("running.bin"), runningAfter, 10000);
        QTest::qWait(300);
    }
    QVERIFY(Tasks::instance()->WaitForSaves());
    QCOMPARE(writes.Take(), 1);
    savedStatus(QString());
    for (const QString name : { "w1.bin", "w2.bin" }) {
        QCOMPARE(saved.contains(name) ? saved.value(name).status : -1, after);
        if (action == "folder")
            QCOMPARE(saved.value(name).folder, elsewhere);
    }
    if (action == "folder")
        QCOMPARE(saved.value("running.bin").folder, elsewhere);
    if (action == "reorder")
        QVERIFY2(order.indexOf("w2.bin") < order.indexOf("w1.bin"), qPrintable(order.join(", ")));
}

void TestActions::removalsMoveSelectionAndCurrentOnce_data()
{
    QTest::addColumn<QString>("action"); // "delete" or "remove all finished"
    QTest::addColumn<bool>("finishedList"); // acts on the downloaded list
    // Of six downloads, row by row: the finished ones, the selected ones
    // and the current one, and what is left after the removal.
    QTest::addColumn<QList<int>>("done");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("current");
    QTest::addColumn<QList<int>>("left");
    QTest::addColumn<QList<int>>("selectedAfter");
    QTest::addColumn<int>("currentAfter"); // -1: none

    const QList<int> all { 0, 1, 2, 3, 4, 5 };
    QTest::newRow("all, from the first row")
        << "delete" << false << QList<int>() << all << 0 << QList<int>() << QList<int>() << -1;
    QTest::newRow("from the top") << "delete" << false << QList<int>() << QList<int> { 0, 1 } << 0
                                  << QList<int> { 2, 3, 4, 5 } << QList<int>() << 2;
    // The current row goes to the row above, as when one row is deleted.
    QTest::newRow("in the middle") << "delete" << false << QList<int>() << QList<int> { 2, 3, 4 } << 3
                                   << QList<int> { 0, 1, 5 } << QList<int>() << 1;
    QTest::newRow("from the finished list")
        << "delete" << true << all << all << 0 << QList<int>() << QList<int>() << -1;
    // The selection goes as a whole with a selected row that goes; one
    // that keeps its rows stays.
    QTest::newRow("all finished") << "remove all finished" << false << QList<int> { 1, 3, 4 } << QList<int> { 0, 3 }
                                  << 3 << QList<int> { 0, 2, 5 } << QList<int>() << 2;
    QTest::newRow("all finished, none of them selected")
        << "remove all finished" << false << QList<int> { 1, 3, 4 } << QList<int> { 0, 2 } << 4
        << QList<int> { 0, 2, 5 } << QList<int> { 0, 2 } << 2;
}

void TestActions::removalsMoveSelectionAndCurrentOnce()
{
    // Many rows going one by one cost the list a layout of all rows at each
    // that goes selected or current: the selection and the current row
    // change once, before the rows go, to what they would end as.
    QFETCH(QString, action);
    QFETCH(bool, finishedList);
    QFETCH(QList<int>, done);
    QFETCH(QList<int>, selected);
    QFETCH(int, current);
    QFETCH(QList<int>, left);
    QFETCH(QList<int>, selectedAfter);
    QFETCH(int, currentAfter);
    QVERIFY(Start());
    AnswerDeletionsYes();
    MyListWidget *list = finishedList ? world->DownloadedList() : world->DownloadList();
    QList<QTreeWidgetItem *> rows;
    for (int i = 0; i < 6; ++i) {
        Task *task = Download(QStringLiteral("r%1.bin").arg(i));
        if (done.contains(i))
            task->setStatus(Task::Done, true);
        if (finishedList)
            task->PrepareRow(list, Task::FinishedRow, QIcon(), false);
        rows << (finishedList ? task->finishedRow : task->activeRow);
    }
    world->ShowPage(list);
    list->setCurrentItem(rows.at(current), 0, QItemSelectionModel::NoUpdate);
    list->clearSelection();
    for (int i : qAsConst(selected))
        rows.at(i)->setSelected(true);
    const auto number = [](const QTreeWidgetItem *row) {
        return row ? Tasks::GetByCell(const_cast<QTreeWidgetItem *>(row))->hashcode().fileName.mid(1, 1).toInt() : -1;
    };

    int selectionChanges = 0;
    int currentChanges = 0;
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [&] { ++selectionChanges; });
    connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this, [&] { ++currentChanges; });
    if (action == "delete")
        world->window->ui.actionUsun->trigger();
    else
        world->window->ui.actionDelAllDone->trigger();
    QTRY_COMPARE(list->topLevelItemCount(), left.size());

    QList<int> leftRows;
    QList<int> selectedRows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        leftRows << number(list->topLevelItem(i));
        if (list->topLevelItem(i)->isSelected())
            selectedRows << leftRows.last();
    }
    QCOMPARE(leftRows, left);
    QCOMPARE(selectedRows, selectedAfter);
    QCOMPARE(number(list->currentItem()), currentAfter);
    QVERIFY2(selectionChanges <= 1, qPrintable(QString::number(selectionChanges)));
    QVERIFY2(currentChanges <= 1, qPrintable(QString::number(currentChanges)));
}

void TestActions::bulkActionsLeaveRowsInOrder_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("paused"); // before the action; the others are queued
    QTest::addColumn<QStringList>("done"); // finished, with a row in the finished list too
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QStringList>("expected"); // the downloads list after, top to bottom
    // What the acted list's views are told by the action: each cell
    // changed, once (a few rows are told of cell by cell), and sorts.
    QTest::addColumn<int>("told");
    QTest::addColumn<int>("sorts");

    // Downloads c, a, e, b and d, added in that order, in a list sorted by
    // name: queued rows follow the others, in their queue order.
    QTest::newRow("pause") << "pause" << QStringList() << QStringList() << QStringList { "a", "e", "b" }
                           << QStringList { "a", "b", "e", "c", "d" } << 6 << 1;
    QTest::newRow("move to queue") << "queue" << QStringList { "a", "b", "e" } << QStringList()
                                   << QStringList { "a", "e" } << QStringList { "b", "a", "e", "c", "d" } << 4 << 1;
    // Rows of downloads that run nothing go as they are, unsorted.
    QTest::newRow("delete") << "delete" << QStringList { "b" } << QStringList() << QStringList { "a", "e", "b" }
                            << QStringList { "c", "d" } << 0 << 0;
    // Both rows of a finished download go, and the download with them.
    QTest::newRow("delete finished") << "delete finished" << QStringList() << QStringList { "a", "e" }
                                     << QStringList { "a", "e" } << QStringList { "c", "b", "d" } << 0 << 0;
}

// Many rows change at once and their list is told once: it is sorted right
// afterwards, and the rows deleted are gone from every list, their
// downloads from the queue.
void TestActions::bulkActionsLeaveRowsInOrder()
{
    QFETCH(QString, action);
    QFETCH(QStringList, paused);
    QFETCH(QStringList, done);
    QFETCH(QStringList, selected);
    QFETCH(QStringList, expected);
    QFETCH(int, told);
    QFETCH(int, sorts);
    QVERIFY(Start());
    AnswerDeletionsYes();
    MyListWidget *list = world->DownloadList();
    // The list sorts itself once the window is up.
    QTRY_VERIFY(list->isSortingEnabled());
    QMap<QString, Task *> byName;
    for (const QString name : { "c", "a", "e", "b", "d" }) {
        Task *task = Download(name + ".bin");
        QVERIFY(task);
        byName.insert(name, task);
        if (paused.contains(name))
            task->setStatus(Task::Paused, true);
        if (done.contains(name)) {
            task->setStatus(Task::Done, true);
            task->PrepareRow(world->DownloadedList(), Task::FinishedRow, QIcon(), false);
        }
    }
    const auto shown = [list] {
        QStringList names;
        for (QTreeWidgetItem *row : list->getAllItems(true))
            names << QFileInfo(row->text(Task::NameColumn)).baseName();
        return names;
    };
    list->sortByColumn(Task::NameColumn, Qt::AscendingOrder);
    MyListWidget *acted = action == "delete finished" ? world->DownloadedList() : list;
    world->ShowPage(acted);
    acted->clearSelection();
    for (const QString &name : qAsConst(selected)) {
        Task *task = byName.value(name);
        (acted == list ? task->activeRow : task->finishedRow)->setSelected(true);
    }

    QSignalSpy changed(acted->model(), &QAbstractItemModel::dataChanged);
    QSignalSpy sorted(acted->model(), &QAbstractItemModel::layoutChanged);
    if (action == "pause")
        world->window->ui.actionWstrzymaj->trigger();
    else if (action == "queue")
        world->window->ui.actionPrzenie_do_kolejki->trigger();
    else
        world->window->ui.actionUsun->trigger();
    QCOMPARE(changed.count(), told);
    QCOMPARE(sorted.count(), sorts);
    // Sorted as the action ends; deleted rows go on a later pass.
    if (action.startsWith("delete"))
        QTRY_COMPARE(shown(), expected);
    else
        QCOMPARE(shown(), expected);
    for (auto task = byName.cbegin(); task != byName.cend(); ++task) {
        const bool gone = action.startsWith("delete") && selected.contains(task.key());
        QCOMPARE(Tasks::instance()->tasks.contains(task.value()), !gone);
    }
    QCOMPARE(world->DownloadedList()->topLevelItemCount(), action == "delete finished" ? 0 : done.size());
}

void TestActions::doubleClickOpensTheFile()
{
    QVERIFY(Start());
    Task *task = Download("a #1 ?.bin");
    const QString path = task->LocalPath();
    WriteFile(path, "content");
    UrlCapture capture;
    world->window->on_DownloadList_itemDoubleClicked(task->activeRow);
    QVERIFY(capture.urls.isEmpty()); // not finished yet
    task->setStatus(Task::Done, true);
    world->window->on_DownloadList_itemDoubleClicked(task->activeRow);
    QCOMPARE(capture.urls, QList<QUrl>({ QUrl::fromLocalFile(path) }));
    QCOMPARE(capture.urls.first().toLocalFile(), path);
    QFile::remove(path);
    world->window->on_DownloadList_itemDoubleClicked(task->activeRow);
    QCOMPARE(capture.urls.size(), 1);
}

void TestActions::keys()
{
    QVERIFY(Start());
    world->data->settings()->setValue("Main/LookForHashcodeInClipboard", true);
    Task *first = Download("c1.bin");
    Task *second = Download("c2.bin");
    Select(world->DownloadList(), { first, second });
    world->DownloadList()->setFocus();
    QTest::keyClick(world->DownloadList(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(),
        Hashcode::Readable(first->hashcode().text) + "\r\n" + Hashcode::Readable(second->hashcode().text) + "\r\n");
    QCoreApplication::processEvents();
    for (QWidget *widget : QApplication::topLevelWidgets())
        QVERIFY2(!widget->inherits("AddDownloadDialog") || !widget->isVisible(), "the copy opened a dialog");

    QTest::keyClick(world->DownloadList(), Qt::Key_Escape);
    QVERIFY(world->DownloadList()->selectedItems().isEmpty());

    // Delete asks, then removes from the list only.
    world->DownloadList()->setCurrentItem(first->activeRow);
    Select(world->DownloadList(), { first });
    ModalAnswerer answerer;
    answerer.answer("Yes");
    QTest::keyClick(world->DownloadList(), Qt::Key_Delete);
    QTRY_COMPARE(world->Downloads(), QList<Task *>({ second }));
    QGuiApplication::clipboard()->clear();
}

void TestActions::contextMenus_data()
{
    QTest::addColumn<int>("list"); // Tasks::Table
    QTest::addColumn<bool>("onRow");
    QTest::addColumn<bool>("moderator");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("downloads, empty space")
        << int(Tasks::DownloadList) << false << false
        << QStringList { "Remove all finished", "Download file", "Open download folder", "Settings" };
    QTest::newRow("downloads, row") << int(Tasks::DownloadList) << true << false
                                    << QStringList { "Resume", "Pause", "Move to queue", "Delete", "Delete/From list",
                                           "Delete/From list and disk", "-", "Show hashcode",
                                           "Change destination folder", "Open download folder" };
    QTest::newRow("downloads, row, moderator")
        << int(Tasks::DownloadList) << true << true
        << QStringList { "Resume", "Pause", "Move to queue", "Delete", "Delete/From list", "Delete/From list and disk",
               "-", "Show hashcode", "Moderate", "Change destination folder", "Open download folder" };
    QTest::newRow("uploads, empty space")
        << int(Tasks::UploadList) << false << false
        << QStringList { "Remove all finished", "Upload file", "Settings", "Open uploads folder" };
    QTest::newRow("uploads, row") << int(Tasks::UploadList) << true << true
                                  << QStringList { "Resume", "Pause", "Move to queue", "Delete", "Show/edit hashcode",
                                         "Moderate" };
    QTest::newRow("finished downloads, empty space")
        << int(Tasks::DownloadedList) << false << false << QStringList { "Open download folder" };
    QTest::newRow("finished downloads, row") << int(Tasks::DownloadedList) << true << false
                                             << QStringList { "Delete", "Show hashcode", "Open download folder" };
    QTest::newRow("finished uploads, empty space")
        << int(Tasks::UploadedList) << false << false << QStringList { "Open uploads folder" };
    QTest::newRow("finished uploads, row")
        << int(Tasks::UploadedList) << true << true << QStringList { "Delete", "Show/edit hashcode", "Moderate" };
}

void TestActions::contextMenus()
{
    QFETCH(int, list);
    QFETCH(bool, onRow);
    QFETCH(bool, moderator);
    QFETCH(QStringList, entries);
    WindowWorld::Options options;
    if (moderator)
        options.permissionFlags |= 0x04;
    QVERIFY(Start(options));
    MyListWidget *widget = Tasks::instance()->tables.at(list);
    world->ShowPage(widget);
    const bool upload = list == Tasks::UploadList || list == Tasks::UploadedList;
    Task *task = nullptr;
    if (upload) {
        WriteFile(world->Path("u.bin"), "u");
        QString password;
        world->window->UploadFiles({ world->Path("u.bin") }, password);
        task = world->Uploads().first();
    } else {
        task = Download("row.bin");
    }
    if (list == Tasks::DownloadedList || list == Tasks::UploadedList)
        task->PrepareRow(widget, Task::FinishedRow, QIcon(), false);
    QTreeWidgetItem *row
        = list == Tasks::DownloadedList || list == Tasks::UploadedList ? task->finishedRow : task->activeRow;
    const QPoint pos = onRow ? widget->visualItemRect(row).center() : QPoint(5, widget->viewport()->height() - 5);

    ModalAnswerer answerer;
    answerer.pickMenuEntry({});
    if (list == Tasks::DownloadList && onRow && !moderator)
        ScreenshotNextMenu("menu_download_row");
    QMetaObject::invokeMethod(world->window.get(),
        QStringLiteral("on_%1_customContextMenuRequested").arg(widget->objectName()).toLatin1(), Q_ARG(QPoint, pos));
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.menus.first(), entries);
    QCOMPARE(widget->selectedItems().isEmpty(), !onRow);
    QCOMPARE(world->window->ui.actionPoka_hashcode->text(), QStringLiteral("Show hashcode"));
}

void TestActions::menusLeaveNothingBehind()
{
    QVERIFY(Start());
    Task *task = Download("menu.bin");
    const QPoint pos = world->DownloadList()->visualItemRect(task->activeRow).center();
    ModalAnswerer answerer;
    answerer.pickMenuEntry({});
    world->window->on_DownloadList_customContextMenuRequested(pos);
    QTRY_COMPARE(answerer.pending(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const int children = world->window->findChildren<QObject *>().size();
    for (int i = 0; i < 20; ++i) {
        answerer.pickMenuEntry({});
        world->window->on_DownloadList_customContextMenuRequested(pos);
        QTRY_COMPARE(answerer.pending(), 0);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(world->window->findChildren<QObject *>().size(), children);

    // A picked clone triggers its source: "From list" deletes from the list.
    AnswerDeletionsYes();
    answerer.pickMenuEntry({ "Delete", "From list" });
    world->window->on_DownloadList_customContextMenuRequested(pos);
    QTRY_VERIFY(world->Downloads().isEmpty());
}

QTEST_MAIN(TestActions)
// "Show hashcode" opens a dialog per selected task; an "edit" message opens
// one for a valid text only.
void TestActions::hashcodeDialogs()
{
    QVERIFY(Start());
    Task *first = Download("first.bin");
    Task *second = Download("second.bin");
    world->ShowPage(world->DownloadList());
    Select(world->DownloadList(), { first, second });
    world->window->ui.actionPoka_hashcode->trigger();
    const auto shown = [this] {
        int count = 0;
        for (const ShowHashcode *dialog : world->window->findChildren<ShowHashcode *>())
            count += dialog->isVisible();
        return count;
    };
    QCOMPARE(shown(), 2);

    world->window->ProcessMessage(QStringLiteral("zevra://edit?hashcode=nothing"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(world->window->findChildren<ShowHashcode *>().size(), 2);
    world->window->ProcessMessage(QStringLiteral("zevra://edit?hashcode=")
        + QString::fromLatin1(QUrl::toPercentEncoding(first->hashcode().text)));
    QCOMPARE(shown(), 3);
}

#include "tst_actions.moc"
