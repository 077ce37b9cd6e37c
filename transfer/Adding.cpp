#include "Adding.h"

#include "core/DesktopTools.h"
#include "core/Global.h"
#include "core/HostCrypto.h"
#include "core/Logging.h"
#include "core/SaveFile.h"
#include "core/SettingKeys.h"
#include "core/Tools.h"
#include "core/UserAuth.h"
#include "core/WireFormat.h"
#include "core/ZevraHostClient.h"
#include "core/ZevraHostPacket.h"
#include "transfer/Servers.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QThreadPool>
#include <QUuid>

namespace {
// The name a new upload gets on its server: the server's folder part, then
// letters with nine digits mixed in, then ".bin".
QString RemoteName(const Server &server)
{
    Tools *tools = Tools::instance();
    const QByteArray prefix = UpToZero(HostCrypto::Decrypt(server.spaceQuery));
    QString name = tools->GenerateFileName();
    for (int i = 0; i < 9; ++i)
        name.insert(tools->Random(0, name.size()), QChar(QLatin1Char('0' + tools->Random(0, 10))));
    return QString::fromUtf8(prefix) + name + QLatin1String(".bin");
}

// Why the file at `info` cannot be uploaded at all, or an empty text. No
// later try changes these: the user hears the reason, not "try again".
QString UploadRefusal(const QFileInfo &info)
{
    // A folder, a device or a pipe is no file to upload.
    if (info.isDir())
        return Adding::tr("\"%1\" is a folder. Choose the files in it instead.").arg(info.fileName());
    if (!info.isFile())
        return Adding::tr("\"%1\" is not a file.").arg(info.fileName());
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return Adding::tr("\"%1\" cannot be read: %2.").arg(info.fileName(), file.errorString());
    // A hashcode cannot name a file of no bytes.
    if (info.size() == 0)
        return Adding::tr("\"%1\" is empty: there is nothing to upload.").arg(info.fileName());
    return QString();
}

QString DeletionKey()
{
    return QUuid::createUuid().toString().remove(QLatin1Char('-')).remove(QLatin1Char('{')).remove(QLatin1Char('}'));
}

// Later files of one call see the room an earlier one takes.
void TakeSpace(int serverId, qint64 size)
{
    for (Server &listed : Servers::instance()->servers) {
        if (listed.id == serverId)
            listed.freeSpace -= size;
    }
}

// Tells the host server of the new file: its server, name, hashcode (not in
// an anonymous session), password and deletion key. No answer is awaited.
void Register(QObject *owner, const Task &task, const QString &password)
{
    const Hashcode &hashcode = task.hashcode();
    ZevraHostPacket packet(ZevraHostPacket::NewUploadCommand);
    const QByteArray cipher = Global::UserAccount.accountFlags & Account::NoAccountPages
        ? QByteArray()
        : Tools::instance()->AESEncrypt(hashcode.text.toLocal8Bit(), UserAuth().password);
    packet << qint32(hashcode.serverId) << hashcode.remoteName << cipher << password << task.deleteKey();
    ZevraHostClient::instance()->Request(owner, packet);
}

// Receipts go to the disk one after another on a thread of their own: each
// is flushed there, which waits for whatever the disk has to write first,
// for seconds while a download fills it, and hundreds chosen at once must
// not hold the window that long.
QThreadPool &ReceiptWriter()
{
    static QThreadPool pool;
    static const bool oneAtATime = [] {
        pool.setMaxThreadCount(1);
        return true;
    }();
    Q_UNUSED(oneAtATime)
    return pool;
}

// The receipt beside the other receipts, readable by the user only: it
// holds the password and deletion key of the file.
void WriteReceipt(const Task &task, const QString &password)
{
    Tools *tools = Tools::instance();
    const QString folder = tools->UploadsFolder();
    const Hashcode &hashcode = task.hashcode();
    const QString path = tools->FixPath(folder) + tools->CleanFilename(hashcode.fileName) + QLatin1String(".txt");
    const QByteArray text = Adding::tr("File name: %1\r\nFile size: %2\r\nPassword to file: %3\r\nDelete key: %4\r\n"
                                       "Hashcode: %5\r\n")
                                .arg(hashcode.fileName, tools->ReadableSize(hashcode.fileSize), password,
                                    task.deleteKey(), Hashcode::Readable(hashcode.text))
                                .toLocal8Bit();
    ReceiptWriter().start([folder, path, text] {
        const QString failure = Tools::MakePrivateFolder(folder);
        if (!failure.isEmpty()) {
            qCWarning(lcTransfer) << "Cannot make the receipts folder:" << failure;
            return;
        }
        const QString error = SaveFile(path, text);
        if (!error.isEmpty())
            qCWarning(lcTransfer) << "Cannot write the upload receipt" << path << ":" << error;
    });
}

QString TooLongText(int length)
{
    return Adding::tr(
        "This hashcode is too long: %1 characters, where a file's hashcode has at most %2. It was not added.")
        .arg(length)
        .arg(Adding::MaxHashcodeLength);
}
} // namespace

