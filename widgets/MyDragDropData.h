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
// use (MyListWidget::dropEvent keeps only those still in it).
struct MyDragDropData
{
    QList<QPointer<Task>> tasks; // the selected tasks at drag start
    QPointer<MyListWidget> source; // null once the source list is gone
    QList<QTreeWidgetItem *> items; // the selected rows at drag start, in selection order
    QPoint dropPosition; // set in the copy that taskDropped carries
    QPixmap pixmap; // picture of the dragged rows (the visible ones, capped)
};
Q_DECLARE_METATYPE(MyDragDropData)
