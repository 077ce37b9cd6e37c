// New downloads entering the queue without a window: the checks of the
// hashcode, its server and the account, the task, its row, its start or
// place in the queue, and the saved queue.
#include "core/Global.h"
#include "standin/HashcodeMaker.h"
#include "support/LoopbackServer.h"
#include "support/ProgramState.h"
#include "support/StandinTransferService.h"
#include "support/TaskLists.h"
#include "support/TestDataFolder.h"
#include "transfer/Adding.h"
#include "transfer/Servers.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"
#include "widgets/MyListWidget.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaEnum>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItem>

#include <memory>

Q_DECLARE_METATYPE(Adding::Outcome)

namespace {
const int ServerId = StandinTransferService::FileServerId;
const int DownloadsOffServer = 3;

// A task that counts as running, without any transfer behind it.
void Running(QObject *owner, bool upload)
{
    auto *task = new Task(owner);
    task->isUpload = upload;
    task->status = Task::Transferring;
    Tasks::instance()->tasks << task;
}

QString StatusName(const Task *task)
{
    return QString::fromLatin1(QMetaEnum::fromType<Task::TaskStatus>().valueToKey(task->status));
}
} // namespace

class TestAddingEngine : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void addDownload_data();
    void addDownload();
    void downloadsOfOneCallShareTheFolder();

private:
    QString Path(const QString &name) const { return m_dir->path() + QLatin1Char('/') + name; }

    std::unique_ptr<TestDataFolder> m_data;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<StandinTransferService> m_service;
    std::unique_ptr<TaskLists> m_lists;
};

void TestAddingEngine::init()
{
    m_data = std::make_unique<TestDataFolder>();
    m_dir = std::make_unique<QTemporaryDir>();
    ResetProgramState();
    m_service = std::make_unique<StandinTransferService>(m_data->settings());
    Global::UserAccount.permissionFlags = Account::MayDownload | Account::MayUpload;
    Server off = LoopbackServer(DownloadsOffServer, m_service->files.Port());
    off.downloadEnabled = false;
    Servers::instance()->servers << off;
    m_lists = std::make_unique<TaskLists>();
    m_lists->Load();
}

void TestAddingEngine::cleanup()
{
    m_lists.reset();
    m_service.reset();
    m_dir.reset();
    m_data.reset();
}

void TestAddingEngine::addDownload_data()
{
    QTest::addColumn<quint32>("permissions");
    QTest::addColumn<bool>("quitting");
    QTest::addColumn<QString>("code"); // "file", "", "invalid", a name, or "server:<id>"
    QTest::addColumn<QString>("folder"); // relative to the temporary folder
    QTest::addColumn<bool>("queueOnly");
    QTest::addColumn<int>("alreadyActive"); // downloads
    QTest::addColumn<Adding::Outcome>("outcome");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("status"); // of the new task
    const quint32 both = Account::MayDownload | Account::MayUpload;
    const QString disabled = "Unfortunately downloads from this server were disabled.";
    QTest::newRow("no download right") << quint32(Account::MayUpload) << false << "file"
                                       << "in" << false << 0 << Adding::Outcome::Ignored << ""
                                       << "";
    QTest::newRow("program ending") << both << true << "file"
                                    << "in" << false << 0 << Adding::Outcome::Ignored << ""
                                    << "";
    QTest::newRow("empty code") << both << false << ""
                                << "in" << false << 0 << Adding::Outcome::Ignored << ""
                                << "";
    QTest::newRow("empty folder") << both << false << "file"
                                  << "" << false << 0 << Adding::Outcome::Ignored << ""
                                  << "";
    QTest::newRow("invalid") << both << false << "invalid"
                             << "in" << false << 0 << Adding::Outcome::InvalidHashcode << "Invalid hashcode!"
                             << "";
    QTest::newRow("unknown server") << both << false << "server:42"
                                    << "in" << false << 0 << Adding::Outcome::DownloadsDisabled << disabled << "";
    QTest::newRow("downloads off") << both << false << "server:3"
                                   << "in" << false << 0 << Adding::Outcome::DownloadsDisabled << disabled << "";
    QTest::newRow("name leading out of the folder") << both << false << "../x"
                                                    << "in" << false << 0 << Adding::Outcome::Added << ""
                                                    << "Starting";
    QTest::newRow("first starts, folder made") << both << false << "file"
                                               << "in/new/deep" << false << 0 << Adding::Outcome::Added << ""
                                               << "Starting";
    QTest::newRow("an upload runs") << both << false << "file"
                                    << "in" << false << -1 << Adding::Outcome::Added << ""
                                    << "Starting";
    QTest::newRow("a download runs") << both << false << "file"
                                     << "in" << false << 1 << Adding::Outcome::Added << ""
                                     << "Queued";
    QTest::newRow("queue only") << both << false << "file"
                                << "in" << true << 0 << Adding::Outcome::Added << ""
                                << "Queued";
}

