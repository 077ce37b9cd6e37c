#pragma once

#include "transfer/OwnFile.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QThread;
class Task;

// A download's own file moved into a folder on another file system, where
// it must be copied. The steps run on a thread of their own, so that the
// window answers while the file is copied, and at every step the file is
// whole at the place the queue names:
//   1. copied under a name of the move's own in the new folder, and flushed;
//   2. the queue records the copy (Task::moveLeftovers), then the copy takes
//      the file's new name, which reaches the disk;
//   3. the original is checked to be the download's own still, the task
//      takes the new place and the queue is saved so, with the original
//      recorded as left behind;
//   4. the original goes.
// What the queue records as left behind the next start removes, should the
// program end midway. While the move runs its row says how far it came; a
// start or stop asked of the task meanwhile waits for ended().
class FileMove : public QObject
{
    Q_OBJECT

public:
    // The moments a test may stop a move at, as an ended program would.
    enum class Step {
        Copying, // part of the file is copied
        Copied, // the copy is whole and flushed, under the move's own name
        Renamed, // the copy has the file's new name
        Placed, // the queue names the new place; the original is still there
    };
    // Told of each step on the thread that takes it, with the move's
    // call-off; false ends the move right there, leaving everything as an
    // ended program would. Null but in tests.
    using StepHook = std::function<bool(Step step, const std::atomic<bool> &calledOff)>;
    static StepHook stepHook;

    // Moves `task`'s own file to `to`, in the folder `chosen` names; `place`
    // makes the task take the file there, given the copy's identity. The
    // row shows `shownText` again once the move has ended.
    FileMove(Task *task, const QString &to, const FileIdentity &chosen, const QString &shownText,
        std::function<void(const FileIdentity &copy)> place);
    // A move still under way is called off and waited for, which is as long
    // as a megabyte's copy or a flush: the original stays the task's file,
    // unless the queue names the new place already.
    ~FileMove() override;

    // Removes the files that moves of a download whose file is `own` left
    // behind, as the queue recorded them, and forgets those gone.
    static void RemoveLeftovers(QList<MoveLeftover> *leftovers, const FileIdentity &own);

signals:
    // The move is over: the task has its file at the new place (Moved), or
    // the original stays where it was and nothing of the copy is left.
    void ended(OwnFile::Moved outcome, const QString &reason);

private:
    // Runs `work` on a thread of its own, then `then` here.
    void Run(std::function<void()> work, void (FileMove::*then)());
    // The steps' ends, here.
    void Copied();
    void Renamed();
    void Removed();
    // Whether the move goes on after `step`; on the copying thread.
    bool Reached(Step step);
    void ShowProgress(int percent);
    void End(OwnFile::Moved outcome, const QString &reason);
    // Removes what there is of the copy.
    void RemoveCopy();

    Task *const task;
    const QString from;
    const FileIdentity own;
    const QString aside;
    const QString to;
    const FileIdentity folder;
    const QString shownText;
    const std::function<void(const FileIdentity &)> place;
    qint64 size = 0;

    std::unique_ptr<QThread> thread;
    std::atomic<bool> calledOff { false };
    // A test ended the move as an ended program would.
    std::atomic<bool> dead { false };
    // The last step's outcome, written on its thread before it ends.
    OwnFile::Moved outcome = OwnFile::Moved::Unknown;
    QString error;
    FileIdentity copy;
    // The queue names the new place.
    bool placed = false;
};
