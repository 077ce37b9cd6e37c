#pragma once

#include "transfer/Hashcode.h"
#include "transfer/OwnFile.h"
#include "transfer/QueueFile.h"
#include "transfer/TransferFailure.h"
#include "transfer/TransferManager.h"

#include <QBasicTimer>
#include <QDateTime>
#include <QIcon>
#include <QMutex>
#include <QObject>

#include <functional>
#include <memory>

class MyListWidget;
class FileMove;
class QTreeWidgetItem;

// One download or upload: its file, local folder, progress, state and the
// rows that show it.
class Task : public QObject
{
    Q_OBJECT

public:
    enum TaskStatus {
        Connecting = 0,
        Uploading = 1,
        Downloading = 2,
        Queueing = 3,
        Deleting = 4,
        Transferring = 5,
        Queued = 6,
        Done = 7,
        Paused = 8,
        Reconnecting = 9,
        Failed = 10,
        Starting = 11,
        Awaiting = 12,
        Removed = 13
    };
    Q_ENUM(TaskStatus)
    enum RowType { ActiveRow = 0, FinishedRow = 1, BothRows = 2 };
    Q_ENUM(RowType)
    enum PauseType { PauseGraceful = 0, PauseImmediate = 1, PauseReconnect = 2 };
    Q_ENUM(PauseType)

    // A task's status, read and written as a TaskStatus. Statuses are set in
    // many places; every change passes through here, so that a figure
    // counted over the whole queue can tell when to count again, and the
    // next save writes the task anew.
    class Status
    {
    public:
        Status(Task *owner, TaskStatus value)
            : m_owner(owner)
            , m_value(value)
        { }
        Status &operator=(TaskStatus value)
        {
            if (value != m_value) {
                m_value = value;
                m_owner->Changed();
            }
            return *this;
        }
        Status &operator=(const Status &other) { return *this = other.m_value; }
        operator TaskStatus() const { return m_value; }

    private:
        Task *const m_owner;
        TaskStatus m_value;
    };
    // Counts the changes of any task that figures over the whole queue
    // depend on: a status, a row made or taken away, a transfer that
    // starts or stops moving data.
    static quint64 changes;
    // Counts one such change of this task; Tasks::queueChanged tells of it
    // once the code that made it is done.
    void Changed();
    // A field its record in the queue file keeps has changed: the next save
    // makes the record anew. A save looks only at the tasks told so (also
    // by Changed) and at those whose transfer or move runs.
    void RecordChanged();

    explicit Task(QObject *parent = nullptr);
    ~Task() override;

    // The local file of this task inside `inFolder` (the task's folder by
    // default), or an empty text when the file name would lead outside it.
    QString LocalPath() const;
    QString LocalPath(const QString &inFolder) const;
    // Gives the download the file name `name` (one Tasks found free): a
    // hashcode that carries it, and the row shows it. False, and nothing
    // changes, when the hashcode cannot carry another name.
    bool TakeName(const QString &name);
    // A task whose transfer does not run: no speed, and in its row the
    // progress, the bytes done and the bytes left by `doneBytes`, with no
    // time left.
    void ShowStopped();
    // The bytes left and, while they move at `speed` bytes per second, the
    // time they take, as the Remaining column and the status bar show them.
    static QString RemainingText(qint64 bytes, double speed);

    float speed();
    // The server has taken the transfer, from `doneBytes` on: its time
    // counts from now until it stops moving data (SetActive(false)).
    void StartCountingTime();
    // Adds the time the transfer has run since it was last counted to the
    // time spent transferring.
    void CountTime();
    void setTableStatus(Task::TaskStatus status, const QString &text);
    // What setTableStatus shows, written into the active row whether or not
    // it is in a list yet: the queue's load fills its rows before it adds
    // them to their lists.
    void WriteStatus(Task::TaskStatus status, const QString &text);
    // A new row of `type` for this task, filled and kept as its active or
    // finished row, not yet in a list. PrepareRow adds it to its list at
    // once; the queue's load adds all its rows to each list in one go,
    // which the list's views are told of once instead of row by row. The
    // caller holds the task's mutex.
    QTreeWidgetItem *MakeRow(Task::RowType type, const QIcon &icon);
    // What the status cell shows for `status` when told nothing else; empty
    // for the statuses that always come with a text.
    static QString DefaultStatusText(Task::TaskStatus status);
    // The texts a running list shows most, which its Status column fits.
    static QStringList CommonStatusTexts();
    // Writes `text` into the row's status cell.
    void ShowStatusText(const QString &text);
    // Shows the failure `text` as a Reconnecting row; `cause`, the part of
    // it that says why, stays whole in a cell too narrow for all of it, as
    // long as the texts that follow carry it, and so does the countdown
    // that follows it; the folder it names gives way first.
    void ShowFailure(const QString &text, const QString &cause);
    // Shows a task that failed, for good or until its next try (`shown`),
    // in its active row whether or not that is in a list yet: the failure
    // it kept, or `unknown` when it kept none.
    void ShowFailed(const QString &unknown, Task::TaskStatus shown = Failed);
    // What follows a completed transfer: the final row values, the finished
    // row, the tray message, the after-transfer action and the save.
    void DoneActions();
    // Writes again, in the language now in use, every text of its rows
    // that is not the user's: figures, status, failure and countdown.
    void ShowInLanguage();

