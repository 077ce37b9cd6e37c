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
#include <QThreadPool>

#include <utility>

namespace {
// What a download records as its own file while it makes it: no file's, as
// every file has an inode, and no file at all to whatever else reads it.
const FileIdentity MakingFile { 0, 0, -1 };
// From this many downloads on, the path index is freed off the window's
// thread.
constexpr int LargePathIndex = 4096;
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
    // Ids only grow: one a removed task had is not given out again.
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
    task->indexedPath = QFile::encodeName(task->LocalPath());
    pathIndex.insert(task->indexedPath, task);
}

void Tasks::UnindexPath(Task *task)
{
    if (task->indexedPath.isNull())
        return;
    pathIndex.remove(std::exchange(task->indexedPath, QByteArray()), task);
}

void Tasks::ChangeList(const std::function<void()> &change)
{
    // An index out of step is made anew where it is next needed, not here:
    // a save changes the list too.
    const bool inStep = tasks.isSharedWith(indexedTasks);
    // The index's copy of the list lets go first: it would make the change
    // copy the whole list.
    indexedTasks = QList<Task *>();
    change();
    if (inStep)
        indexedTasks = tasks;
}

void Tasks::ForgetPaths()
{
    // The index of a long queue holds a block for every download: freed
    // here, they would hold the window at the first of many removals. The
    // pool frees them; the program's end waits for it.
    if (pathIndex.size() >= LargePathIndex) {
        QThreadPool::globalInstance()->start([index = std::exchange(pathIndex, {})] { Q_UNUSED(index) });
    } else {
        pathIndex.clear();
    }
    indexedTasks = QList<Task *>();
}

void Tasks::PathChanged(Task *task)
{
    QMutexLocker locker(&mutex);
    // Only a download of an index in step is indexed anew: one not yet
    // added or gone already holds no path, and an index out of step is made
    // anew where it is next needed.
    if (tasks.isSharedWith(indexedTasks) && !task->indexedPath.isNull())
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
