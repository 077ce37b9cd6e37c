#include "TransferManager.h"

#include "core/Clock.h"
#include "core/Global.h"
#include "core/Logging.h"
#include "core/ServiceConfig.h"
#include "core/Tools.h"
#include "core/ZevraHostClient.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"
#include "transfer/ZFSProvider.h"
#include "widgets/ItemProgressBar.h"

#include <QCryptographicHash>
#include <QTreeWidgetItem>

namespace {
const int ShortFinishLimit = 5;
// The tries from which a failed transfer waits longest before the next.
const quint8 LastBandTries = 16;
// The longest wait a slot answer may name: a day.
const int MaxSlotWait = 86400;

bool Premium()
{
    return Global::UserAccount.accountFlags & Account::Premium;
}

QByteArray Md5(const QString &text)
{
    return QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Md5);
}
} // namespace

TransferManager::TransferManager(QObject *parent)
    : QObject(parent)
    , task(qobject_cast<Task *>(parent))
    , provider(new ZFSProvider(task, true))
    , countdownTick(this)
    , slotTimeout(this)
{
    countdownTick.setSingleShot(true);
    connect(&countdownTick, &QTimer::timeout, this, &TransferManager::updateDelay);
    slotTimeout.setSingleShot(true);
    connect(&slotTimeout, &QTimer::timeout, this, [this] {
        ZevraHostClient::instance()->CancelRequestsForParent(this);
        provider->errorDetail = provider->Said(QT_TRANSLATE_NOOP("TransferManager", "no answer from the service"));
        qCWarning(lcTransfer) << "The host server did not answer the download-slot request";
        handleError(AbstractProvider::ConnectionError);
    });
    connect(provider, &AbstractProvider::connected, this, &TransferManager::handleConnected);
    connect(provider, &AbstractProvider::stopped, this, &TransferManager::stopped);
    connect(provider, &AbstractProvider::error, this, &TransferManager::handleError);
    connect(provider, &AbstractProvider::finished, this, &TransferManager::handleFinished);
}

TransferManager::~TransferManager()
{
    if (askedForSlot)
        ZevraHostClient::instance()->CancelRequestsForParent(this);
    // Nothing may reach this manager or its task while they are destroyed.
    provider->disconnect(this);
    delete provider;
}

QString TransferManager::ErrorText(AbstractProvider::Error code, const QString &detail)
{
    const QString extra = detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + QLatin1Char(')');
    switch (code) {
    case AbstractProvider::ConnectionError: return tr("Connection error%1.").arg(extra);
    case AbstractProvider::FileNotFound: return tr("Requested file doesn't exist.");
    case AbstractProvider::FileIncomplete: return tr("File is incomplete!");
    case AbstractProvider::RemoteOpenError: return tr("Cannot open file on the remote server.");
    case AbstractProvider::LocalOpenError: return tr("Cannot open file on local disk.") + extra;
    case AbstractProvider::TransferError: return tr("Transfer error%1.").arg(extra);
    case AbstractProvider::UnknownError: return tr("Unknown error%1.").arg(extra);
    case AbstractProvider::DamagedHashcode: return tr("The hashcode is damaged.");
    }
    return QString();
}

TransferFailure TransferManager::Reason(AbstractProvider::Error code, const QString &text, const QString &cause) const
{
    TransferFailure reason;
    reason.code = code;
    reason.folder = provider->errorFolder;
    const QString &source = provider->errorSource;
    reason.cause = !source.isEmpty() && TransferFailure::Words(source) == cause ? source : cause;
    if (!provider->errorText.isEmpty())
        reason.shape = TransferFailure::OwnWords;
    else
        reason.shape = provider->errorCause.isEmpty() ? TransferFailure::General : TransferFailure::LocalFault;
    // Only what words the failure again as it stands is kept.
    return reason.Text() == text ? reason : TransferFailure();
}

bool TransferManager::CountingDown() const
{
    // A countdown whose task left its status ends at its next tick unheard.
    return countdownTick.isActive() && task->status == countdownStatus;
}

bool TransferManager::Busy() const
{
    return CountingDown() || slotTimeout.isActive() || provider->Busy();
}

void TransferManager::Rescue()
{
    qCWarning(lcTransfer) << "Task" << task->id << "was" << Task::TaskStatus(task->status)
                          << "with no connection, countdown or start under way; it is tried again";
    provider->errorDetail = provider->Said(QT_TRANSLATE_NOOP("TransferManager", "the transfer stopped unexpectedly"));
    handleError(AbstractProvider::ConnectionError);
}

