// Transfers end to end: the real task, transfer manager, provider and rate
// controller against the stand-in host and file servers on loopback.
#include "core/Clock.h"
#include "core/Global.h"
#include "core/HostCrypto.h"
#include "core/Tools.h"
#include "core/ZevraHostPacket.h"
#include "standin/HashcodeMaker.h"
#include "standin/StandinFileReply.h"
#include "standin/StandinFileServer.h"
#include "standin/StandinHostServer.h"
#include "support/ClosedPort.h"
#include "support/LocalDiskFaults.h"
#include "support/LoopbackServer.h"
#include "support/ModalAnswerer.h"
#include "support/ProgramState.h"
#include "support/QueueReadBack.h"
#include "support/RandomBytes.h"
#include "support/StandinTransferService.h"
#include "support/TaskLists.h"
#include "support/TestDataFolder.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"
#include "transfer/OwnFile.h"
#include "transfer/QueueFile.h"
#include "transfer/RateController.h"
#include "transfer/Servers.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"
#include "transfer/ZFSProvider.h"
#include "widgets/MyListWidgetItem.h"

#include <QAbstractItemModel>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <cstring>
#include <memory>

Q_DECLARE_METATYPE(StandinFileServer::WriteMode)

namespace {
const int ServerId = StandinTransferService::FileServerId;
const int Piece = 16384;
const int Wait = 60000;

QByteArray Md5(const QString &text)
{
    return QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Md5);
}

QByteArray Fields(bool startNow, qint32 wait)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(13);
    out << qint8(0) << startNow << wait;
    return bytes;
}

bool IsEmptyFolder(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}

// A temporary folder on another file system than `beside` that anyone may
// make: in the memory file system most systems mount at /dev/shm. Null
// where there is none.
std::unique_ptr<QTemporaryDir> FolderElsewhere(const QString &beside)
{
    auto folder = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/zevra-test-XXXXXX"));
    if (!folder->isValid() || OwnFile::FolderAt(folder->path()).device == OwnFile::FolderAt(beside).device)
        return nullptr;
    return folder;
}

// The queue file as the version before the folders' identities wrote it.
QByteArray Version5QueueFile(const QList<QueueFile::Record> &records)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(13);
    out << qint8(5);
    for (const QueueFile::Record &r : records) {
        out << r.hashcode << r.isUpload << r.folder << r.status << r.elapsedMs << r.deleteKey << r.date << r.tries
            << r.ownFile.device << r.ownFile.inode << r.ownFile.birthNs;
    }
    return bytes;
}

QList<qint8> Commands(const StandinHostServer &host)
{
    QList<qint8> commands;
    for (const StandinHostRequest &request : host.requests)
        commands << request.command;
    return commands;
}
} // namespace

class TransferTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void uploadThenDownload();
    void timeCountsWhileDataFlows();
    void uploadCountsItsTime();
    void uploadMatrix_data();
    void uploadMatrix();
    void transferObjectsLiveWhileRunning_data();
    void transferObjectsLiveWhileRunning();
    void transferringFollowsTheTask_data();
    void transferringFollowsTheTask();
    void downloadMatrix_data();
    void downloadMatrix();
    void windowIsServedBetweenSlices_data();
    void windowIsServedBetweenSlices();
    void resumesAfterDrop_data();
    void resumesAfterDrop();
    void uploadDoneOnlyWhenServerHoldsIt_data();
    void uploadDoneOnlyWhenServerHoldsIt();
    void sameHeldCountIsAFailedTry();
    void resumesAfterTheProgramEnds_data();
    void resumesAfterTheProgramEnds();
    void leavesWhatItDidNotWrite_data();
    void leavesWhatItDidNotWrite();
    void writesOnlyIntoTheFolderChosen_data();
    void writesOnlyIntoTheFolderChosen();
    void movesOnlyIntoTheFolderChosen_data();
    void movesOnlyIntoTheFolderChosen();
    void pausedMoveOutlivesARestart();
    void movesAcrossFileSystemsAside_data();
    void movesAcrossFileSystemsAside();
    void failedMoveKeepsTheOriginal_data();
    void failedMoveKeepsTheOriginal();
    void moveTakesNothingAtItsNewName_data();
    void moveTakesNothingAtItsNewName();
    void folderSwappedBeforeTheOpenStops();
    void freeAccountWaitsForSlot();
    void stoppedWhileWaitingStartsAgain_data();
    void stoppedWhileWaitingStartsAgain();
    void lateSlotAnswerStartsNothing();
    void reports_data();
    void reports();
    void refusals_data();
    void refusals();
    void silentServerIsAnError_data();
    void silentServerIsAnError();
    void uploadOfChangedFileFails();
    void invalidResumePointIsRefused();
    void unknownServer_data();
    void unknownServer();
    void refusedPortMovesOn();
    void workingPortStaysWithItsServer();
    void sizeAndDelete();
    void unknownRepliesAreSkipped();
    void repliesToAnotherRequest_data();
    void repliesToAnotherRequest();
    void restartOfRunningTransfer_data();
    void restartOfRunningTransfer();
    void errorPathsCloseTheConnection_data();
    void errorPathsCloseTheConnection();
    void uploadOfFileChangedMidway_data();
    void uploadOfFileChangedMidway();
    void retryBands_data();
    void retryBands();
    void missingFileMovesTheQueueOn();
    void shortFinishesEndInError();
    void oldVariantsAndKeyRefusals_data();
    void oldVariantsAndKeyRefusals();
    void wrongLastPieceIsRefused_data();
    void wrongLastPieceIsRefused();
    void strandedTaskIsRescued();
    void localFileFailures_data();
    void localFileFailures();
    void removedUploadLeavesNothingOnItsServer_data();
    void removedUploadLeavesNothingOnItsServer();
    void ignoredStopIsForced();

private:
    // Stores a random file on the file server and returns its hashcode.
    QString StoreFile(qint64 size, QByteArray *plain, HashcodeMaker *maker = nullptr);
    // Writes a random file to upload and returns its hashcode.
    QString UploadSource(qint64 size, QByteArray *plain, HashcodeMaker *maker);
    bool RunToDone(Task *task, int timeout = Wait);
    static void Begin(Task *task);
    int RequestsFor(const QString &remoteName) const;
    // Whether the file server comes to hold the upload of `plain` whole.
    bool StoredWhole(const HashcodeMaker &maker, const QByteArray &plain);
    QByteArray Downloaded(Task *task) const { return ReadFile(task->LocalPath()); }
    // A paused download of a stored file of `size` random bytes into
    // `folder`, of which its own file there holds the first `held`.
    Task *PartlyDownloaded(const QString &folder, qint64 size, qint64 held, QByteArray *plain);

    std::unique_ptr<TestDataFolder> m_data;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<StandinTransferService> m_service;
    std::unique_ptr<TaskLists> m_tasks;
};

void TransferTest::initTestCase()
{
    qRegisterMetaType<AbstractProvider::Error>("AbstractProvider::Error");
}

void TransferTest::init()
{
    m_data.reset(new TestDataFolder);
    m_dir.reset(new QTemporaryDir);
    ResetProgramState();
    QSettings *settings = m_data->settings();
    m_service = std::make_unique<StandinTransferService>(settings);
    settings->setValue("Connection/RetryDelays", "1,1,1,1");
    settings->setValue("Connection/CountdownTick", 100);
    settings->setValue("Connection/SlotAnswerTimeout", 3000);
    // The check for stranded tasks would rescue what a test shows stuck.
    settings->setValue("Connection/StrandCheckInterval", 3600000);

    m_tasks = std::make_unique<TaskLists>();
    m_tasks->Load();
}

