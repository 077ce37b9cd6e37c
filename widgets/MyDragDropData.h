#pragma once

#include <QList>
#include <QMetaType>
#include <QPixmap>
#include <QPoint>
#include <QPointer>

class MyListWidget;
class QTreeWidgetItem;
class Task;

// What a drag of list rows carries. Transfers go on while the user drags,
// so tasks are guarded and the rows are checked against their list before
// use (MyListWidget::dropEvent keeps only those still in it and still
// showing the same task).
struct MyDragDropData
{
    QList<QPointer<Task>> tasks; // the selected tasks at drag start
    QPointer<MyListWidget> source; // null once the source list is gone
    QList<QTreeWidgetItem *> items; // the selected rows at drag start, in selection order
    // The task each of `items` showed at drag start. An address alone does
    // not tell a row: one deleted during the drag may be followed by a new
    // row, for another transfer, at the same address.
    QList<QPointer<Task>> itemTasks;
    QPoint dropPosition; // set in the copy that taskDropped carries
    QPixmap pixmap; // picture of the dragged rows (the visible ones, capped)
};
Q_DECLARE_METATYPE(MyDragDropData)
