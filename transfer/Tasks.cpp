#include "Tasks.h"

#include "core/Clock.h"
#include "core/DesktopTools.h"
#include "core/Global.h"
#include "core/Logging.h"
#include "core/SaveFile.h"
#include "core/ServiceConfig.h"
#include "core/Singleton.h"
#include "core/Tools.h"
#include "transfer/OwnFile.h"
#include "transfer/QueueFile.h"
#include "widgets/MyListWidget.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QtConcurrent>

#include <algorithm>
#include <optional>
#include <vector>

namespace {
// A queue of many thousand tasks stays far below this.
const qint64 MaxQueueFileSize = 256 * 1024 * 1024;

QString QueueFilePath()
{
    return Tools::instance()->GetSettingsFile(QStringLiteral("tasks.bin"));
}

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

// A name an upload may be read from: a plain file name, no path.
bool IsPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}
} // namespace

Tasks *Tasks::instance()
{
    static Singleton<Tasks> tasks;
    return tasks.Get();
}

Tasks::ActiveLimit Tasks::ActiveLimitOf(bool download)
{
    if (!download)
        return { MaxUploads, false };
    if (Global::UserAccount.accountFlags & Account::Premium)
        return { MaxPremiumDownloads, false };
    return { MaxFreeDownloads, true };
}

bool Tasks::PathTaken(const Task *task, const QString &path) const
{
    if (OwnFile::Look(path, FileIdentity()) != OwnFile::Found::Nothing)
        return true;
    const QByteArray key = QFile::encodeName(path);
    for (auto other = pathIndex.constFind(key); other != pathIndex.cend() && other.key() == key; ++other) {
        const Task *holder = other.value();
        if (holder != task && !holder->isUpload && holder->status != Task::Done && holder->status != Task::Removed
            && QFile::encodeName(holder->LocalPath()) == key)
            return true;
    }
    return false;
}

QString Tasks::FreeNameBeside(const Task *task, const QString &path) const
{
    const QFileInfo info(path);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 2; n < 10000; ++n) {
        // As the name will be used: cleaned, so that what is checked is
        // what is written.
        const QString candidate = info.dir().filePath(
            Tools::instance()->CleanFilename(QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix)));
        if (!PathTaken(task, candidate))
            return candidate;
    }
    return QString();
}

void Tasks::IndexPaths()
{
    if (tasks.isSharedWith(indexedTasks))
        return;
    pathIndex.clear();
    highestId = 0;
    for (Task *task : qAsConst(tasks)) {
        if (!task)
            continue;
        if (!task->isUpload)
            pathIndex.insert(QFile::encodeName(task->LocalPath()), task);
        highestId = qMax(highestId, task->id);
    }
    indexedTasks = tasks;
}

void Tasks::ForgetPaths()
{
    pathIndex.clear();
    indexedTasks = QList<Task *>();
}

void Tasks::PathChanged()
{
    QMutexLocker locker(&mutex);
    ForgetPaths();
}

QString Tasks::FreePath(const Task *task, const QString &dir)
{
    QMutexLocker locker(&mutex);
    IndexPaths();
    const QString path = task->LocalPath(dir);
    if (path.isEmpty() || !PathTaken(task, path))
        return path;
    return FreeNameBeside(task, path);
}

bool Tasks::GiveFreeName(Task *task)
{
    QMutexLocker locker(&mutex);
    IndexPaths();
    const QString path = task->LocalPath();
    const QString free = path.isEmpty() ? QString() : FreeNameBeside(task, path);
    if (free.isEmpty() || !task->TakeName(QFileInfo(free).fileName()))
        return false;
    ForgetPaths();
    return true;
}

bool Tasks::Add(Task *task)
{
    QMutexLocker locker(&mutex);
    // Pasting thousands of codes into a long queue stays linear: taken paths
    // and the next id are looked up, not searched for per task.
    IndexPaths();
    if (!task->isUpload) {
        // The folder as it is when the download joins is the one it writes
        // into: a link there leads where it leads now, for the user chose it.
        task->chosenFolder = OwnFile::FolderAt(task->folder);
        // A new download never writes into a file it did not make: it takes
        // the first free name "name (n).ext" and keeps it in its hashcode, so
        // that after a restart it resumes its own file only.
        const QString path = task->LocalPath();
        if (!path.isEmpty() && PathTaken(task, path)
            && !task->TakeName(QFileInfo(FreeNameBeside(task, path)).fileName())) {
            qCWarning(lcTransfer) << "A file of the download's name exists and no other name can be given";
            return false;
        }
    }
    task->id = highestId + 1;
    // The index follows the new task. Its copy of the list lets go first, so
    // that the append does not copy the whole list.
    indexedTasks = QList<Task *>();
    tasks.append(task);
    if (!task->isUpload)
        pathIndex.insert(QFile::encodeName(task->LocalPath()), task);
    highestId = task->id;
    indexedTasks = tasks;
    locker.unlock();
    Save(false);
    return true;
}