    int id = 0;
    QTreeWidgetItem *activeRow = nullptr;
    QTreeWidgetItem *finishedRow = nullptr;
    Status status { this, Queued };
    TaskStatus savedStatus = Queued;
    // The transfer's objects, made when the task starts and freed once it has
    // stopped: null while the task is idle. Transfer() makes them.
    TransferManager *transfer = nullptr;
    double lastSampleTime = 0;
    double lastStallCheck = 0;
    float lastSpeed = 0;
    quint64 doneBytes = 0;
    quint64 stallDoneBytes = 0;
    quint64 lastDoneBytes = 0;
    // This program run's share of the transfer: the bytes done when it began
    // to count time, and the time it counted.
    quint64 runStartBytes = 0;
    double runElapsedMs = 0;

    // What the task's record in the queue file keeps besides its status. A
    // field changes only through its setter, which tells the next save
    // (RecordChanged); the load takes a record as it was stored.
    const Hashcode &hashcode() const { return kept.hashcode; }
    // False when `text` is no hashcode.
    bool SetHashcode(const QString &text);
    bool isUpload() const { return kept.isUpload; }
    void SetUpload(bool upload);
    // Milliseconds spent transferring.
    double elapsedMs() const { return kept.elapsedMs; }
    void SetElapsedMs(double ms);
    const QString &folder() const { return kept.folder; }
    void SetFolder(const QString &folder);
    const QString &deleteKey() const { return kept.deleteKey; }
    void SetDeleteKey(const QString &key);
    // The last failure's text and the part of it that says why, kept with
    // the queue; empty once the task starts again.
    const QString &failure() const { return kept.failure; }
    const QString &failureCause() const { return kept.failureCause; }
    void SetFailure(const QString &text, const QString &cause);
    // What the failure was, from which its words are made again in the
    // language of the next start; none where it is known only in words.
    const TransferFailure &failureReason() const { return kept.failureReason; }
    void SetFailureReason(const TransferFailure &reason);
    // When it finished.
    const QDateTime &date() const { return kept.date; }
    void SetDate(const QDateTime &date);
    quint8 tries() const { return kept.tries; }
    void SetTries(quint8 tries);
    // The file this download made at its local path; null until it made one.
    const FileIdentity &ownFile() const { return kept.ownFile; }
    void SetOwnFile(const FileIdentity &file);
    // The folder the download was given, as it was then: it makes and
    // writes its file only there. Null for an upload, and for a download
    // given no folder that is there.
    const FileIdentity &chosenFolder() const { return kept.chosenFolder; }
    void SetChosenFolder(const FileIdentity &folder);
    // What a move of its file to another folder would leave behind if the
    // program ended now; the queue keeps it, and the next start removes it.
    const QList<MoveLeftover> &moveLeftovers() const { return kept.moveLeftovers; }
    void SetMoveLeftovers(const QList<MoveLeftover> &leftovers);
    // The load's own: the hashcode of the record as stored, read on any
    // thread, and the rest of the record, neither told as a change.
    bool ReadStoredHashcode(const QString &text) { return kept.hashcode.Decrypt(text); }
    void TakeStored(const QueueFile::Record &record);

    QMutex mutex;
    // The task's record as the queue file last took it: a save makes it
    // again only when the record has changed since (Tasks::Save); and where
    // it is among the queue's records.
    std::shared_ptr<const QueueFile::Entry> savedRecord;
    int savedAt = -1;
    // Its places among the tasks changed since the last save and since
    // the last count (Tasks::ChangedTasks); -1 where it is not there.
    int unsavedAt = -1;
    int uncountedAt = -1;
    // The path Tasks' index of paths files the download under; null while
    // it is not there, as once it has left the collection.
    QByteArray indexedPath;

