#pragma once

#include "transfer/QueueFile.h"
#include "transfer/QueueJournal.h"
#include "transfer/QueueWriter.h"
#include "transfer/Task.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class MyListWidget;
class QTreeWidgetItem;
template<typename T>
class Singleton;

// Every download and upload task, the four transfer lists that show them
// and the queue file "tasks.bin" that keeps them across restarts. One
// instance, never destroyed; used from the GUI thread.
class Tasks : public QObject
{
    Q_OBJECT

public:
    // The entries of `tables`.
    enum Table { DownloadList = 0, DownloadedList = 1, UploadList = 2, UploadedList = 3 };
    // Transfers that run at once, per direction.
    static constexpr int MaxUploads = 5;
    static constexpr int MaxPremiumDownloads = 3;
    static constexpr int MaxFreeDownloads = 1;

    static Tasks *instance();

    // --- The collection (Tasks.cpp) ---
    // Numbers the task and appends it. A new download whose file already
    // exists, or whose path another unfinished task holds, gets a free name
    // first; false when none could be given (nothing is added then).
    bool Add(Task *task);
    // Takes the task out of the collection and marks it Removed; unless
    // `keep`, it is deleted later. A task removed before is only deleted
    // later, unless `keep`.
    void RemoveFromList(Task *task, bool keep);
    int maxId() const;
    static Task *GetByCell(QTreeWidgetItem *item);
    // Has queueChanged tell of a change of a task (Task::Changed) once the
    // code that made it is done.
    void TellQueueChanged();
    // Task::DeleteWholeRowLater: the rows asked for go on the next pass of
    // the event loop, all in one go, and then their tasks that are to leave
    // the collection, with one write of the queue.
    void DeleteRowsLater(Task *task, Task::RowType type, bool removeFromList);

    // --- Running (Tasks.cpp) ---
    int GetActiveTasks(bool download, int serverId = -1) const;
    // Whether a download (or an upload) is starting or transferring.
    bool HasActiveTasks(bool download) const;
    bool CanShutdown(bool download, bool both) const;
    void StartNextQueued(bool upload, bool alsoPaused);
    void RestartAll();
    // How many transfers of one direction may be active at once for the
    // logged-in account; `freeAccount` when a premium account would run
    // more, which the window offers with its limit message.
    struct ActiveLimit
    {
        int count;
        bool freeAccount;
    };
    static ActiveLimit ActiveLimitOf(bool download);
    // Every task counted as running (also one waiting for its slot or for
    // its next attempt) needs a connection, a countdown or a start under
    // way, or else an open transfer, which the stall check watches. One
    // found without any at two checks in a row is retried as after a lost
    // connection. Runs every StrandCheckInterval while tasks run.
    void RescueStranded();
    // A task has started: the check runs until no task runs any more.
    void WatchRunning();
    // For tests: as a run of the program ends, waits for the queue file to be
    // written, then forgets that Load has run, and the running tasks it
    // watched.
    void ResetLoaded();
    // Every row writes its texts again in the language now in use.
    void ShowInLanguage();

    // --- Free names (TasksPaths.cpp) ---
    // A task of the collection now has another local path (a new folder):
    // the free-name rule knows it under that one from now on.
    void PathChanged(Task *task);
    // The path in `dir` that the download may take: its own name when no
    // file and no other unfinished download holds it there, else the first
    // free "name (n).ext"; empty when none is free.
    QString FreePath(const Task *task, const QString &dir);
    // The download's path holds something it did not write: it takes the
    // first free name beside it, as a new download does. False when no
    // other name can be given.
    bool GiveFreeName(Task *task);
    // A download about to make its file records that in the queue first
    // (MarkMakingFile, then a save, then the file): a start after a kill
    // between the file and the save that names it takes up the empty file
    // it finds at its path (TakeMadeFile), rather than leave it there and
    // write under another name beside it.
    static void MarkMakingFile(Task *task);
    static void TakeMadeFile(Task *task);