void TransferManager::Start()
{
    task->setTableStatus(Task::Connecting, QString());
    if (task->isUpload() || Premium()) {
        provider->Connect();
        return;
    }
    RequestSlot();
}

void TransferManager::RequestSlot()
{
    // Only the newest request counts: an older answer must not start a
    // transfer that was stopped or started again since.
    ZevraHostClient *client = ZevraHostClient::instance();
    client->CancelRequestsForParent(this);
    askedForSlot = true;
    slotTimeout.start(ServiceConfig::SlotAnswerTimeout());
    client->Request(this, ZevraHostPacket(ZevraHostPacket::DownloadSlotCommand), [this](ZevraHostPacket answer) {
        // Runs in the host client's callback: leave it before acting.
        QMetaObject::invokeMethod(
            this,
            [this, answer]() mutable {
                slotTimeout.stop();
                if (task->status != Task::Transferring)
                    return;
                qint8 unused = 0;
                bool startNow = false;
                qint32 waitSeconds = 0;
                answer >> unused >> startNow >> waitSeconds;
                if (answer.ReadStream().status() != QDataStream::Ok) {
                    provider->errorDetail
                        = provider->Said(QT_TRANSLATE_NOOP("TransferManager", "unreadable slot answer"));
                    qCWarning(lcTransfer) << "The download-slot answer cannot be read";
                    handleError(AbstractProvider::ConnectionError);
                    return;
                }
                if (waitSeconds <= 0 || startNow) {
                    provider->Connect();
                    return;
                }
                waitSeconds = qMin(waitSeconds, MaxSlotWait);
                task->status = Task::Awaiting;
                disconnect(this, &TransferManager::delayFinished, nullptr, nullptr);
                connect(this, &TransferManager::delayFinished, this, &TransferManager::handleCountdownCompleted);
                Countdown(waitSeconds + 1, Task::Awaiting, [] { return tr("Awaiting %1..."); });
            },
            Qt::QueuedConnection);
    });
}

void TransferManager::Stop(bool force)
{
    slotTimeout.stop();
    if (askedForSlot)
        ZevraHostClient::instance()->CancelRequestsForParent(this);
    provider->requestStop();
    if (force)
        provider->Disconnect(false);
}

void TransferManager::Countdown(int seconds, int status, std::function<QString()> words)
{
    deadline = Clock::Now().addSecs(seconds);
    countdownStatus = status;
    countdownWords = std::move(words);
    task->status = Task::TaskStatus(status);
    updateDelay();
}

void TransferManager::updateDelay()
{
    // Checked first, so that a pause or removal in the last second holds.
    if (task->status != countdownStatus)
        return;
    // Counted in milliseconds and shown in whole seconds rounded up: whole
    // seconds cut down would end every wait up to a second early, and a wait
    // of one second at once.
    const qint64 remaining = Clock::Now().msecsTo(deadline);
    if (remaining <= 0) {
        emit delayFinished();
        return;
    }
    task->setTableStatus(Task::TaskStatus(countdownStatus),
        countdownWords().replace(QLatin1String("%1"), Tools::instance()->ReadableTime((remaining + 999) / 1000)));
    countdownTick.start(ServiceConfig::CountdownTick());
}

void TransferManager::handleCountdownCompleted()
{
    disconnect(this, &TransferManager::delayFinished, this, &TransferManager::handleCountdownCompleted);
    // The waiting task counts itself among the active downloads.
    if (Tasks::instance()->GetActiveTasks(true) - 1 < 1) {
        task->status = Task::Starting;
        task->Start();
    } else {
        task->status = Task::Paused;
        task->setTableStatus(Task::Paused, QString());
    }
}

void TransferManager::handleConnected()
{
    // LocalPath joins the folder and the name, and refuses a name that
    // would lead out of the folder.
    const Hashcode &hashcode = task->hashcode();
    if (task->isUpload())
        provider->UploadFile(task->LocalPath(), hashcode.remoteName);
    else
        provider->DownloadFile(hashcode.remoteName, task->LocalPath());
}

