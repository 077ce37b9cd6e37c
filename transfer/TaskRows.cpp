// The rows that show a task in the transfer lists, what a completed
// transfer does to them, and the speed and time spent they show.
#include "Task.h"

#include "core/Clock.h"
#include "core/Global.h"
#include "core/SettingKeys.h"
#include "core/Tools.h"
#include "transfer/Tasks.h"
#include "widgets/ItemProgressBar.h"
#include "widgets/MyListWidget.h"
#include "widgets/MyListWidgetItem.h"

#include <QMutexLocker>

#include <limits>
#include <utility>

namespace {
void SetSortKind(QTreeWidgetItem *row, int column, MyListWidgetItem::ItemType kind)
{
    row->setData(column, MyListWidgetItem::SortKindRole, int(kind));
}
} // namespace

QString Task::AverageSpeed() const
{
    // The whole file over the whole time counted, in every run alike: the
    // time is kept with the queue, so a row shows the same average before
    // and after a restart, and its size and time columns bear it out.
    if (elapsedMs() <= 0)
        return tr("---");
    return Tools::instance()->ReadableSize(
               qint64(double(qMax<qint64>(hashcode().fileSize, 0)) / (elapsedMs() / 1000.0)))
        + tr("/s");
}

void Task::PrepareRow(MyListWidget *table, Task::RowType type, const QIcon &icon, bool sorting)
{
    QMutexLocker locker(&mutex);
    if (sorting)
        table->setSortingEnabled(false);
    table->addTopLevelItem(MakeRow(type, icon));
    if (sorting)
        table->setSortingEnabled(true);
}

QTreeWidgetItem *Task::MakeRow(Task::RowType type, const QIcon &icon)
{
    Tools *tools = Tools::instance();
    // Filled before it joins the list: a row in a list tells the list's
    // views of every cell written.
    MyListWidgetItem *row = new MyListWidgetItem();
    if (type == FinishedRow)
        SetSortKind(row, 4, MyListWidgetItem::DateItem);
    else
        SetSortKind(row, RemainingColumn, MyListWidgetItem::RemainingItem);
    // No icon yet shows as none: a queue's load gives its rows theirs
    // afterwards.
    if (!icon.isNull())
        row->setData(NameColumn, Qt::DecorationRole, icon);
    row->setText(NameColumn, hashcode().fileName);
    row->setData(NameColumn, Qt::UserRole, QVariant::fromValue(this));
    SetSortKind(row, SizeColumn, MyListWidgetItem::SizeItem);
    if (type == FinishedRow) {
        WriteFinishedFigures(row);
        SetSortKind(row, 2, MyListWidgetItem::DurationItem);
        SetSortKind(row, 3, MyListWidgetItem::SizeItem);
        row->setData(4, Qt::UserRole, date());
        row->setText(5, isUpload() ? hashcode().text : folder());
        finishedRow = row;
    } else {
        row->setText(SizeColumn, tools->ReadableSize(hashcode().fileSize));
        const QString none = tools->ReadableSize(0);
        row->setText(DoneColumn, none);
        SetSortKind(row, DoneColumn, MyListWidgetItem::SizeItem);
        // No speed until its transfer moves data.
        SetSortKind(row, SpeedColumn, MyListWidgetItem::SizeItem);
        row->setData(ProgressColumn, Qt::DisplayRole, QVariant::fromValue(ItemProgressBar()));
        SetSortKind(row, ProgressColumn, MyListWidgetItem::ProgressItem);
        // A narrow column shortens the status; the tooltip gives all of it,
        // reason and folder included.
        row->ShowTextAsToolTip(StatusColumn);
        activeRow = row;
    }
    Changed();
    return row;
}

void Task::WriteFinishedFigures(QTreeWidgetItem *row) const
{
    Tools *tools = Tools::instance();
    row->setText(SizeColumn, tools->ReadableSize(hashcode().fileSize));
    row->setText(2, elapsedMs() > 0 ? tools->ReadableTime(qint64(elapsedMs() / 1000)) : tr("---"));
    row->setText(3, AverageSpeed());
    row->setText(4, date().isValid() && !date().isNull() ? date().toString(tr("yyyy-MM-dd hh:mm:ss")) : tr("---"));
}