    // --- The queue file and its save batch (TasksQueueFile.cpp) ---
    static bool queueSorting(Task *a, Task *b);
    // How long the program waits for the queue file to be written when it
    // needs it on disk before it goes on.
    static constexpr int SaveWaitMs = 10000;
    // Saves the queue, unless `batch` is held and `stopActive` is not: the
    // queue as it is now is handed to a thread that writes the file, and
    // with `stopActive` (the program ends) the call waits for it to be
    // written. Writes nothing before Load has run: a queue not yet read must
    // never replace the one on disk.
    void Save(bool stopActive);
    // The task has changed since the last save (Task::Changed,
    // Task::RecordChanged): the next save looks at it.
    void Unsaved(Task *task) { unsaved.Add(task); }
    // The task's status, rows or transfer changed (Task::Changed): figures
    // kept over the whole queue count it again.
    void Uncounted(Task *task) { uncounted.Add(task); }
    // The tasks changed so since the last call, for such figures to count
    // again; one may have left the collection since.
    QList<Task *> TakeUncounted() { return uncounted.Take(); }
    // The task goes: no save or count looks at it any more.
    void Forget(Task *task)
    {
        unsaved.Remove(task);
        uncounted.Remove(task);
    }
    // Saves the queue now, whatever batch holds it back, and returns once
    // what changed is on the disk, past the system's cache: true when it is.
    // Every step that must not happen before the queue names it (a download's
    // file made, a moved file's original removed) waits for this.
    bool SaveCommitted();
    // Closes the queue's files once what was saved so far is written, so
    // that they may be moved; the next save writes the queue whole where the
    // queue file is then. False, logged, when it is not written in time.
    bool ReleaseQueueFiles();
    // Waits (SaveWaitMs at most) until the queue saved so far is in the
    // file, and logs the writes that failed; false, logged, when it is not
    // written in time.
    bool WaitForSaves();
    // What the queue file keeps of the task, as of its last save: every
    // field of its record.
    static QueueFile::Record RecordOf(const Task *task);
    // Starts reading the queue file on a thread of its own, so that the
    // reading overlaps the rest of the window's start; Load takes what it
    // read.
    void ReadAhead();
    // The records the queue file and its journal hold now, read as Load
    // reads them; what kept any from being read.
    static QStringList ReadStored(QList<QueueFile::Record> *records);
    // Whether Load has run: saves write the queue file only then.
    bool Loaded() const { return loaded; }

    // Holds `batch` up for its lifetime: the adding, stopping or removing of
    // many tasks writes the queue once. One made with SaveAtEnd writes the
    // queue as it ends, unless another batch still holds it back.
    class Batch
    {
    public:
        enum Ending { NoSave, SaveAtEnd };
        explicit Batch(Ending ending = NoSave);
        ~Batch();
        Q_DISABLE_COPY(Batch)

    private:
        const Ending ending;
    };

    // --- Loading at start-up (TasksLoad.cpp) ---
    // Reads the queue file once at start-up: the tasks become `mainWindow`'s
    // (HolderIn) and get rows in `tables`, which must be registered.
    void Load(QObject *mainWindow);

    // The object through which `window` owns its tasks, made at the first
    // call: a plain child of the window rather than the window itself, as a
    // repaint walks the children of every ancestor of the widget it paints,
    // and a window that held its tasks would walk the queue with each frame.
    QObject *HolderIn(QObject *window);

