#include "Tasks.h"

#include "transfer/Task.h"

Tasks *Tasks::instance()
{
    static QMutex mutex;
    static Tasks *m_Instance = nullptr;
    QMutexLocker locker(&mutex);
    if (!m_Instance)
        m_Instance = new Tasks;
    return m_Instance;
}

void Tasks::RemoveFromList(Task *task, bool keep)
{
    if (!task)
        return;
    {
        QMutexLocker locker(&mutex);
        tasks.removeAll(task);
        task->status = Task::Removed;
        if (!keep)
            task->deleteLater();
    }
    Save(false);
}

void Tasks::Save(bool stopActive)
{
    if (batch && !stopActive)
        return;
    // The queue file is not kept yet.
}
