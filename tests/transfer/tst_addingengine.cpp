// New downloads and uploads entering the queue without a window: the checks
// of the hashcode, the file, its server and the account, the task, its row,
// its start or place in the queue, the saved queue, and for an upload its
// registration with the stand-in host server and its receipt.
#include "core/Global.h"
#include "core/Tools.h"
#include "core/UserAuth.h"
#include "standin/HashcodeMaker.h"
#include "support/LoopbackServer.h"
#include "support/ProgramState.h"
#include "support/StandinTransferService.h"
#include "support/TaskLists.h"
#include "support/TestDataFolder.h"
#include "support/TestFiles.h"
#include "transfer/Adding.h"
#include "transfer/Servers.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"
#include "widgets/MyListWidget.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItem>

#include <memory>

// Lets Adding::Outcome be a QTest data column and pass through QFETCH.
Q_DECLARE_METATYPE(Adding::Outcome)

namespace {
// Hashcodes in most rows name this server, the one StandinTransferService provides.
const int ServerId = StandinTransferService::FileServerId;
// Id of the second server added in init, with downloads and uploads both off; the "downloads off"
// row names it as "server:3".
const int DownloadsOffServer = 3;

// A task that counts as running, without any transfer behind it.
void Running(QObject *owner, bool upload)
{
    auto *task = new Task(owner);
    task->SetUpload(upload);
    task->status = Task::Transferring;
    // Joins the global list without entering any list widget. `before` in addDownload counts it,
    // yet the download list in the "a download runs" row still holds only the new task.
    Tasks::instance()->tasks << task;
}

QString StatusName(const Task *task)
{
    // Gives the enum key of the status, such as "Starting" or "Queued", so rows can state the
    // expected status as text.
    return QString::fromLatin1(QMetaEnum::fromType<Task::TaskStatus>().valueToKey(task->status));
}
} // namespace

// Each test function and data row gets a fresh data folder, temporary folder,
// StandinTransferService and TaskLists from init; cleanup drops them.
class TestAddingEngine : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void addDownload_data();
    void addDownload();
    void downloadsOfOneCallShareTheFolder();
    void upload_data();
    void upload();
    void uploadRegistrationAndReceipt_data();
    void uploadRegistrationAndReceipt();

private:
    // Every download folder, upload source and the receipts folder lies under the per-test
    // temporary folder.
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
    // Runs before the account and the server list are filled in below, so what it resets cannot
    // undo them.
    ResetProgramState();
    m_service = std::make_unique<StandinTransferService>(m_data->settings());
    // Both rights by default; addDownload and uploadRegistrationAndReceipt narrow them per row.
    Global::UserAccount.permissionFlags = Account::MayDownload | Account::MayUpload;
    // A second server entry on the service's file port, with both directions turned off.
    Server off = LoopbackServer(DownloadsOffServer, m_service->files.Port());
    off.downloadEnabled = off.uploadEnabled = false;
    Servers::instance()->servers << off;
    // A limit of 2^40 bytes, so no upload meets it unless a row of upload sets `maximum`.
    Global::UserAccount.maxUploadSize = Q_INT64_C(1) << 40;
    // The logged-in account's password enciphers an upload's hashcode for
    // the host server.
    Global::InternalUserData = UserAuth(QStringLiteral("alice"), QStringLiteral("secret")).Encrypt();
    // The folder does not exist yet. uploadRegistrationAndReceipt checks that it is made with
    // owner-only rights, and that it stays absent when nothing was uploaded.
    m_data->settings()->setValue("Main/UploadsFolder", Path("Receipts"));
    // The host server holds the same password as the logged-in account, keyed by its id, which is
    // what the upload's cipher was made with.
    m_service->host.accountPasswords.insert(Global::UserAccount.id, QStringLiteral("secret"));
    m_lists = std::make_unique<TaskLists>();
    // The queue is loaded from the fresh data folder, so each test begins with no saved tasks.
    m_lists->Load();
}

void TestAddingEngine::cleanup()
{
    // Receipts still on their way are written before their folder goes.
    Adding::FinishReceipts(10000);
    // Task lists go before the service and the folders their tasks may still use, reversing the
    // order of init.
    m_lists.reset();
    m_service.reset();
    m_dir.reset();
    m_data.reset();
}