Adding::Result Adding::AddDownload(QObject *owner, const QString &hashcode, const QString &folder, bool queueOnly)
{
    if (!(Global::UserAccount.permissionFlags & Account::MayDownload) || hashcode.isEmpty() || folder.isEmpty()
        || Global::ProgramState.quitting)
        return { Outcome::Ignored, QString() };

    auto task = std::make_unique<Task>(Tasks::instance()->HolderIn(owner));
    task->SetFolder(folder);
    // A name that would lead out of the folder ("../x") has no local path:
    // such a code is refused like one that does not read.
    const bool valid = task->SetHashcode(hashcode);
    if (task->hashcode().text.size() > MaxHashcodeLength) {
        qCWarning(lcTransfer) << "Refused a hashcode of" << task->hashcode().text.size() << "characters";
        return { Outcome::InvalidHashcode, TooLongText(task->hashcode().text.size()) };
    }
    if (!valid || task->LocalPath().isEmpty())
        return { Outcome::InvalidHashcode, tr("Invalid hashcode!") };
    if (!Servers::instance()->GetServerById(task->hashcode().serverId).downloadEnabled)
        return { Outcome::DownloadsDisabled, tr("Unfortunately downloads from this server were disabled.") };
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        qCWarning(lcTransfer) << "Cannot make the download folder" << folder;

    Tools *tools = Tools::instance();
    const QIcon icon = DesktopTools::instance()->GetFileIcon(tools->CleanFilename(task->hashcode().fileName), false);
    Tasks *tasks = Tasks::instance();
    {
        // The folder is set before the task joins the collection: a name
        // another task or file holds there is replaced by a free one. No
        // save comes between joining and the row: a task without its row
        // would leave the queue.
        const Tasks::Batch batch;
        if (!tasks->Add(task.get()))
            return { Outcome::NotAdded, QString() };
        task->PrepareRow(tasks->tables.value(Tasks::DownloadList), Task::ActiveRow, icon, false);
    }
    QueueOrStart(task.get(), queueOnly);
    tasks->Save(false);
    return { Outcome::Added, QString(), QString(), task.release() };
}

QString Adding::TakeTooLong(QStringList *codes)
{
    QStringList kept;
    int refused = 0;
    int first = 0;
    for (const QString &code : qAsConst(*codes)) {
        if (code.size() <= MaxHashcodeLength)
            kept << code;
        else if (refused++ == 0)
            first = code.size();
    }
    if (refused == 0)
        return QString();
    *codes = kept;
    qCWarning(lcTransfer) << "Refused" << refused << "hashcodes of more than" << MaxHashcodeLength
                          << "characters, the first of" << first;
    if (refused == 1)
        return TooLongText(first);
    return tr("%n hashcodes are too long: a file's hashcode has at most %1 characters. They were not added.", nullptr,
        refused)
        .arg(MaxHashcodeLength);
}

bool Adding::MayUpload()
{
    return (Global::UserAccount.permissionFlags & Account::MayUpload) && !Global::ProgramState.quitting;
}

QList<Adding::Result> Adding::Upload(QObject *owner, const QStringList &files, const QString &password)
{
    QList<Result> results;
    if (!MayUpload())
        return results;
    Servers::instance()->checkFreeSpace();
    {
        const Tasks::Batch batch(Tasks::Batch::SaveAtEnd);
        // Files chosen together are mostly of a few types, and a file's icon
        // costs reading pictures: a type's is looked up once.
        QHash<QString, QIcon> icons;
        for (const QString &path : files)
            results << UploadFile(owner, path, password, &icons);
    }
    return results;
}

