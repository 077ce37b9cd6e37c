// Zevra: every way an upload enters the queue.
#include "Zevra.h"

#include "core/Global.h"
#include "core/HostCrypto.h"
#include "core/Logging.h"
#include "core/SaveFile.h"
#include "core/Tools.h"
#include "core/UserAuth.h"
#include "core/ZevraHostClient.h"
#include "core/ZevraHostPacket.h"
#include "transfer/Adding.h"
#include "transfer/Servers.h"
#include "transfer/Tasks.h"
#include "widgets/MyOpenFileDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>
#include <QUuid>

namespace {
QSettings *Store()
{
    return Tools::instance()->Settings();
}

// A box whose text shows file names as they are.
void Warn(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// The name a new upload gets on its server: the server's folder part, then
// letters with nine digits mixed in, then ".bin".
QString RemoteName(const Server &server)
{
    Tools *tools = Tools::instance();
    QByteArray prefix = HostCrypto::Decrypt(server.spaceQuery);
    const int nul = prefix.indexOf('\0');
    if (nul >= 0)
        prefix.truncate(nul);
    QString name = tools->GenerateFileName();
    for (int i = 0; i < 9; ++i)
        name.insert(tools->Random(0, name.size()), QChar(QLatin1Char('0' + tools->Random(0, 10))));
    return QString::fromUtf8(prefix) + name + QLatin1String(".bin");
}

QString DeletionKey()
{
    return QUuid::createUuid().toString().remove(QLatin1Char('-')).remove(QLatin1Char('{')).remove(QLatin1Char('}'));
}

// The receipt beside the other receipts, readable by the user only: it
// holds the password and deletion key of the file.
void WriteReceipt(
    const QString &fileName, qint64 size, const QString &password, const QString &key, const QString &hashcode)
{
    Tools *tools = Tools::instance();
    const QString folder = tools->UploadsFolder();
    if (!QDir(folder).exists()) {
        if (!QDir().mkpath(folder)) {
            qCWarning(lcTransfer) << "Cannot make the receipts folder" << folder;
            return;
        }
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString path = tools->FixPath(folder) + tools->CleanFilename(fileName) + QLatin1String(".txt");
    const QString text = Zevra::tr("File name: %1\r\nFile size: %2\r\nPassword to file: %3\r\nDelete key: %4\r\n"
                                   "Hashcode: %5\r\n")
                             .arg(fileName, tools->ReadableSize(size), password, key, Hashcode::Readable(hashcode));
    const QString error = SaveFile(path, text.toLocal8Bit());
    if (!error.isEmpty())
        qCWarning(lcTransfer) << "Cannot write the upload receipt" << path << ":" << error;
}
} // namespace

void Zevra::on_actionWyslij_plik_triggered()
{
    if (!(Global::UserAccount.permissionFlags & Account::MayUpload))
        return;
    QString password = Store()->value(QStringLiteral("Main/DefaultPassword")).toString();
    UploadFiles(QStringList(), password);
}

void Zevra::UploadFiles(QStringList files, QString &password)
{
    if (!(Global::UserAccount.permissionFlags & Account::MayUpload) || Global::ProgramState.quitting)
        return;
    Tools *tools = Tools::instance();
    if (files.isEmpty()) {
        QString unused;
        const QString lastDir
            = Store()->value(QStringLiteral("Main/UploadLastDir"), QCoreApplication::applicationDirPath()).toString();
        files = MyOpenFileDialog::OpenFiles(this, tr("Select file to upload"), lastDir, unused);
        if (files.isEmpty())
            return;
    }

    Servers *servers = Servers::instance();
    servers->checkFreeSpace();
    const qint64 maximum = Global::UserAccount.maxUploadSize;
    const QByteArray digest = Hashcode::PasswordDigest(password);
    Tasks *tasks = Tasks::instance();
    {
        const Tasks::Batch batch;
        ui.UploadList->setSortingEnabled(false);
        for (const QString &path : qAsConst(files)) {
            const QFileInfo info(path);
            // A folder, a device or a pipe is no file to upload.
            if (!info.isFile()) {
                qCWarning(lcTransfer) << "Not a file; not uploaded:" << path;
                continue;
            }
            const qint64 size = info.size();
            if (quint64(size) >= quint64(maximum)) {
                Warn(this, tr("File is too big!"),
                    tr("\"%1\" size is %2. Maximum file size is %3!")
                        .arg(info.fileName(), tools->ReadableSize(size), tools->ReadableSize(maximum)));
                continue;
            }
            Store()->setValue(QStringLiteral("Main/UploadLastDir"), info.absolutePath());

            const Server server = servers->GetRandomServer(size);
            if (server.address.isEmpty()) {
                Warn(this, tr("Cannot upload."), tr("Cannot upload this file right now. Please try again later."));
                continue;
            }
            // Later files of this call see the room this one takes.
            for (Server &listed : servers->servers) {
                if (listed.id == server.id)
                    listed.freeSpace -= size;
            }

            auto *task = new Task(this);
            const QString key = DeletionKey();
            Hashcode &hashcode = task->hashcode;
            hashcode.fileName = info.fileName();
            hashcode.fileSize = size;
            hashcode.remoteName = RemoteName(server);
            hashcode.serverId = server.id;
            // 0 marks a hashcode without key material: never drawn.
            hashcode.keyModifier = tools->Random(1, 2147483647);
            hashcode.passwordHash = digest;
            const QString text = hashcode.Encrypt();
            if (text.isEmpty() || !hashcode.Decrypt(text)) {
                delete task;
                Warn(this, tr("Cannot upload."), tr("Cannot upload this file right now. Please try again later."));
                continue;
            }

            task->folder = info.path();
            task->deleteKey = key;
            task->isUpload = true;
            if (!tasks->Add(task)) {
                delete task;
                continue;
            }
            task->PrepareRow(ui.UploadList, Task::ActiveRow, tools->GetFileIcon(path, false), false);

            ZevraHostPacket packet(ZevraHostPacket::NewUploadCommand);
            const QByteArray cipher = Global::UserAccount.accountFlags & Account::NoAccountPages
                ? QByteArray()
                : tools->AESEncrypt(text.toLocal8Bit(), UserAuth().password);
            packet << qint32(server.id) << hashcode.remoteName << cipher << password << key;
            ZevraHostClient::instance()->Request(this, packet);

            Adding::QueueOrStart(task, false);
            WriteReceipt(info.fileName(), size, password, key, text);
        }
        ui.UploadList->setSortingEnabled(true);
    }
    tasks->Save(false);
}