void TransferTest::cleanup()
{
    // Whatever the test did, the queue file holds every task as it is.
    const QString differs = QueueReadBackDiffers();
    m_tasks.reset();
    m_service.reset();
    m_dir.reset();
    m_data.reset();
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

QString TransferTest::StoreFile(qint64 size, QByteArray *plain, HashcodeMaker *made)
{
    const HashcodeMaker maker = HashcodeMaker::ForFile(QStringLiteral("file.bin"), size, ServerId);
    *plain = RandomBytes(size);
    m_service->files.Store(maker.remoteName, *plain, maker.FileKey(), maker.FileIv());
    if (made)
        *made = maker;
    return maker.Text();
}

QString TransferTest::UploadSource(qint64 size, QByteArray *plain, HashcodeMaker *maker)
{
    *plain = RandomBytes(size);
    WriteFile(m_dir->path() + QStringLiteral("/file.bin"), *plain);
    *maker = HashcodeMaker::ForFile(QStringLiteral("file.bin"), size, ServerId);
    return maker->Text();
}

int TransferTest::RequestsFor(const QString &remoteName) const
{
    int count = 0;
    for (const StandinFileServer::Request &request : qAsConst(m_service->files.requests))
        count += request.remoteName == remoteName;
    return count;
}

bool TransferTest::StoredWhole(const HashcodeMaker &maker, const QByteArray &plain)
{
    const StandinFileServer &files = m_service->files;
    return WaitUntil([&] { return files.files.value(maker.remoteName).Complete(); })
        && files.Plain(maker.remoteName, maker.FileKey(), maker.FileIv()) == plain;
}

void TransferTest::Begin(Task *task)
{
    task->status = Task::Starting;
    task->Start();
}

Task *TransferTest::PartlyDownloaded(const QString &folder, qint64 size, qint64 held, QByteArray *plain)
{
    Task *task = m_tasks->AddTask(StoreFile(size, plain), folder);
    WriteFile(task->LocalPath(), plain->left(held));
    task->SetOwnFile(OwnFile::IdentityAt(task->LocalPath()));
    task->setStatus(Task::Paused, true);
    return task;
}

bool TransferTest::RunToDone(Task *task, int timeout)
{
    task->status = Task::Starting;
    task->Start();
    return WaitUntil([task] { return task->status == Task::Done; }, timeout);
}

void TransferTest::uploadThenDownload()
{
    const qint64 size = 3 * 1024 * 1024 + 123;
    const QByteArray plain = RandomBytes(size);
    WriteFile(m_dir->path() + QStringLiteral("/big.bin"), plain);
    const HashcodeMaker maker = HashcodeMaker::ForFile(QStringLiteral("big.bin"), size, ServerId);

    Task *upload = m_tasks->AddTask(maker.Text(), m_dir->path(), true);
    QSignalSpy uploaded(upload->Transfer().provider, &AbstractProvider::finished);
    QVERIFY(RunToDone(upload));
    QCOMPARE(uploaded.size(), 1);
    QCOMPARE(uploaded.at(0).at(0).toBool(), true);
    // The server holds ciphertext, never the plain file.
    QVERIFY(WaitUntil([&] { return m_service->files.files.value(maker.remoteName).Complete(); }, Wait));
    QVERIFY(m_service->files.Plain(maker.remoteName, maker.FileKey(), maker.FileIv()) == plain);
    QVERIFY(!m_service->files.files.value(maker.remoteName).cipher.contains(plain.left(64)));

    QDir(m_dir->path()).mkpath(QStringLiteral("down"));
    Task *download = m_tasks->AddTask(maker.Text(), m_dir->path() + QStringLiteral("/down"));
    QVERIFY(RunToDone(download));
    QCOMPARE(Downloaded(download).size(), plain.size());
    QVERIFY(Downloaded(download) == plain);
    QCOMPARE(download->activeRow->text(Task::StatusColumn), QStringLiteral("Downloaded"));
}

// A download's time counts from when the server takes it until it stops,
// whether or not the window sampled it on the way; a file that comes whole
// at once has a time too, and an average.
void TransferTest::timeCountsWhileDataFlows()
{
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(Q_INT64_C(1700000000000));
    Clock::Set(start);
    m_service->files.withholdData = true;
    QByteArray plain;
    Task *held = m_tasks->AddTask(StoreFile(3 * Piece, &plain), m_dir->path());
    Begin(held);
    QVERIFY(WaitUntil([held] { return held->activeRow->text(Task::StatusColumn) == QLatin1String("Downloading..."); }));
    Clock::Set(start.addSecs(5));
    m_service->files.CloseConnections();
    QVERIFY(WaitUntil([held] { return held->status == Task::Reconnecting; }));
    QCOMPARE(held->elapsedMs(), 5000.0);

    m_service->files.withholdData = false;
    Task *quick = m_tasks->AddTask(StoreFile(2000, &plain), m_dir->path());
    QVERIFY(RunToDone(quick));
    QVERIFY(quick->elapsedMs() > 0);
    QVERIFY(quick->AverageSpeed() != QLatin1String("---"));
}

// An upload's time counts from when the server takes it too: one that goes
// whole at once shows a time and an average in its finished row.
void TransferTest::uploadCountsItsTime()
{
    QByteArray plain;
    HashcodeMaker maker;
    Task *upload = m_tasks->AddTask(UploadSource(2000, &plain, &maker), m_dir->path(), true);
    QVERIFY(RunToDone(upload));
    QVERIFY(upload->elapsedMs() > 0);
    QVERIFY(upload->AverageSpeed() != QLatin1String("---"));
    QVERIFY(WaitUntil([upload] { return upload->finishedRow != nullptr; }));
    // Under a second, as most of its runs are, it still shows a time.
    const QString time = upload->finishedRow->text(2);
    QVERIFY2(time != QLatin1String("---") && !time.isEmpty(), qPrintable(time));
}

void TransferTest::uploadMatrix_data()
{
    // Around the pieces a read enciphers together and the shorter last one,
    // which may make a batch of its own.
    QTest::addColumn<qint64>("size");
    const int batch = 8 * Piece;
    for (qint64 size :
        { 1, 32, 16352, Piece, Piece + 1, 100000, batch - 1, batch, batch + 1, batch + Piece, 3 * batch + 5000 })
        QTest::addRow("%lld", size) << size;
}

void TransferTest::uploadMatrix()
{
    QFETCH(qint64, size);
    QByteArray plain;
    HashcodeMaker maker;
    Task *task = m_tasks->AddTask(UploadSource(size, &plain, &maker), m_dir->path(), true);
    QVERIFY(RunToDone(task));
    QVERIFY(StoredWhole(maker, plain));
    // Byte for byte as the server's own encoding, padding included.
    const QByteArray stored = m_service->files.files.value(maker.remoteName).cipher;
    m_service->files.Store(QStringLiteral("reference"), plain, maker.FileKey(), maker.FileIv());
    QVERIFY(stored == m_service->files.files.value(QStringLiteral("reference")).cipher);

    // Saved before it was known done, and started again as the next start of
    // the program does: the server names the plain size of the file it holds
    // whole, a whole number of pieces only by chance, and the upload ends
    // done with nothing more sent.
    const qint8 report = ZevraHostPacket::UploadHashCommand;
    QVERIFY(WaitUntil([this, report] { return Commands(m_service->host).count(report) == 1; }));
    const int requests = m_service->files.requests.size();
    task->status = Task::Starting;
    Tasks::instance()->Save(false);
    m_tasks->Restart();
    QCOMPARE(Tasks::instance()->tasks.size(), 1);
    task = Tasks::instance()->tasks.first();
    QSignalSpy finished(task->Transfer().provider, &AbstractProvider::finished);
    QSignalSpy errors(task->Transfer().provider, &AbstractProvider::error);
    QVERIFY(WaitUntil([task] { return task->status == Task::Done; }, Wait / 4));
    QCOMPARE(errors.size(), 0);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QCOMPARE(task->doneBytes, quint64(size));
    // One upload request, answered with the whole size, and no byte after it.
    QCOMPARE(m_service->files.requests.size(), requests + 1);
    QCOMPARE(m_service->files.requests.last().command, qint8(2));
    QVERIFY(m_service->files.files.value(maker.remoteName).cipher == stored);
    QTest::qWait(100);
    QCOMPARE(Commands(m_service->host).count(report), 1);
}

void TransferTest::transferObjectsLiveWhileRunning_data()
{
    QTest::addColumn<bool>("upload");
    QTest::newRow("download") << false;
    QTest::newRow("upload") << true;
}

void TransferTest::transferObjectsLiveWhileRunning()
{
    // A queue holds many tasks that wait: only a running one has its
    // transfer objects, and each run makes them afresh.
    QFETCH(bool, upload);
    QByteArray plain;
    HashcodeMaker maker;
    const QString text = upload ? UploadSource(5 * Piece, &plain, &maker) : StoreFile(5 * Piece, &plain, &maker);
    Task *task = m_tasks->AddTask(text, m_dir->path(), upload);
    QVERIFY(!task->transfer);
    for (int run = 0; run < 2; ++run) {
        if (run > 0 && !upload) {
            // Fetched again in full, not found complete.
            QVERIFY(QFile::remove(task->LocalPath()));
            task->SetOwnFile(FileIdentity());
        }
        Begin(task);
        const QPointer<TransferManager> manager = task->transfer;
        QVERIFY(manager);
        auto *provider = qobject_cast<ZFSProvider *>(manager->provider);
        QVERIFY(provider);
        bool hadSocket = false;
        connect(provider, &AbstractProvider::connected, this, [&] { hadSocket = provider->socket != nullptr; });
        QVERIFY(WaitUntil([task] { return task->status == Task::Done; }));
        QVERIFY(hadSocket);
        QTRY_VERIFY_WITH_TIMEOUT(manager.isNull(), 5000);
        QVERIFY(!task->transfer);
    }
    QVERIFY(upload ? StoredWhole(maker, plain) : Downloaded(task) == plain);
}

void TransferTest::transferringFollowsTheTask_data()
{
    QTest::addColumn<bool>("upload");
    QTest::addColumn<QString>("ending");
    QTest::newRow("download finishes") << false << "finish";
    QTest::newRow("upload finishes") << true << "finish";
    QTest::newRow("paused") << false << "pause";
    QTest::newRow("connection lost, then retried") << false << "drop";
    QTest::newRow("removed") << false << "remove";
    QTest::newRow("program ended, queue read again") << false << "reload";
}

// The window's ticks walk only the tasks whose data moves: the collection
// knows them from the moment bytes flow to the moment they stop, however
// the transfer ends.
void TransferTest::transferringFollowsTheTask()
{
    QFETCH(bool, upload);
    QFETCH(QString, ending);
    const QList<Task *> &transferring = Tasks::instance()->transferring;
    m_service->files.writeMode = StandinFileServer::WriteMode::Paced;
    m_service->files.paceBytes = 8192;
    RateController::instance()->setUploadLimit(800 * 1024);
    if (ending == QLatin1String("drop"))
        m_service->files.closeAfterBytes = 10 * Piece;
    QByteArray plain;
    HashcodeMaker maker;
    const qint64 size = 40 * Piece + 5;
    const QString text = upload ? UploadSource(size, &plain, &maker) : StoreFile(size, &plain, &maker);
    Task *task = m_tasks->AddTask(text, m_dir->path(), upload);
    QVERIFY(transferring.isEmpty());
    Begin(task);
    QVERIFY(WaitUntil([task] { return task->doneBytes > 2 * Piece; }));
    QCOMPARE(transferring, QList<Task *> { task });

    if (ending == QLatin1String("pause")) {
        task->Pause();
        QVERIFY(WaitUntil([task] { return task->status == Task::Paused; }));
    } else if (ending == QLatin1String("drop")) {
        QVERIFY(WaitUntil([task] { return task->status == Task::Reconnecting; }));
        QVERIFY(transferring.isEmpty());
        QVERIFY(WaitUntil([&] { return transferring == QList<Task *> { task }; }));
    } else if (ending == QLatin1String("remove")) {
        // A removed task is freed once it has left the collection.
        const QPointer<Task> removed = task;
        task->Remove();
        QVERIFY(WaitUntil([removed] { return !removed; }));
        QVERIFY(transferring.isEmpty());
        return;
    } else if (ending == QLatin1String("reload")) {
        // Gone with its transfer running; the queue file resumes it.
        m_tasks->Restart();
        QCOMPARE(Tasks::instance()->tasks.size(), 1);
        task = Tasks::instance()->tasks.first();
        QVERIFY(WaitUntil([&] { return transferring == QList<Task *> { task }; }));
    }
    if (ending != QLatin1String("pause"))
        QVERIFY(WaitUntil([task] { return task->status == Task::Done; }));
    QVERIFY(transferring.isEmpty());
    QVERIFY(!task->isActive());
}

void TransferTest::downloadMatrix_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<StandinFileServer::WriteMode>("mode");
    const QList<qint64> sizes = { 1, 31, 32, 33, 16352, Piece, Piece + 1, 3 * Piece, 2 * 1024 * 1024 + 5 };
    const QList<QPair<const char *, StandinFileServer::WriteMode>> modes = {
        { "one write", StandinFileServer::WriteMode::Whole },
        { "reply and data together", StandinFileServer::WriteMode::ReplyWithData },
        { "byte by byte", StandinFileServer::WriteMode::ByteByByte },
        { "random fragments", StandinFileServer::WriteMode::RandomChunks },
        { "paced", StandinFileServer::WriteMode::Paced },
    };
    for (qint64 size : sizes) {
        for (const auto &mode : modes) {
            // One byte per turn is for the piece edges, not for megabytes.
            if (mode.second == StandinFileServer::WriteMode::ByteByByte && size > 3 * Piece)
                continue;
            QTest::addRow("%lld, %s", size, mode.first) << size << mode.second;
        }
    }
}

void TransferTest::downloadMatrix()
{
    QFETCH(qint64, size);
    QFETCH(StandinFileServer::WriteMode, mode);
    m_service->files.writeMode = mode;
    QByteArray plain;
    Task *task = m_tasks->AddTask(StoreFile(size, &plain), m_dir->path());
    QSignalSpy finished(task->Transfer().provider, &AbstractProvider::finished);
    QSignalSpy errors(task->Transfer().provider, &AbstractProvider::error);
    QVERIFY(RunToDone(task));
    QVERIFY(Downloaded(task) == plain);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QCOMPARE(errors.size(), 0);
    QCOMPARE(task->doneBytes, quint64(size));
}

void TransferTest::windowIsServedBetweenSlices_data()
{
    QTest::addColumn<bool>("upload");
    QTest::addColumn<int>("limit");
    QTest::newRow("download") << false << RateController().downloadLimit;
    QTest::newRow("download, no limit") << false << 0;
    QTest::newRow("upload") << true << RateController().uploadLimit;
    QTest::newRow("upload, no limit") << true << 0;
}

void TransferTest::windowIsServedBetweenSlices()
{
    // The transfers run on the window's thread: however much waits in the
    // socket or fits into it, one event moves a slice of the file, and the
    // window's own events come in between.
    QFETCH(bool, upload);
    QFETCH(int, limit);
    RateController::instance()->setDownloadLimit(limit);
    RateController::instance()->setUploadLimit(limit);
    const qint64 size = 8 * 1024 * 1024 + 77;
    QByteArray plain;
    HashcodeMaker maker;
    const QString text = upload ? UploadSource(size, &plain, &maker) : StoreFile(size, &plain, &maker);
    Task *task = m_tasks->AddTask(text, m_dir->path(), upload);
    AbstractProvider *provider = task->Transfer().provider;

    // The bytes of the file read or written, sampled as each event begins:
    // the most that one event moved.
    class EventProbe : public QObject
    {
    public:
        EventProbe(Task *task, AbstractProvider *provider)
            : task(task)
            , provider(provider)
        { }
        bool eventFilter(QObject *, QEvent *) override
        {
            // The provider and its file go once the transfer has ended.
            if (task->status != Task::Transferring || !provider->file || !provider->file->isOpen())
                return false;
            const qint64 now = provider->file->pos();
            most = qMax(most, now - last);
            last = now;
            return false;
        }
        Task *task;
        AbstractProvider *provider;
        qint64 last = 0;
        qint64 most = 0;
    } probe(task, provider);
    qApp->installEventFilter(&probe);
    const bool done = RunToDone(task);
    qApp->removeEventFilter(&probe);
    QVERIFY(done);
    QVERIFY(upload ? StoredWhole(maker, plain) : Downloaded(task) == plain);
    QVERIFY(probe.most > 0);
    QVERIFY2(probe.most <= ZFSProvider::EventBudget + ZFSProvider::UploadBatch + ZFSProvider::MaxPieceSize,
        qPrintable(QString::number(probe.most)));
}

void TransferTest::resumesAfterDrop_data()
{
    QTest::addColumn<bool>("upload");
    QTest::addColumn<qint64>("dropAfter");
    QTest::addColumn<qint64>("resumeFrom");
    QTest::addColumn<qint64>("size");
    QTest::newRow("download, inside a piece") << false << qint64(40000) << qint64(2 * Piece) << qint64(5 * Piece + 777);
    QTest::newRow("download, at a piece edge")
        << false << qint64(3 * Piece) << qint64(3 * Piece) << qint64(5 * Piece + 777);
    // A drop while the client still sends, and drops once all of a small
    // file has left the client for the systems' buffers: the upload goes on
    // from what the server holds, and its end asks again.
    QTest::newRow("upload, inside a piece") << true << qint64(40000) << qint64(2 * Piece) << qint64(16 * 1024 * 1024);
    QTest::newRow("upload, half of a small file") << true << qint64(20000) << qint64(Piece) << qint64(40000);
    QTest::newRow("upload, most of a small file") << true << qint64(180000) << qint64(10 * Piece) << qint64(200000);
}

void TransferTest::resumesAfterDrop()
{
    QFETCH(bool, upload);
    QFETCH(qint64, dropAfter);
    QFETCH(qint64, resumeFrom);
    QFETCH(qint64, size);
    m_service->files.closeAfterBytes = dropAfter;
    QByteArray plain;
    HashcodeMaker maker;
    QString hashcode;
    if (upload) {
        plain = RandomBytes(size);
        WriteFile(m_dir->path() + QStringLiteral("/file.bin"), plain);
        maker = HashcodeMaker::ForFile(QStringLiteral("file.bin"), size, ServerId);
        hashcode = maker.Text();
    } else {
        hashcode = StoreFile(size, &plain, &maker);
    }
    QDir(m_dir->path()).mkpath(QStringLiteral("down"));
    Task *task = m_tasks->AddTask(hashcode, upload ? m_dir->path() : m_dir->path() + QStringLiteral("/down"), upload);
    QSignalSpy errors(task->Transfer().provider, &AbstractProvider::error);
    QVERIFY(RunToDone(task));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).value<AbstractProvider::Error>(), AbstractProvider::ConnectionError);
    const QList<StandinFileServer::Request> &requests = m_service->files.requests;
    if (upload) {
        // The request, the one after the drop, and the one that finds the
        // file whole.
        QCOMPARE(requests.size(), 3);
        QVERIFY(m_service->files.files.value(maker.remoteName).Complete());
        QVERIFY(m_service->files.Plain(maker.remoteName, maker.FileKey(), maker.FileIv()) == plain);
    } else {
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(1).offset, resumeFrom);
        QVERIFY(Downloaded(task) == plain);
    }
}

