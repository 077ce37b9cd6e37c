// Tasks: the collection of every task, and the running of their transfers
// (the limits, the next queued start, the rescue of stranded ones).
#include "Tasks.h"

#include "core/Global.h"
#include "core/Logging.h"
#include "core/ServiceConfig.h"
#include "core/Singleton.h"
#include "transfer/OwnFile.h"
#include "widgets/MyListWidget.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QTreeWidgetItem>

#include <algorithm>
#include <utility>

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

bool Tasks::Add(Task *task)
{
    QMutexLocker locker(&mutex);
    IndexPaths();
    if (!task->isUpload()) {
        // The folder as it is when the download joins is the one it writes
        // into: a link there leads where it leads now, for the user chose it.
        task->SetChosenFolder(OwnFile::FolderAt(task->folder()));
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
    ChangeList([this, task] {
        tasks.append(task);
        IndexPath(task);
    });
    unsaved.Add(task);
    locker.unlock();
    Save(false);
    return true;
}

void Tasks::RemoveFromList(Task *task, bool keep)
{
    if (!task)
        return;
    // A task out of the collection already is only freed: its rows have
    // gone since, and nothing else holds it.
    if (task->status == Task::Removed) {
        if (!keep)
            task->deleteLater();
        return;
    }
    {
        QMutexLocker locker(&mutex);
        // Forgotten before the removal: taking the tasks of a bulk delete
        // out of the index one by one would cost the window more than
        // making it anew where it is next needed.
        ForgetPaths();
        task->indexedPath = QByteArray();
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

QList<Task *> Tasks::ChangedTasks::Take()
{
    QList<Task *> taken;
    taken.reserve(listed.size());
    for (Task *task : qAsConst(listed)) {
        if (task) {
            task->*place = -1;
            taken.append(task);
        }
    }
    listed.clear();
    return taken;
}

void Tasks::TellQueueChanged()
{
    if (queueChangeTold)
        return;
    queueChangeTold = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            queueChangeTold = false;
            emit queueChanged();
        },
        Qt::QueuedConnection);
}

void Tasks::DeleteRowsLater(Task *task, Task::RowType type, bool removeFromList)
{
    // Later: the removal may be asked for in a handler of the row's list,
    // or of the task's transfer.
    if (rowsGoing.empty())
        QMetaObject::invokeMethod(this, &Tasks::DeleteGoingRows, Qt::QueuedConnection);
    rowsGoing.push_back({ task, type, removeFromList });
}

void Tasks::DeleteGoingRows()
{
    const std::vector<GoingRows> going = std::exchange(rowsGoing, {});
    QHash<MyListWidget *, QList<QTreeWidgetItem *>> byList;
    QList<Task *> leaving;
    for (const GoingRows &rows : going) {
        if (!rows.task)
            continue;
        for (QTreeWidgetItem *row : rows.task->TakeRows(rows.type))
            byList[static_cast<MyListWidget *>(row->treeWidget())] << row;
        // One out of the collection already is only freed, with no save.
        if (rows.removeFromList && rows.task->status == Task::Removed)
            rows.task->deleteLater();
        else if (rows.removeFromList)
            leaving << rows.task;
    }
    for (auto list = byList.cbegin(); list != byList.cend(); ++list)
        list.key()->DeleteRows(list.value());
    if (leaving.isEmpty())
        return;
    const Batch batch(Batch::SaveAtEnd);
    for (Task *task : qAsConst(leaving))
        RemoveFromList(task, false);
}

QObject *Tasks::HolderIn(QObject *window)
{
    if (!window)
        return nullptr;
    if (!holder || holder->parent() != window) {
        static const QString name = QStringLiteral("tasks");
        holder = window->findChild<QObject *>(name, Qt::FindDirectChildrenOnly);
        if (!holder) {
            holder = new QObject(window);
            holder->setObjectName(name);
        }
    }
    return holder;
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
        if (!task || task->isUpload() == download)
            continue;
        // A free account's download waiting for its slot holds it already.
        if (task->status != Task::Transferring && task->status != Task::Starting && task->status != Task::Awaiting)
            continue;
        if (serverId >= 0 && task->hashcode().serverId != serverId)
            continue;
        ++count;
    }
    return count;
}

bool Tasks::HasActiveTasks(bool download) const
{
    return std::any_of(tasks.cbegin(), tasks.cend(), [download](const Task *task) {
        return task && task->isUpload() != download
            && (task->status == Task::Transferring || task->status == Task::Starting || task->status == Task::Awaiting);
    });
}

void Tasks::ResetLoaded()
{
    // As at the end of a run: the queue saved so far is in its files, which
    // are let go of.
    ReleaseQueueFiles();
    loaded = false;
    tasksBySuffix.clear();
    strandCheck.stop();
    strandSuspects.clear();
}

void Tasks::ShowInLanguage()
{
    QList<Task *> all;
    {
        QMutexLocker locker(&mutex);
        all = tasks;
    }
    // In one change of the lists: row by row, each would be told to its
    // views, measured and sorted on its own.
    MyListWidget::ChangeAllRows(tables, [&all] {
        for (Task *task : qAsConst(all))
            task->ShowInLanguage();
    });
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
        if (!task || (!both && task->isUpload() == download))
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
        for (Task *task : qAsConst(tasks)) {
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
