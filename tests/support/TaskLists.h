#pragma once

#include <QList>
#include <QString>

#include <memory>

class MyListWidget;
class QObject;
class Task;

// The task collection as the main window hands it over: its four lists, in
// the order of the collection's list numbers, and the object its tasks are
// children of. Going away it deletes the tasks and the lists, leaves the
// collection empty and unloaded and drops the host-server connection a task
// may have opened, so the next test starts from nothing.
class TaskLists
{
public:
    TaskLists();
    ~TaskLists();
    Q_DISABLE_COPY(TaskLists)

    // Reads the queue file, as a start of the program does.
    void Load();
    // What a new start of the program sees: no tasks and no rows, then the
    // queue file read again.
    void Restart();
    // A download (or upload) of `hashcode` to (or from) `folder`, with its
    // row in the active list, added to the collection; nullptr when the
    // collection refuses it.
    Task *AddTask(const QString &hashcode, const QString &folder, bool upload = false);

    QObject *owner() const { return m_owner.get(); }
    MyListWidget *list(int which) const { return m_lists.at(which); }
    const QList<MyListWidget *> &lists() const { return m_lists; }

private:
    std::unique_ptr<QObject> m_owner;
    QList<MyListWidget *> m_lists;
};