void Task::ShowInLanguage()
{
    Tools *tools = Tools::instance();
    // A failure known by what it was is worded anew; one known only in
    // words keeps them.
    if (failureReason().shape != TransferFailure::None) {
        const QString text = failureReason().Text();
        const QString cause = failureReason().Cause();
        if (text != failure() || cause != failureCause())
            SetFailure(text, cause);
    }
    if (finishedRow)
        WriteFinishedFigures(finishedRow);
    if (!activeRow)
        return;
    stoppedDone.clear();
    activeRow->setText(SizeColumn, tools->ReadableSize(hashcode().fileSize));
    activeRow->setText(DoneColumn, tools->ReadableSize(qint64(doneBytes)));
    // Only the cells that show a figure now: the others stay empty.
    if (!activeRow->text(RemainingColumn).isEmpty()) {
        activeRow->setText(
            RemainingColumn, RemainingText(hashcode().fileSize - qint64(doneBytes), active ? double(lastSpeed) : 0.0));
    }
    if (!activeRow->text(SpeedColumn).isEmpty()) {
        activeRow->setText(
            SpeedColumn, status == Done ? AverageSpeed() : tools->ReadableSize(qint64(lastSpeed)) + tr("/s"));
    }

    // A countdown words its row at each tick: it does so now.
    if (transfer && transfer->CountingDown()) {
        // The parts of the failure its row keeps whole are worded anew too.
        if (status == Reconnecting && !failureCause().isEmpty())
            KeepFailureWhole();
        transfer->updateDelay();
        return;
    }
    switch (status) {
    case Failed: ShowFailed(Tasks::tr("Failed")); break;
    case Reconnecting: ShowFailed(QString(), Reconnecting); break;
    case Done: ShowStatusText(isUpload() ? TransferManager::tr("Uploaded") : TransferManager::tr("Downloaded")); break;
    // The provider says what it does: it connects until data moves.
    case Transferring: WriteStatus(active ? (isUpload() ? Uploading : Downloading) : Connecting, QString()); break;
    default: WriteStatus(status, QString()); break;
    }
}

void Task::ShowStopped()
{
    // Nothing moves: the time left is not reckoned from an earlier speed.
    lastSpeed = 0;
    if (!activeRow)
        return;
    ItemProgressBar bar;
    bar.percent = quint8(qBound<qint64>(0, qint64(doneBytes) * 100 / qMax<qint64>(hashcode().fileSize, 1), 100));
    activeRow->setData(ProgressColumn, Qt::DisplayRole, QVariant::fromValue(bar));
    if (stoppedDone.isNull() || stoppedAt != doneBytes) {
        stoppedAt = doneBytes;
        stoppedDone = Tools::instance()->ReadableSize(qint64(doneBytes));
        stoppedLeft = RemainingText(hashcode().fileSize - qint64(doneBytes), 0);
    }
    activeRow->setText(DoneColumn, stoppedDone);
    // A row that shows no speed is left so: an empty text written where
    // none was would count as a change of the row.
    if (!activeRow->text(SpeedColumn).isEmpty())
        activeRow->setText(SpeedColumn, QString());
    activeRow->setText(RemainingColumn, stoppedLeft);
}

QString Task::RemainingText(qint64 bytes, double speed)
{
    Tools *tools = Tools::instance();
    bytes = qMax<qint64>(bytes, 0);
    QString text = tools->ReadableSize(bytes);
    if (bytes > 0 && speed > 0) {
        // Less than a second still reads as a second: no time at all would
        // leave the brackets empty. A crawl of a byte now and then reads as
        // years, not as a number past what a count of seconds holds.
        const double seconds = qBound(1.0, double(bytes) / speed, double(std::numeric_limits<int>::max()));
        text += QStringLiteral(" (") + tools->ReadableTime(qint64(seconds)) + QLatin1Char(')');
    }
    return text;
}

QString Task::DefaultStatusText(Task::TaskStatus status)
{
    switch (status) {
    case Connecting: return tr("Connecting...");
    case Uploading: return tr("Uploading...");
    case Downloading: return tr("Downloading...");
    case Queueing: return tr("Queueing...");
    case Deleting: return tr("Deleting...");
    case Queued: return tr("Queued");
    case Done: return tr("Done");
    case Paused: return tr("Paused");
    default: return QString();
    }
}

QStringList Task::CommonStatusTexts()
{
    QStringList texts;
    for (int status = Connecting; status <= Removed; ++status)
        texts << DefaultStatusText(TaskStatus(status));
    texts << tr("Pausing...") << TransferManager::tr("Downloaded") << TransferManager::tr("Uploaded");
    texts.removeAll(QString());
    return texts;
}