void Tasks::RemoveFromList(Task *task, bool keep)
{
    if (!task)
        return;
    {
        QMutexLocker locker(&mutex);
        // Forgotten before the removal: the index's copy of the list would
        // make the removal copy the whole list first.
        ForgetPaths();
        // Many tasks leave one after another, mostly in their queue order:
        // the search starts where the last one left, and ends at the task,
        // which only Add or Load put in, once.
        const int from = qMin(removedAt, tasks.size());
        int at = tasks.indexOf(task, from);
        if (at < 0 && from > 0)
            at = tasks.lastIndexOf(task, from - 1);
        if (at >= 0) {
            tasks.removeAt(at);
            removedAt = at;
        }
        // Whatever its connection still does, a task out of the collection
        // moves nothing that the window shows.
        task->SetActive(false);
        task->status = Task::Removed;
        if (!keep)
            task->deleteLater();
    }
    emit taskLeft(task);
    Save(false);
}

int Tasks::maxId() const
{
    int highest = 0;
    for (const Task *task : tasks) {
        if (task)
            highest = qMax(highest, task->id);
    }
    return highest + 1;
}

Task *Tasks::GetByCell(QTreeWidgetItem *item)
{
    if (!item)
        return nullptr;
    const QVariant value = item->data(0, Qt::UserRole);
    if (!value.isValid() || !value.canConvert<QObject *>())
        return nullptr;
    return qobject_cast<Task *>(value.value<QObject *>());
}

int Tasks::GetActiveTasks(bool download, int serverId) const
{
    int count = 0;
    for (const Task *task : tasks) {
        if (!task || task->isUpload == download)
            continue;
        // A free account's download waiting for its slot holds it already.
        if (task->status != Task::Transferring && task->status != Task::Starting && task->status != Task::Awaiting)
            continue;
        if (serverId >= 0 && task->hashcode.serverId != serverId)
            continue;
        ++count;
    }
    return count;
}

bool Tasks::HasActiveTasks(bool download) const
{
    return std::any_of(tasks.cbegin(), tasks.cend(), [download](const Task *task) {
        return task && task->isUpload != download
            && (task->status == Task::Transferring || task->status == Task::Starting || task->status == Task::Awaiting);
    });
}

Tasks::~Tasks()
{
    EndReadAhead();
}

void Tasks::ResetLoaded()
{
    loaded = false;
    tasksBySuffix.clear();
    strandCheck.stop();
    strandSuspects.clear();
}

void Tasks::WatchRunning()
{
    if (strandCheck.isActive())
        return;
    connect(&strandCheck, &QTimer::timeout, this, &Tasks::RescueStranded, Qt::UniqueConnection);
    strandSuspects.clear();
    strandCheck.start(ServiceConfig::StrandCheckInterval());
}

void Tasks::RescueStranded()
{
    QSet<int> suspects;
    QList<Task *> stranded;
    bool anyRunning = false;
    for (Task *task : qAsConst(tasks)) {
        if (!task || !task->Running())
            continue;
        anyRunning = true;
        if (task->isActive() || task->Moving())
            continue;
        // Once is a moment between two steps; twice is a task left behind.
        if (strandSuspects.contains(task->id))
            stranded.append(task);
        else
            suspects.insert(task->id);
    }
    strandSuspects = suspects;
    if (!anyRunning)
        strandCheck.stop();
    // Outside the walk: a retry may start the next queued task.
    for (Task *task : qAsConst(stranded))
        task->Transfer().Rescue();
}

bool Tasks::CanShutdown(bool download, bool both) const
{
    for (const Task *task : tasks) {
        if (!task || (!both && task->isUpload == download))
            continue;
        if (task->status == Task::Transferring || task->status == Task::Queued)
            return false;
    }
    return true;
}

void Tasks::StartNextQueued(bool upload, bool alsoPaused)
{
    {
        QMutexLocker locker(&mutex);
        MyListWidget *list = tables.value(upload ? UploadList : DownloadList);
        if (!list)
            return;
        for (Task *task : list->getAllTasks()) {
            if (task && (task->status == Task::Queued || (alsoPaused && task->status == Task::Paused))) {
                task->ScheduleStart();
                break;
            }
        }
    }
    Save(false);
}