void TestAddingEngine::addDownload_data()
{
    QTest::addColumn<quint32>("permissions");
    QTest::addColumn<bool>("quitting");
    // "file", "", "invalid", a name, "server:<id>", or "login:<length>" for a
    // file uploaded by a login of that many characters
    QTest::addColumn<QString>("code");
    // An empty value passes a null path.
    QTest::addColumn<QString>("folder"); // relative to the temporary folder
    QTest::addColumn<bool>("queueOnly");
    // -1 stands for one running upload; a positive count is that many running downloads.
    QTest::addColumn<int>("alreadyActive"); // downloads
    QTest::addColumn<Adding::Outcome>("outcome");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("status"); // of the new task
    const quint32 both = Account::MayDownload | Account::MayUpload;
    const QString disabled = "Unfortunately downloads from this server were disabled.";
    // Only the upload right is given: the add is ignored silently, with no text and no task.
    QTest::newRow("no download right") << quint32(Account::MayUpload) << false << "file"
                                       << "in" << false << 0 << Adding::Outcome::Ignored << ""
                                       << "";
    // The quitting flag is set for the call alone and cleared right after it.
    QTest::newRow("program ending") << both << true << "file"
                                    << "in" << false << 0 << Adding::Outcome::Ignored << ""
                                    << "";
    // An empty code gives an empty hashcode string.
    QTest::newRow("empty code") << both << false << ""
                                << "in" << false << 0 << Adding::Outcome::Ignored << ""
                                << "";
    QTest::newRow("empty folder") << both << false << "file"
                                  << "" << false << 0 << Adding::Outcome::Ignored << ""
                                  << "";
    // A text that is not a hashcode is refused with a message, unlike the silently ignored rows
    // above.
    QTest::newRow("invalid") << both << false << "invalid"
                             << "in" << false << 0 << Adding::Outcome::InvalidHashcode << "Invalid hashcode!"
                             << "";
    // A code naming a server the list lacks is tried on the first server.
    QTest::newRow("unknown server") << both << false << "server:42"
                                    << "in" << false << 0 << Adding::Outcome::Added << ""
                                    << "Starting";
    // Server 3 is DownloadsOffServer from init.
    QTest::newRow("downloads off") << both << false << "server:3"
                                   << "in" << false << 0 << Adding::Outcome::DownloadsDisabled << disabled << "";
    // The name tries to climb out of the folder; the check of LocalPath in addDownload proves it
    // stays inside.
    QTest::newRow("name leading out of the folder") << both << false << "../x"
                                                    << "in" << false << 0 << Adding::Outcome::Added << ""
                                                    << "Starting";
    // Nested folders that do not exist yet are made; addDownload checks the path is a directory
    // afterwards.
    QTest::newRow("first starts, folder made") << both << false << "file"
                                               << "in/new/deep" << false << 0 << Adding::Outcome::Added << ""
                                               << "Starting";
    // A running upload does not hold back a download, which still starts.
    QTest::newRow("an upload runs") << both << false << "file"
                                    << "in" << false << -1 << Adding::Outcome::Added << ""
                                    << "Starting";
    // One running download is enough to queue the new one.
    QTest::newRow("a download runs") << both << false << "file"
                                     << "in" << false << 1 << Adding::Outcome::Added << ""
                                     << "Queued";
    // queueOnly queues the download even though nothing is running.
    QTest::newRow("queue only") << both << false << "file"
                                << "in" << true << 0 << Adding::Outcome::Added << ""
                                << "Queued";
    // A hashcode's login is free text: one too long to be a file's is
    // refused, so that every record of the queue can be read back.
    const QString tooLong
        = "This hashcode is too long: %1 characters, where a file's hashcode has at most 8192. It was not added.";
    // The hashcode's length grows with the login: 2000 characters stay within the bound, while
    // 3500 go past it.
    QTest::newRow("long login") << both << false << "login:2000"
                                << "in" << false << 0 << Adding::Outcome::Added << ""
                                << "Starting";
    // Refused with the same text as any over-long hashcode, with %1 set to its length.
    QTest::newRow("login past the bound") << both << false << "login:3500"
                                          << "in" << false << 0 << Adding::Outcome::InvalidHashcode << tooLong << "";
    // A login far past the bound is refused in the same way.
    QTest::newRow("login the size of a feed page")
        << both << false << "login:1100000"
        << "in" << false << 0 << Adding::Outcome::InvalidHashcode << tooLong << "";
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
    // Counts only the tasks made by Running, so a refused add must leave the list at this size.
    const int before = Tasks::instance()->tasks.size();

    QString hashcode;
    if (code == "file")
        hashcode = HashcodeMaker::ForFile("a file.bin", 10, ServerId).Text();
    else if (code == "invalid")
        hashcode = "<-hnothing->";
    else if (code.startsWith("server:"))
        hashcode = HashcodeMaker::ForFile("a.bin", 10, code.mid(7).toInt()).Text();
    else if (code.startsWith("login:")) {
        HashcodeMaker maker = HashcodeMaker::ForFile("a.bin", 10, ServerId);
        // A login of n copies of 'u'; for example, "login:2000" gives 2000 characters.
        maker.uploader = QString(code.mid(6).toInt(), 'u');
        hashcode = maker.Text();
    } else if (!code.isEmpty())
        hashcode = HashcodeMaker::ForFile(code, 10, ServerId).Text();
    const QString path = folder.isEmpty() ? QString() : Path(folder);
    // Texts without %1 are unchanged, so this only affects the too-long rows.
    text.replace("%1", QString::number(hashcode.size()));

    const Adding::Result result = Adding::AddDownload(m_lists->owner(), hashcode, path, queueOnly);
    // Cleared before any check, so a failing QCOMPARE cannot leave the program marked as quitting
    // for later rows.
    Global::ProgramState.quitting = false;
    QCOMPARE(result.outcome, outcome);
    QCOMPARE(result.text, text);

    MyListWidget *list = m_lists->list(Tasks::DownloadList);
    // An empty status means nothing may be added: no task, no new list entry or row, and the owner
    // holds only what Running made.
    if (status.isEmpty()) {
        QVERIFY(!result.task);
        QCOMPARE(Tasks::instance()->tasks.size(), before);
        QCOMPARE(list->topLevelItemCount(), 0);
        // The count is recursive, so it takes in Running's tasks and any task nested deeper under
        // the owner.
        QCOMPARE(m_lists->owner()->findChildren<Task *>().size(), before);
        return;
    }
    Task *task = result.task;
    QVERIFY(task);
    QCOMPARE(StatusName(task), status);
    // Owned by the window, though not among its own children.
    QVERIFY(m_lists->owner()->findChildren<Task *>().contains(task));
    QVERIFY(!m_lists->owner()->children().contains(task));
    // The folder is kept exactly as given, not normalised or replaced.
    QCOMPARE(task->folder(), path);
    QVERIFY(!task->isUpload());
    // True for the folder made in the "in/new/deep" row as well.
    QVERIFY(QFileInfo(path).isDir());
    // The new task comes after the running ones made above.
    QCOMPARE(Tasks::instance()->tasks.last(), task);
    // The download list shows just the new task, since Running's tasks never entered a list.
    QCOMPARE(list->getAllTasks(), QList<Task *> { task });
    // The file stays inside the folder, whatever the hashcode names.
    QVERIFY(task->LocalPath().startsWith(QDir::toNativeSeparators(path + "/")));
    // Only a queued task's row is checked for its status text.
    if (status == "Queued")
        QCOMPARE(task->activeRow->text(Task::StatusColumn), QStringLiteral("Queued"));

    // The queue was saved with it: a new start finds it.
    m_lists->Restart();
    QCOMPARE(Tasks::instance()->tasks.size(), 1);
    QCOMPARE(Tasks::instance()->tasks.first()->hashcode().text, hashcode);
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
    // The first is now running, so the second queues behind it.
    QCOMPARE(StatusName(first.task), QStringLiteral("Starting"));
    QCOMPARE(StatusName(second.task), QStringLiteral("Queued"));
    // The free name puts " (2)" before the extension, so "same.bin" becomes "same (2).bin".
    QCOMPARE(QFileInfo(second.task->LocalPath()).fileName(), QStringLiteral("same (2).bin"));
}

