#include "Task.h"

#include "core/Clock.h"
#include "core/Logging.h"
#include "core/ServiceConfig.h"
#include "core/Tools.h"
#include "transfer/FileMove.h"
#include "transfer/Servers.h"
#include "transfer/Tasks.h"
#include "transfer/ZFSProvider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <QTimerEvent>
#include <QTreeWidgetItem>

#include <utility>

quint64 Task::changes = 0;

// Here rather than in the header: the collection's header includes the task's.
struct Task::StopBatch
{
    const Tasks::Batch batch;
};

Task::Task(QObject *parent)
    : QObject(parent)
{ }

Task::~Task()
{
    // A move of its file that still runs is called off before the task goes.
    delete fileMove;
    SetActive(false);
    // A task that goes before its stop does lets its batch end without it.
    stopBatch.reset();
    Tasks::instance()->Forget(this);
}

TransferManager &Task::Transfer()
{
    if (transfer)
        return *transfer;
    transfer = new TransferManager(this);
    connect(transfer, &TransferManager::restart, this, &Task::handleThreadRestartRequest);
    // After the manager's own handlers: what they leave decides whether the
    // transfer is over.
    AbstractProvider *provider = transfer->provider;
    connect(provider, &AbstractProvider::finished, this, &Task::ReleaseTransfer);
    connect(provider, &AbstractProvider::error, this, &Task::ReleaseTransfer);
    connect(provider, &AbstractProvider::disconnected, this, &Task::ReleaseTransfer);
    return *transfer;
}

void Task::ReleaseTransfer()
{
    // A closing connection is still the transfer's: its end comes with the
    // provider's disconnected().
    if (!transfer || Running() || Moving() || transfer->provider->isConnected)
        return;
    TransferManager *idle = std::exchange(transfer, nullptr);
    idle->disconnect(this);
    idle->provider->disconnect(this);
    // Later: this may run in one of the provider's signals.
    idle->deleteLater();
}

void Task::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != stopGrace.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    stopGrace.stop();
    // A transfer that moves nothing never notices a stop: abort it.
    if (transfer)
        transfer->Stop(true);
    RunStopHandler();
}

QString Task::LocalPath() const
{
    return LocalPath(folder());
}

QString Task::LocalPath(const QString &inFolder) const
{
    // An upload's name is that of a file the user picked; a download's comes
    // from the hashcode and is made fit for the local disk.
    const QString name = isUpload() ? hashcode().fileName : Tools::instance()->CleanFilename(hashcode().fileName);
    QString base = QDir::cleanPath(QDir::fromNativeSeparators(inFolder));
    if (inFolder.isEmpty() || name.isEmpty())
        return QString();
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    const QString path = QDir::cleanPath(base + name);
    if (!path.startsWith(base) || path.size() == base.size())
        return QString();
    return QDir::toNativeSeparators(path);
}

QString Task::TextNaming(const QString &name) const
{
    if (name.isEmpty())
        return QString();
    Hashcode renamed(hashcode());
    renamed.fileName = name;
    const QString text = renamed.Encrypt();
    Hashcode read;
    return !text.isEmpty() && read.Decrypt(text) ? text : QString();
}

bool Task::CanTake(const QString &dir, const QString &path, QString *named) const
{
    named->clear();
    if (path.isEmpty())
        return false;
    if (path == LocalPath(dir))
        return true;
    *named = TextNaming(QFileInfo(path).fileName());
    return !named->isEmpty();
}

bool Task::TakeName(const QString &name)
{
    const QString text = TextNaming(name);
    if (text.isEmpty())
        return false;
    SetHashcode(text);
    SetRowText(NameColumn, hashcode().fileName);
    return true;
}

void Task::TakePath(const QString &dir, const FileIdentity &chosen, const QString &named)
{
    if (!named.isEmpty()) {
        SetHashcode(named);
        SetRowText(NameColumn, hashcode().fileName);
    }
    SetFolder(dir);
    SetChosenFolder(chosen);
    Tasks::instance()->PathChanged(this);
}

void Task::SetRowText(int column, const QString &text)
{
    if (activeRow)
        activeRow->setText(column, text);
}