    // Marks the task Starting and starts it on the next event-loop pass,
    // after the caller has finished with the lists.
    void ScheduleStart();
    // Whether something under way will move the task on: a start on its
    // way, a stop, a countdown, a slot request, a connection, or its file's
    // move to another folder.
    bool Moving() const;
    // Whether its file is on its way to another folder: the transfer does
    // not start, and a stop's handler waits, until it has arrived or stayed.
    bool MovingFile() const { return fileMove; }
    // Whether a stop asked for now has to wait: for a transfer to stop or a
    // file to arrive. Otherwise the task has stopped already.
    bool StopWaits() const { return transfer || fileMove; }
    // Whether the task counts as running: started, waiting for its slot or
    // retrying.
    bool Running() const;
    // Whether its transfer moves data now. The window's ticks walk only
    // these tasks, which Tasks::transferring keeps as they start and stop.
    bool isActive() const { return active; }
    void SetActive(bool on);
    // The task's transfer manager, made now if the task has none.
    TransferManager &Transfer();
    // The rows Remove(type) takes away, at once or once the transfer has
    // stopped.
    QList<QTreeWidgetItem *> RowsRemovedBy(int type) const;
    // Lets go of the rows of `type` that are in a list, for the caller to
    // delete, and returns them.
    QList<QTreeWidgetItem *> TakeRows(Task::RowType type);
    // DeleteWholeRow on a later pass of the event loop, together with the
    // rows of every other task asked for until then.
    void DeleteWholeRowLater(Task::RowType type, bool removeFromList);

public slots:
    void Start();
    void Pause(Task::PauseType type = PauseGraceful);
    void Queue();
    void ChangeDownloadFolder(const QString &dir);
    // Says that the file could not move, and `cause` why where it is known.
    void ChangeDownloadFolderError(const QString &cause = QString());
    void Remove(int type = 1, bool fromDisk = false);
    void DeleteWholeRow(Task::RowType type, bool removeFromList);
    void PrepareRow(MyListWidget *table, Task::RowType type, const QIcon &icon = QIcon(), bool sorting = true);
    void addTries();
    void handleThreadRestartRequest();
    void setStatus(Task::TaskStatus status, bool setTableAlso = false);

public:
    // Columns of a task's row in its list.
    static constexpr int NameColumn = 0;
    static constexpr int SizeColumn = 1;
    static constexpr int DoneColumn = 2;
    static constexpr int SpeedColumn = 3;
    static constexpr int ProgressColumn = 4;
    static constexpr int StatusColumn = 5;
    static constexpr int RemainingColumn = 6;

    // The average speed over the time spent transferring, or "---".
    QString AverageSpeed() const;

private:
    // The fields of the queue file's record, behind their setters.
    struct Kept
    {
        explicit Kept(Task *task)
            : hashcode(task)
        { }
        quint8 tries = 0;
        Hashcode hashcode;
        double elapsedMs = 0;
        QString folder;
        QString deleteKey;
        QString failure;
        QString failureCause;
        TransferFailure failureReason;
        QDateTime date;
        bool isUpload = false;
        FileIdentity ownFile;
        FileIdentity chosenFolder;
        QList<MoveLeftover> moveLeftovers;
    };
    Kept kept { this };

    // WriteStatus, with the mutex held.
    void WriteStatusLocked(Task::TaskStatus status, const QString &text);
    // Tells the active row which parts of the failure shown it keeps whole.
    void KeepFailureWhole();
    // Shows `text`, translated, as the status while a stop asked for now
    // takes a while.
    void ShowWhileStopping(const char *text);
    // Waits for the transfer to stop, then runs `handler` once.
    void WhenStopped(std::function<void()> handler);
    void RunStopHandler();
    // The hashcode's text as it names the file `name`; empty when the
    // hashcode cannot carry that name.
    QString TextNaming(const QString &name) const;
    // Whether the download can take `path`, which Tasks::FreePath gave in
    // `dir`: `named` gets the hashcode's text as it names the file there,
    // empty where the name stays.
    bool CanTake(const QString &dir, const QString &path, QString *named) const;
    // Takes the path in `dir`, the folder `chosen` names, that CanTake
    // allowed with `named`.
    void TakePath(const QString &dir, const FileIdentity &chosen, const QString &named);
    // Moves the download's own file into `dir`, the folder `chosen` names,
    // under a free name there: at once by a rename, or by a FileMove that
    // runs while the task waits. The row shows `shownText` again after.
    void MoveOwnFile(const QString &dir, const FileIdentity &chosen, const QString &shownText);
    // The move to `to` has ended with `outcome`: the task says why it did
    // not move, and what was asked of it meanwhile happens now.
    void EndMove(const QString &to, OwnFile::Moved outcome, QString reason);
    void SetRowText(int column, const QString &text);
    // The finished row's size, time, average speed and date.
    void WriteFinishedFigures(QTreeWidgetItem *row) const;
    void StopCountingTime();
    // The next speed sample measures from the bytes held now, and from now.
    void RestartSpeedSample();
    void RemovalHandler(bool fromDisk);

    std::function<void()> stopHandler;
    // The bytes done and left as ShowStopped last showed them, for the
    // bytes done then: made again only when those change, as a bulk action
    // shows many stopped rows at once. Their data is the rows' own.
    quint64 stoppedAt = 0;
    QString stoppedDone;
    QString stoppedLeft;
    // The move of the download's file to another file system while it runs.
    FileMove *fileMove = nullptr;
    bool active = false;
    // Up to when the running transfer's time has been counted, in
    // milliseconds since the epoch; 0 while its time does not count.
    qint64 countedToMs = 0;
    // The stop under way holds the batch it was asked for in.
    struct StopBatch;
    std::unique_ptr<StopBatch> stopBatch;
    // A transfer that moves nothing never notices a stop: after this, the
    // stop aborts it.
    QBasicTimer stopGrace;
    // A start is posted and has not run yet.
    bool startPosted = false;
    void PostStart();
    // Frees the transfer manager of a task that no longer runs and has
    // nothing under way; it goes with the next pass of the event loop.
    void ReleaseTransfer();

protected:
    void timerEvent(QTimerEvent *event) override;
};