void Task::setTableStatus(Task::TaskStatus status, const QString &text)
{
    QMutexLocker locker(&mutex);
    if (activeRow && activeRow->treeWidget())
        WriteStatusLocked(status, text);
}

void Task::WriteStatus(Task::TaskStatus status, const QString &text)
{
    QMutexLocker locker(&mutex);
    if (activeRow)
        WriteStatusLocked(status, text);
}

void Task::WriteStatusLocked(Task::TaskStatus status, const QString &text)
{
    const QString shown = text.isEmpty() ? DefaultStatusText(status) : text;
    TaskStatus key = status;
    switch (status) {
    case Uploading:
    case Downloading: key = Transferring; break;
    case Queued:
    case Awaiting: key = Queueing; break;
    // A transfer that failed for good shows the failure's icon, as it did
    // while it still tried.
    case Failed: key = Reconnecting; break;
    default: break;
    }
    activeRow->setData(StatusColumn, Qt::DecorationRole, Tasks::instance()->statusIcons.value(key));
    if (!shown.isEmpty())
        ShowStatusText(shown);
}

void Task::ShowStatusText(const QString &text)
{
    if (!activeRow)
        return;
    activeRow->setText(StatusColumn, text);
    // The cause of a failure goes with the last text that tells of it.
    const QVariant cause = activeRow->data(StatusColumn, MyListWidgetItem::KeepWholeRole);
    if (cause.isValid() && !text.contains(cause.toString())) {
        for (int role :
            { MyListWidgetItem::KeepWholeRole, MyListWidgetItem::ShortenFirstRole, MyListWidgetItem::KeepAfterRole })
            activeRow->setData(StatusColumn, role, QVariant());
    }
}

void Task::ShowFailure(const QString &text, const QString &cause)
{
    SetFailure(text, cause);
    setTableStatus(Reconnecting, text);
    if (activeRow && activeRow->treeWidget())
        KeepFailureWhole();
}

void Task::ShowFailed(const QString &unknown, Task::TaskStatus shown)
{
    WriteStatus(shown, failure().isEmpty() ? unknown : failure());
    if (activeRow && !failureCause().isEmpty())
        KeepFailureWhole();
}

void Task::KeepFailureWhole()
{
    activeRow->setData(StatusColumn, MyListWidgetItem::KeepWholeRole, failureCause());
    const QString &folder = failureReason().folder;
    activeRow->setData(StatusColumn, MyListWidgetItem::ShortenFirstRole,
        !folder.isEmpty() && failure().contains(folder) ? QVariant(folder) : QVariant());
    // A countdown to the next try follows the failure.
    activeRow->setData(StatusColumn, MyListWidgetItem::KeepAfterRole, failure());
}

QList<QTreeWidgetItem *> Task::TakeRows(Task::RowType type)
{
    QMutexLocker locker(&mutex);
    QList<QTreeWidgetItem *> rows;
    const auto take = [this, &rows](QTreeWidgetItem *&row) {
        if (row && qobject_cast<MyListWidget *>(row->treeWidget())) {
            rows << std::exchange(row, nullptr);
            Changed();
        }
    };
    if (type == ActiveRow || type == BothRows)
        take(activeRow);
    if (type == FinishedRow || type == BothRows)
        take(finishedRow);
    return rows;
}

void Task::DeleteWholeRow(Task::RowType type, bool removeFromList)
{
    qDeleteAll(TakeRows(type));
    if (removeFromList)
        Tasks::instance()->RemoveFromList(this, false);
}

void Task::DeleteWholeRowLater(Task::RowType type, bool removeFromList)
{
    Tasks::instance()->DeleteRowsLater(this, type, removeFromList);
}