void TransferTest::uploadDoneOnlyWhenServerHoldsIt_data()
{
    QTest::addColumn<qint64>("size");
    // What the server does once it has answered the upload request: "drop"
    // loses the last piece; "stop" stops reading, until told to go on;
    // "mute" takes all of the file and answers no request, until told to.
    QTest::addColumn<QString>("fault");
    QTest::newRow("last piece lost") << qint64(40000) << "drop";
    QTest::newRow("last piece lost, several batches") << qint64(8 * 3 * Piece + 5000) << "drop";
    QTest::newRow("server stops reading") << qint64(40000) << "stop";
    // No answer is a lost connection, tried again: a server found holding
    // the file whole holds what this upload sent.
    QTest::newRow("server holds it, answers late") << qint64(40000) << "mute";
}

void TransferTest::uploadDoneOnlyWhenServerHoldsIt()
{
    QFETCH(qint64, size);
    QFETCH(QString, fault);
    const bool mute = fault == QLatin1String("mute");
    if (mute)
        m_data->settings()->setValue("Connection/FSReplyTimeout", 300);
    StandinFileServer &files = m_service->files;
    files.dropLastPiece = fault == QLatin1String("drop");
    files.readStopsAfterRequests = fault == QLatin1String("stop") ? 1 : -1;
    files.answeredRequests = mute ? 1 : -1;
    QByteArray plain;
    HashcodeMaker maker;
    Task *task = m_tasks->AddTask(UploadSource(size, &plain, &maker), m_dir->path(), true);
    const auto heldWhole = [&] {
        return files.files.value(maker.remoteName).Complete()
            && files.Plain(maker.remoteName, maker.FileKey(), maker.FileIv()) == plain;
    };
    // Whenever the upload says it is done, the server holds it whole.
    QList<bool> wholeWhenFinished;
    connect(task->Transfer().provider, &AbstractProvider::finished, this,
        [&](bool dataSent) { wholeWhenFinished << (dataSent && heldWhole()); });
    QSignalSpy errors(task->Transfer().provider, &AbstractProvider::error);
    const qint8 report = ZevraHostPacket::UploadHashCommand;

    Begin(task);
    if (fault != QLatin1String("drop")) {
        // All of the file has left the program, and the server has not
        // said that it holds it.
        QVERIFY(WaitUntil([task, size] { return task->doneBytes >= quint64(size); }));
        if (mute)
            QVERIFY(WaitUntil([&] { return errors.size() >= 2 && heldWhole(); }));
        else
            QTest::qWait(300);
        // Done counts the file's bytes, never the last piece's padding.
        if (!mute)
            QCOMPARE(task->doneBytes, quint64(size));
        QVERIFY(task->status != Task::Done);
        QVERIFY(task->activeRow->text(Task::StatusColumn) != QLatin1String("Uploaded"));
        QCOMPARE(Commands(m_service->host).count(report), 0);
        QCOMPARE(errors.isEmpty(), !mute);
        files.answeredRequests = -1;
        files.ResumeReading();
    }
    QVERIFY(WaitUntil([task] { return task->status == Task::Done; }));
    QCOMPARE(wholeWhenFinished, QList<bool> { true });
    QVERIFY(heldWhole());
    QCOMPARE(task->activeRow->text(Task::StatusColumn), QStringLiteral("Uploaded"));
    QVERIFY(WaitUntil([this, report] { return Commands(m_service->host).count(report) == 1; }));
    QTest::qWait(100);
    QCOMPARE(Commands(m_service->host).count(report), 1);
}

// A server that names the same count again after the rest of the file was
// sent kept none of it: that round is a failed try, shown with its cause
// and waited for as any other, and the tries count on to the last.
void TransferTest::sameHeldCountIsAFailedTry()
{
    m_service->files.uploadKeeps = Piece;
    QByteArray plain;
    HashcodeMaker maker;
    Task *task = m_tasks->AddTask(UploadSource(40000, &plain, &maker), m_dir->path(), true);
    QList<int> triesAtErrors;
    const QMetaObject::Connection recording
        = connect(task->Transfer().provider, &AbstractProvider::error, this, [&](AbstractProvider::Error error) {
              QCOMPARE(error, AbstractProvider::TransferError);
              triesAtErrors << task->tries();
          });
    const auto stopRecording = qScopeGuard([&recording] { disconnect(recording); });
    Clock::Set(QDateTime::currentDateTime());
    Begin(task);
    // The first round brought the server a piece, the second nothing.
    QVERIFY(WaitUntil([&] { return !triesAtErrors.isEmpty(); }));
    QCOMPARE(RequestsFor(maker.remoteName), 3);
    QCOMPARE(task->doneBytes, quint64(Piece));
    QCOMPARE(task->status, Task::Reconnecting);
    const QString shown = task->activeRow->text(Task::StatusColumn);
    QVERIFY2(
        shown.startsWith(QStringLiteral("Transfer error (the file server kept none of the data sent). Reconnect in")),
        qPrintable(shown));
    // Each later try waits its turn and sends the rest once.
    QVERIFY(WaitUntil([&] {
        Clock::Set(Clock::Now().addSecs(601));
        return triesAtErrors.size() > TransferManager::MaxTries;
    }));
    QList<int> counted;
    for (int tries = 0; tries <= TransferManager::MaxTries; ++tries)
        counted << tries;
    QCOMPARE(triesAtErrors, counted);
    QCOMPARE(RequestsFor(maker.remoteName), 1 + 2 * (TransferManager::MaxTries + 1));
    QVERIFY(!task->Running());
}

void TransferTest::resumesAfterTheProgramEnds_data()
{
    QTest::addColumn<int>("saved"); // the status the queue file holds; -1: the program closed
    QTest::newRow("closed") << -1;
    QTest::newRow("killed while starting") << int(Task::Starting);
    QTest::newRow("killed while transferring") << int(Task::Transferring);
    QTest::newRow("killed while waiting for its next try") << int(Task::Reconnecting);
}

void TransferTest::resumesAfterTheProgramEnds()
{
    QFETCH(int, saved);
    m_service->files.writeMode = StandinFileServer::WriteMode::Paced;
    m_service->files.paceBytes = 8192;
    QByteArray plain;
    Task *task = m_tasks->AddTask(StoreFile(40 * Piece + 5, &plain), m_dir->path());
    task->status = Task::Starting;
    task->Start();
    QVERIFY(WaitUntil([task] { return task->doneBytes > 10 * Piece; }, Wait));
    const QString path = task->LocalPath();
    const QString queue = Tools::instance()->GetSettingsFile(QStringLiteral("tasks.bin"));
    if (saved < 0) {
        // The running transfer is saved as running and stopped.
        Tasks::instance()->Save(true);
        QVERIFY(WaitUntil([task] { return task->status == Task::Paused && !task->isActive(); }, Wait));
    } else {
        // Nothing more is saved: the queue file holds the task as it was
        // last written, with its file's identity, written before the first
        // byte.
        QList<QueueFile::Record> records;
        QCOMPARE(QueueFile::Read(ReadQueue(queue), &records), QueueFile::Outcome::Complete);
        QCOMPARE(records.size(), 1);
        QVERIFY(!records.first().ownFile.isNull());
        records.first().status = saved;
        WriteFile(queue, QueueFile::Write(records));
        task->transfer->Stop(true);
    }
    m_service->files.writeMode = StandinFileServer::WriteMode::Whole;
    const qint64 held = QFileInfo(path).size();

    // One waiting for its next try waits for it again, a second here.
    m_data->settings()->setValue("Connection/RetryDelays", "1");
    m_tasks->Restart();
    QCOMPARE(Tasks::instance()->tasks.size(), 1);
    Task *resumed = Tasks::instance()->tasks.first();
    QCOMPARE(resumed->status, saved == Task::Reconnecting ? Task::Reconnecting : Task::Starting);
    // Its row shows what its file holds before a byte moves.
    QCOMPARE(resumed->activeRow->text(Task::DoneColumn), Tools::instance()->ReadableSize(held));
    QVERIFY(WaitUntil([resumed] { return resumed->status == Task::Done; }, Wait));
    QVERIFY(m_service->files.requests.last().offset > 0);
    QCOMPARE(m_service->files.requests.last().offset % Piece, 0);
    QCOMPARE(resumed->LocalPath(), path);
    QVERIFY(ReadFile(path) == plain);
}

void TransferTest::leavesWhatItDidNotWrite_data()
{
    QTest::addColumn<QString>("placed");
    QTest::newRow("a smaller file") << "small";
    QTest::newRow("a file as large as the download") << "large";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("a link to a file in another folder") << "link";
    QTest::newRow("a link to nothing") << "dangling";
    QTest::newRow("another file in place of its own") << "replaced";
}

// Whatever appears at a queued download's path after it was added stays as
// it is: the download goes to the next free name beside it.
void TransferTest::leavesWhatItDidNotWrite()
{
    QFETCH(QString, placed);
    const qint64 size = 3 * Piece + 100;
    QByteArray plain;
    Task *task = m_tasks->AddTask(StoreFile(size, &plain), m_dir->path());
    const QString path = task->LocalPath();
    const QString elsewhere = m_dir->path() + QStringLiteral("/elsewhere/target.bin");
    QDir(m_dir->path()).mkpath(QStringLiteral("elsewhere"));
    const QByteArray theirs = placed == QLatin1String("large") ? RandomBytes(size) : QByteArray("not the download's");
    if (placed == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
        WriteFile(path + QStringLiteral("/inside.txt"), theirs);
    } else if (placed == QLatin1String("link") || placed == QLatin1String("dangling")) {
        if (placed == QLatin1String("link"))
            WriteFile(elsewhere, theirs);
        QVERIFY(QFile::link(elsewhere, path));
    } else {
        if (placed == QLatin1String("replaced")) {
            // A file the download made, then put aside and replaced by
            // another of the same name.
            WriteFile(path, plain.left(Piece));
            task->SetOwnFile(OwnFile::IdentityAt(path));
            QVERIFY(QFile::rename(path, path + QStringLiteral(".old")));
        }
        WriteFile(path, theirs);
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("holds something it did not write")));

    QVERIFY(RunToDone(task));
    QCOMPARE(task->LocalPath(), m_dir->path() + QStringLiteral("/file (2).bin"));
    QCOMPARE(task->activeRow->text(Task::NameColumn), QStringLiteral("file (2).bin"));
    QVERIFY(Downloaded(task) == plain);
    QCOMPARE(m_service->files.requests.last().offset, qint64(0));
    if (placed == QLatin1String("folder")) {
        QVERIFY(QFileInfo(path).isDir());
        QCOMPARE(ReadFile(path + QStringLiteral("/inside.txt")), theirs);
    } else if (placed == QLatin1String("link") || placed == QLatin1String("dangling")) {
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(ReadFile(elsewhere), placed == QLatin1String("link") ? theirs : QByteArray("<missing>"));
    } else {
        QVERIFY(ReadFile(path) == theirs);
    }
    // The new name is the task's for good: the queue keeps it.
    QVERIFY(Tasks::instance()->WaitForSaves());
    QList<QueueFile::Record> records;
    QueueFile::Read(ReadQueue(Tools::instance()->GetSettingsFile(QStringLiteral("tasks.bin"))), &records);
    Hashcode saved;
    QVERIFY(!records.isEmpty() && saved.Decrypt(records.first().hashcode));
    QCOMPARE(saved.fileName, QStringLiteral("file (2).bin"));
}

void TransferTest::writesOnlyIntoTheFolderChosen_data()
{
    QTest::addColumn<bool>("chosenLink"); // the user chose a link to a folder
    QTest::addColumn<QString>("then"); // what becomes of it before the download starts
    QTest::addColumn<bool>("stops");
    QTest::newRow("kept") << false << "kept" << false;
    QTest::newRow("a link, kept") << true << "kept" << false;
    QTest::newRow("replaced by a link") << false << "link" << true;
    QTest::newRow("replaced by another folder") << false << "folder" << true;
    QTest::newRow("a link, now leading elsewhere") << true << "link" << true;
    // An older version kept no record of the folder: a folder is taken as
    // it is found, a link never.
    QTest::newRow("kept by an older version") << false << "old" << false;
    QTest::newRow("a link, kept by an older version") << true << "old" << true;
}