void Tasks::RestartAll()
{
    QList<Task *> running;
    {
        QMutexLocker locker(&mutex);
        for (Task *task : tasks) {
            if (task && task->status == Task::Transferring)
                running.append(task);
        }
    }
    // Outside the lock: a pause may save the queue.
    for (Task *task : running) {
        task->Pause(Task::PauseImmediate);
        task->Start();
    }
}

bool Tasks::queueSorting(Task *a, Task *b)
{
    if (!a || !b || !a->activeRow || !b->activeRow || a->status != Task::Queued || b->status != Task::Queued
        || a->isUpload != b->isUpload)
        return false;
    const auto index = [](QTreeWidgetItem *row) {
        QTreeWidget *list = row->treeWidget();
        return list ? list->indexOfTopLevelItem(row) : -1;
    };
    return index(a->activeRow) < index(b->activeRow);
}

void Tasks::SortQueue()
{
    // Comparing everything with queueSorting is no ordering a sort may rely
    // on (a queued task and a finished one are "equal", two queued tasks are
    // not), and each row index costs a walk of its list. Instead the queued
    // tasks of each direction are put in row order among the places they
    // already hold, with each list walked once.
    QHash<const QTreeWidgetItem *, int> rowIndex;
    for (MyListWidget *list : qAsConst(tables)) {
        if (!list)
            continue;
        for (int i = 0, n = list->topLevelItemCount(); i < n; ++i)
            rowIndex.insert(list->topLevelItem(i), i);
    }
    for (const bool upload : { false, true }) {
        QList<int> places;
        QList<Task *> queued;
        for (int i = 0; i < tasks.size(); ++i) {
            Task *task = tasks.at(i);
            if (task->status == Task::Queued && task->isUpload == upload && task->activeRow
                && task->activeRow->treeWidget()) {
                places.append(i);
                queued.append(task);
            }
        }
        std::stable_sort(queued.begin(), queued.end(), [&rowIndex](Task *a, Task *b) {
            return rowIndex.value(a->activeRow, -1) < rowIndex.value(b->activeRow, -1);
        });
        // Only a changed place is written: a write detaches `tasks` from the
        // path index's copy, which is then made anew.
        for (int i = 0; i < places.size(); ++i) {
            if (tasks.at(places.at(i)) != queued.at(i))
                tasks[places.at(i)] = queued.at(i);
        }
    }
}

void Tasks::Save(bool stopActive)
{
    if (!loaded || (batch > 0 && !stopActive))
        return;

    QList<QueueFile::Record> records;
    QList<Task *> toPause;
    QList<Task *> rowless;
    {
        QMutexLocker locker(&mutex);
        const auto hasRow = [](Task *task) { return task && (task->activeRow || task->finishedRow); };
        // Read first: a write would detach `tasks` from the path index's copy.
        if (!std::all_of(tasks.cbegin(), tasks.cend(), hasRow)) {
            const auto firstRowless = std::stable_partition(tasks.begin(), tasks.end(), hasRow);
            rowless = QList<Task *>(firstRowless, tasks.end());
            tasks.erase(firstRowless, tasks.end());
        }
        SortQueue();
        records.reserve(tasks.size());
        for (Task *task : qAsConst(tasks)) {
            task->savedStatus = task->status;
            if (stopActive
                && (task->status == Task::Transferring || task->status == Task::Awaiting
                    || task->status == Task::Reconnecting))
                toPause.append(task);
            QueueFile::Record record;
            record.hashcode = task->hashcode.text;
            record.isUpload = task->isUpload;
            record.folder = task->folder;
            record.status = task->savedStatus;
            record.elapsedMs = task->elapsedMs;
            record.deleteKey = task->deleteKey;
            record.date = task->date;
            record.tries = task->tries;
            record.ownFile = task->ownFile;
            record.chosenFolder = task->chosenFolder;
            records.append(record);
        }
    }
    // Outside the lock: a pause or a listener may come back here.
    for (Task *task : qAsConst(rowless)) {
        if (task)
            emit taskLeft(task);
    }
    for (Task *task : qAsConst(toPause))
        task->Pause(Task::PauseImmediate);

    const QString path = QueueFilePath();
    // A portable copy's queue may be the first file of the per-user folder.
    QString failure = Tools::MakePrivateFolder(QFileInfo(path).absolutePath());
    if (failure.isEmpty())
        failure = SaveFile(path, QueueFile::Write(records));
    if (!failure.isEmpty())
        qCWarning(lcQueue) << "Cannot save the queue to" << path << ":" << failure;
}

