// Tasks: the load of the queue at start-up: the tasks made from its
// records, with their rows, their statuses and the bytes they hold, the
// interrupted transfers resumed, and the icons fetched afterwards.
#include "Tasks.h"

#include "core/DesktopTools.h"
#include "core/Logging.h"
#include "core/ServiceConfig.h"
#include "core/Tools.h"
#include "transfer/FileMove.h"
#include "transfer/OwnFile.h"
#include "widgets/MyListWidget.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QtConcurrent>

#include <optional>
#include <utility>
#include <vector>

namespace {
// Which files exist, for many paths in few folders. Asking the disk for each
// path costs a lookup each, dear for the thousands of queued downloads of one
// folder whose files are not there yet; a folder asked often is read once
// instead. A listed name (matched regardless of case, as some disks match
// names) is still asked on its own, so that a link counts by what it points
// to; a folder that cannot be read is asked path by path.
class ExistingFiles
{
public:
    bool Exists(const QString &path)
    {
        const int cut = path.lastIndexOf(QLatin1Char('/'));
        const QString folderPath = path.left(cut + 1);
        Folder &folder = m_folders[folderPath];
        if (++folder.asked == ListAfter)
            folder.names = Names(folderPath);
        return (!folder.names || folder.names->contains(path.midRef(cut + 1).toString().toCaseFolded()))
            && QFileInfo::exists(path);
    }

private:
    // Below this many paths, their lookups cost less than a large folder's
    // listing.
    static const int ListAfter = 64;

    struct Folder
    {
        int asked = 0;
        std::optional<QSet<QString>> names;
    };

    static std::optional<QSet<QString>> Names(const QString &folder)
    {
        const QFileInfo info(folder);
        if (!info.exists())
            return QSet<QString>();
        if (!info.isDir() || !info.isReadable())
            return std::nullopt;
        QSet<QString> names;
        QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        while (entries.hasNext()) {
            entries.next();
            names.insert(entries.fileName().toCaseFolded());
        }
        return names;
    }

    QHash<QString, Folder> m_folders;
};

// What follows the last dot of the name's last part, in lower case, as
// QFileInfo::suffix() gives it, without the file information made for it:
// a load asks for each task's.
QString SuffixOf(const QString &name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > name.lastIndexOf(QLatin1Char('/')) ? name.mid(dot + 1).toLower() : QString();
}

// A name an upload may be read from: a plain file name, no path.
bool IsPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// A failure is worded again in the language in use where the file says what
// it was; one whose shape or error this program does not know, or that an
// older file kept only in words, shows the words the task took with its
// record.
void RewordFailure(Task *task)
{
    const TransferFailure &reason = task->failureReason();
    if (reason.shape == TransferFailure::OwnWords
        || (reason.shape != TransferFailure::None && TransferFailure::KnownCode(reason.code)))
        task->SetFailure(reason.Text(), reason.Cause());
}

// Gives `task` what its record holds; true when it cleared what a move cut
// short left behind, which the queue must then stop naming.
bool TakeRecord(Task *task, const QueueFile::Record &record, QHash<QString, FileIdentity> *foundFolders)
{
    task->TakeStored(record);
    RewordFailure(task);
    // A move that the program's end cut short is undone, or finished
    // where the queue names the new place already.
    if (!record.moveLeftovers.isEmpty()) {
        QList<MoveLeftover> leftovers = record.moveLeftovers;
        FileMove::RemoveLeftovers(&leftovers, task->ownFile());
        task->SetMoveLeftovers(leftovers);
    }
    // A download queued by an older version kept no record of its
    // folder: it takes the folder there now, but never a link, which
    // may have been put in the folder's place since.
    if (task->chosenFolder().isNull() && !task->isUpload() && record.status != Task::Done) {
        auto found = foundFolders->find(record.folder);
        if (found == foundFolders->end())
            found = foundFolders->insert(record.folder, OwnFile::RealFolderAt(record.folder));
        task->SetChosenFolder(*found);
    }
    return !record.moveLeftovers.isEmpty();
}
// Whether the loaded task holds what its record does, in every field the
// load may change.
bool AsRecorded(const Task *task, const QueueFile::Record &record)
{
    return task->status == record.status && task->ownFile() == record.ownFile
        && task->chosenFolder() == record.chosenFolder && task->moveLeftovers() == record.moveLeftovers;
}

// The records as the files hold them, each under its key, for the writer:
// the first save writes only what differs from them. `nextKey` comes after
// every key. What the journal's reading found is logged.
QueueWriter::Found FoundOnDisk(const QueueJournal::Files &files, quint64 *nextKey)
{
    for (const QString &note : files.notes)
        qCWarning(lcQueue).noquote() << note;
    QueueWriter::Found found { {}, files.hasBase, files.base, files.journalLength, files.saves };
    const QList<QueueFile::Record> &records = files.queue.records;
    found.parts.resize((records.size() + QueueFile::PartSize - 1) / QueueFile::PartSize);
    for (int i = 0; i < records.size(); ++i) {
        const quint64 key = files.queue.keys.value(i, quint64(i));
        found.parts[i / QueueFile::PartSize].append(std::make_shared<const QueueFile::Entry>(records.at(i), key));
        *nextKey = qMax(*nextKey, key + 1);
    }
    return found;
}
} // namespace