void TestAddingEngine::upload_data()
{
    QTest::addColumn<QList<qint64>>("sizes"); // -1: a folder
    QTest::addColumn<qint64>("maximum");
    QTest::addColumn<qint64>("freeSpace");
    QTest::addColumn<QStringList>("expected"); // per file: the status of its task or the refusal's text
    // 2^40 bytes, larger than any file or limit the rows need.
    const qint64 plenty = Q_INT64_C(1) << 40;
    const QString cannot = "Cannot upload this file right now. Please try again later.";
    // Built with the program's own formatting, so the expected refusal matches whatever
    // ReadableSize writes for 1000 bytes.
    const QString size1000 = Tools::instance()->ReadableSize(1000);
    // A file exactly at the maximum is refused, while 999 bytes below a maximum of 1000 starts.
    QTest::newRow("at the maximum") << QList<qint64> { 1000 } << qint64(1000) << plenty
                                    << QStringList { "\"f0.bin\" size is " + size1000 + ". Maximum file size is "
                                           + size1000 + "!" };
    QTest::newRow("one byte less") << QList<qint64> { 999 } << qint64(1000) << plenty << QStringList { "Starting" };
    // The first file starts and the other two queue behind it.
    QTest::newRow("three files") << QList<qint64> { 10, 20, 30 } << plenty << plenty
                                 << QStringList { "Starting", "Queued", "Queued" };
    // 1000 bytes free: the first 600 fit and leave 400, so the second 600 are refused.
    QTest::newRow("room taken by the earlier file")
        << QList<qint64> { 600, 600 } << plenty << qint64(1000) << QStringList { "Starting", cannot };
    // A file as large as the free space is refused.
    QTest::newRow("no room at all") << QList<qint64> { 600 } << plenty << qint64(600) << QStringList { cannot };
    QTest::newRow("empty file") << QList<qint64> { 0 } << plenty << plenty
                                << QStringList { "\"f0.bin\" is empty: there is nothing to upload." };
    // Entry 0 is a folder named f0.bin; its refusal does not stop the file after it.
    QTest::newRow("a folder among files")
        << QList<qint64> { -1, 5 } << plenty << plenty
        << QStringList { "\"f0.bin\" is a folder. Choose the files in it instead.", "Starting" };
}