void Task::ShowWhileStopping(const char *text)
{
    // Only while there is something to wait for: otherwise what follows the
    // stop replaces the text before it is ever seen, and written into many
    // rows at once, each would cost the list, as would its translation.
    if (StopWaits())
        ShowStatusText(tr(text));
}

void Task::WhenStopped(std::function<void()> handler)
{
    if (transfer)
        disconnect(transfer, &TransferManager::stopped, nullptr, nullptr);
    stopHandler = std::move(handler);
    // The file is on its way to another folder: the handler runs once it
    // has arrived, or stayed. The batch is not held that long.
    if (fileMove)
        return;
    // With no transfer objects nothing runs: the task has stopped already.
    if (!transfer) {
        RunStopHandler();
        return;
    }
    // The batch the stop was asked for in ends with the stop.
    if (!stopBatch && Tasks::instance()->batch > 0)
        stopBatch = std::make_unique<StopBatch>();
    connect(
        transfer, &TransferManager::stopped, transfer, [this] { RunStopHandler(); }, Qt::DirectConnection);
    stopGrace.start(ServiceConfig::StopGrace(), this);
    transfer->Stop(false);
}

void Task::RunStopHandler()
{
    // Each handler runs once: later stops are not the ones it waited for.
    if (transfer)
        disconnect(transfer, &TransferManager::stopped, nullptr, nullptr);
    stopGrace.stop();
    const std::function<void()> handler = std::move(stopHandler);
    stopHandler = nullptr;
    std::unique_ptr<StopBatch> heldBatch = std::move(stopBatch);
    if (handler)
        handler();
    // The handler's own save waited for its batch: the last stop of a batch
    // writes the queue, with this change in it.
    if (heldBatch) {
        heldBatch.reset();
        Tasks::instance()->Save(false);
    }
    ReleaseTransfer();
}

void Task::Start()
{
    startPosted = false;
    if (status == Awaiting || status == Transferring || status == Removed || status == Done)
        return;
    // The transfer writes the file once it is in its new folder.
    if (fileMove) {
        status = Starting;
        return;
    }
    status = Transferring;
    SetFailure(QString(), QString());
    RestartSpeedSample();
    SetFailureReason(TransferFailure());
    Tasks::instance()->WatchRunning();
    Transfer().Start();
}

void Task::ScheduleStart()
{
    status = Starting;
    PostStart();
}

void Task::PostStart()
{
    startPosted = true;
    QTimer::singleShot(0, this, &Task::Start);
}

bool Task::Moving() const
{
    return startPosted || fileMove || stopGrace.isActive() || (transfer && transfer->Busy());
}

void Task::Changed()
{
    ++changes;
    Tasks *tasks = Tasks::instance();
    tasks->TellQueueChanged();
    tasks->Unsaved(this);
    tasks->Uncounted(this);
}

void Task::SetActive(bool on)
{
    if (!on)
        StopCountingTime();
    if (active == on)
        return;
    active = on;
    Changed();
    Tasks *tasks = Tasks::instance();
    if (on) {
        tasks->transferring.append(this);
        emit tasks->transferStarted();
    } else {
        tasks->transferring.removeOne(this);
    }
}

bool Task::Running() const
{
    return status == Transferring || status == Starting || status == Awaiting
        || (status == Reconnecting && tries() < TransferManager::MaxTries);
}

void Task::handleThreadRestartRequest()
{
    PostStart();
}

void Task::setStatus(Task::TaskStatus newStatus, bool setTableAlso)
{
    status = newStatus;
    if (setTableAlso)
        setTableStatus(newStatus, QString());
}

void Task::addTries()
{
    SetTries(tries() + 1);
}

void Task::Pause(Task::PauseType type)
{
    if (status != Reconnecting && status != Transferring && status != Awaiting && status != Queued)
        return;

    switch (type) {
    case PauseImmediate:
        if (transfer)
            transfer->Stop(true);
        status = Paused;
        ReleaseTransfer();
        break;
    case PauseReconnect: {
        TransferManager &manager = Transfer();
        manager.Stop(true);
        ShowStopped();
        disconnect(&manager, &TransferManager::delayFinished, nullptr, nullptr);
        connect(
            &manager, &TransferManager::delayFinished, &manager,
            [this, &manager] {
                disconnect(&manager, &TransferManager::delayFinished, nullptr, nullptr);
                Start();
                Tasks::instance()->Save(false);
            },
            Qt::DirectConnection);
        manager.Countdown(60, Reconnecting, [] { return tr("Connection lost... Reconnect in %1"); });
        break;
    }
    default:
        ShowWhileStopping(QT_TR_NOOP("Pausing..."));
        WhenStopped([this] {
            // Paused before the save: the queue keeps what the task became.
            setStatus(Paused, true);
            ShowStopped();
            SetTries(0);
            Tasks::instance()->Save(false);
        });
        break;
    }
}