void Tasks::Load(QObject *window)
{
    mainWindow = window;
    const QString path = QueueFilePath();
    QueueRead read = TakeQueueRead(path);
    const QList<QueueFile::Record> &records = read.files.queue.records;
    QStringList damage = read.files.damage;
    loaded = true;
    QueueWriter::Found found = FoundOnDisk(read.files, &nextKey);

    for (int i : { UploadList, UploadedList, DownloadList, DownloadedList }) {
        if (MyListWidget *list = tables.value(i))
            list->setSortingEnabled(false);
    }

    // The tasks are made first and their hashcodes read side by side: a
    // reading costs microseconds, and a queue may hold many thousands.
    struct Reading
    {
        Task *task;
        const QString *hashcode;
        bool readable;
    };
    QObject *owner = HolderIn(window);
    std::vector<Reading> readings;
    readings.reserve(size_t(records.size()));
    for (const QueueFile::Record &record : records)
        readings.push_back({ new Task(owner), &record.hashcode, false });
    {
        const ServiceConfig::HashcodeSecretsHeld secrets;
        QtConcurrent::blockingMap(
            readings, [](Reading &reading) { reading.readable = reading.task->ReadStoredHashcode(*reading.hashcode); });
    }

    // Counted once: maxId() walks the whole queue.
    int nextId = maxId();
    Interrupted interrupted;
    // Each list's rows, filled first and added to it in one go.
    QVector<QList<QTreeWidgetItem *>> newRows(tables.size());
    // Looked at once per folder: a queue holds thousands of downloads in
    // a few folders.
    QHash<QString, FileIdentity> foundFolders;
    bool movesCleared = false;
    bool changedByLoad = false;
    for (int i = 0; i < records.size(); ++i) {
        const QueueFile::Record &record = records.at(i);
        Task *task = readings[size_t(i)].task;
        if (!readings[size_t(i)].readable) {
            delete task;
            // Never dropped unseen: an upload's record holds its deletion key.
            damage << QStringLiteral("holds in record %1 of %2 a hashcode that cannot be read")
                          .arg(i + 1)
                          .arg(records.size());
            continue;
        }
        movesCleared |= TakeRecord(task, record, &foundFolders);
        // The record as read: the first save makes anew only those that the
        // load changed.
        task->savedRecord = found.parts.at(i / QueueFile::PartSize).at(i % QueueFile::PartSize);
        task->id = nextId++;
        tasksBySuffix[SuffixOf(task->hashcode().fileName)].append(task);

        const bool done = record.status == Task::Done;
        const int table
            = task->isUpload() ? (done ? UploadedList : UploadList) : (done ? DownloadedList : DownloadList);
        if (tables.value(table)) {
            QMutexLocker rowLocker(&task->mutex);
            newRows[table].append(task->MakeRow(done ? Task::FinishedRow : Task::ActiveRow, QIcon()));
        }
        task->doneBytes = 0;
        if (!done) {
            if (!task->isUpload())
                TakeMadeFile(task);
            ShowHeldBytes(task);
        }
        RestoreStatus(task, record.status, &interrupted);
        // One just as its record has it is not saved again, though its
        // status was told changed from a new task's.
        task->savedStatus = task->status;
        const bool asRecorded = AsRecorded(task, record);
        asRecorded ? unsaved.Remove(task) : Unsaved(task);
        changedByLoad |= !asRecorded;
        QMutexLocker locker(&mutex);
        tasks.append(task);
    }
    KeepLoadedRecords(found.parts, records.size());
    for (int table = 0; table < newRows.size(); ++table) {
        if (!newRows[table].isEmpty())
            tables[table]->addTopLevelItems(newRows[table]);
    }
    Resume(interrupted);

    StartWriter(path, std::move(found), damage, movesCleared, changedByLoad);
    QTimer::singleShot(0, this, &Tasks::FetchIcons);
}