void TestAddingEngine::upload()
{
    QFETCH(QList<qint64>, sizes);
    QFETCH(qint64, maximum);
    QFETCH(qint64, freeSpace);
    QFETCH(QStringList, expected);
    Global::UserAccount.maxUploadSize = maximum;
    // Sets the free space of the first server in the list, the one that init's LoopbackServer was
    // appended after.
    Servers::instance()->servers.first().freeSpace = freeSpace;
    QStringList files;
    for (int i = 0; i < sizes.size(); ++i) {
        files << Path(QStringLiteral("f%1.bin").arg(i));
        // -1 makes a folder under the name a file would have had.
        if (sizes.at(i) < 0)
            QDir().mkpath(files.last());
        else
            WriteFile(files.last(), QByteArray(int(sizes.at(i)), 'u'));
    }

    const QList<Adding::Result> results = Adding::Upload(m_lists->owner(), files, "pw");
    // Each file gets one result, refused ones included, in the order given.
    QCOMPARE(results.size(), files.size());
    QStringList seen;
    QList<Task *> added;
    for (const Adding::Result &result : results) {
        if (result.outcome == Adding::Outcome::Added) {
            seen << StatusName(result.task);
            added << result.task;
        } else {
            seen << result.text;
            QVERIFY(!result.task);
            // A text that may not name its file comes with the file's name.
            QCOMPARE(result.file,
                result.outcome == Adding::Outcome::CannotUpload ? QFileInfo(files.at(seen.size() - 1)).fileName()
                                                                : QString());
        }
    }
    QCOMPARE(seen, expected);
    // The upload list holds exactly the added tasks, in order.
    QCOMPARE(m_lists->list(Tasks::UploadList)->getAllTasks(), added);
    QCOMPARE(m_lists->owner()->findChildren<Task *>().size(), added.size());
    // The tasks are descendants of the owner, but none is a direct child.
    QCOMPARE(m_lists->owner()->findChildren<Task *>(QString(), Qt::FindDirectChildrenOnly).size(), 0);

    // Each added file is registered, with its own key, and has its receipt.
    QTRY_COMPARE_WITH_TIMEOUT(m_service->host.uploads.size(), added.size(), 20000);
    // Returns whether every pending receipt was written within 10 s; the file checks below need
    // them on disk.
    QVERIFY(Adding::FinishReceipts(10000));
    QSet<QString> keys;
    for (int i = 0; i < added.size(); ++i) {
        // The i-th registration is paired with the i-th added task, so registrations must arrive
        // in the order the files were given.
        const StandinHostServer::UploadRegistration &upload = m_service->host.uploads.at(i);
        const Task *task = added.at(i);
        QVERIFY(task->isUpload());
        // An upload task's folder is the folder its source file lies in.
        QCOMPARE(task->folder(), m_dir->path());
        QCOMPARE(upload.serverId, task->hashcode().serverId);
        QCOMPARE(upload.remoteName, task->hashcode().remoteName);
        QCOMPARE(upload.password, QStringLiteral("pw"));
        QCOMPARE(upload.deleteKey, task->deleteKey());
        keys << task->deleteKey();
        // The receipt is named after the hashcode's file name plus ".txt", for example
        // "f0.bin.txt".
        QVERIFY(QFile::exists(Path("Receipts/") + task->hashcode().fileName + ".txt"));
    }
    // The set is as large as the list only if no two tasks share a delete key.
    QCOMPARE(keys.size(), added.size());
    qint64 taken = 0;
    for (const Task *task : qAsConst(added))
        taken += task->hashcode().fileSize;
    // Free space drops by the sizes added; in "room taken by the earlier file", 1000 - 600 leaves
    // 400.
    QCOMPARE(Servers::instance()->servers.first().freeSpace, freeSpace - taken);

    // The queue was saved once they were all in.
    m_lists->Restart();
    QCOMPARE(Tasks::instance()->tasks.size(), added.size());
}

