// Zevra: what the status bar's files label counts, the selected tasks or the
// queue, kept between ticks until the tasks it counts change.
#include "Zevra.h"

#include "transfer/Tasks.h"
#include "widgets/MyListWidget.h"

#include <QMutexLocker>

void Zevra::FileFigures::Add(const Task *task)
{
    ++count;
    total += task->hashcode().fileSize;
    AddIdle(task);
}

void Zevra::FileFigures::AddIdle(const Task *task)
{
    if (!task->isActive())
        remainingIdle += quint64(qMax<qint64>(0, task->hashcode().fileSize - qint64(task->doneBytes)));
}

Zevra::FileFigures &Zevra::FileFigures::operator+=(const FileFigures &other)
{
    count += other.count;
    total += other.total;
    remainingIdle += other.remainingIdle;
    return *this;
}

Zevra::FileFigures &Zevra::FileFigures::operator-=(const FileFigures &other)
{
    count -= other.count;
    total -= other.total;
    remainingIdle -= other.remainingIdle;
    return *this;
}

Zevra::FiguresShare Zevra::ShareOf(const Task *task)
{
    // A task's rows live in the lists of its direction, so its own fields
    // tell which lists count it: a finished list all its tasks, an active
    // list its queued ones, and what a paused or failed one still lacks.
    FiguresShare share;
    share.upload = task->isUpload();
    if (task->finishedRow)
        share.finished.Add(task);
    if (task->activeRow) {
        if (task->status == Task::Queued)
            share.active.Add(task);
        else
            share.active.AddIdle(task);
    }
    return share;
}

void Zevra::KeptFigures::Add(const FiguresShare &share, int sign)
{
    for (const bool finished : { false, true }) {
        FileFigures &figure = figures[share.upload][finished];
        const FileFigures &part = finished ? share.finished : share.active;
        if (sign > 0)
            figure += part;
        else
            figure -= part;
    }
}

const Zevra::FileFigures &Zevra::UnselectedFigures(bool upload, bool finished)
{
    Tasks *tasks = Tasks::instance();
    KeptFigures &kept = keptFigures;
    const QList<Task *> changed = tasks->TakeUncounted();
    if (kept.counted) {
        for (const Task *task : changed) {
            const auto known = kept.shares.find(task);
            if (known != kept.shares.end())
                kept.Add(*known, -1);
            if (task->status == Task::Removed) {
                if (known != kept.shares.end())
                    kept.shares.erase(known);
                continue;
            }
            const FiguresShare share = ShareOf(task);
            kept.Add(share, +1);
            kept.shares.insert(task, share);
        }
    }
    // Every task of the collection is counted once: a task that went
    // without being told (its status set Removed) is counted anew with the
    // rest, as is the collection the first time.
    if (!kept.counted || kept.shares.size() != tasks->tasks.size()) {
        kept = KeptFigures();
        kept.shares.reserve(tasks->tasks.size());
        for (const Task *task : qAsConst(tasks->tasks)) {
            const FiguresShare share = ShareOf(task);
            kept.Add(share, +1);
            kept.shares.insert(task, share);
        }
        kept.counted = true;
    }
    return kept.figures[upload][finished];
}

const Zevra::FileFigures &Zevra::SelectedFigures(MyListWidget *list)
{
    Tasks *tasks = Tasks::instance();
    KeptSelection &kept = keptSelection;
    // Reading which rows are selected walks every selected row, which with
    // a long queue selected would be most of a tick: it is read again only
    // once the selection or the collection has changed. A task leaves the
    // collection before it is deleted, so the tasks kept are alive.
    if (!kept.read || kept.list != list || kept.selectionChanges != selectionChanges
        || !kept.collection.isSharedWith(tasks->tasks)) {
        kept.selected = list->getSelectedTasks();
        kept.collection = tasks->tasks;
        kept.list = list;
        kept.selectionChanges = selectionChanges;
        kept.read = true;
        kept.counted = false;
    }
    QMutexLocker lock(&tasks->mutex);
    // A selected task that starts, stops or ends changes what is left.
    if (kept.counted && kept.changes == Task::changes)
        return kept.figures;
    kept.figures = FileFigures();
    for (const Task *task : qAsConst(kept.selected))
        kept.figures.Add(task);
    kept.counted = true;
    kept.changes = Task::changes;
    return kept.figures;
}
