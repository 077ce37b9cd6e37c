// Zevra: what the status bar's files label counts, the selected tasks or the
// queue, kept between ticks until the tasks it counts change.
#include "Zevra.h"

#include "transfer/Tasks.h"
#include "widgets/MyListWidget.h"

#include <QMutexLocker>

namespace {
// Whether the files label counts a task while nothing is selected: the
// tasks of a finished list, the queued ones of an active list. A task's
// rows live in the lists of its direction, so its own fields tell, and the
// 2 s tick need not read every row of a list of 100,000. The fields that
// rule out most tasks come first.
bool Unselected(const Task *task, bool upload, bool finished)
{
    return (finished ? task->finishedRow != nullptr : task->status == Task::Queued && task->activeRow)
        && task->isUpload == upload;
}
} // namespace

void Zevra::FileFigures::Add(const Task *task)
{
    ++count;
    total += task->hashcode.fileSize;
    AddIdle(task);
}

void Zevra::FileFigures::AddIdle(const Task *task)
{
    if (!task->isActive())
        remainingIdle += quint64(qMax<qint64>(0, task->hashcode.fileSize - qint64(task->doneBytes)));
}

const Zevra::FileFigures &Zevra::UnselectedFigures(bool upload, bool finished)
{
    const QList<Task *> &tasks = Tasks::instance()->tasks;
    KeptFigures &kept = keptFigures;
    if (kept.counted && kept.upload == upload && kept.finished == finished && kept.changes == Task::changes
        && kept.tasks.isSharedWith(tasks))
        return kept.figures;
    kept.figures = FileFigures();
    for (const Task *task : tasks) {
        if (Unselected(task, upload, finished))
            kept.figures.Add(task);
        // What a paused or failed transfer still lacks is left too.
        else if (!finished && task->activeRow && task->isUpload == upload)
            kept.figures.AddIdle(task);
    }
    kept.counted = true;
    kept.upload = upload;
    kept.finished = finished;
    kept.changes = Task::changes;
    kept.tasks = tasks;
    return kept.figures;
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