// Whoever may write the parent of a download's folder may put a link to
// another folder in its place: the download then writes nothing anywhere
// until the user chooses its folder again.
void TransferTest::writesOnlyIntoTheFolderChosen()
{
    QFETCH(bool, chosenLink);
    QFETCH(QString, then);
    QFETCH(bool, stops);
    const QString chosen = m_dir->path() + QStringLiteral("/chosen");
    const QString target = m_dir->path() + QStringLiteral("/target"); // where a chosen link leads
    const QString elsewhere = m_dir->path() + QStringLiteral("/elsewhere");
    QVERIFY(QDir().mkpath(target) && QDir().mkpath(elsewhere));
    QVERIFY(chosenLink ? QFile::link(target, chosen) : QDir().mkpath(chosen));
    QByteArray plain;
    Task *task = m_tasks->AddTask(StoreFile(3 * Piece + 100, &plain), chosen);
    if (then == QLatin1String("link")) {
        QVERIFY(chosenLink ? QFile::remove(chosen) : QDir().rmdir(chosen));
        QVERIFY(QFile::link(elsewhere, chosen));
    } else if (then == QLatin1String("folder")) {
        // Made before the old one goes: a folder made right after the old
        // one's removal may take its inode within the same tick of the
        // file system's clock, and be the same folder to anyone.
        const QString replacement = chosen + QStringLiteral("-new");
        QVERIFY(QDir().mkpath(replacement) && QDir().rmdir(chosen) && QDir().rename(replacement, chosen));
    } else if (then == QLatin1String("old")) {
        QueueFile::Record record;
        record.hashcode = task->hashcode().text;
        record.folder = chosen;
        record.status = Task::Queued;
        // The queue's own save is in the file first, not after this one.
        QVERIFY(Tasks::instance()->WaitForSaves());
        WriteFile(Tools::instance()->GetSettingsFile(QStringLiteral("tasks.bin")), Version5QueueFile({ record }));
        m_tasks->Restart();
        task = Tasks::instance()->tasks.first();
    }

    if (stops) {
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(QStringLiteral("^The download's folder was replaced since it was chosen; it stops")));
        Begin(task);
        QVERIFY(WaitUntil([task] { return task->status == Task::Reconnecting; }));
        QCOMPARE(task->activeRow->text(Task::StatusColumn), QStringLiteral("Chosen folder replaced: %1").arg(chosen));
        QTest::qWait(300);
        QCOMPARE(task->status, Task::Reconnecting);
        QCOMPARE(m_service->files.requests.size(), 0);
        QVERIFY(IsEmptyFolder(target) && IsEmptyFolder(elsewhere));
        // Chosen again, the folder there now is the user's choice.
        task->ChangeDownloadFolder(chosen);
    }
    QVERIFY(RunToDone(task));
    QVERIFY(ReadFile(chosen + QStringLiteral("/file.bin")) == plain);
    QVERIFY(IsEmptyFolder(then == QLatin1String("link") ? target : elsewhere));
}

void TransferTest::movesOnlyIntoTheFolderChosen_data()
{
    QTest::addColumn<bool>("otherDisk"); // the new folder lies on a file system of its own
    QTest::addColumn<bool>("replaced"); // a link takes its place before the file moves
    QTest::newRow("moved") << false << false;
    QTest::newRow("moved to another file system") << true << false;
    QTest::newRow("the new folder replaced by a link") << false << true;
}

// A running download given another folder stops, moves its file there and
// goes on; the file moves only into the folder chosen.
void TransferTest::movesOnlyIntoTheFolderChosen()
{
    QFETCH(bool, otherDisk);
    QFETCH(bool, replaced);
    const QString from = m_dir->path() + QStringLiteral("/from");
    const QString to = m_dir->path() + QStringLiteral("/to");
    const QString elsewhere = m_dir->path() + QStringLiteral("/elsewhere");
    QVERIFY(QDir().mkpath(from) && QDir().mkpath(to) && QDir().mkpath(elsewhere));
    std::unique_ptr<SmallDisk> disk;
    if (otherDisk) {
        disk = std::make_unique<SmallDisk>(to, false);
        if (!disk->mounted())
            QSKIP("Only root can make a file system of its own");
    }
    m_service->files.writeMode = StandinFileServer::WriteMode::Paced;
    m_service->files.paceBytes = 8192;
    QByteArray plain;
    Task *task = m_tasks->AddTask(StoreFile(40 * Piece + 5, &plain), from);
    Begin(task);
    QVERIFY(WaitUntil([task] { return task->doneBytes > 5 * Piece; }));
    const FileIdentity before = task->ownFile();
    ModalAnswerer answerer;
    if (replaced)
        answerer.answer(QStringLiteral("OK"));

    task->ChangeDownloadFolder(to);
    if (replaced) {
        // While the transfer stops, before the file moves.
        QVERIFY(QDir().rmdir(to) && QFile::link(elsewhere, to));
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(QStringLiteral("^Cannot move .* : \"the folder was replaced since it was chosen\"$")));
    }
    QVERIFY(WaitUntil([task] { return task->status == Task::Done; }));
    const QString folder = replaced ? from : to;
    QCOMPARE(QFileInfo(task->LocalPath()).path(), folder);
    QVERIFY(ReadFile(folder + QStringLiteral("/file.bin")) == plain);
    QVERIFY(IsEmptyFolder(elsewhere));
    if (replaced) {
        QTRY_COMPARE(answerer.pending(), 0);
        QCOMPARE(answerer.seen.first().text,
            QStringLiteral("Cannot move the file to new directory.\nthe folder was replaced since it was chosen"));
    }
    // Renamed, the file is the one it was; copied, a new one of its own.
    QCOMPARE(task->ownFile() == before, !otherDisk);
    QVERIFY(task->ownFile() == OwnFile::IdentityAt(task->LocalPath()));
}

// A paused download given another folder on its file system moves its file
// there at once; a restart finds it there, as its own.
void TransferTest::pausedMoveOutlivesARestart()
{
    const QString from = m_dir->path() + QStringLiteral("/from");
    const QString to = m_dir->path() + QStringLiteral("/to");
    QVERIFY(QDir().mkpath(from) && QDir().mkpath(to));
    m_service->files.writeMode = StandinFileServer::WriteMode::Paced;
    m_service->files.paceBytes = 8192;
    QByteArray plain;
    Task *task = m_tasks->AddTask(StoreFile(40 * Piece + 5, &plain), from);
    Begin(task);
    QVERIFY(WaitUntil([task] { return task->doneBytes > 5 * Piece; }));
    task->Pause();
    QVERIFY(WaitUntil([task] { return task->status == Task::Paused && !task->Moving(); }));
    // Paused as a start finds it: with nothing of its transfer left.
    m_tasks->Restart();
    QCOMPARE(Tasks::instance()->tasks.size(), 1);
    task = Tasks::instance()->tasks.first();
    QVERIFY(!task->transfer);
    // Saved since, as any change of the queue saves it.
    Tasks::instance()->Save(false);

    task->ChangeDownloadFolder(to);
    QVERIFY(WaitUntil([task] { return !task->Moving(); }));
    QCOMPARE(task->folder(), to);
    const qint64 held = QFileInfo(task->LocalPath()).size();
    QVERIFY(held > 0);

    m_tasks->Restart();
    QCOMPARE(Tasks::instance()->tasks.size(), 1);
    const Task *loaded = Tasks::instance()->tasks.first();
    QCOMPARE(loaded->status, Task::Paused);
    QCOMPARE(loaded->folder(), to);
    // Its own file: the row counts what it holds.
    QCOMPARE(qint64(loaded->doneBytes), held);
}

void TransferTest::movesAcrossFileSystemsAside_data()
{
    QTest::addColumn<QString>("asked"); // what is asked of the task while its file is copied
    QTest::addColumn<Task::TaskStatus>("then");
    QTest::addColumn<QString>("shown");
    QTest::newRow("nothing") << "nothing" << Task::Paused << "Paused";
    QTest::newRow("a start") << "start" << Task::Done << "Downloaded";
    QTest::newRow("queued") << "queue" << Task::Queued << "Queued";
    QTest::newRow("removed with its file") << "remove" << Task::Removed << QString();
}

// A file moved to another file system is copied while the window goes on:
// the row shows how far the copy came, and what is asked of the task
// meanwhile happens once the file is in its new folder.
void TransferTest::movesAcrossFileSystemsAside()
{
    QFETCH(QString, asked);
    QFETCH(Task::TaskStatus, then);
    QFETCH(QString, shown);
    const std::unique_ptr<QTemporaryDir> elsewhere = FolderElsewhere(m_dir->path());
    if (!elsewhere)
        QSKIP("No other file system to move to");
    const QString from = m_dir->path() + QStringLiteral("/from");
    const QString to = elsewhere->path();
    QVERIFY(QDir().mkpath(from));
    const qint64 held = 512 * Piece;
    QByteArray plain;
    QPointer<Task> task = PartlyDownloaded(from, held + 3 * Piece + 5, held, &plain);
    QStringList texts;
    QAbstractItemModel *model = task->activeRow->treeWidget()->model();
    const QMetaObject::Connection watching = connect(model, &QAbstractItemModel::dataChanged, model, [&] {
        const QString text = task && task->activeRow ? task->activeRow->text(Task::StatusColumn) : QString();
        if (!text.isEmpty() && (texts.isEmpty() || texts.last() != text))
            texts << text;
    });
    const auto unwatch = qScopeGuard([&] { disconnect(watching); });
    // No message is expected; one that comes all the same is answered, so
    // that the check below fails and the tests go on.
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));

    task->ChangeDownloadFolder(to);
    // The call returned while the file is on its way.
    QCOMPARE(task->activeRow->text(Task::StatusColumn), QStringLiteral("Moving the file... 0%"));
    QCOMPARE(task->folder(), from);
    if (asked == QLatin1String("start")) {
        Begin(task);
        // The transfer waits for its file.
        QCOMPARE(task->status, Task::Starting);
    } else if (asked == QLatin1String("queue")) {
        task->Queue();
    } else if (asked == QLatin1String("remove")) {
        task->Remove(1, true);
    }
    QVERIFY(WaitUntil([&] { return !task || (task->status == then && !task->Moving()); }));
    QCoreApplication::processEvents();
    QCOMPARE(answerer.pending(), 1);
    if (then == Task::Done)
        QCOMPARE(m_service->files.requests.first().offset, held);

    if (then == Task::Removed) {
        // Removed from its new folder.
        QVERIFY(IsEmptyFolder(from) && IsEmptyFolder(to));
    } else {
        QCOMPARE(task->folder(), to);
        QVERIFY(IsEmptyFolder(from));
        QVERIFY(Downloaded(task) == (then == Task::Done ? plain : plain.left(held)));
        QVERIFY(task->ownFile() == OwnFile::IdentityAt(task->LocalPath()));
        QCOMPARE(task->activeRow->text(Task::StatusColumn), shown);
    }
    QStringList percents;
    for (const QString &text : qAsConst(texts)) {
        if (text.startsWith(QLatin1String("Moving the file... ")))
            percents << text.mid(19).chopped(1);
    }
    QVERIFY2(percents.size() > 2 && percents.first() == QLatin1String("0") && percents.last() == QLatin1String("100"),
        qPrintable(texts.join(QLatin1String(" | "))));
    for (int i = 1; i < percents.size(); ++i)
        QVERIFY(percents.at(i).toInt() > percents.at(i - 1).toInt());
}

void TransferTest::failedMoveKeepsTheOriginal_data()
{
    QTest::addColumn<bool>("diskFull"); // else the file may not grow past a limit
    QTest::newRow("the disk fills") << true;
    QTest::newRow("a file size limit") << false;
}

// A copy that fails midway leaves the download its file whole where it
// was, nothing in the folder it went to, and says why.
void TransferTest::failedMoveKeepsTheOriginal()
{
    QFETCH(bool, diskFull);
    const QString from = m_dir->path() + QStringLiteral("/from");
    QVERIFY(QDir().mkpath(from));
    std::unique_ptr<SmallDisk> disk;
    std::unique_ptr<QTemporaryDir> elsewhere;
    QString to = m_dir->path() + QStringLiteral("/small");
    if (diskFull) {
        disk = std::make_unique<SmallDisk>(to, false);
        if (!disk->mounted())
            QSKIP("Only root can make a file system of its own");
    } else {
        elsewhere = FolderElsewhere(m_dir->path());
        if (!elsewhere)
            QSKIP("No other file system to move to");
        to = elsewhere->path();
    }
    const qint64 held = 3 * 1024 * 1024;
    QByteArray plain;
    Task *task = PartlyDownloaded(from, held + 5, held, &plain);
    const FileIdentity own = task->ownFile();
    const QString cause = QString::fromLocal8Bit(std::strerror(diskFull ? ENOSPC : EFBIG));
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot move .* : \"%1\"$").arg(cause)));
    {
        std::unique_ptr<FileSizeLimit> limit;
        if (!diskFull)
            limit = std::make_unique<FileSizeLimit>(1024 * 1024);
        task->ChangeDownloadFolder(to);
        QVERIFY(WaitUntil([&] { return answerer.pending() == 0; }));
    }

    QCOMPARE(answerer.seen.first().text, QStringLiteral("Cannot move the file to new directory.\n") + cause);
    QCOMPARE(task->folder(), from);
    QVERIFY(ReadFile(from + QStringLiteral("/file.bin")) == plain.left(held));
    QVERIFY(task->ownFile() == own && own == OwnFile::IdentityAt(task->LocalPath()));
    QVERIFY(IsEmptyFolder(to));
    QCOMPARE(task->activeRow->text(Task::StatusColumn), QStringLiteral("Paused"));
}

