// The rows that show a task in the transfer lists.
#include "Task.h"

#include "transfer/Tasks.h"
#include "widgets/MyListWidget.h"
#include "widgets/MyListWidgetItem.h"

#include <QMutexLocker>

void Task::PrepareRow(MyListWidget *table, Task::RowType type, const QIcon &icon, bool sorting)
{
    QMutexLocker locker(&mutex);
    if (sorting)
        table->setSortingEnabled(false);
    MyListWidgetItem *row = new MyListWidgetItem(table);
    row->setData(0, Qt::DecorationRole, icon);
    row->setText(0, hashcode.fileName);
    row->setData(0, Qt::UserRole, QVariant::fromValue(this));
    if (type == FinishedRow)
        finishedRow = row;
    else
        activeRow = row;
    if (sorting)
        table->setSortingEnabled(true);
}

void Task::setTableStatus(Task::TaskStatus status, const QString &text)
{
    QMutexLocker locker(&mutex);
    if (!activeRow || !activeRow->treeWidget())
        return;
    QString shown = text;
    if (shown.isEmpty()) {
        switch (status) {
        case Connecting: shown = tr("Connecting..."); break;
        case Uploading: shown = tr("Uploading..."); break;
        case Downloading: shown = tr("Downloading..."); break;
        case Queueing: shown = tr("Queueing..."); break;
        case Deleting: shown = tr("Deleting..."); break;
        case Queued: shown = tr("Queued"); break;
        case Done: shown = tr("Done"); break;
        case Paused: shown = tr("Paused"); break;
        default: break;
        }
    }
    if (!shown.isEmpty())
        activeRow->setText(StatusColumn, shown);
}

void Task::DeleteWholeRow(Task::RowType type, bool removeFromList)
{
    QMutexLocker locker(&mutex);
    const auto take = [](QTreeWidgetItem *&row) {
        if (row && qobject_cast<MyListWidget *>(row->treeWidget())) {
            delete row;
            row = nullptr;
        }
    };
    if (type == ActiveRow || type == BothRows)
        take(activeRow);
    if (type == FinishedRow || type == BothRows)
        take(finishedRow);
    if (removeFromList)
        Tasks::instance()->RemoveFromList(this, false);
}