void Tasks::StartWriter(
    const QString &path, QueueWriter::Found found, const QStringList &damage, bool movesCleared, bool changed)
{
    // What could be read is written at once, beside the file set aside, so
    // that the next start finds it even if this one ends abruptly; so is a
    // queue that no longer names what moves left behind.
    const bool setAside = !damage.isEmpty() && SetAside(path, damage.join(QStringLiteral("; ")));
    // With no file left to follow, the first save writes the queue whole.
    found.hasBase = found.hasBase && !setAside;
    writer.Start(path, found);
    if (setAside || movesCleared)
        Save(false);
    // Once the window is up, and before anything the user does, each a pass
    // over the whole queue: the index of the paths the downloads hold, and
    // the writing of whatever else the load changed (the folders an older
    // queue's downloads take up). Left for later, the first step that needs
    // them, as a move does, would hold the window that long.
    const bool saveLater = changed && !setAside && !movesCleared;
    QTimer::singleShot(0, this, [this, saveLater] {
        {
            QMutexLocker locker(&mutex);
            IndexPaths();
        }
        if (saveLater)
            Save(false);
    });
}

void Tasks::ShowHeldBytes(Task *task)
{
    // Only a file the download made counts; one that made none is not
    // looked for.
    qint64 held = 0;
    if (task->isUpload() || task->ownFile().isNull()
        || OwnFile::Look(task->LocalPath(), task->ownFile(), &held) != OwnFile::Found::Own)
        return;
    task->doneBytes = quint64(qBound<qint64>(0, held, task->hashcode().fileSize));
    task->ShowStopped();
}

void Tasks::RestoreStatus(Task *task, int saved, Interrupted *interrupted)
{
    // An unfinished upload reads the file its queue record names: only a
    // plain name in its folder, of the size its hashcode states, so that
    // an edited queue file cannot send any other file.
    if (task->isUpload() && saved != Task::Done) {
        const QString source = task->LocalPath();
        const QFileInfo info(source);
        if (!IsPlainName(task->hashcode().fileName) || source.isEmpty() || !info.isFile() || info.isSymLink()
            || info.size() != task->hashcode().fileSize) {
            qCWarning(lcQueue) << "An upload of the queue names no file of its size; it is marked failed";
            SetLoadedStatus(task, Task::Failed);
            return;
        }
    }
    switch (saved) {
    // Whatever ran when the program ended, or was about to, goes on; a
    // transfer waiting for its next try waits for it again.
    case Task::Transferring:
    case Task::Awaiting: interrupted->running.append(task); break;
    case Task::Starting: interrupted->starting.append(task); break;
    case Task::Reconnecting:
        if (task->tries() < TransferManager::MaxTries)
            interrupted->retrying.append(task);
        else
            SetLoadedStatus(task, Task::Failed);
        break;
    case Task::Done: task->status = Task::Done; break;
    case Task::Paused:
    case Task::Failed: SetLoadedStatus(task, Task::TaskStatus(saved)); break;
    default: SetLoadedStatus(task, Task::Queued); break;
    }
}

