// Tasks: the queue file "tasks.bin" and its journal: the save, in the order
// of the rows, held back by a batch, made of the records kept from the last
// save and written on a thread of its own, and the reading, ahead of the
// load on a thread of its own.
#include "Tasks.h"

#include "core/Clock.h"
#include "core/Logging.h"
#include "core/Tools.h"
#include "transfer/QueueFile.h"
#include "transfer/QueueJournal.h"
#include "widgets/MyListWidget.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPointer>
#include <QTreeWidgetItem>

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {
// The order the queued tasks of one direction were last put in, and whether
// rows of that direction's active list were added, moved or sorted since.
// Kept beside the one collection of tasks of the program.
struct QueueOrder
{
    QPointer<MyListWidget> list;
    bool rowsMoved = true;
    QVector<Task *> queued;
};
QueueOrder queueOrders[2];

// Whether `now` is `before` with some tasks left out, in the same order.
bool KeptOrder(const QVector<Task *> &before, const QVector<Task *> &now)
{
    int at = 0;
    for (Task *task : now) {
        while (at < before.size() && before.at(at) != task)
            ++at;
        if (at == before.size())
            return false;
        ++at;
    }
    return true;
}
} // namespace

QString Tasks::QueueFilePath()
{
    return Tools::instance()->GetSettingsFile(QStringLiteral("tasks.bin"));
}

Tasks::~Tasks()
{
    EndReadAhead();
}

bool Tasks::queueSorting(Task *a, Task *b)
{
    if (!a || !b || !a->activeRow || !b->activeRow || a->status != Task::Queued || b->status != Task::Queued
        || a->isUpload() != b->isUpload())
        return false;
    const auto index = [](QTreeWidgetItem *row) {
        QTreeWidget *list = row->treeWidget();
        return list ? list->indexOfTopLevelItem(row) : -1;
    };
    return index(a->activeRow) < index(b->activeRow);
}

void Tasks::SortQueue(const QList<Task *> &changed)
{
    // Comparing everything with queueSorting is no ordering a sort may rely
    // on (a queued task and a finished one are "equal", two queued tasks are
    // not), and each row index costs a walk of its list. Instead the queued
    // tasks of each direction are put in row order among the places they
    // already hold. Queued tasks have their rows in the two active lists.
    for (const bool upload : { false, true }) {
        MyListWidget *list = tables.value(upload ? UploadList : DownloadList);
        QueueOrder &order = queueOrders[upload];
        if (order.list != list) {
            // Told of every change of the rows' order from now on.
            order.list = list;
            order.rowsMoved = true;
            if (list) {
                const auto moved = [&order] { order.rowsMoved = true; };
                QAbstractItemModel *rows = list->model();
                connect(rows, &QAbstractItemModel::rowsInserted, this, moved);
                connect(rows, &QAbstractItemModel::rowsMoved, this, moved);
                connect(rows, &QAbstractItemModel::layoutChanged, this, moved);
                connect(rows, &QAbstractItemModel::modelReset, this, moved);
            }
        }
        // While no row moved, the queued tasks keep the order of their rows
        // unless a task was queued again since, whose place among the
        // tasks may be anywhere.
        const bool queuedAgain = std::any_of(changed.cbegin(), changed.cend(), [upload](const Task *task) {
            return task->isUpload() == upload && task->status == Task::Queued
                && (!task->savedRecord || task->savedRecord->fields.status != Task::Queued);
        });
        if (!order.rowsMoved && !queuedAgain)
            continue;
        QList<int> places;
        QVector<Task *> queued;
        for (int i = 0; i < tasks.size(); ++i) {
            Task *task = tasks.at(i);
            if (task->status == Task::Queued && task->isUpload() == upload && task->activeRow
                && task->activeRow->treeWidget()) {
                places.append(i);
                queued.append(task);
            }
        }
        // While no row moved, queued tasks that kept their order since it
        // was last made keep the order of their rows: a long queue is
        // sorted again only when its rows are.
        if (!order.rowsMoved && KeptOrder(order.queued, queued)) {
            order.queued = queued;
            continue;
        }
        // Each row's number, looked up among the rows ordered in memory: a
        // table of a long list's rows would cost a node for each.
        std::vector<std::pair<const QTreeWidgetItem *, int>> rowIndex;
        if (list) {
            rowIndex.reserve(size_t(list->topLevelItemCount()));
            for (int i = 0, n = list->topLevelItemCount(); i < n; ++i)
                rowIndex.emplace_back(list->topLevelItem(i), i);
            std::sort(rowIndex.begin(), rowIndex.end());
        }
        // Each task by the number of its row, looked up once; one in no row
        // of the list goes first.
        std::vector<std::pair<int, Task *>> byRow;
        byRow.reserve(size_t(queued.size()));
        for (Task *task : qAsConst(queued)) {
            const auto found = std::lower_bound(rowIndex.cbegin(), rowIndex.cend(),
                std::make_pair(static_cast<const QTreeWidgetItem *>(task->activeRow), std::numeric_limits<int>::min()));
            byRow.emplace_back(found != rowIndex.cend() && found->first == task->activeRow ? found->second : -1, task);
        }
        std::stable_sort(byRow.begin(), byRow.end(),
            [](const std::pair<int, Task *> &a, const std::pair<int, Task *> &b) { return a.first < b.first; });
        for (int i = 0; i < queued.size(); ++i)
            queued[i] = byRow[size_t(i)].second;
        // Only a changed place is written: a write detaches `tasks` from the
        // path index's copy, which is then made anew.
        for (int i = 0; i < places.size(); ++i) {
            if (tasks.at(places.at(i)) != queued.at(i))
                tasks[places.at(i)] = queued.at(i);
        }
        order.queued = queued;
        order.rowsMoved = false;
    }
}