void Tasks::ReleaseBatch(bool save)
{
    if (batch > 0)
        --batch;
    if (save && batch == 0)
        Save(false);
}

void Tasks::InBatch(const std::function<void()> &change)
{
    {
        const Batch batch;
        change();
    }
    instance()->Save(false);
}

bool Tasks::SetAside(const QString &path, const QString &reason)
{
    const QString aside = path + QLatin1Char('.') + Clock::Now().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"))
        + QStringLiteral(".bad");
    if (QFile::rename(path, aside)) {
        qCWarning(lcQueue) << "The queue file" << reason << "; it is kept as" << aside;
        return true;
    }
    qCWarning(lcQueue) << "The queue file" << reason << "and cannot be set aside as" << aside;
    return false;
}

QStringList Tasks::ReadQueueFile(const QString &path, QList<QueueFile::Record> *records)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxQueueFileSize) {
        const QString reason = file.isOpen() ? QStringLiteral("is too large") : file.errorString();
        return { QStringLiteral("cannot be read (%1)").arg(reason) };
    }
    // Read from the file as it goes: the whole file in memory at once would
    // cost as much as the records made of it.
    switch (QueueFile::Read(&file, records)) {
    case QueueFile::Outcome::Complete: break;
    case QueueFile::Outcome::Truncated: return { QStringLiteral("ends in a cut record") };
    case QueueFile::Outcome::UnknownVersion: return { QStringLiteral("has a version this program does not know") };
    }
    return {};
}

void Tasks::ReadAhead()
{
    if (loaded || reader)
        return;
    const QString path = QueueFilePath();
    reader.reset(QThread::create([this, path] {
        readAhead.path = path;
        readAhead.damage = ReadQueueFile(path, &readAhead.records);
    }));
    reader->start();
    // A start that ends before loading (a failed login, a new version)
    // still waits for the reading, which uses Qt's own statics, before
    // they go.
    static const bool endsWithTheProgram = [] {
        qAddPostRoutine([] { instance()->EndReadAhead(); });
        return true;
    }();
    Q_UNUSED(endsWithTheProgram)
}

Tasks::QueueRead Tasks::EndReadAhead()
{
    if (!reader)
        return {};
    reader->wait();
    reader.reset();
    return std::move(readAhead);
}

Tasks::QueueRead Tasks::TakeQueueRead(const QString &path)
{
    QueueRead read = EndReadAhead();
    if (read.path != path) {
        read = QueueRead { path, {}, {} };
        read.damage = ReadQueueFile(path, &read.records);
    }
    return read;
}

void Tasks::Load(QObject *window)
{
    mainWindow = window;
    const QString path = QueueFilePath();
    const QueueRead read = TakeQueueRead(path);
    const QList<QueueFile::Record> &records = read.records;
    QStringList damage = read.damage;
    loaded = true;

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
    // The window owns its tasks through one plain object rather than as its
    // own children: a repaint walks the children of every ancestor of the
    // widget it paints, and an animated ad would walk the queue with each
    // frame.
    QObject *owner = window && !records.isEmpty() ? new QObject(window) : window;
    std::vector<Reading> readings;
    readings.reserve(size_t(records.size()));
    for (const QueueFile::Record &record : records)
        readings.push_back({ new Task(owner), &record.hashcode, false });
    {
        const ServiceConfig::HashcodeSecretsHeld secrets;
        QtConcurrent::blockingMap(
            readings, [](Reading &reading) { reading.readable = reading.task->hashcode.Decrypt(*reading.hashcode); });
    }

    // Counted once: asking maxId() per record would cost a walk of the
    // whole queue each time.
    int nextId = maxId();
    Interrupted interrupted;
    // Looked at once per folder: a queue holds thousands of downloads in
    // a few folders.
    QHash<QString, FileIdentity> foundFolders;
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
        task->isUpload = record.isUpload;
        task->folder = record.folder;
        task->elapsedMs = record.elapsedMs;
        task->deleteKey = record.deleteKey;
        task->date = record.date;
        task->tries = record.tries;
        task->ownFile = record.ownFile;
        task->chosenFolder = record.chosenFolder;
        // A download queued by an older version kept no record of its
        // folder: it takes the folder there now, but never a link, which
        // may have been put in the folder's place since.
        if (task->chosenFolder.isNull() && !task->isUpload && record.status != Task::Done) {
            auto found = foundFolders.find(record.folder);
            if (found == foundFolders.end())
                found = foundFolders.insert(record.folder, OwnFile::RealFolderAt(record.folder));
            task->chosenFolder = *found;
        }
        task->id = nextId++;
        tasksBySuffix[QFileInfo(task->hashcode.fileName).suffix().toLower()].append(task);

        const bool done = record.status == Task::Done;
        const int table = task->isUpload ? (done ? UploadedList : UploadList) : (done ? DownloadedList : DownloadList);
        if (MyListWidget *list = tables.value(table))
            task->PrepareRow(list, done ? Task::FinishedRow : Task::ActiveRow, QIcon(), false);
        task->doneBytes = 0;
        if (!done)
            ShowHeldBytes(task);
        RestoreStatus(task, record.status, &interrupted);
        QMutexLocker locker(&mutex);
        tasks.append(task);
    }
    Resume(interrupted);

    // What could be read is written at once, beside the file set aside, so
    // that the next start finds it even if this one ends abruptly.
    if (!damage.isEmpty() && SetAside(path, damage.join(QStringLiteral("; "))))
        Save(false);
    QTimer::singleShot(0, this, &Tasks::FetchIcons);
}

