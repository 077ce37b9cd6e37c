/*
 * Registers the three types under the names that signal signatures use, so queued connections can
 * carry them.
 */
#include "TaskMetaTypes.h"

#include "transfer/Task.h"
#include "widgets/MyListWidget.h"

#include <QMetaType>

void RegisterTaskMetaTypes()
{
    qRegisterMetaType<Task::TaskStatus>("Task::TaskStatus");
    qRegisterMetaType<Task::RowType>("Task::RowType");
    qRegisterMetaType<MyListWidget *>("MyListWidget *");
}
