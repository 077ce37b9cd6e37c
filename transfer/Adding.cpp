#include "Adding.h"

#include "core/Global.h"
#include "core/Logging.h"
#include "core/Tools.h"
#include "transfer/Servers.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"

#include <QDir>

#include <memory>

Adding::Result Adding::AddDownload(QObject *owner, const QString &hashcode, const QString &folder, bool queueOnly)
{
    if (!(Global::UserAccount.permissionFlags & Account::MayDownload) || hashcode.isEmpty() || folder.isEmpty()
        || Global::ProgramState.quitting)
        return { Outcome::Ignored, QString() };

    auto task = std::make_unique<Task>(owner);
    task->folder = folder;
    task->isUpload = false;
    // A name that would lead out of the folder ("../x") has no local path:
    // such a code is refused like one that does not read.
    if (!task->hashcode.Decrypt(hashcode) || task->LocalPath().isEmpty())
        return { Outcome::InvalidHashcode, tr("Invalid hashcode!") };
    if (!Servers::instance()->GetServerById(task->hashcode.serverId).downloadEnabled)
        return { Outcome::DownloadsDisabled, tr("Unfortunately downloads from this server were disabled.") };
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        qCWarning(lcTransfer) << "Cannot make the download folder" << folder;

    Tools *tools = Tools::instance();
    const QIcon icon = tools->GetFileIcon(tools->CleanFilename(task->hashcode.fileName), false);
    Tasks *tasks = Tasks::instance();
    {
        // The folder is set before the task joins the collection: a name
        // another task or file holds there is replaced by a free one. No
        // save comes between joining and the row: a task without its row
        // would leave the queue.
        const Tasks::Batch batch;
        if (!tasks->Add(task.get()))
            return { Outcome::NotAdded, QString() };
        task->PrepareRow(tasks->tables.value(Tasks::DownloadList), Task::ActiveRow, icon, false);
    }
    QueueOrStart(task.get(), queueOnly);
    tasks->Save(false);
    return { Outcome::Added, QString(), task.release() };
}

void Adding::QueueOrStart(Task *task, bool queueOnly)
{
    if (queueOnly || Tasks::instance()->HasActiveTasks(!task->isUpload)) {
        task->status = Task::Queued;
        task->setTableStatus(Task::Queued, QString());
    } else {
        task->ScheduleStart();
    }
    task->doneBytes = 0;
}