QueueFile::Record Tasks::RecordOf(const Task *task)
{
    QueueFile::Record record;
    record.hashcode = task->hashcode().text;
    record.isUpload = task->isUpload();
    record.folder = task->folder();
    record.status = task->savedStatus;
    record.elapsedMs = task->elapsedMs();
    record.deleteKey = task->deleteKey();
    // Only a failed row tells of its failure after a restart.
    if (task->status == Task::Reconnecting || task->status == Task::Failed) {
        record.failure = task->failure();
        record.failureCause = task->failureCause();
        record.failureShape = task->failureReason().shape;
        record.failureCode = task->failureReason().code;
        record.failureSource = task->failureReason().cause;
        record.failureFolder = task->failureReason().folder;
    }
    record.date = task->date();
    record.tries = task->tries();
    record.ownFile = task->ownFile();
    record.chosenFolder = task->chosenFolder();
    record.moveLeftovers = task->moveLeftovers();
    return record;
}

void Tasks::Save(bool stopActive)
{
    if (!loaded || (batch > 0 && !stopActive))
        return;
    Write(stopActive);
}

bool Tasks::SaveCommitted()
{
    return loaded && Write(false, true) && WaitForSaves();
}

bool Tasks::ReleaseQueueFiles()
{
    const bool settled = writer.Settle(SaveWaitMs);
    if (!settled)
        qCWarning(lcQueue) << "The queue file is still being written after" << SaveWaitMs << "ms";
    return LogSaveFailures() && settled;
}

bool Tasks::Write(bool stopActive, bool flush)
{
    QueueFile::Parts version;
    // The records this version no longer holds, handed to the writing
    // thread to let go of: freeing those of a bulk change of many tasks
    // would hold the window.
    QueueFile::Parts released;
    QList<Task *> toPause;
    QList<Task *> rowless;
    {
        QMutexLocker locker(&mutex);
        // Only the tasks told changed since the last save are looked at: in a
        // long queue, few change between two saves.
        const QList<Task *> changed = TakeUnsaved(stopActive);
        const auto hasRow = [](Task *task) { return task->activeRow || task->finishedRow; };
        // A row is taken away only through its task, which counts as changed.
        // Such a task leaves the collection, where it still is: one removed
        // or not yet added has left, or never joined.
        QSet<Task *> leaving;
        for (Task *task : changed) {
            if (!hasRow(task) && task->status != Task::Removed)
                leaving.insert(task);
        }
        if (!leaving.isEmpty()) {
            // Read first: a write would detach `tasks` from its copies.
            for (Task *task : qAsConst(tasks)) {
                if (leaving.contains(task)) {
                    rowless.append(task);
                    task->indexedPath = QByteArray();
                }
            }
        }
        // As with a removal, the index of the paths is let go rather than
        // emptied task by task: a bulk delete leaves this way.
        if (!rowless.isEmpty())
            ForgetPaths();
        ChangeList([this, &leaving, &rowless, &changed] {
            if (!rowless.isEmpty())
                tasks.erase(std::remove_if(
                                tasks.begin(), tasks.end(), [&leaving](Task *task) { return leaving.contains(task); }),
                    tasks.end());
            SortQueue(changed);
        });
        // While the collection keeps the order the records were put in, a
        // changed record takes the place of the one it replaces.
        const bool sameOrder = recordedTasks.isSharedWith(tasks);
        QVector<std::shared_ptr<const QueueFile::Entry>> replaced;
        for (Task *task : changed) {
            // A task told changed may be out of the collection, or not yet in.
            const bool placed
                = task->savedAt >= 0 && task->savedAt < recordedTasks.size() && recordedTasks.at(task->savedAt) == task;
            if (task->status == Task::Removed || !hasRow(task) || (sameOrder && !placed))
                continue;
            // A transfer that runs on is saved with all the time it ran so far.
            task->CountTime();
            task->savedStatus = task->status;
            if (stopActive && StopsAtTheEnd(task))
                toPause.append(task);
            if (MakeRecord(task) && sameOrder) {
                replaced.append(
                    std::exchange(records[task->savedAt / QueueFile::PartSize][task->savedAt % QueueFile::PartSize],
                        task->savedRecord));
            }
            // A transfer or a move changes its task as it goes, and is
            // looked at again at every save until it is over.
            if (task->transfer || task->MovingFile())
                unsaved.Add(task);
        }
        if (!replaced.isEmpty())
            released.append(replaced);
        if (!sameOrder) {
            released += std::exchange(
                records, QueueFile::Parts((tasks.size() + QueueFile::PartSize - 1) / QueueFile::PartSize));
            for (int i = 0; i < tasks.size(); ++i) {
                Task *task = tasks.at(i);
                if (!task->savedRecord)
                    MakeRecord(task);
                task->savedAt = i;
                records[i / QueueFile::PartSize].append(task->savedRecord);
            }
            recordedTasks = tasks;
        }
        version = records;
    }
    // Outside the lock: a pause or a listener may come back here.
    for (Task *task : qAsConst(rowless))
        emit taskLeft(task);
    for (Task *task : qAsConst(toPause))
        task->Pause(Task::PauseImmediate);

    // A version still being written when the program ends is waited for.
    static const bool waitedForAtEnd = [] {
        qAddPostRoutine([] { instance()->WaitForSaves(); });
        return true;
    }();
    Q_UNUSED(waitedForAtEnd)
    writer.Write(QueueFilePath(), version, std::move(released), flush);
    return !stopActive || WaitForSaves();
}

