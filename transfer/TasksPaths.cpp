// Tasks: the free-name rule of downloads, with the index of the paths the
// tasks of the collection hold.
#include "Tasks.h"

#include "core/Tools.h"
#include "transfer/OwnFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

bool Tasks::PathTaken(const Task *task, const QString &path) const
{
    if (OwnFile::Look(path, FileIdentity()) != OwnFile::Found::Nothing)
        return true;
    const QByteArray key = QFile::encodeName(path);
    for (auto other = pathIndex.constFind(key); other != pathIndex.cend() && other.key() == key; ++other) {
        const Task *holder = other.value();
        if (holder != task && !holder->isUpload && holder->status != Task::Done && holder->status != Task::Removed
            && QFile::encodeName(holder->LocalPath()) == key)
            return true;
    }
    return false;
}

QString Tasks::FreeNameBeside(const Task *task, const QString &path) const
{
    const QFileInfo info(path);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 2; n < 10000; ++n) {
        // As the name will be used: cleaned, so that what is checked is
        // what is written.
        const QString candidate = info.dir().filePath(
            Tools::instance()->CleanFilename(QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix)));
        if (!PathTaken(task, candidate))
            return candidate;
    }
    return QString();
}

void Tasks::IndexPaths()
{
    if (tasks.isSharedWith(indexedTasks))
        return;
    pathIndex.clear();
    highestId = 0;
    for (Task *task : qAsConst(tasks)) {
        if (!task)
            continue;
        if (!task->isUpload)
            pathIndex.insert(QFile::encodeName(task->LocalPath()), task);
        highestId = qMax(highestId, task->id);
    }
    indexedTasks = tasks;
}

void Tasks::ForgetPaths()
{
    pathIndex.clear();
    indexedTasks = QList<Task *>();
}

void Tasks::PathChanged()
{
    QMutexLocker locker(&mutex);
    ForgetPaths();
}

QString Tasks::FreePath(const Task *task, const QString &dir)
{
    QMutexLocker locker(&mutex);
    IndexPaths();
    const QString path = task->LocalPath(dir);
    if (path.isEmpty() || !PathTaken(task, path))
        return path;
    return FreeNameBeside(task, path);
}

bool Tasks::GiveFreeName(Task *task)
{
    QMutexLocker locker(&mutex);
    IndexPaths();
    const QString path = task->LocalPath();
    const QString free = path.isEmpty() ? QString() : FreeNameBeside(task, path);
    if (free.isEmpty() || !task->TakeName(QFileInfo(free).fileName()))
        return false;
    ForgetPaths();
    return true;
}