void TestAddingEngine::addDownload()
{
    QFETCH(quint32, permissions);
    QFETCH(bool, quitting);
    QFETCH(QString, code);
    QFETCH(QString, folder);
    QFETCH(bool, queueOnly);
    QFETCH(int, alreadyActive);
    QFETCH(Adding::Outcome, outcome);
    QFETCH(QString, text);
    QFETCH(QString, status);
    Global::UserAccount.permissionFlags = permissions;
    Global::ProgramState.quitting = quitting;
    if (alreadyActive < 0)
        Running(m_lists->owner(), true);
    for (int i = 0; i < alreadyActive; ++i)
        Running(m_lists->owner(), false);
    const int before = Tasks::instance()->tasks.size();

    QString hashcode;
    if (code == "file")
        hashcode = HashcodeMaker::ForFile("a file.bin", 10, ServerId).Text();
    else if (code == "invalid")
        hashcode = "<-hnothing->";
    else if (code.startsWith("server:"))
        hashcode = HashcodeMaker::ForFile("a.bin", 10, code.mid(7).toInt()).Text();
    else if (!code.isEmpty())
        hashcode = HashcodeMaker::ForFile(code, 10, ServerId).Text();
    const QString path = folder.isEmpty() ? QString() : Path(folder);

    const Adding::Result result = Adding::AddDownload(m_lists->owner(), hashcode, path, queueOnly);
    Global::ProgramState.quitting = false;
    QCOMPARE(result.outcome, outcome);
    QCOMPARE(result.text, text);

    MyListWidget *list = m_lists->list(Tasks::DownloadList);
    if (status.isEmpty()) {
        QVERIFY(!result.task);
        QCOMPARE(Tasks::instance()->tasks.size(), before);
        QCOMPARE(list->topLevelItemCount(), 0);
        QCOMPARE(m_lists->owner()->findChildren<Task *>().size(), before);
        return;
    }
    Task *task = result.task;
    QVERIFY(task);
    QCOMPARE(StatusName(task), status);
    QCOMPARE(task->parent(), m_lists->owner());
    QCOMPARE(task->folder, path);
    QVERIFY(!task->isUpload);
    QVERIFY(QFileInfo(path).isDir());
    QCOMPARE(Tasks::instance()->tasks.last(), task);
    QCOMPARE(list->getAllTasks(), QList<Task *> { task });
    // The file stays inside the folder, whatever the hashcode names.
    QVERIFY(task->LocalPath().startsWith(QDir::toNativeSeparators(path + "/")));
    if (status == "Queued")
        QCOMPARE(task->activeRow->text(Task::StatusColumn), QStringLiteral("Queued"));

    // The queue was saved with it: a new start finds it.
    m_lists->Restart();
    QCOMPARE(Tasks::instance()->tasks.size(), 1);
    QCOMPARE(Tasks::instance()->tasks.first()->hashcode.text, hashcode);
}

void TestAddingEngine::downloadsOfOneCallShareTheFolder()
{
    // Two downloads of one name into one folder: the second takes a free
    // name, and only the first starts.
    const QString code = HashcodeMaker::ForFile("same.bin", 10, ServerId).Text();
    const Adding::Result first = Adding::AddDownload(m_lists->owner(), code, Path("in"), false);
    const Adding::Result second = Adding::AddDownload(m_lists->owner(), code, Path("in"), false);
    QCOMPARE(first.outcome, Adding::Outcome::Added);
    QCOMPARE(second.outcome, Adding::Outcome::Added);
    QCOMPARE(StatusName(first.task), QStringLiteral("Starting"));
    QCOMPARE(StatusName(second.task), QStringLiteral("Queued"));
    QCOMPARE(QFileInfo(second.task->LocalPath()).fileName(), QStringLiteral("same (2).bin"));
}

QTEST_MAIN(TestAddingEngine)
#include "tst_addingengine.moc"