void TransferTest::moveTakesNothingAtItsNewName_data()
{
    QTest::addColumn<bool>("otherDisk"); // the new folder lies on another file system
    QTest::addColumn<bool>("link"); // at the new name a link to a file, else a file
    QTest::newRow("a file there") << false << false;
    QTest::newRow("a link there") << false << true;
    QTest::newRow("a file there, on another file system") << true << false;
    QTest::newRow("a link there, on another file system") << true << true;
}

// What another program put at the name a download's file moves to, after
// the name was found free, stays as it was: the move refuses.
void TransferTest::moveTakesNothingAtItsNewName()
{
    QFETCH(bool, otherDisk);
    QFETCH(bool, link);
    std::unique_ptr<QTemporaryDir> elsewhere;
    QString folder = m_dir->path() + QStringLiteral("/to");
    if (otherDisk) {
        elsewhere = FolderElsewhere(m_dir->path());
        if (!elsewhere)
            QSKIP("No other file system to move to");
        folder = elsewhere->path();
    }
    QVERIFY(QDir().mkpath(folder));
    const QString from = m_dir->path() + QStringLiteral("/file.bin");
    const QString to = folder + QStringLiteral("/file.bin");
    const QString aside = folder + QStringLiteral("/aside"); // where the link leads
    WriteFile(from, "the download's");
    const FileIdentity own = OwnFile::IdentityAt(from);
    WriteFile(link ? aside : to, "someone else's");
    if (link)
        QVERIFY(QFile::link(aside, to));

    FileIdentity moved;
    QString error;
    OwnFile::Moved outcome = OwnFile::Move(from, own, to, OwnFile::FolderAt(folder), &moved, &error);
    QCOMPARE(outcome == OwnFile::Moved::Elsewhere, otherDisk);
    if (outcome == OwnFile::Moved::Elsewhere) {
        // Copied beside it, the copy cannot take the name either.
        const QString aside = folder + QStringLiteral("/.aside");
        FileIdentity copy;
        QVERIFY(OwnFile::CopyAside(
                    from, own, aside, OwnFile::FolderAt(folder), [](qint64) { return true; }, &copy, &error)
            == OwnFile::Moved::Moved);
        outcome = OwnFile::Place(aside, copy, to, OwnFile::FolderAt(folder), &error);
        QVERIFY(OwnFile::Remove(aside, copy) && !QFile::exists(aside));
    }
    QVERIFY(outcome == OwnFile::Moved::Other);
    QCOMPARE(ReadFile(from), QByteArray("the download's"));
    QCOMPARE(QFileInfo(to).isSymLink(), link);
    QCOMPARE(ReadFile(link ? aside : to), QByteArray("someone else's"));
}

// The folder is checked before the server is asked, and again as the file
// is made: one swapped for a link in between is not written through.
void TransferTest::folderSwappedBeforeTheOpenStops()
{
    const QString chosen = m_dir->path() + QStringLiteral("/chosen");
    const QString elsewhere = m_dir->path() + QStringLiteral("/elsewhere");
    QVERIFY(QDir().mkpath(chosen) && QDir().mkpath(elsewhere));
    QByteArray plain;
    Task *task = m_tasks->AddTask(StoreFile(3 * Piece + 100, &plain), chosen);
    // The swap comes while the answer is held back.
    m_service->files.replyDelay = 1000;
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(QStringLiteral("^The download's folder was replaced since it was chosen; it stops")));
    Begin(task);
    QVERIFY(WaitUntil([this] { return !m_service->files.requests.isEmpty(); }));
    QVERIFY(QDir().rmdir(chosen) && QFile::link(elsewhere, chosen));

    QVERIFY(WaitUntil([task] { return task->status == Task::Reconnecting; }));
    QCOMPARE(task->activeRow->text(Task::StatusColumn), QStringLiteral("Chosen folder replaced: %1").arg(chosen));
    QCOMPARE(m_service->files.requests.size(), 1);
    QVERIFY(IsEmptyFolder(elsewhere));
}

void TransferTest::freeAccountWaitsForSlot()
{
    Global::UserAccount.accountFlags = 0;
    int asked = 0;
    m_service->host.SetHandler(5, [this, &asked](const StandinHostRequest &request) {
        ++asked;
        m_service->host.Answer(request, asked == 1 ? Fields(false, 1) : Fields(true, 0));
    });
    QByteArray plain;
    Task *task = m_tasks->AddTask(StoreFile(1000, &plain), m_dir->path());
    task->status = Task::Starting;
    task->Start();
    QVERIFY(WaitUntil([task] { return task->status == Task::Awaiting; }, Wait));
    QVERIFY(task->activeRow->text(Task::StatusColumn).startsWith(QStringLiteral("Awaiting ")));
    QCOMPARE(m_service->files.requests.size(), 0);
    // Waiting for its slot, it holds the one a free account has: a second
    // download is queued, not started.
    QVERIFY(Tasks::instance()->HasActiveTasks(true));
    QCOMPARE(Tasks::instance()->GetActiveTasks(true), Tasks::MaxFreeDownloads);
    QVERIFY(WaitUntil([task] { return task->status == Task::Done; }, Wait));
    QCOMPARE(asked, 2);
    QVERIFY(Downloaded(task) == plain);
}

void TransferTest::stoppedWhileWaitingStartsAgain_data()
{
    QTest::addColumn<bool>("forSlot");
    QTest::newRow("retrying") << false;
    QTest::newRow("awaiting its slot") << true;
}

void TransferTest::stoppedWhileWaitingStartsAgain()
{
    // A task paused while it counts down to a retry or to its slot frees its
    // transfer objects, and starts afresh when it is started again.
    QFETCH(bool, forSlot);
    m_data->settings()->setValue("Connection/RetryDelays", "30,30,30,30");
    const QByteArray plain = RandomBytes(3000);
    const HashcodeMaker maker = HashcodeMaker::ForFile(QStringLiteral("file.bin"), plain.size(), ServerId);
    int asked = 0;
    if (forSlot) {
        Global::UserAccount.accountFlags = 0;
        m_service->files.Store(maker.remoteName, plain, maker.FileKey(), maker.FileIv());
        m_service->host.SetHandler(5, [this, &asked](const StandinHostRequest &request) {
            ++asked;
            m_service->host.Answer(request, asked == 1 ? Fields(false, 30) : Fields(true, 0));
        });
    }
    Task *task = m_tasks->AddTask(maker.Text(), m_dir->path());
    Begin(task);
    const Task::TaskStatus waiting = forSlot ? Task::Awaiting : Task::Reconnecting;
    QVERIFY(WaitUntil([task, waiting] { return task->status == waiting; }, Wait));
    const QPointer<TransferManager> manager = task->transfer;
    QVERIFY(manager);

    task->Pause();
    QCOMPARE(task->status, Task::Paused);
    QTRY_VERIFY_WITH_TIMEOUT(manager.isNull(), 5000);
    QVERIFY(!task->transfer);

    if (!forSlot)
        m_service->files.Store(maker.remoteName, plain, maker.FileKey(), maker.FileIv());
    QVERIFY(RunToDone(task));
    QVERIFY(Downloaded(task) == plain);
}

void TransferTest::lateSlotAnswerStartsNothing()
{
    Global::UserAccount.accountFlags = 0;
    m_service->host.answerDelay = 300;
    m_service->host.SetHandler(
        5, [this](const StandinHostRequest &request) { m_service->host.Answer(request, Fields(true, 0)); });
    QByteArray plain;
    Task *task = m_tasks->AddTask(StoreFile(1000, &plain), m_dir->path());
    task->status = Task::Starting;
    task->Start();
    QVERIFY(WaitUntil([this] { return !m_service->host.requests.isEmpty(); }, Wait));
    task->Pause(Task::PauseImmediate);
    QTest::qWait(800);
    QCOMPARE(task->status, Task::Paused);
    QCOMPARE(m_service->files.requests.size(), 0);

    // An answer that never comes ends in a connection error.
    m_data->settings()->setValue("Connection/RetryDelays", "30,30,30,30");
    m_service->host.dropAnswers = 1;
    m_service->host.answerDelay = 0;
    QSignalSpy connected(task->Transfer().provider, &AbstractProvider::connected);
    task->status = Task::Starting;
    task->Start();
    QVERIFY(WaitUntil([task] { return task->status == Task::Reconnecting; }, Wait));
    QVERIFY(task->activeRow->text(Task::StatusColumn).startsWith(QStringLiteral("Connection error")));
    QCOMPARE(connected.size(), 0);
}

void TransferTest::reports_data()
{
    QTest::addColumn<bool>("upload");
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<QList<qint8>>("commands");
    QTest::newRow("premium download") << false << quint32(Account::Premium) << QList<qint8> { 6, 8 };
    QTest::newRow("free download") << false << quint32(0) << QList<qint8> { 5, 6, 6, 8 };
    QTest::newRow("upload") << true << quint32(Account::Premium) << QList<qint8> { 9 };
    QTest::newRow("upload, server named") << true << quint32(Account::NoAccountPages) << QList<qint8> { 9 };
}

void TransferTest::reports()
{
    QFETCH(bool, upload);
    QFETCH(quint32, flags);
    QFETCH(QList<qint8>, commands);
    Global::UserAccount.accountFlags = flags;
    m_service->host.SetHandler(
        5, [this](const StandinHostRequest &request) { m_service->host.Answer(request, Fields(true, 0)); });
    QByteArray plain;
    HashcodeMaker maker;
    QString hashcode;
    if (upload) {
        plain = RandomBytes(5000);
        WriteFile(m_dir->path() + QStringLiteral("/file.bin"), plain);
        maker = HashcodeMaker::ForFile(QStringLiteral("file.bin"), plain.size(), ServerId);
        hashcode = maker.Text();
    } else {
        hashcode = StoreFile(5000, &plain, &maker);
    }
    QDir(m_dir->path()).mkpath(QStringLiteral("down"));
    Task *task = m_tasks->AddTask(hashcode, upload ? m_dir->path() : m_dir->path() + QStringLiteral("/down"), upload);
    QVERIFY(RunToDone(task));
    QVERIFY(WaitUntil([this, &commands] { return m_service->host.requests.size() >= commands.size(); }, Wait));
    QTest::qWait(100);
    QCOMPARE(Commands(m_service->host), commands);

    const StandinHostRequest &report = m_service->host.requests.last();
    QCOMPARE(report.accountId, 7);
    QDataStream in(report.body);
    in.setVersion(13);
    const QString server = QString::number(ServerId);
    if (upload) {
        qint64 size = 0;
        QByteArray digest;
        in >> size >> digest;
        QCOMPARE(size, qint64(plain.size()));
        QCOMPARE(digest, Md5(QStringLiteral("alice") + maker.remoteName + server));
        qint32 serverId = 0;
        QString remote;
        in >> serverId >> remote;
        const bool named = flags & Account::NoAccountPages;
        QCOMPARE(in.status() == QDataStream::Ok, named);
        if (named)
            QCOMPARE(remote, maker.remoteName);
    } else {
        QString uploader;
        qint64 size = 0;
        QByteArray digest;
        qint32 serverId = 0;
        QString remote;
        in >> uploader >> size >> digest >> serverId >> remote;
        QCOMPARE(in.status(), QDataStream::Ok);
        QCOMPARE(uploader, maker.uploader);
        QCOMPARE(digest,
            Md5(QStringLiteral("alice") + maker.uploader + QString::number(plain.size()) + maker.remoteName + server));
        QCOMPARE(serverId, ServerId);
        QCOMPARE(remote, maker.remoteName);
        // The file server got the same digest with the download request.
        QCOMPARE(m_service->files.requests.first().digest, digest);
    }

    // A download whose own file is already complete moves nothing and
    // reports nothing.
    if (!upload) {
        m_service->host.requests.clear();
        Task *again = task;
        again->status = Task::Queued;
        QSignalSpy finished(again->Transfer().provider, &AbstractProvider::finished);
        QVERIFY(RunToDone(again));
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QTest::qWait(200);
        for (qint8 command : Commands(m_service->host))
            QVERIFY(command != 8);
    }
}

