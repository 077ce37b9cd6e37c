// Tasks: the free-name rule of downloads, with the index of the paths the
// tasks of the collection hold, and the file a download was making.
#include "Tasks.h"

#include "core/Logging.h"
#include "core/Tools.h"
#include "transfer/OwnFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

namespace {
// What a download records as its own file while it makes it: no file's, as
// every file has an inode, and no file at all to whatever else reads it.
const FileIdentity MakingFile { 0, 0, -1 };
} // namespace

bool Tasks::PathTaken(const Task *task, const QString &path) const
{
    if (OwnFile::Look(path, FileIdentity()) != OwnFile::Found::Nothing)
        return true;
    const QByteArray key = QFile::encodeName(path);
    for (auto other = pathIndex.constFind(key); other != pathIndex.cend() && other.key() == key; ++other) {
        const Task *holder = other.value();
        if (holder != task && !holder->isUpload() && holder->status != Task::Done && holder->status != Task::Removed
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
    indexedPaths.clear();
    highestId = 0;
    for (Task *task : qAsConst(tasks)) {
        if (task)
            IndexPath(task);
    }
    indexedTasks = tasks;
}

void Tasks::IndexPath(Task *task)
{
    highestId = qMax(highestId, task->id);
    if (task->isUpload())
        return;
    UnindexPath(task);
    const QByteArray key = QFile::encodeName(task->LocalPath());
    pathIndex.insert(key, task);
    indexedPaths.insert(task, key);
}

void Tasks::UnindexPath(const Task *task)
{
    const auto indexed = indexedPaths.find(task);
    if (indexed == indexedPaths.end())
        return;
    pathIndex.remove(indexed.value(), const_cast<Task *>(task));
    indexedPaths.erase(indexed);
}

void Tasks::ChangeList(const std::function<void()> &change)
{
    IndexPaths();
    // The index's copy of the list lets go first: it would make the change
    // copy the whole list.
    indexedTasks = QList<Task *>();
    change();
    indexedTasks = tasks;
}

void Tasks::PathChanged(Task *task)
{
    QMutexLocker locker(&mutex);
    IndexPaths();
    // Only a download of the collection is indexed: one not yet added or
    // gone already holds no path.
    if (indexedPaths.contains(task))
        IndexPath(task);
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
    IndexPath(task);
    return true;
}

void Tasks::MarkMakingFile(Task *task)
{
    task->SetOwnFile(MakingFile);
}

void Tasks::TakeMadeFile(Task *task)
{
    if (task->ownFile() != MakingFile)
        return;
    task->SetOwnFile(FileIdentity());
    // Only an empty regular file: the download made it and wrote nothing
    // into it before the program ended; anything else there is not its own.
    const QString path = task->LocalPath();
    const FileIdentity found = path.isEmpty() ? FileIdentity() : OwnFile::IdentityAt(path);
    qint64 size = -1;
    if (found.isNull() || OwnFile::Look(path, found, &size) != OwnFile::Found::Own || size != 0)
        return;
    task->SetOwnFile(found);
    qCInfo(lcQueue) << "A download takes up the empty file it had made at" << path;
}