void Task::Queue()
{
    if (!activeRow || status == Queued || status == Done)
        return;
    ShowWhileStopping(QT_TR_NOOP("Pausing..."));
    WhenStopped([this] {
        status = Queued;
        setTableStatus(Queued, QString());
        ShowStopped();
        Tasks::instance()->Save(false);
    });
}

void Task::ChangeDownloadFolder(const QString &dir)
{
    // An upload's folder is where its source file lives: never move it.
    if (isUpload())
        return;
    if (fileMove) {
        qCWarning(lcTransfer) << "The download's file is still being moved; it cannot move again before it is there";
        QTimer::singleShot(0, this, [this] { ChangeDownloadFolderError(tr("the file is still being moved")); });
        return;
    }
    Tools *tools = Tools::instance();
    // The folder there now is the one chosen, where a link there leads now.
    const FileIdentity chosen = OwnFile::FolderAt(dir);
    if (tools->FixPath(dir) == tools->FixPath(folder())) {
        // Chosen again: also a folder put in the place of the one first
        // chosen, for which the download stopped, is the user's choice now.
        if (chosen != chosenFolder()) {
            SetChosenFolder(chosen);
            Tasks::instance()->Save(false);
        }
        return;
    }
    const QString from = LocalPath();
    if (from.isEmpty() || OwnFile::Look(from, ownFile()) != OwnFile::Found::Own) {
        // Nothing of its own to move, and whatever else lies at its path
        // stays: the download only takes a path in the new folder that no
        // file or other download holds.
        QString named;
        if (!CanTake(dir, Tasks::instance()->FreePath(this, dir), &named)) {
            qCWarning(lcTransfer) << "No free name in" << dir << "for a download; it keeps its folder";
            QTimer::singleShot(0, this, SLOT(ChangeDownloadFolderError()));
            return;
        }
        TakePath(dir, chosen, named);
        return;
    }
    if (!activeRow)
        return;

    const QString shownText = activeRow->text(StatusColumn);
    ShowStatusText(tr("Changing destination folder..."));
    WhenStopped([this, dir, chosen, shownText] { MoveOwnFile(dir, chosen, shownText); });
}

void Task::MoveOwnFile(const QString &dir, const FileIdentity &chosen, const QString &shownText)
{
    const QString to = Tasks::instance()->FreePath(this, dir);
    QString named;
    FileIdentity moved;
    QString reason;
    // Whether the hashcode can name the file there is known before anything
    // moves: nothing has to move back.
    const OwnFile::Moved outcome = CanTake(dir, to, &named)
        ? OwnFile::Move(LocalPath(), ownFile(), to, chosen, &moved, &reason)
        : OwnFile::Moved::Other;
    const auto take = [this, dir, chosen, named](const FileIdentity &file) {
        SetOwnFile(file);
        TakePath(dir, chosen, named);
    };
    if (outcome == OwnFile::Moved::Elsewhere) {
        // Across file systems the file is copied, as long as its size takes.
        fileMove = new FileMove(this, to, chosen, shownText, take);
        connect(fileMove, &FileMove::ended, this, [this, to](OwnFile::Moved copied, const QString &why) {
            // Later: this runs in its signal.
            std::exchange(fileMove, nullptr)->deleteLater();
            EndMove(to, copied, why);
        });
        return;
    }
    if (outcome == OwnFile::Moved::Moved)
        take(moved);
    ShowStatusText(shownText);
    EndMove(to, outcome, reason);
}