void Tasks::ShowHeldBytes(Task *task)
{
    // Only a file the download made counts; one that made none is not
    // looked for.
    qint64 held = 0;
    if (task->isUpload || task->ownFile.isNull()
        || OwnFile::Look(task->LocalPath(), task->ownFile, &held) != OwnFile::Found::Own)
        return;
    task->doneBytes = quint64(qBound<qint64>(0, held, task->hashcode.fileSize));
    task->ShowStopped();
}

void Tasks::RestoreStatus(Task *task, int saved, Interrupted *interrupted)
{
    // An unfinished upload reads the file its queue record names: only a
    // plain name in its folder, of the size its hashcode states, so that
    // an edited queue file cannot send any other file.
    if (task->isUpload && saved != Task::Done) {
        const QString source = task->LocalPath();
        const QFileInfo info(source);
        if (!IsPlainName(task->hashcode.fileName) || source.isEmpty() || !info.isFile() || info.isSymLink()
            || info.size() != task->hashcode.fileSize) {
            qCWarning(lcQueue) << "An upload of the queue names no file of its size; it is marked failed";
            SetLoadedStatus(task, Task::Failed);
            return;
        }
    }
    switch (saved) {
    // Whatever ran when the program ended, or was about to, goes on; a
    // transfer waiting for its next try tries again at once.
    case Task::Transferring:
    case Task::Awaiting: interrupted->running.append(task); break;
    case Task::Starting: interrupted->starting.append(task); break;
    case Task::Reconnecting:
        if (task->tries < TransferManager::MaxTries)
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
    task->setTableStatus(status, status == Task::Failed ? tr("Failed") : QString());
}

void Tasks::Resume(const Interrupted &interrupted)
{
    int started[2] = { GetActiveTasks(true), GetActiveTasks(false) };
    const auto start = [&started](Task *task) {
        int &count = started[task->isUpload ? 1 : 0];
        if (count >= ActiveLimitOf(!task->isUpload).count)
            return false;
        ++count;
        task->ScheduleStart();
        return true;
    };
    // Beyond the limits, a transfer that ran waits paused; one that was
    // about to start, or to try again, waits its turn in the queue.
    for (Task *task : interrupted.running) {
        if (!start(task))
            SetLoadedStatus(task, Task::Paused);
    }
    for (const QList<Task *> *waiting : { &interrupted.starting, &interrupted.retrying }) {
        for (Task *task : *waiting) {
            if (!start(task))
                SetLoadedStatus(task, Task::Queued);
        }
    }
}

void Tasks::FetchIcons()
{
    if (!mainWindow)
        return;
    Tools *tools = Tools::instance();
    ExistingFiles files;
    for (auto group = tasksBySuffix.cbegin(); group != tasksBySuffix.cend(); ++group) {
        QIcon icon = DesktopTools::instance()->GetFileIcon(group.key(), true);
        if (icon.isNull()) {
            for (Task *task : group.value()) {
                const QString path = task->LocalPath(tools->FixPath(task->folder));
                if (!path.isEmpty() && files.Exists(path)) {
                    icon = DesktopTools::instance()->GetFileIcon(path, false);
                    break;
                }
            }
        }
        if (icon.isNull())
            icon = DesktopTools::instance()->GetFileIcon(group.key(), false);
        for (Task *task : group.value()) {
            if (QTreeWidgetItem *row = task->activeRow ? task->activeRow : task->finishedRow)
                row->setData(0, Qt::DecorationRole, icon);
        }
    }
    tasksBySuffix.clear();
    for (MyListWidget *list : qAsConst(tables)) {
        if (list)
            list->setSortingEnabled(true);
    }
}