void Tasks::KeepLoadedRecords(const QueueFile::Parts &parts, int count)
{
    // Every record read is a task's: the first save starts from the records
    // as read rather than making the whole queue's anew.
    if (tasks.size() != count)
        return;
    records = parts;
    recordedTasks = tasks;
    for (int i = 0; i < tasks.size(); ++i)
        tasks.at(i)->savedAt = i;
}

bool Tasks::MakeRecord(Task *task)
{
    // The record is made again only when it has changed: a task told
    // changed may have come back to what was saved.
    QueueFile::Record record = RecordOf(task);
    if (task->savedRecord && QueueFile::Same(record, task->savedRecord->fields))
        return false;
    // The journal knows the task by its key for as long as the queue keeps it.
    const quint64 key = task->savedRecord ? task->savedRecord->key : nextKey++;
    task->savedRecord = std::make_shared<const QueueFile::Entry>(std::move(record), key);
    return true;
}

bool Tasks::StopsAtTheEnd(const Task *task)
{
    return task->status == Task::Transferring || task->status == Task::Awaiting || task->status == Task::Reconnecting;
}

QList<Task *> Tasks::TakeUnsaved(bool stopActive)
{
    // The end of the program also pauses every transfer that runs or waits
    // for its next try, changed or not.
    if (stopActive) {
        for (Task *task : qAsConst(tasks)) {
            if (StopsAtTheEnd(task))
                unsaved.Add(task);
        }
    }
    return unsaved.Take();
}

bool Tasks::WaitForSaves()
{
    const bool written = writer.Wait(SaveWaitMs);
    if (!written)
        qCWarning(lcQueue) << "The queue file is still being written after" << SaveWaitMs << "ms";
    // Said now: the program may end before its event loop runs again.
    return LogSaveFailures() && written;
}

bool Tasks::LogSaveFailures()
{
    const QList<QPair<QString, QString>> failures = writer.TakeFailures();
    for (const auto &failure : failures)
        qCWarning(lcQueue) << "Cannot save the queue to" << failure.first << ":" << failure.second;
    return failures.isEmpty();
}

Tasks::Batch::Batch(Ending ending)
    : ending(ending)
{
    ++instance()->batch;
}

Tasks::Batch::~Batch()
{
    Tasks *tasks = instance();
    // A task's stop may end its batch after the count was set back to none.
    if (tasks->batch > 0)
        --tasks->batch;
    if (ending == SaveAtEnd)
        tasks->Save(false);
}

bool Tasks::SetAside(const QString &path, const QString &reason)
{
    const QString date = Clock::Now().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
    const QString aside = path + QLatin1Char('.') + date + QStringLiteral(".bad");
    if (QFile::rename(path, aside)) {
        qCWarning(lcQueue) << "The queue file" << reason << "; it is kept as" << aside;
        // Its journal goes with it: it follows that file alone.
        const QString journal = QueueJournal::PathBeside(path);
        const QString journalAside = journal + QLatin1Char('.') + date + QStringLiteral(".bad");
        if (QFile::exists(journal) && !QFile::rename(journal, journalAside))
            qCWarning(lcQueue) << "The queue's journal cannot be set aside as" << journalAside;
        return true;
    }
    qCWarning(lcQueue) << "The queue file" << reason << "and cannot be set aside as" << aside;
    return false;
}

void Tasks::ReadQueueFile(const QString &path, QueueRead *read)
{
    read->path = path;
    read->files = QueueJournal::ReadFiles(path);
}

void Tasks::ReadAhead()
{
    if (loaded || reader)
        return;
    const QString path = QueueFilePath();
    reader.reset(QThread::create([this, path] { ReadQueueFile(path, &readAhead); }));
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

QStringList Tasks::ReadStored(QList<QueueFile::Record> *records)
{
    QueueRead read;
    ReadQueueFile(QueueFilePath(), &read);
    *records = read.files.queue.records;
    return read.files.damage;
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
        read = QueueRead();
        ReadQueueFile(path, &read);
    }
    return read;
}