    // --- What the collection holds, shared with the lists and the window ---
    // Read only through const access (qAsConst, constFirst): a write, even
    // one that detaches it unchanged, makes the path index anew at its next
    // use, unless it comes through ChangeList.
    QList<Task *> tasks;
    // The tasks of the collection whose transfer moves data
    // (Task::isActive), in the order they began: the window's ticks walk
    // these few instead of a queue of many thousands. Kept by
    // Task::SetActive, the removal of a task and its end.
    QList<Task *> transferring;
    QHash<Task::TaskStatus, QIcon> statusIcons;
    QList<MyListWidget *> tables;
    QHash<QString, QList<Task *>> tasksBySuffix;
    // Guarded: work queued at loading may run after the window is gone.
    QPointer<QObject> mainWindow;
    QMutex mutex;
    // While above 0, Save(false) writes nothing: the adding or removing of
    // many tasks writes the queue once, when it is over. A count, because
    // message boxes inside such a loop run nested loops in which another
    // one starts and ends, and a stop asked for inside a batch holds it
    // open until the task has stopped. Held through Batch.
    int batch = 0;

signals:
    void signalShutdown(int action);
    void signalMessage(QString title, QString text);
    // The task has left the collection; it may be deleted next.
    void taskLeft(Task *task);
    // A task's transfer began to move data (it joined `transferring`).
    void transferStarted();
    // A download asked for by an entry point outside the main window (the
    // add-download dialog, a feed check of the settings dialog), emitted by
    // it; the main window adds it and tells the user what it refused.
    void downloadAsked(const QString &hashcode, const QString &folder, bool queueOnly);
    // What figures over the queue count has changed: a status, a row, a
    // transfer that starts or stops moving data. Told once for all the
    // changes of one pass of the event loop: a load or a batch changes
    // thousands of tasks in one go.
    void queueChanged();

public slots:
    // The icons of the loaded tasks, fetched once the window is up
    // (TasksLoad.cpp).
    void FetchIcons();

private:
    Tasks() = default;
    QPointer<QObject> holder; // see HolderIn
    // A change is told, and queueChanged not emitted yet.
    bool queueChangeTold = false;
    // The rows DeleteRowsLater was asked for, to go on the next pass.
    struct GoingRows
    {
        QPointer<Task> task;
        Task::RowType type;
        bool removeFromList;
    };
    // In one block: a list of many would allocate each entry on its own.
    std::vector<GoingRows> rowsGoing;
    void DeleteGoingRows();
    // Ends a reading ahead (TasksQueueFile.cpp).
    ~Tasks() override;
    friend class Singleton<Tasks>;

    // --- Free names (TasksPaths.cpp) ---
    // Whether a file or another unfinished download holds `path`; asks
    // `pathIndex`, which the caller brings up to date first.
    bool PathTaken(const Task *task, const QString &path) const;
    // The first free "name (n).ext" beside `path`, as a path; empty when
    // there is none. The index must be up to date.
    QString FreeNameBeside(const Task *task, const QString &path) const;
    // Each download of the collection is indexed under its local path as it
    // joins, and again as it takes another, so that no step of one task
    // makes the index of a long queue anew; it leaves the index as it leaves
    // the collection.
    void IndexPath(Task *task);
    void UnindexPath(Task *task);
    // Makes `pathIndex` anew, and counts `highestId` on, unless `tasks` is
    // still the very list it was made for, as it is while it changes only
    // through ChangeList: then the index was kept in step.
    void IndexPaths();
    // Changes `tasks` with `change`, which keeps an index in step so.
    void ChangeList(const std::function<void()> &change);
    // Lets the index go, to be made anew where it is next needed.
    void ForgetPaths();

    // --- The queue file (TasksQueueFile.cpp) ---
    // Where the queue file is kept.
    static QString QueueFilePath();
    // Hands the queue as it is now to the writer, to be flushed to the disk
    // with `flush`; with `stopActive`, waits for it to be written. False
    // when it was not.
    bool Write(bool stopActive, bool flush = false);
    // Logs the writes of the queue file that failed, with their reason;
    // true when none did.
    bool LogSaveFailures();
    // Puts the queued tasks of each direction in the order of their rows,
    // within the places they hold; every other task keeps its place. Only
    // needed once rows moved or one of the `changed` tasks was queued.
    void SortQueue(const QList<Task *> &changed);
    // Makes the task's record anew where a field changed since the last
    // save; whether one did. Its bytes are made on the writing thread.
    bool MakeRecord(Task *task);
    // The load made a task of each of the `count` records read, in `parts`:
    // they are the records the first save starts from.
    void KeepLoadedRecords(const QueueFile::Parts &parts, int count);
    // The tasks told changed since the last save, which it now looks at,
    // and with `stopActive` those StopsAtTheEnd.
    QList<Task *> TakeUnsaved(bool stopActive);
    // Whether the end of the program pauses the task.
    static bool StopsAtTheEnd(const Task *task);
    // Keeps a queue file that could not be read whole beside it, dated;
    // false when it cannot be moved.
    static bool SetAside(const QString &path, const QString &reason);
    // What a reading of the queue file at `path` and its journal found.
    struct QueueRead
    {
        QString path;
        QueueJournal::Files files;
    };
    static void ReadQueueFile(const QString &path, QueueRead *read);
    // The records of the queue file at `path`: those read ahead when they
    // were read from there, else read now.
    QueueRead TakeQueueRead(const QString &path);
    // Waits for a reading ahead to end and returns what it read.
    QueueRead EndReadAhead();