Adding::Result Adding::UploadFile(
    QObject *owner, const QString &path, const QString &password, QHash<QString, QIcon> *icons)
{
    Tools *tools = Tools::instance();
    const QFileInfo info(path);
    const QString refusal = UploadRefusal(info);
    if (!refusal.isEmpty()) {
        qCWarning(lcTransfer).noquote() << "Not uploaded:" << path << ":" << refusal;
        return { Outcome::Refused, refusal };
    }
    const qint64 size = info.size();
    const qint64 maximum = Global::UserAccount.maxUploadSize;
    if (quint64(size) >= quint64(maximum)) {
        qCWarning(lcTransfer) << "Not uploaded, the account's maximum is" << maximum << "bytes:" << path;
        return { Outcome::TooBig,
            tr("\"%1\" size is %2. Maximum file size is %3!")
                .arg(info.fileName(), tools->ReadableSize(size), tools->ReadableSize(maximum)) };
    }
    SettingKeys::UploadLastDir.setValue(info.absolutePath());

    const Result cannot { Outcome::CannotUpload, tr("Cannot upload this file right now. Please try again later."),
        info.fileName() };
    const Server server = Servers::instance()->GetRandomServer(size);
    if (server.address.isEmpty()) {
        qCWarning(lcTransfer) << "Not uploaded, no upload server has" << size << "bytes free:" << path;
        return cannot;
    }
    TakeSpace(server.id, size);
    std::unique_ptr<Task> task = UploadTask(owner, info, server, password);
    if (!task) {
        qCWarning(lcTransfer) << "Not uploaded, no hashcode could be made for it:" << path;
        return cannot;
    }

    Tasks *tasks = Tasks::instance();
    if (!tasks->Add(task.get()))
        return { Outcome::NotAdded, QString() };
    // A file without a suffix, or a link, has its icon of its own; the files
    // of a suffix share the first one's.
    const QString type = info.isSymLink() ? QString() : info.suffix().toLower();
    QIcon icon = type.isEmpty() ? QIcon() : icons->value(type);
    if (icon.isNull()) {
        icon = DesktopTools::instance()->GetFileIcon(path, false);
        if (!type.isEmpty())
            icons->insert(type, icon);
    }
    task->PrepareRow(tasks->tables.value(Tasks::UploadList), Task::ActiveRow, icon, false);
    Register(owner, *task, password);
    QueueOrStart(task.get(), false);
    WriteReceipt(*task, password);
    return { Outcome::Added, QString(), QString(), task.release() };
}

std::unique_ptr<Task> Adding::UploadTask(
    QObject *owner, const QFileInfo &info, const Server &server, const QString &password)
{
    auto task = std::make_unique<Task>(Tasks::instance()->HolderIn(owner));
    Hashcode hashcode;
    hashcode.fileName = info.fileName();
    hashcode.fileSize = info.size();
    hashcode.remoteName = RemoteName(server);
    hashcode.serverId = server.id;
    // 0 marks a hashcode without key material: never drawn.
    hashcode.keyModifier = Tools::instance()->Random(1, 2147483647);
    hashcode.passwordHash = Hashcode::PasswordDigest(password);
    const QString text = hashcode.Encrypt();
    if (text.isEmpty() || !task->SetHashcode(text))
        return nullptr;
    task->SetFolder(info.path());
    task->SetDeleteKey(DeletionKey());
    task->SetUpload(true);
    return task;
}

bool Adding::FinishReceipts(int timeoutMs)
{
    if (ReceiptWriter().waitForDone(timeoutMs))
        return true;
    // The one being written ends on its own; the others are given up.
    ReceiptWriter().clear();
    qCWarning(lcTransfer) << "Upload receipts not written within" << timeoutMs << "ms are left out";
    return false;
}

void Adding::QueueOrStart(Task *task, bool queueOnly)
{
    if (queueOnly || Tasks::instance()->HasActiveTasks(!task->isUpload())) {
        task->status = Task::Queued;
        task->setTableStatus(Task::Queued, QString());
    } else {
        task->ScheduleStart();
    }
    task->doneBytes = 0;
}
