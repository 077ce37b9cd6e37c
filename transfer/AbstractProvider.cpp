/*
 * Holds what one transfer's provider shares: the owning task, the local file it owns, stop and
 * error fields, and the key and IV for the task's file data. Connect() prepares the key once from
 * the task's hashcode, picks a server and hands over to the subclass's Connect(Server &). Said()
 * keeps a cause untranslated and returns its translated words.
 */
#include "AbstractProvider.h"

#include "core/Logging.h"
#include "transfer/Servers.h"
#include "transfer/Task.h"
#include "transfer/TransferFailure.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QRegularExpression>

namespace {
const int PathDigits = 9;
const QByteArray KeyLabel = QByteArrayLiteral("zevra file data");
} // namespace

AbstractProvider::AbstractProvider(Task *owner)
    : task(owner)
{
    // Without a task there is no hashcode to take a key from, so only a provider with a task
    // enciphers.
    encrypted = task != nullptr;
}

AbstractProvider::~AbstractProvider()
{
    delete file;
}

void AbstractProvider::requestStop()
{
    stopRequested = true;
}

QString AbstractProvider::PathModifierDigits() const
{
    static const QRegularExpression nonDigit(QStringLiteral("\\D"));
    // Example: a remote name "ab12cd3456789012.bin" keeps the digits "123456789012", and the last
    // nine, "456789012", remain; nine digits always fit in the int that toInt gives below.
    return QString(task->hashcode().remoteName).remove(nonDigit).right(PathDigits);
}

bool AbstractProvider::isKeyCorrect()
{
    if (!task)
        return false;
    // The hashcode's text stays out of the log: it opens the file.
    const QString digits = PathModifierDigits();
    if (digits.isEmpty()) {
        qCWarning(lcTransfer) << "Path modifier is empty!";
        return false;
    }
    const int pathModifier = digits.toInt();
    if (pathModifier < 1 || task->hashcode().keyModifier < 1) {
        qCWarning(lcTransfer) << "Modifiers not greater than 0!" << pathModifier << task->hashcode().keyModifier;
        return false;
    }
    return true;
}

void AbstractProvider::PrepareKey(int pathModifier, int keyModifier)
{
    QByteArray material = KeyLabel;
    // QDataStream appends each qint32 as four big-endian bytes after the label, so the 32-byte
    // SHA-256 digest depends on both modifiers.
    QDataStream stream(&material, QIODevice::WriteOnly | QIODevice::Append);
    stream << qint32(pathModifier) << qint32(keyModifier);
    dataKey = QCryptographicHash::hash(material, QCryptographicHash::Sha256);
    keyReady = true;
}

void AbstractProvider::Connect()
{
    if (!task || task->id == 0) {
        emit error(ConnectionError);
        return;
    }
    // Key preparation runs once: with keyReady already set, a later Connect goes straight to
    // choosing the server.
    if (encrypted && !keyReady) {
        if (!isKeyCorrect()) {
            emit error(DamagedHashcode);
            return;
        }
        const Hashcode &hashcode = task->hashcode();
        // Variants up to 'c' derive the key from the two modifiers and use a zeroed 16-byte IV;
        // later variants carry their own key and IV, which must be 32 and 16 bytes.
        if (hashcode.variant <= 'c') {
            PrepareKey(PathModifierDigits().toInt(), hashcode.keyModifier);
            dataIv = QByteArray(16, '\0');
        } else {
            dataKey = hashcode.fileKey;
            dataIv = hashcode.fileIv;
            keyReady = dataKey.size() == 32 && dataIv.size() == 16;
            if (!keyReady) {
                qCWarning(lcTransfer) << "The hashcode carries no usable file key";
                emit error(DamagedHashcode);
                return;
            }
        }
    }
    // A download the list names no server for is asked of its first server,
    // whose answer the user then reads. An upload goes to its own server
    // only: another would hold a file that its hashcode does not point to.
    Server server = Servers::instance()->GetServerById(task->hashcode().serverId);
    if (server.id == 0 || (task->isUpload() && server.id != task->hashcode().serverId)) {
        errorDetail = Said(QT_TR_NOOP("unknown file server"));
        qCWarning(lcTransfer) << "The task names a file server the list does not hold:" << task->hashcode().serverId;
        emit error(ConnectionError);
        return;
    }
    if (server.id != task->hashcode().serverId)
        qCInfo(lcTransfer) << "Task" << task->id << "names file server" << task->hashcode().serverId
                           << "which the list does not hold; server" << server.id << "is asked";
    Connect(server);
}

QString AbstractProvider::Said(const char *source)
{
    errorSource = QString::fromUtf8(source);
    return TransferFailure::Words(errorSource);
}