void TransferTest::refusals_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cause"); // what a narrow row keeps whole; empty: all of the text
    QTest::addColumn<QString>("logged");
    const QString refused = QStringLiteral("^The file server refused with status %1 \\(%2\\): download request of task "
                                           "\\d+, answered, \\d+ bytes received and 0 sent on this connection, 0 of "
                                           "1000 bytes done$");
    QTest::newRow("not found") << 2 << "Requested file doesn't exist." << QString()
                               << refused.arg(2).arg("FileNotFound");
    QTest::newRow("incomplete") << 3 << "File is incomplete!" << QString() << refused.arg(3).arg("FileIncomplete");
    QTest::newRow("transfer error") << 4 << "Transfer error." << QString() << refused.arg(4).arg("TransferError");
    QTest::newRow("unknown") << 255 << "Unknown error." << QString() << refused.arg(255).arg("UnknownError");
    // A status no one knows leaves the request open: the connection is lost
    // to it, and the task must hear so.
    const QString strange = QStringLiteral("^The file server answered with the unknown status %1: download request");
    QTest::newRow("status 0") << 0 << "Connection error (unknown answer 0)."
                              << "unknown answer 0" << strange.arg(0);
    QTest::newRow("status 7") << 7 << "Connection error (unknown answer 7)."
                              << "unknown answer 7" << strange.arg(7);
}

void TransferTest::refusals()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(QString, cause);
    QFETCH(QString, logged);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(logged));
    m_data->settings()->setValue("Connection/RetryDelays", "30,30,30,30");
    m_service->files.replyStatus.insert(1, quint8(status));
    QByteArray plain;
    Task *task = m_tasks->AddTask(StoreFile(1000, &plain), m_dir->path());
    task->status = Task::Starting;
    task->Start();
    QVERIFY(WaitUntil([task] { return task->status == Task::Reconnecting; }, Wait));
    QVERIFY(task->activeRow->text(Task::StatusColumn).startsWith(text + QStringLiteral(" Reconnect in")));
    QCOMPARE(task->activeRow->data(Task::StatusColumn, MyListWidgetItem::KeepWholeRole).toString(),
        cause.isEmpty() ? text : cause);
    // A refusal leaves no file behind: the file is made once the server
    // says it has it.
    QVERIFY(!QFileInfo::exists(task->LocalPath()));
}

void TransferTest::silentServerIsAnError_data()
{
    QTest::addColumn<int>("server");
    QTest::addColumn<QString>("text");
    enum { Silent, AnswersWithoutData, ClosesWithoutAnswer, EndsWithoutError };
    QTest::newRow("no answer") << int(Silent) << "Connection error (no answer from the file server).";
    QTest::newRow("answer without data") << int(AnswersWithoutData)
                                         << "Connection error (no answer from the file server).";
    // The connection ends with the request open: the end itself ends the
    // attempt, and the log says which request it was.
    QTest::newRow("closes without an answer")
        << int(ClosesWithoutAnswer) << "Connection error (The remote host closed the connection).";
    // Closed here, the connection's end comes with no error at all: the
    // attempt ends all the same.
    QTest::newRow("ends without an error")
        << int(EndsWithoutError) << "Connection error (the server closed the connection).";
}

void TransferTest::silentServerIsAnError()
{
    // The server takes the request and then says nothing: no byte moves,
    // so a bounded wait is all that can end the attempt.
    QFETCH(int, server);
    QFETCH(QString, text);
    const bool closes = server >= 2;
    m_data->settings()->setValue("Connection/RetryDelays", "30,30,30,30");
    m_data->settings()->setValue("Connection/FSReplyTimeout", closes ? Wait : 300);
    if (server == 1)
        m_service->files.withholdData = true;
    else
        m_service->files.replyDelay = Wait;
    QByteArray plain;
    Task *task = m_tasks->AddTask(StoreFile(1000, &plain), m_dir->path());
    Begin(task);
    if (closes)
        QVERIFY(WaitUntil([this] { return !m_service->files.requests.isEmpty(); }));
    if (server == 2) {
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(QStringLiteral("^The file-server connection failed \\(RemoteHostClosedError, .*\\): "
                                              "download request of task \\d+, not answered, 0 bytes received")));
        m_service->files.CloseConnections();
    } else if (server == 3) {
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(QStringLiteral("^The file server closed the connection: download request of task "
                                              "\\d+, not answered, 0 bytes received")));
        qobject_cast<ZFSProvider *>(task->transfer->provider)->socket->disconnectFromHost();
    }
    QVERIFY(WaitUntil([task] { return task->status == Task::Reconnecting; }, closes ? Wait / 2 : Wait));
    QVERIFY(task->activeRow->text(Task::StatusColumn).startsWith(text));
    QVERIFY(!task->isActive());
}

void TransferTest::uploadOfChangedFileFails()
{
    // A local file that does not fit will not mend itself: the first failure
    // jumps to the longest waits, and four more end the tries for good.
    WriteFile(m_dir->path() + QStringLiteral("/file.bin"), RandomBytes(5000));
    const HashcodeMaker maker = HashcodeMaker::ForFile(QStringLiteral("file.bin"), 4000, ServerId);
    Task *task = m_tasks->AddTask(maker.Text(), m_dir->path(), true);
    AbstractProvider *provider = task->Transfer().provider;
    QList<int> triesAtErrors;
    const QMetaObject::Connection recording
        = connect(provider, &AbstractProvider::error, this, [&](AbstractProvider::Error error) {
              QCOMPARE(error, AbstractProvider::LocalOpenError);
              triesAtErrors << task->tries();
          });
    const auto stopRecording = qScopeGuard([&recording] { disconnect(recording); });
    // Each wait is passed over by moving the held clock beyond it.
    Clock::Set(QDateTime::currentDateTime());
    const auto laterOn = [] { Clock::Set(Clock::Now().addSecs(601)); };
    task->status = Task::Starting;
    task->Start();
    QVERIFY(WaitUntil(
        [&] {
            laterOn();
            return triesAtErrors.size() >= 5;
        },
        Wait));
    QCOMPARE(triesAtErrors, QList<int>({ 16, 17, 18, 19, 20 }));
    // Given up: no later time brings another try.
    QVERIFY(!WaitUntil(
        [&] {
            laterOn();
            return triesAtErrors.size() > 5;
        },
        1000));
    QCOMPARE(task->status, Task::Reconnecting);
    QVERIFY(!task->Running());
    QCOMPARE(task->activeRow->text(Task::StatusColumn),
        QStringLiteral("Cannot open file on local disk. (the file's size has changed)"));
    QCOMPARE(m_service->files.requests.size(), 0);
}

void TransferTest::invalidResumePointIsRefused()
{
    const QByteArray plain = RandomBytes(3 * Piece);
    WriteFile(m_dir->path() + QStringLiteral("/file.bin"), plain);
    const HashcodeMaker maker = HashcodeMaker::ForFile(QStringLiteral("file.bin"), plain.size(), ServerId);
    // A count within the file that is no whole piece, or none at all; a
    // count of the whole file or more is a file held whole.
    for (qint64 held : { qint64(-Piece), qint64(100), qint64(2 * Piece + 100) }) {
        m_service->files.uploadHeldOverride = held;
        m_service->files.requests.clear();
        Task *task = m_tasks->AddTask(maker.Text(), m_dir->path(), true);
        QSignalSpy errors(task->Transfer().provider, &AbstractProvider::error);
        task->status = Task::Starting;
        task->Start();
        QVERIFY(WaitUntil([&errors] { return !errors.isEmpty(); }, Wait));
        QCOMPARE(errors.at(0).at(0).value<AbstractProvider::Error>(), AbstractProvider::TransferError);
        task->Pause(Task::PauseImmediate);
    }
}

void TransferTest::unknownServer_data()
{
    QTest::addColumn<bool>("upload");
    QTest::addColumn<QString>("text");
    // A code naming a server the list does not hold, as a damaged one may:
    // the download is asked of the first server, and its row says what
    // that server answered.
    QTest::newRow("download") << false << "Requested file doesn't exist.";
    // An upload goes to its own server only.
    QTest::newRow("upload") << true << "Connection error (unknown file server).";
}

void TransferTest::unknownServer()
{
    QFETCH(bool, upload);
    QFETCH(QString, text);
    m_data->settings()->setValue("Connection/RetryDelays", "30,30,30,30");
    const HashcodeMaker maker = HashcodeMaker::ForFile(QStringLiteral("file.bin"), 1000, 99);
    if (upload)
        WriteFile(m_dir->path() + QStringLiteral("/file.bin"), RandomBytes(1000));
    else
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("^The file server refused with status 2")));
    Task *task = m_tasks->AddTask(maker.Text(), m_dir->path(), upload);
    Begin(task);
    QVERIFY(WaitUntil([task] { return task->status == Task::Reconnecting; }));
    const QString shown = task->activeRow->text(Task::StatusColumn);
    QVERIFY2(shown.startsWith(text + QStringLiteral(" Reconnect in")), qPrintable(shown));
    QCOMPARE(RequestsFor(maker.remoteName), upload ? 0 : 1);
    if (!upload)
        QVERIFY(!QFileInfo::exists(task->LocalPath()));
}

void TransferTest::refusedPortMovesOn()
{
    StandinFileServer closed;
    const quint16 refused = closed.Listen();
    closed.Refuse();
    Servers::instance()->servers.first() = LoopbackServer(ServerId, refused);
    QByteArray plain;
    Task *task = m_tasks->AddTask(StoreFile(1000, &plain), m_dir->path());
    QSignalSpy errors(task->Transfer().provider, &AbstractProvider::error);
    QVERIFY(RunToDone(task));
    QCOMPARE(errors.size(), 0);
    QVERIFY(Downloaded(task) == plain);

    QString host;
    m_data->settings()->setValue("Connection/FSPort", 47624);
    m_data->settings()->setValue("Connection/FSFallbackPorts", "47624,44949,8080,80");
    QCOMPARE(ZFSProvider::CandidatePorts(QStringLiteral("files.example:8080,8081"), &host),
        (QList<int> { 8080, 8081, 47624, 44949, 80 }));
    QCOMPARE(host, QStringLiteral("files.example"));
}

void TransferTest::workingPortStaysWithItsServer()
{
    // Found on a fallback port: the port is kept for this server alone. The
    // user's setting, and with it every other server, stay as they were.
    QSettings *settings = m_data->settings();
    const int closed = ClosedPort();
    const int open = m_service->files.Port();
    settings->setValue("Connection/FSPort", closed);
    settings->setValue("Connection/FSFallbackPorts", QString("%1,%2").arg(closed).arg(open));
    Server portless = LoopbackServer(ServerId, 0);
    portless.address = HostCrypto::Encrypt("127.0.0.1");
    ZFSProvider provider(nullptr, false);
    QSignalSpy connected(&provider, &AbstractProvider::connected);
    provider.Connect(portless);
    QVERIFY(connected.wait(Wait));

    QCOMPARE(settings->value("Connection/FSPort").toInt(), closed);
    QString host;
    QCOMPARE(ZFSProvider::CandidatePorts("127.0.0.1", &host), (QList<int> { open, closed }));
    QCOMPARE(ZFSProvider::CandidatePorts("127.0.0.1:" + QString::number(closed), &host), (QList<int> { closed, open }));
}

void TransferTest::sizeAndDelete()
{
    QByteArray plain;
    HashcodeMaker maker;
    StoreFile(777, &plain, &maker);
    m_service->files.files[maker.remoteName].uploadTime = 1700000000;
    Server server = Servers::instance()->GetServerById(ServerId);

    ZFSProvider sizes(nullptr, false);
    QSignalSpy finished(&sizes, &AbstractProvider::finished);
    connect(&sizes, &AbstractProvider::connected, &sizes, [&] { sizes.GetFileSize(maker.remoteName); });
    sizes.Connect(server);
    QVERIFY(finished.wait(Wait));
    QCOMPARE(sizes.remoteSize, qint64(777));
    QCOMPARE(sizes.uploadTime, qint64(1700000000));

    // Without a key a non-moderator is refused before anything is sent.
    ZFSProvider deleter(nullptr, false);
    QSignalSpy errors(&deleter, &AbstractProvider::error);
    QSignalSpy deleted(&deleter, &AbstractProvider::finished);
    QString key;
    connect(&deleter, &AbstractProvider::connected, &deleter, [&] {
        deleter.DeleteFile(maker.remoteName, QStringLiteral("file.bin"), key, AbstractProvider::DeleteByKey, 0);
    });
    deleter.Connect(server);
    QVERIFY(errors.wait(Wait));
    QCOMPARE(errors.at(0).at(0).value<AbstractProvider::Error>(), AbstractProvider::UnknownError);
    QVERIFY(m_service->files.files.contains(maker.remoteName));

    // The server deletes with the key of the upload, followed by its own id.
    m_service->files.serverId = ServerId;
    m_service->files.deleteKeys.insert(maker.remoteName, QStringLiteral("the-key"));
    key = QStringLiteral("the-key|%1").arg(ServerId);
    deleter.Disconnect(true);
    deleter.Connect(server);
    QVERIFY(deleted.wait(Wait));
    QVERIFY(!m_service->files.files.contains(maker.remoteName));
    const StandinFileServer::Request &request = m_service->files.requests.last();
    QCOMPARE(request.key, key);
    QByteArray token = QByteArray("alice__file.bin").toBase64().replace('=', QByteArray());
    std::reverse(token.begin(), token.end());
    QCOMPARE(request.digest, token);
    QCOMPARE(request.machineHash, TestMachineHash);

    // A server that takes the question and never answers: each ends at the
    // reply's deadline.
    m_data->settings()->setValue("Connection/FSReplyTimeout", 300);
    m_service->files.silent = true;
    for (bool size : { true, false }) {
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(QStringLiteral("^The file server did not answer in time: %1 request, not answered")
                                   .arg(size ? QStringLiteral("size") : QStringLiteral("deletion"))));
        ZFSProvider asking(nullptr, false);
        QSignalSpy failed(&asking, &AbstractProvider::error);
        connect(&asking, &AbstractProvider::connected, &asking, [&] {
            if (size)
                asking.GetFileSize(maker.remoteName);
            else
                asking.DeleteFile(maker.remoteName, QStringLiteral("file.bin"), key, AbstractProvider::DeleteByKey, 0);
        });
        asking.Connect(server);
        QVERIFY(failed.wait(Wait));
        QCOMPARE(failed.at(0).at(0).value<AbstractProvider::Error>(), AbstractProvider::ConnectionError);
    }
}