void TestAddingEngine::uploadRegistrationAndReceipt_data()
{
    QTest::addColumn<bool>("anonymous");
    QTest::addColumn<bool>("mayUpload");
    QTest::newRow("account") << false << true;
    // An anonymous session is marked by the NoAccountPages flag on the account.
    QTest::newRow("anonymous session") << true << true;
    // With only the download right, neither upload may do anything.
    QTest::newRow("no upload right") << false << false;
}

void TestAddingEngine::uploadRegistrationAndReceipt()
{
    QFETCH(bool, anonymous);
    QFETCH(bool, mayUpload);
    if (anonymous)
        Global::UserAccount.accountFlags |= Account::NoAccountPages;
    if (!mayUpload)
        Global::UserAccount.permissionFlags = Account::MayDownload;
    Servers::instance()->servers.first().freeSpace = Q_INT64_C(1) << 40;
    const QString file = Path("same name.txt");
    WriteFile(file, "first");
    // The first upload puts 5 bytes under the name; it yields one result only when uploading is
    // allowed.
    QVERIFY(Adding::Upload(m_lists->owner(), { file }, "pass word").size() == int(mayUpload));
    // 14 bytes this time, which the receipt's size line must show.
    WriteFile(file, "second, longer");
    const QList<Adding::Result> results = Adding::Upload(m_lists->owner(), { file }, "pass word");
    if (!mayUpload) {
        QVERIFY(results.isEmpty());
        // Gives any stray registration or receipt time to appear before their absence is checked.
        QTest::qWait(200);
        QVERIFY(m_service->host.uploads.isEmpty());
        QVERIFY(!QFile::exists(Path("Receipts")));
        return;
    }
    // Both uploads of the name register; the last registration is the second upload's.
    QTRY_COMPARE_WITH_TIMEOUT(m_service->host.uploads.size(), 2, 20000);
    const Task *second = results.first().task;
    const StandinHostServer::UploadRegistration &upload = m_service->host.uploads.last();
    QVERIFY(upload.complete);
    QCOMPARE(upload.accountId, Global::UserAccount.id);
    // An anonymous session registers no hashcode.
    QCOMPARE(upload.hashcodeCipher.isNull(), anonymous);
    QCOMPARE(upload.hashcode, anonymous ? QString() : second->hashcode().text);
    // A delete key is 32 lowercase hex digits.
    static const QRegularExpression key(QStringLiteral("^[0-9a-f]{32}$"));
    QVERIFY2(key.match(upload.deleteKey).hasMatch(), qPrintable(upload.deleteKey));
    // The remote name has nine digits and ends in ".bin", whatever the extension of the local
    // file.
    QCOMPARE(upload.remoteName.count(QRegularExpression("[0-9]")), 9);
    QVERIFY(upload.remoteName.endsWith(".bin"));
    // The hashcode keeps a digest of the password rather than the password.
    QCOMPARE(second->hashcode().passwordHash, Hashcode::PasswordDigest("pass word"));

    // The second upload of a name replaced the first receipt; only the user
    // may read it, in a folder only the user may enter.
    const QString receipt = Path("Receipts/same name.txt.txt");
    QVERIFY(Adding::FinishReceipts(10000));
    // Lines end in CRLF, the text is in the local 8-bit encoding, and the size and hashcode appear
    // in their readable forms.
    QCOMPARE(ReadFile(receipt),
        QStringLiteral("File name: same name.txt\r\nFile size: %1\r\nPassword to file: pass word\r\nDelete key: "
                       "%2\r\nHashcode: %3\r\n")
            .arg(Tools::instance()->ReadableSize(14), second->deleteKey(), Hashcode::Readable(second->hashcode().text))
            .toLocal8Bit());
    // 0x0077 selects the group and other bits of QFile::Permissions; none may be set on the
    // receipt or on its folder.
    QCOMPARE(QFile::permissions(receipt) & 0x0077, QFile::Permissions());
    QCOMPARE(QFile::permissions(Path("Receipts")) & 0x0077, QFile::Permissions());
}

// Creates the application object and runs every private slot, with init and cleanup around each
// test function and each data row.
QTEST_MAIN(TestAddingEngine)
#include "tst_addingengine.moc"
