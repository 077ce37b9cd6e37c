/*
 * Builds the task collection as the main window does: four list widgets handed to the Tasks
 * singleton and one owner object that parents every task. Load and AddTask fill the collection.
 * Restart and the destructor tear it down in a fixed order: the owner first, then the posted
 * deletions, then the lists and the collection's state.
 */
#include "TaskLists.h"

#include "core/ZevraHostClient.h"
#include "support/TaskMetaTypes.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"
#include "widgets/MyListWidget.h"

#include <QCoreApplication>

TaskLists::TaskLists()
    : m_owner(std::make_unique<QObject>())
{
    RegisterTaskMetaTypes();
    // Four lists in the collection's list order, so Tasks::UploadList and Tasks::DownloadList
    // index into them.
    for (int i = 0; i < 4; ++i)
        m_lists << new MyListWidget;
    Tasks *tasks = Tasks::instance();
    tasks->tables = m_lists;
    tasks->ResetLoaded();
}

TaskLists::~TaskLists()
{
    // Deleting the owner deletes every task parented to it.
    m_owner.reset();
    // What the tasks left to deleteLater() goes before the lists their rows
    // are in.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ZevraHostClient::ResetInstance();
    qDeleteAll(m_lists);
    Tasks *tasks = Tasks::instance();
    tasks->tables.clear();
    tasks->tasks.clear();
    // The icons of the deleted tasks are no longer wanted by the icon pass
    // that loading posted.
    tasks->tasksBySuffix.clear();
    tasks->ResetLoaded();
}

void TaskLists::Load()
{
    Tasks::instance()->Load(m_owner.get());
}

void TaskLists::Restart()
{
    // The same order as the destructor, but the lists are only emptied and kept before the
    // collection loads again under a fresh owner.
    m_owner.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (MyListWidget *list : qAsConst(m_lists))
        list->clear();
    Tasks *tasks = Tasks::instance();
    tasks->tasks.clear();
    tasks->tasksBySuffix.clear();
    tasks->ResetLoaded();
    m_owner = std::make_unique<QObject>();
    Load();
}

Task *TaskLists::AddTask(const QString &hashcode, const QString &folder, bool upload)
{
    auto *task = new Task(m_owner.get());
    task->SetHashcode(hashcode);
    task->SetUpload(upload);
    task->SetFolder(folder);
    // The row goes into the upload list or the download list by direction, as an active row,
    // before the collection is offered the task.
    task->PrepareRow(m_lists.at(upload ? Tasks::UploadList : Tasks::DownloadList), Task::ActiveRow);
    return Tasks::instance()->Add(task) ? task : nullptr;
}