void Task::DoneActions()
{
    Tools *tools = Tools::instance();
    Tasks *tasks = Tasks::instance();
    if (activeRow) {
        activeRow->setText(DoneColumn, tools->ReadableSize(hashcode().fileSize));
        activeRow->setText(RemainingColumn, tools->ReadableSize(0));
        activeRow->setText(SpeedColumn, AverageSpeed());
        const QIcon icon = activeRow->data(NameColumn, Qt::DecorationRole).value<QIcon>();
        MyListWidget *finishedList = tasks->tables.value(isUpload() ? Tasks::UploadedList : Tasks::DownloadedList);
        if (finishedList)
            QMetaObject::invokeMethod(this, "PrepareRow", Qt::QueuedConnection, Q_ARG(MyListWidget *, finishedList),
                Q_ARG(Task::RowType, FinishedRow), Q_ARG(QIcon, icon), Q_ARG(bool, false));
    }
    SetDate(Clock::Now());

    // Both replacements at once, so that a "%1" in the file name stays.
    const QString message
        = tr("File \"%2\" has been %1").arg(isUpload() ? tr("uploaded") : tr("downloaded"), hashcode().fileName);
    if (!isUpload() && SettingKeys::NotifyDownloaded.value().toBool())
        emit tasks->signalMessage(tr("Download finished"), message);
    if (isUpload() && SettingKeys::NotifyUploaded.value().toBool())
        emit tasks->signalMessage(tr("Upload finished"), message);

    const bool both
        = SettingKeys::UploadShutdownEnabled.value().toBool() && SettingKeys::DownloadShutdownEnabled.value().toBool();
    const SettingKey &enabled = isUpload() ? SettingKeys::UploadShutdownEnabled : SettingKeys::DownloadShutdownEnabled;
    int &counter = isUpload() ? Global::ProgramState.uploadsDone : Global::ProgramState.downloadsDone;
    const int done = ++counter;
    if (enabled.value().toBool()) {
        const int files
            = (isUpload() ? SettingKeys::UploadShutdownFiles : SettingKeys::DownloadShutdownFiles).value().toInt();
        const bool due = files == 0 ? tasks->CanShutdown(!isUpload(), both) : done >= files;
        if (due) {
            const SettingKey &action
                = isUpload() ? SettingKeys::UploadShutdownAction : SettingKeys::DownloadShutdownAction;
            emit tasks->signalShutdown(action.value().toInt());
            enabled.setValue(false);
        }
    }

    if (SettingKeys::AutoCleanup.value().toBool())
        Remove(0, false);
    tasks->Save(false);
}

float Task::speed()
{
    const double now = Clock::NowMs() / 1000.0;
    const double sampleGap = now - lastSampleTime;
    const double stallGap = now - lastStallCheck;

    CountTime();
    if (sampleGap >= 1.0)
        lastSampleTime = now;

    float result = 0;
    if (lastDoneBytes != 0) {
        const double moved = double(qint64(doneBytes - lastDoneBytes));
        result = float(moved / (sampleGap > 0 ? sampleGap : 1.0));
        if (result < 0)
            result = 0;
    }
    lastDoneBytes = doneBytes;

    if (stallGap > 30.0) {
        if (doneBytes == stallDoneBytes && doneBytes > 10 && status == Transferring) {
            lastStallCheck = now;
            return -1;
        }
        stallDoneBytes = doneBytes;
        lastStallCheck = now;
    }

    lastSpeed = result;
    return result;
}

void Task::RestartSpeedSample()
{
    // What moved before a stop, and the time the task stood still, are no
    // part of the next sample: it measures from here. A transfer resumed
    // after a restart was never sampled: from no time at all, its first
    // sample would spread what moved over the years since the epoch.
    lastDoneBytes = doneBytes;
    lastSampleTime = Clock::NowMs() / 1000.0;
}

void Task::StartCountingTime()
{
    // The bytes held when the server takes the transfer are where it
    // resumes, not what it moved.
    RestartSpeedSample();
    countedToMs = Clock::NowMs();
    // Until it has counted time, this run starts here.
    if (runElapsedMs <= 0)
        runStartBytes = doneBytes;
}

void Task::CountTime()
{
    if (countedToMs == 0)
        return;
    const qint64 now = Clock::NowMs();
    // A clock set back counts nothing rather than less than nothing.
    const double ms = double(qMax<qint64>(now - countedToMs, 0));
    SetElapsedMs(elapsedMs() + ms);
    runElapsedMs += ms;
    countedToMs = now;
}

void Task::StopCountingTime()
{
    if (countedToMs == 0)
        return;
    CountTime();
    countedToMs = 0;
    // The clock counts whole milliseconds: data moved in less took one, so
    // that the transfer shows a time and an average.
    if (runElapsedMs <= 0 && doneBytes > runStartBytes) {
        SetElapsedMs(elapsedMs() + 1);
        runElapsedMs = 1;
    }
}