void TransferManager::handleError(AbstractProvider::Error errcode)
{
    // The local file will not mend itself between tries: the waits jump to
    // the last band, and from there the tries count on up to the end
    // instead of starting the band again at every failure; one the provider
    // gave up on for good stays given up.
    if (errcode == AbstractProvider::LocalOpenError)
        task->SetTries(qMax<quint8>(task->tries(), LastBandTries));
    const QString text
        = provider->errorText.isEmpty() ? ErrorText(errcode, provider->errorDetail) : provider->errorText;
    // What the row keeps whole when it is too narrow for all of the text:
    // why it failed, or all of an error that names no cause.
    const QString cause = provider->errorCause.isEmpty() ? provider->errorDetail : provider->errorCause;
    task->SetFailureReason(Reason(errcode, text, cause));
    provider->errorText.clear();
    provider->errorCause.clear();
    provider->errorSource.clear();
    provider->errorFolder.clear();
    // The window refreshes only running rows: this one shows what the
    // file holds now, and that nothing moves.
    task->ShowStopped();
    // A damaged hashcode fails every try alike: the task fails now, and
    // another queued task of its direction takes its place.
    if (errcode == AbstractProvider::DamagedHashcode) {
        task->status = Task::Failed;
        task->ShowFailure(text, text);
        Tasks::instance()->StartNextQueued(task->isUpload(), false);
        return;
    }
    task->status = Task::Reconnecting;
    task->ShowFailure(text, !cause.isEmpty() && text.contains(cause) ? cause : text);

    const int tries = task->tries();
    if (tries >= 6)
        Tasks::instance()->StartNextQueued(task->isUpload(), false);
    if (tries >= MaxTries)
        return;
    WaitToRetry();
}

void TransferManager::WaitToRetry()
{
    disconnect(this, &TransferManager::delayFinished, nullptr, nullptr);
    connect(this, SIGNAL(delayFinished()), this, SIGNAL(restart()));
    connect(this, SIGNAL(delayFinished()), task, SLOT(addTries()));
    // The failure's text is the task's, worded in the language of the
    // moment; an older queue may have kept none.
    Countdown(ServiceConfig::RetryDelay(task->tries()), Task::Reconnecting, [this] {
        const QString wait = tr("Reconnect in %1");
        return task->failure().isEmpty() ? wait : task->failure() + QLatin1Char(' ') + wait;
    });
}

void TransferManager::handleFinished(bool dataSent)
{
    if (qint64(task->doneBytes) < task->hashcode().fileSize) {
        if (++shortFinishes <= ShortFinishLimit) {
            task->SetTries(task->tries() + 1);
            task->status = Task::Paused;
            emit restart();
            return;
        }
        // A transfer that keeps ending short is broken, not done.
        shortFinishes = 0;
        task->SetTries(MaxTries);
        provider->errorDetail
            = provider->Said(QT_TRANSLATE_NOOP("TransferManager", "the transfer ended before the file was complete"));
        qCWarning(lcTransfer) << "A transfer ended short" << ShortFinishLimit << "times; it is given up";
        handleError(AbstractProvider::TransferError);
        return;
    }
    shortFinishes = 0;
    task->SetActive(false);
    task->status = Task::Done;
    task->setTableStatus(Task::Done, QString());
    if (QTreeWidgetItem *row = task->activeRow) {
        ItemProgressBar full;
        full.percent = 100;
        full.finished = true;
        row->setData(Task::ProgressColumn, Qt::DisplayRole, QVariant::fromValue(full));
        task->ShowStatusText(task->isUpload() ? tr("Uploaded") : tr("Downloaded"));
    }
    // The end and the next queued task's start reach the queue file in one
    // save: a file naming this task done and the next still queued would,
    // after a kill, leave the direction with nothing running and its queue
    // waiting for a turn that no transfer gives any more.
    const Tasks::Batch batch(Tasks::Batch::SaveAtEnd);
    task->DoneActions();
    if (dataSent)
        SendReports();
    Tasks::instance()->StartNextQueued(task->isUpload(), false);
}

void TransferManager::SendReports()
{
    ZevraHostClient *client = ZevraHostClient::instance();
    const Account &account = Global::UserAccount;
    const Hashcode &hashcode = task->hashcode();
    const QString serverId = QString::number(quint32(hashcode.serverId));
    if (task->isUpload()) {
        ZevraHostPacket report(ZevraHostPacket::UploadHashCommand);
        report << qint64(hashcode.fileSize) << Md5(account.login + hashcode.remoteName + serverId);
        if (account.accountFlags & Account::NoAccountPages)
            report << qint32(hashcode.serverId) << hashcode.remoteName;
        client->Request(nullptr, report);
        return;
    }
    // The reports are no request of this transfer: a later stop must not
    // cancel them, so they have no parent.
    if (!Premium())
        client->Request(nullptr, ZevraHostPacket(ZevraHostPacket::DownloadEventCommand));
    ZevraHostPacket report(ZevraHostPacket::DownloadFinishedCommand);
    report << hashcode.uploader << qint64(hashcode.fileSize)
           << Md5(account.login + hashcode.uploader + QString::number(hashcode.fileSize) + hashcode.remoteName
                  + serverId)
           << qint32(hashcode.serverId) << hashcode.remoteName;
    client->Request(nullptr, report);
}
