#pragma once

#include <QList>
#include <QMutex>
#include <QObject>

class Task;

// Every download and upload task. One instance, never destroyed; used from
// the GUI thread.
class Tasks : public QObject
{
    Q_OBJECT

public:
    static Tasks *instance();

    // Takes the task out of the collection and marks it Removed; unless
    // `keep`, it is deleted later.
    void RemoveFromList(Task *task, bool keep);
    // Writes the queue file, unless `batch` is set and `stopActive` is not.
    void Save(bool stopActive);

    QList<Task *> tasks;
    QMutex mutex;
    bool batch = false;

private:
    Tasks() = default;
};
