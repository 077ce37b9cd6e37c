#include "QueueReadBack.h"

#include "transfer/QueueFile.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"

namespace {
// The fields in which the two records differ.
QStringList FieldsApart(const QueueFile::Record &a, const QueueFile::Record &b)
{
    QStringList apart;
    const auto check = [&apart](bool same, const char *name) {
        if (!same)
            apart << QLatin1String(name);
    };
    check(a.hashcode == b.hashcode, "hashcode");
    check(a.isUpload == b.isUpload, "direction");
    check(a.folder == b.folder, "folder");
    check(a.status == b.status, "status");
    check(a.elapsedMs == b.elapsedMs, "time spent");
    check(a.deleteKey == b.deleteKey, "deletion key");
    check(a.date == b.date, "date");
    check(a.tries == b.tries, "tries");
    check(a.ownFile == b.ownFile, "own file");
    check(a.chosenFolder == b.chosenFolder, "chosen folder");
    check(a.failure == b.failure && a.failureCause == b.failureCause, "failure");
    check(a.failureShape == b.failureShape && a.failureCode == b.failureCode && a.failureSource == b.failureSource
            && a.failureFolder == b.failureFolder,
        "what the failure was");
    check(a.moveLeftovers == b.moveLeftovers, "what a move leaves");
    return apart;
}
} // namespace

QString QueueReadBackDiffers()
{
    Tasks *tasks = Tasks::instance();
    if (!tasks->Loaded())
        return QString();
    // A save writes only the tasks told changed: a change not told stays
    // out of the file, which the comparison finds.
    tasks->Save(false);
    if (!tasks->WaitForSaves())
        return QStringLiteral("the queue file was not written in time");
    QList<QueueFile::Record> stored;
    const QStringList damage = Tasks::ReadStored(&stored);
    if (!damage.isEmpty())
        return QStringLiteral("the queue file ") + damage.join(QStringLiteral("; "));
    QList<QueueFile::Record> fresh;
    for (const Task *task : qAsConst(tasks->tasks)) {
        if (task->status == Task::Removed || (!task->activeRow && !task->finishedRow))
            continue;
        QueueFile::Record record = Tasks::RecordOf(task);
        record.status = task->status;
        fresh.append(record);
    }
    if (stored.size() != fresh.size())
        return QStringLiteral("%1 records read back for %2 tasks").arg(stored.size()).arg(fresh.size());
    // Compared as they are written: a local date reads back in a zone of its
    // own, which is written as local again.
    for (int i = 0; i < fresh.size(); ++i) {
        if (QueueFile::Write({ stored.at(i) }) != QueueFile::Write({ fresh.at(i) }))
            return QStringLiteral("record %1 of %2 differs from its task in: %3")
                .arg(i + 1)
                .arg(fresh.size())
                .arg(FieldsApart(stored.at(i), fresh.at(i)).join(QStringLiteral(", ")));
    }
    return QString();
}