void Tasks::SetLoadedStatus(Task *task, Task::TaskStatus status)
{
    task->status = status;
    // A row that stopped shows what is left, as it did before the restart.
    if (status != Task::Queued)
        task->ShowStopped();
    if (status == Task::Failed)
        task->ShowFailed(tr("Failed"));
    else
        task->WriteStatus(status, QString());
}

void Tasks::Resume(const Interrupted &interrupted)
{
    int started[2] = { GetActiveTasks(true), GetActiveTasks(false) };
    const auto start = [&started](Task *task) {
        int &count = started[task->isUpload() ? 1 : 0];
        if (count >= ActiveLimitOf(!task->isUpload()).count)
            return false;
        ++count;
        task->ScheduleStart();
        return true;
    };
    // Beyond the limits, a transfer that ran waits paused; one that was
    // about to start waits its turn in the queue.
    for (Task *task : interrupted.running) {
        if (!start(task))
            SetLoadedStatus(task, Task::Paused);
    }
    for (Task *task : interrupted.starting) {
        if (!start(task))
            SetLoadedStatus(task, Task::Queued);
    }
    // A failure waiting for its next try waits on as it would have without
    // the restart: it tells why it failed, counts down the wait its tries
    // give, and tries again as it ends.
    for (Task *task : interrupted.retrying) {
        task->ShowStopped();
        task->ShowFailed(QString(), Task::Reconnecting);
        task->Transfer().WaitToRetry();
    }
}

void Tasks::FetchIcons()
{
    if (!mainWindow)
        return;
    Tools *tools = Tools::instance();
    ExistingFiles files;
    // The queue's tasks share a few folders: each is made fit once.
    QHash<QString, QString> fixedFolders;
    const auto fixed = [&](const QString &folder) -> const QString & {
        auto found = fixedFolders.find(folder);
        if (found == fixedFolders.end())
            found = fixedFolders.insert(folder, tools->FixPath(folder));
        return *found;
    };
    // Each type's icon first, then the rows' all at once.
    QHash<QString, QIcon> icons;
    for (auto group = tasksBySuffix.cbegin(); group != tasksBySuffix.cend(); ++group) {
        QIcon icon = DesktopTools::instance()->GetFileIcon(group.key(), true);
        if (icon.isNull()) {
            for (Task *task : group.value()) {
                const QString path = task->LocalPath(fixed(task->folder()));
                if (!path.isEmpty() && files.Exists(path)) {
                    icon = DesktopTools::instance()->GetFileIcon(path, false);
                    break;
                }
            }
        }
        if (icon.isNull())
            icon = DesktopTools::instance()->GetFileIcon(group.key(), false);
        icons.insert(group.key(), icon);
    }
    MyListWidget::ChangeAllRows(tables,
        [this, &icons] {
            for (auto group = tasksBySuffix.cbegin(); group != tasksBySuffix.cend(); ++group) {
                const QIcon icon = icons.value(group.key());
                for (Task *task : group.value()) {
                    if (QTreeWidgetItem *row = task->activeRow ? task->activeRow : task->finishedRow)
                        row->setData(0, Qt::DecorationRole, icon);
                }
            }
        },
        { Qt::DecorationRole });
    tasksBySuffix.clear();
    for (MyListWidget *list : qAsConst(tables)) {
        if (list)
            list->setSortingEnabled(true);
    }
}