    // --- Loading at start-up (TasksLoad.cpp) ---
    // The tasks that were transferring, about to start or waiting for their
    // next try when the queue was last saved.
    struct Interrupted
    {
        QList<Task *> running;
        QList<Task *> starting;
        QList<Task *> retrying;
    };
    // The status a task read from the queue file comes back with, given
    // the one it was saved with; interrupted transfers are held for Resume.
    void RestoreStatus(Task *task, int saved, Interrupted *interrupted);
    static void SetLoadedStatus(Task *task, Task::TaskStatus status);
    // Starts the interrupted transfers within the limits of each direction.
    void Resume(const Interrupted &interrupted);
    // Starts the writer on the queue's files as the load `found` them, and
    // writes what the load set aside, cleared or `changed`.
    void StartWriter(
        const QString &path, QueueWriter::Found found, const QStringList &damage, bool movesCleared, bool changed);
    // A loaded download's row shows the bytes its own file holds.
    static void ShowHeldBytes(Task *task);

    // --- Members, by the same concerns ---
    // The collection, running and loading.
    bool loaded = false;
    // Where RemoveFromList last took a task out.
    int removedAt = 0;
    QTimer strandCheck;
    // The tasks found with nothing under way at the last check, by id.
    QSet<int> strandSuspects;

    // Free names.
    // The local path of every download of the collection, whatever its
    // status: statuses change everywhere, so PathTaken checks them itself.
    // Keyed by the path as the file system gets it: two texts may name one
    // file there.
    QMultiHash<QByteArray, Task *> pathIndex;
    // The highest id given: ids are given before a task joins.
    int highestId = 0;
    // The list the index is in step with, an implicitly shared copy.
    QList<Task *> indexedTasks;

    // The queue file.
    // The tasks changed since the last save, and since the last count.
    // A set of tasks as a list, each task knowing its place there through
    // `place`: a bulk action changes 100,000 tasks at once, which a hash
    // would allocate, walk and free one node at a time.
    class ChangedTasks
    {
    public:
        explicit ChangedTasks(int Task::*place)
            : place(place)
        { }
        void Add(Task *task)
        {
            if (task->*place < 0) {
                task->*place = listed.size();
                listed.append(task);
            }
        }
        void Remove(Task *task)
        {
            if (task->*place >= 0) {
                listed[task->*place] = nullptr;
                task->*place = -1;
            }
        }
        // The tasks added since the last call, each once.
        QList<Task *> Take();

    private:
        int Task::*const place;
        QVector<Task *> listed;
    };
    ChangedTasks unsaved { &Task::unsavedAt };
    ChangedTasks uncounted { &Task::uncountedAt };
    // Every task's record, in the order of `recordedTasks`,
    // the collection as it was when they were put in; each task knows its
    // place (Task::savedAt) while the collection keeps that order.
    QueueFile::Parts records;
    QList<Task *> recordedTasks;
    // The key the next task new to the queue gets.
    quint64 nextKey = 0;
    // The thread reading ahead and, once it has ended, what it read.
    std::unique_ptr<QThread> reader;
    QueueRead readAhead;
    // Last, so that its thread has ended before the rest goes. What fails
    // there is logged here, on the window's thread.
    QueueWriter writer { [this] { QMetaObject::invokeMethod(this, &Tasks::LogSaveFailures, Qt::QueuedConnection); } };
};