void TransferTest::unknownRepliesAreSkipped()
{
    QByteArray plain;
    HashcodeMaker maker;
    StoreFile(777, &plain, &maker);
    // Thousands of replies in one read, all taken before the one awaited.
    const QByteArray unknown = StandinFileReply::Encode(9, ZFSProtocol::Success);
    m_service->files.replyPrefix = unknown.repeated(20000);

    ZFSProvider sizes(nullptr, false);
    QSignalSpy finished(&sizes, &AbstractProvider::finished);
    QSignalSpy errors(&sizes, &AbstractProvider::error);
    connect(&sizes, &AbstractProvider::connected, &sizes, [&] { sizes.GetFileSize(maker.remoteName); });
    Server server = Servers::instance()->GetServerById(ServerId);
    sizes.Connect(server);
    QVERIFY(finished.wait(Wait));
    QCOMPARE(sizes.remoteSize, qint64(777));
    QCOMPARE(errors.count(), 0);
}

void TransferTest::repliesToAnotherRequest_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("an upload's") << StandinFileReply::Encode(
        ZFSProtocol::Upload, ZFSProtocol::Success, StandinFileReply::Number(0));
    QTest::newRow("a deletion's") << StandinFileReply::Encode(ZFSProtocol::Delete, ZFSProtocol::Success);
    QTest::newRow("a size query's") << StandinFileReply::Encode(ZFSProtocol::Size, ZFSProtocol::Success,
        StandinFileReply::Number(1000) + StandinFileReply::Number(0) + StandinFileReply::Number(0));
}

void TransferTest::repliesToAnotherRequest()
{
    // A download request answered as if it were another request: never the
    // download's outcome.
    QFETCH(QByteArray, reply);
    m_data->settings()->setValue("Connection/RetryDelays", "30,30,30,30");
    m_service->files.replyPrefix = reply;
    QByteArray plain;
    Task *task = m_tasks->AddTask(StoreFile(1000, &plain), m_dir->path());
    QSignalSpy finished(task->Transfer().provider, &AbstractProvider::finished);
    QSignalSpy errors(task->Transfer().provider, &AbstractProvider::error);
    Begin(task);
    QVERIFY(WaitUntil([&errors] { return !errors.isEmpty(); }));
    QCOMPARE(errors.at(0).at(0).value<AbstractProvider::Error>(), AbstractProvider::TransferError);
    QCOMPARE(finished.size(), 0);
    QVERIFY(task->activeRow->text(Task::StatusColumn)
                .startsWith(QStringLiteral("Transfer error (an answer to another request). Reconnect in")));
}

void TransferTest::restartOfRunningTransfer_data()
{
    QTest::addColumn<bool>("upload");
    QTest::newRow("download") << false;
    QTest::newRow("upload") << true;
}

void TransferTest::restartOfRunningTransfer()
{
    // A login answer restarts every running transfer: the stop leaves the
    // old connection closing gracefully, and the new start must not take it
    // for its own.
    QFETCH(bool, upload);
    const qint64 size = 40 * Piece + 5;
    QByteArray plain;
    HashcodeMaker maker;
    QString hashcode;
    if (upload) {
        RateController::instance()->setUploadLimit(200 * 1024);
        hashcode = UploadSource(size, &plain, &maker);
    } else {
        m_service->files.writeMode = StandinFileServer::WriteMode::Paced;
        m_service->files.paceBytes = 8192;
        hashcode = StoreFile(size, &plain, &maker);
        QDir(m_dir->path()).mkpath(QStringLiteral("down"));
    }
    Task *task = m_tasks->AddTask(hashcode, upload ? m_dir->path() : m_dir->path() + QStringLiteral("/down"), upload);
    Begin(task);
    QVERIFY(WaitUntil([task] { return task->doneBytes > 5 * Piece; }));

    Tasks::instance()->RestartAll();
    QVERIFY(WaitUntil([task] { return task->status == Task::Done; }, Wait / 3));
    QVERIFY(upload ? StoredWhole(maker, plain) : Downloaded(task) == plain);
}

void TransferTest::errorPathsCloseTheConnection_data()
{
    QTest::addColumn<bool>("fileGone");
    QTest::newRow("the upload's file is gone") << true;
    QTest::newRow("no local path") << false;
}

void TransferTest::errorPathsCloseTheConnection()
{
    // An error found after connecting closes the connection: the next
    // attempt starts on a new one and goes on once the cause is gone.
    QFETCH(bool, fileGone);
    m_data->settings()->setValue("Connection/RetryDelays", "3,3,3,3");
    QByteArray plain;
    HashcodeMaker maker;
    const QString hashcode = UploadSource(5000, &plain, &maker);
    const QString path = m_dir->path() + QStringLiteral("/file.bin");
    Task *task = m_tasks->AddTask(hashcode, fileGone ? m_dir->path() : QString(), true);
    QFile::remove(path);
    QSignalSpy errors(task->Transfer().provider, &AbstractProvider::error);
    Begin(task);
    QVERIFY(WaitUntil([&errors] { return !errors.isEmpty(); }));
    QCOMPARE(errors.at(0).at(0).value<AbstractProvider::Error>(),
        fileGone ? AbstractProvider::LocalOpenError : AbstractProvider::UnknownError);
    // Well before the next attempt.
    QVERIFY(WaitUntil([this] { return m_service->files.connectionsOpen == 0; }, 1500));
    if (!fileGone)
        return;
    WriteFile(path, plain);
    QVERIFY(WaitUntil([task] { return task->status == Task::Done; }, Wait / 3));
    QVERIFY(StoredWhole(maker, plain));
}

void TransferTest::uploadOfFileChangedMidway_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("grows") << "grows";
    QTest::newRow("same size, new time") << "touched";
    QTest::newRow("shrinks") << "shrinks";
}

void TransferTest::uploadOfFileChangedMidway()
{
    // The file changes between the size check and the end of the upload:
    // no more than the checked bytes go out, and the upload fails for good.
    QFETCH(QString, change);
    m_data->settings()->setValue("Connection/RetryDelays", "1,1,1,1");
    m_service->files.replyDelay = 500;
    QByteArray plain;
    HashcodeMaker maker;
    Task *task = m_tasks->AddTask(UploadSource(5000, &plain, &maker), m_dir->path(), true);
    Begin(task);
    QVERIFY(WaitUntil([this] { return !m_service->files.requests.isEmpty(); }));
    QFile file(m_dir->path() + QStringLiteral("/file.bin"));
    QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Append));
    if (change == QLatin1String("grows"))
        QCOMPARE(file.write(RandomBytes(3000)), qint64(3000));
    else if (change == QLatin1String("shrinks"))
        QVERIFY(file.resize(1000));
    else
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    file.close();

    QVERIFY(WaitUntil([task] { return task->status == Task::Reconnecting; }));
    QCOMPARE(task->activeRow->text(Task::StatusColumn),
        QStringLiteral("Transfer error (the file changed during the upload)."));
    QTest::qWait(300);
    QCOMPARE(task->status, Task::Reconnecting);
    QCOMPARE(m_service->files.requests.size(), 1);
    if (change != QLatin1String("shrinks"))
        QVERIFY(StoredWhole(maker, plain));
}

void TransferTest::retryBands_data()
{
    QTest::addColumn<int>("tries");
    QTest::addColumn<int>("delay"); // -1: no retry
    const QList<QPair<int, int>> rows
        = { { 0, 7 }, { 5, 7 }, { 6, 30 }, { 10, 30 }, { 11, 120 }, { 15, 120 }, { 16, 400 }, { 19, 400 }, { 20, -1 } };
    for (const auto &row : rows)
        QTest::addRow("%d tries", row.first) << row.first << row.second;
}

void TransferTest::retryBands()
{
    // A refusal counts as a try: the delay follows the tries made before
    // it, and from 6 tries the next queued task of the direction starts.
    QFETCH(int, tries);
    QFETCH(int, delay);
    m_data->settings()->setValue("Connection/RetryDelays", "7,30,120,400");
    const HashcodeMaker gone = HashcodeMaker::ForFile(QStringLiteral("gone.bin"), 1000, ServerId);
    Task *task = m_tasks->AddTask(gone.Text(), m_dir->path());
    QByteArray plain;
    Task *next = m_tasks->AddTask(StoreFile(1000, &plain), m_dir->path());
    next->status = Task::Queued;
    task->SetTries(quint8(tries));
    Begin(task);
    QVERIFY(WaitUntil([task] { return task->status == Task::Reconnecting; }));
    QCOMPARE(task->tries(), quint8(tries));
    QCOMPARE(next->status != Task::Queued, tries >= 6);

    const QString text = task->activeRow->text(Task::StatusColumn);
    const QString error = QStringLiteral("Requested file doesn't exist.");
    if (delay < 0) {
        QTest::qWait(300);
        QCOMPARE(task->activeRow->text(Task::StatusColumn), error);
        QCOMPARE(task->status, Task::Reconnecting);
        QCOMPARE(RequestsFor(gone.remoteName), 1);
        return;
    }
    const QString prefix = error + QStringLiteral(" Reconnect in ");
    QVERIFY2(text.startsWith(prefix), qPrintable(text));
    const int shown = Tools::instance()->FromReadableTime(text.mid(prefix.size()));
    QVERIFY2(shown == delay || shown == delay - 1, qPrintable(text));
}

void TransferTest::missingFileMovesTheQueueOn()
{
    // The server no longer has the running download's file: it is tried
    // until its tries are used up, and the queue behind it goes on.
    m_data->settings()->setValue("Connection/RetryDelays", "1,1,1,1");
    const HashcodeMaker gone = HashcodeMaker::ForFile(QStringLiteral("gone.bin"), 1000, ServerId);
    Task *missing = m_tasks->AddTask(gone.Text(), m_dir->path());
    QList<Task *> queued;
    QList<QByteArray> plains;
    for (int i = 0; i < 2; ++i) {
        QByteArray plain;
        Task *task = m_tasks->AddTask(StoreFile(1000 + i, &plain), m_dir->path());
        task->status = Task::Queued;
        queued << task;
        plains << plain;
    }
    Begin(missing);
    QVERIFY(WaitUntil(
        [&] {
            return RequestsFor(gone.remoteName) >= 21 && missing->status == Task::Reconnecting
                && queued.at(0)->status == Task::Done && queued.at(1)->status == Task::Done;
        },
        Wait));
    QCOMPARE(missing->status, Task::Reconnecting);
    QCOMPARE(missing->activeRow->text(Task::StatusColumn), QStringLiteral("Requested file doesn't exist."));
    QCOMPARE(RequestsFor(gone.remoteName), 21);
    for (int i = 0; i < queued.size(); ++i)
        QVERIFY(Downloaded(queued.at(i)) == plains.at(i));
}

void TransferTest::shortFinishesEndInError()
{
    // A transfer that keeps ending before the file is complete is restarted
    // five times, then given up with an error: never taken as done.
    QByteArray plain;
    Task *task = m_tasks->AddTask(StoreFile(1000, &plain), m_dir->path());
    for (int i = 0; i < 5; ++i) {
        task->status = Task::Transferring;
        task->Transfer().handleFinished(true);
        QCOMPARE(task->status, Task::Paused);
    }
    task->status = Task::Transferring;
    task->Transfer().handleFinished(true);
    QCOMPARE(task->status, Task::Reconnecting);
    QCOMPARE(task->activeRow->text(Task::StatusColumn),
        QStringLiteral("Transfer error (the transfer ended before the file was complete)."));
}

void TransferTest::oldVariantsAndKeyRefusals_data()
{
    QTest::addColumn<char>("variant");
    QTest::addColumn<QString>("remoteName"); // empty: the maker's
    QTest::addColumn<int>("keyModifier"); // 0: the maker's
    QTest::addColumn<QString>("cut"); // "key" or "iv": the decoded key or vector a byte short
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("warning");
    const QString modifiers = QStringLiteral("^Modifiers not greater than 0!");
    for (char variant : { 'a', 'b', 'c' })
        QTest::addRow("variant %c", variant) << variant << QString() << 0 << QString() << false << QString();
    QTest::newRow("a, last nine digits zero") << 'a' << "store/1000000000" << 0 << QString() << true << modifiers;
    QTest::newRow("a, negative key modifier") << 'a' << QString() << -5 << QString() << true << modifiers;
    QTest::newRow("d, negative key modifier") << 'd' << QString() << -5 << QString() << true << modifiers;
    const QString noKey = QStringLiteral("^The hashcode carries no usable file key");
    QTest::newRow("d, key of 31 bytes") << 'd' << QString() << 0 << "key" << true << noKey;
    QTest::newRow("d, vector of 15 bytes") << 'd' << QString() << 0 << "iv" << true << noKey;
}