void Task::EndMove(const QString &to, OwnFile::Moved outcome, QString reason)
{
    if (outcome != OwnFile::Moved::Moved) {
        if (outcome == OwnFile::Moved::FolderChanged)
            reason = tr("the folder was replaced since it was chosen");
        else if (outcome == OwnFile::Moved::Other)
            reason = tr("the file or its new name is taken");
        qCWarning(lcTransfer) << "Cannot move" << LocalPath() << "to" << to << ":" << reason;
        QTimer::singleShot(0, this, [this, reason] { ChangeDownloadFolderError(reason); });
    }
    // What was asked while the file was copied happens now: a stop, or else
    // the start that waited for the move.
    if (stopHandler)
        RunStopHandler();
    else if (status == Transferring || status == Starting)
        ScheduleStart();
    Tasks::instance()->Save(false);
    ReleaseTransfer();
}

void Task::ChangeDownloadFolderError(const QString &cause)
{
    QMessageBox box(QMessageBox::Warning, tr("Error"), tr("Cannot move the file to new directory."), QMessageBox::Ok);
    box.setInformativeText(cause);
    box.exec();
}

void Task::Remove(int type, bool fromDisk)
{
    switch (type) {
    case 0:
        if (transfer)
            transfer->Stop(false);
        DeleteWholeRowLater(ActiveRow, status != Done);
        break;
    case 1:
        if (!activeRow || status == Done)
            return;
        ShowWhileStopping(QT_TR_NOOP("Deleting..."));
        WhenStopped([this, fromDisk] { RemovalHandler(fromDisk); });
        break;
    case 2:
        if (transfer)
            transfer->Stop(false);
        DeleteWholeRowLater(BothRows, true);
        break;
    default: break;
    }
}

QList<QTreeWidgetItem *> Task::RowsRemovedBy(int type) const
{
    QList<QTreeWidgetItem *> rows;
    if (type < 0 || type > 2 || (type == 1 && (!activeRow || status == Done)))
        return rows;
    if (activeRow)
        rows << activeRow;
    if (type != 0 && finishedRow)
        rows << finishedRow;
    return rows;
}

void Task::RemovalHandler(bool fromDisk)
{
    // A running task held its direction's turn: the next queued one takes it.
    const bool heldTurn = Running();
    // A partly uploaded file is deleted on its server, unawaited. The
    // deletion outlives the task: it holds copies of what it sends, the
    // collection holds its provider, and the provider goes however it ends;
    // the connection's and the reply's deadlines end it on a server that
    // never answers.
    if (isUpload() && status != Done && status != Starting && elapsedMs() > 0) {
        // Only the file's own server holds the part: no other is asked.
        Server server = Servers::instance()->GetServerById(hashcode().serverId);
        if (server.id == hashcode().serverId && server.id != 0) {
            ZFSProvider *provider = new ZFSProvider(nullptr, false);
            provider->setParent(Tasks::instance());
            const QString remoteName = hashcode().remoteName;
            const QString fileName = hashcode().fileName;
            connect(provider, &AbstractProvider::disconnected, provider, &QObject::deleteLater);
            connect(provider, &AbstractProvider::error, provider, [provider](AbstractProvider::Error error) {
                // A connection's failure the provider has logged already.
                if (error != AbstractProvider::ConnectionError)
                    qCWarning(lcTransfer) << "The file server did not delete the part of a removed upload:" << error;
                provider->deleteLater();
            });
            connect(provider, &AbstractProvider::finished, provider, &QObject::deleteLater);
            connect(provider, &AbstractProvider::connected, provider, [provider, remoteName, fileName] {
                provider->DeleteFile(
                    remoteName, fileName, QStringLiteral("---"), AbstractProvider::DeleteUnfinished, 0);
            });
            provider->Connect(server);
        }
    }

    // The task is freed once its rows have gone, on a later pass of the
    // event loop: whatever was posted to it until then has been delivered.
    DeleteWholeRowLater(BothRows, true);

    if (fromDisk) {
        // A download removes only the file it wrote; an upload's is the file
        // the user chose.
        const QString path = LocalPath();
        QFile file(path);
        const bool removable = isUpload() ? file.exists() : OwnFile::Look(path, ownFile()) == OwnFile::Found::Own;
        if (!path.isEmpty() && removable && !file.remove())
            qCWarning(lcTransfer) << "Cannot remove" << path << ":" << file.errorString();
    }

    const Tasks::Batch batch(Tasks::Batch::SaveAtEnd);
    Tasks::instance()->RemoveFromList(this, true);
    if (heldTurn)
        Tasks::instance()->StartNextQueued(isUpload(), false);
}