void TransferTest::oldVariantsAndKeyRefusals()
{
    // Files of the older hashcodes are enciphered under a key made from the
    // remote name's digits and the key modifier; a hashcode whose two make
    // no key is refused before anything is sent. No try can mend it: the
    // task fails at once, and the queue behind it goes on.
    QFETCH(char, variant);
    QFETCH(QString, remoteName);
    QFETCH(int, keyModifier);
    QFETCH(QString, cut);
    QFETCH(bool, refused);
    QFETCH(QString, warning);
    HashcodeMaker maker = HashcodeMaker::ForFile(QStringLiteral("old.bin"), 3 * Piece + 100, ServerId, variant);
    if (!remoteName.isEmpty())
        maker.remoteName = remoteName;
    if (keyModifier != 0)
        maker.keyModifier = keyModifier;
    const QByteArray plain = RandomBytes(maker.fileSize);
    Task *task = m_tasks->AddTask(maker.Text(), m_dir->path());
    QVERIFY(task);
    // Key material no hashcode's text carries: cut behind the task's back.
    Hashcode &held = const_cast<Hashcode &>(task->hashcode());
    if (cut == QLatin1String("key"))
        held.fileKey.chop(1);
    else if (cut == QLatin1String("iv"))
        held.fileIv.chop(1);
    if (!refused) {
        m_service->files.Store(maker.remoteName, plain, maker.FileKey(), maker.FileIv());
        QVERIFY(RunToDone(task, Wait / 4));
        QVERIFY(Downloaded(task) == plain);
        return;
    }
    QByteArray queuedPlain;
    Task *queued = m_tasks->AddTask(StoreFile(1000, &queuedPlain), m_dir->path());
    queued->status = Task::Queued;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    QSignalSpy errors(task->Transfer().provider, &AbstractProvider::error);
    Begin(task);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).value<AbstractProvider::Error>(), AbstractProvider::DamagedHashcode);
    QCOMPARE(task->status, Task::Failed);
    QCOMPARE(task->activeRow->text(Task::StatusColumn), QStringLiteral("The hashcode is damaged."));
    QVERIFY(!task->Running());
    QVERIFY(!task->Moving()); // no countdown to a next try
    QVERIFY(WaitUntil([queued] { return queued->status == Task::Done; }, Wait / 4));
    QVERIFY(Downloaded(queued) == queuedPlain);
    QCOMPARE(task->status, Task::Failed);
    QCOMPARE(RequestsFor(maker.remoteName), 0);
}

void TransferTest::wrongLastPieceIsRefused_data()
{
    QTest::addColumn<int>("padding");
    QTest::newRow("zeros") << 0;
    QTest::newRow("one below its count") << 23;
    QTest::newRow("past any piece's padding") << 33;
}

void TransferTest::wrongLastPieceIsRefused()
{
    // The last piece of 1000 bytes carries 24 bytes of value 24; any other
    // end is a broken file, and only the whole pieces before it are kept.
    QFETCH(int, padding);
    m_data->settings()->setValue("Connection/RetryDelays", "30,30,30,30");
    m_service->files.lastPiecePadding = padding;
    QByteArray plain;
    Task *task = m_tasks->AddTask(StoreFile(2 * Piece + 1000, &plain), m_dir->path());
    QSignalSpy errors(task->Transfer().provider, &AbstractProvider::error);
    Begin(task);
    QVERIFY(WaitUntil([&errors, task] { return !errors.isEmpty() || task->status == Task::Done; }));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).value<AbstractProvider::Error>(), AbstractProvider::TransferError);
    QVERIFY(
        task->activeRow->text(Task::StatusColumn).startsWith(QStringLiteral("Transfer error (invalid end of file).")));
    QCOMPARE(QFileInfo(task->LocalPath()).size(), qint64(2 * Piece));
    QVERIFY(Downloaded(task) == plain.left(2 * Piece));
}

void TransferTest::strandedTaskIsRescued()
{
    // A fault of the kind the check is for: the manager no longer hears its
    // provider, which loses its connection. The task, still counted as
    // running with nothing under way, is found and tried again.
    m_data->settings()->setValue("Connection/StrandCheckInterval", 100);
    m_service->files.writeMode = StandinFileServer::WriteMode::Paced;
    m_service->files.paceBytes = 8192;
    QByteArray plain;
    Task *task = m_tasks->AddTask(StoreFile(40 * Piece, &plain), m_dir->path());
    Begin(task);
    QVERIFY(WaitUntil([task] { return task->doneBytes > 5 * Piece; }));
    QObject::disconnect(task->Transfer().provider, &AbstractProvider::error, task->transfer, nullptr);
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(QStringLiteral("^Task \\d+ was Task::Transferring with no connection, countdown or start")));
    m_service->files.CloseConnections();
    QVERIFY(WaitUntil([task] { return task->status == Task::Done; }, Wait / 2));
    QVERIFY(Downloaded(task) == plain);
}

void TransferTest::localFileFailures_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("why");
    QTest::newRow("full disk") << "full"
                               << "Transfer error"
                               << "the disk is full";
    QTest::newRow("file size limit") << "limit"
                                     << "Transfer error"
                                     << "File too large";
    // A one-piece file: the write that fails is a short one.
    QTest::newRow("file size limit in the last piece") << "last"
                                                       << "Transfer error"
                                                       << "File too large";
    // Root writes into any folder it may change: only a read-only file
    // system stops it.
    QTest::newRow("read-only folder") << "read-only"
                                      << "Cannot open file on local disk\\."
                                      << (IgnoresPermissions() ? "Read-only file system" : "Permission denied");
}

// A local file that takes no more says why and where, in the row and in the
// log, and the row shows the bytes the file really holds, all of them the
// file's own.
void TransferTest::localFileFailures()
{
    QFETCH(QString, place);
    QFETCH(QString, head);
    QFETCH(QString, why);
    const bool readOnly = place == QLatin1String("read-only");
    const bool lastPiece = place == QLatin1String("last");
    const bool limited = place == QLatin1String("limit") || lastPiece;
    const QString folder = m_dir->path() + QStringLiteral("/target");
    const SmallDisk disk(folder, readOnly);
    if (!limited && IgnoresPermissions() && !disk.mounted())
        QSKIP("This system lets no one mount a small disk");
    if (place == QLatin1String("full") && !disk.mounted())
        QSKIP("Only root can make a small disk to fill");
    if (readOnly && !disk.mounted())
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    std::unique_ptr<FileSizeLimit> limit;
    if (limited)
        limit = std::make_unique<FileSizeLimit>(lastPiece ? 5000 : Piece * 20 + 5000);
    m_data->settings()->setValue("Connection/RetryDelays", "30,30,30,30");
    // The full disk takes every whole piece and then has no room for the
    // short last one, which a buffered file would take and call written.
    const qint64 size = lastPiece        ? 10000
        : place == QLatin1String("full") ? SmallDisk::Capacity + 77
                                         : 2 * 1024 * 1024 + 77;
    QByteArray plain;
    Task *task = m_tasks->AddTask(StoreFile(size, &plain), folder);
    const QString reason = QStringLiteral("%1, folder %2").arg(why, QRegularExpression::escape(folder));
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression((readOnly ? QStringLiteral("^Cannot open the download's file .* : ")
                                     : QStringLiteral("^The download failed in its data \\("))
            + reason));
    Begin(task);
    QVERIFY(WaitUntil([task] { return task->status == Task::Reconnecting; }));
    limit.reset();
    const QString text = task->activeRow->text(Task::StatusColumn);
    QVERIFY2(
        QRegularExpression(QStringLiteral("^%1 \\(%2\\)").arg(head, reason)).match(text).hasMatch(), qPrintable(text));
    QCOMPARE(task->activeRow->toolTip(Task::StatusColumn), text);
    // What a narrow row keeps whole: why, not where.
    QCOMPARE(task->activeRow->data(Task::StatusColumn, MyListWidgetItem::KeepWholeRole).toString(), why);
    const QByteArray held = ReadFile(task->LocalPath());
    if (readOnly) {
        QCOMPARE(held, QByteArray("<missing>"));
        return;
    }
    QVERIFY(held.size() % Piece == 0);
    QVERIFY(lastPiece || held.size() > 0);
    QVERIFY(held == plain.left(held.size()));
    QCOMPARE(task->doneBytes, quint64(held.size()));
    QCOMPARE(task->activeRow->text(Task::DoneColumn), Tools::instance()->ReadableSize(held.size()));
}

void TransferTest::removedUploadLeavesNothingOnItsServer_data()
{
    QTest::addColumn<bool>("sent");
    // What the server does with the deletion: "deletes", "refuses" or
    // "silent", which takes it and never answers.
    QTest::addColumn<QString>("server");
    // The one line the log gets; empty: none.
    QTest::addColumn<QString>("logged");
    QTest::newRow("part sent") << true << "deletes"
                               << "";
    QTest::newRow("nothing sent") << false << "deletes"
                                  << "";
    QTest::newRow("part sent, server refuses")
        << true << "refuses"
        << "^The file server did not delete the part of a removed upload: .*UnknownError";
    QTest::newRow("part sent, silent server")
        << true << "silent"
        << "^The file server did not answer in time: deletion request, not answered";
}

// An unfinished upload removed from the list is deleted on its server, where
// its part would lie unused; one that never sent anything asks for nothing.
// A deletion that fails ends, with a line in the log, however the server
// fails it: a server that never answers is given up at the deadline.
void TransferTest::removedUploadLeavesNothingOnItsServer()
{
    QFETCH(bool, sent);
    QFETCH(QString, server);
    QFETCH(QString, logged);
    RateController::instance()->setUploadLimit(200 * 1024);
    QByteArray plain;
    HashcodeMaker maker;
    Task *task = m_tasks->AddTask(UploadSource(40 * Piece, &plain, &maker), m_dir->path(), true);
    if (sent) {
        Begin(task);
        const StandinFileServer &files = m_service->files;
        QVERIFY(WaitUntil([&] { return files.files.value(maker.remoteName).cipher.size() >= 2 * Piece; }));
        // As the window's speed sampling counts the time spent sending.
        task->SetElapsedMs(1000);
    }
    m_data->settings()->setValue("Connection/FSReplyTimeout", 300);
    m_service->files.silent = server == QLatin1String("silent");
    if (server == QLatin1String("refuses"))
        m_service->files.replyStatus.insert(3, 255);
    if (!logged.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(logged));
    const QPointer<Task> removed = task;
    task->Remove();
    QVERIFY(WaitUntil([removed] { return !removed || removed->status == Task::Removed; }));
    if (!sent) {
        QTest::qWait(300);
        QCOMPARE(m_service->files.connectionsAccepted, 0);
        return;
    }
    QVERIFY(WaitUntil([this] { return m_service->files.requests.last().command == 3; }));
    const StandinFileServer::Request &request = m_service->files.requests.last();
    QCOMPARE(request.deleteType, qint8(AbstractProvider::DeleteUnfinished));
    QCOMPARE(request.key, QStringLiteral("---"));
    // The deletion's provider goes, whatever became of the deletion.
    QVERIFY(WaitUntil([] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return Tasks::instance()->findChildren<ZFSProvider *>().isEmpty();
    }));
    QVERIFY(WaitUntil([this] { return m_service->files.connectionsOpen == 0; }));
    const bool deleted = server == QLatin1String("deletes");
    QCOMPARE(m_service->files.deletions, deleted ? QStringList { maker.remoteName } : QStringList());
    QCOMPARE(m_service->files.files.contains(maker.remoteName), !deleted);
}

void TransferTest::ignoredStopIsForced()
{
    // A download whose server answers and then sends nothing never notices
    // a stop, which waits for the next bytes: after a grace the stop aborts
    // the connection, and the pause ends.
    m_data->settings()->setValue("Connection/StopGrace", 200);
    m_data->settings()->setValue("Connection/FSReplyTimeout", Wait);
    m_service->files.withholdData = true;
    QByteArray plain;
    Task *task = m_tasks->AddTask(StoreFile(1000, &plain), m_dir->path());
    Begin(task);
    QVERIFY(WaitUntil([task] {
        auto *provider = task->transfer ? qobject_cast<ZFSProvider *>(task->transfer->provider) : nullptr;
        return provider && provider->state == ZFSProvider::StateDownloading;
    }));
    task->Pause();
    QCOMPARE(task->activeRow->text(Task::StatusColumn), QStringLiteral("Pausing..."));
    QVERIFY(WaitUntil([task] { return task->status == Task::Paused; }, Wait / 4));
    QCOMPARE(task->activeRow->text(Task::StatusColumn), QStringLiteral("Paused"));
    QVERIFY(WaitUntil([this] { return m_service->files.connectionsOpen == 0; }, Wait / 4));
    QVERIFY(!task->isActive());
}

QTEST_MAIN(TransferTest)
#include "tst_transfer.moc"
