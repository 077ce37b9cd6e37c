#include "FileMove.h"

#include "core/Logging.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

namespace {
// The name the copy has until it is whole: the program's own, and new.
QString AsideName(const QString &to)
{
    const quint64 random = QRandomGenerator::global()->generate64();
    return QFileInfo(to).path() + QStringLiteral("/.zevra-move-%1.part").arg(random, 16, 16, QLatin1Char('0'));
}

bool IsAsideName(const QString &path)
{
    static const QRegularExpression name(QStringLiteral("^\\.zevra-move-[0-9a-f]{16}\\.part$"));
    return name.match(QFileInfo(path).fileName()).hasMatch();
}
} // namespace

FileMove::StepHook FileMove::stepHook;

FileMove::FileMove(Task *task, const QString &to, const FileIdentity &chosen, const QString &shownText,
    std::function<void(const FileIdentity &copy)> place)
    : QObject(task)
    , task(task)
    , from(task->LocalPath())
    , own(task->ownFile())
    , aside(AsideName(to))
    , to(to)
    , folder(chosen)
    , shownText(shownText)
    , place(std::move(place))
{
    OwnFile::Look(from, own, &size);
    ShowProgress(0);
    // The copy is known as the program's own before it exists: a program
    // that ends while it is copied leaves nothing the next start does not
    // know.
    task->SetMoveLeftovers({ { aside, FileIdentity() } });
    if (!Tasks::instance()->SaveCommitted()) {
        // Later: the task hears ended() once this has been made.
        QMetaObject::invokeMethod(
            this, [this] { End(OwnFile::Moved::Unknown, Task::tr("the queue cannot be saved")); },
            Qt::QueuedConnection);
        return;
    }
    Run(
        [this] {
            int shown = 0;
            bool copying = false;
            const auto going = [this, &shown, &copying](qint64 copied) {
                const int percent = size > 0 ? int(copied * 100 / size) : 100;
                if (percent > shown) {
                    shown = percent;
                    // Posted to this object: the destructor waits for this
                    // thread before the object, and what was posted to it, go.
                    QMetaObject::invokeMethod(
                        this, [this, percent] { ShowProgress(percent); }, Qt::QueuedConnection);
                }
                if (copied > 0 && !std::exchange(copying, true) && !Reached(Step::Copying))
                    return false;
                return !calledOff.load();
            };
            outcome = OwnFile::CopyAside(from, own, aside, folder, going, &copy, &error);
            if (outcome == OwnFile::Moved::Moved && !Reached(Step::Copied))
                outcome = OwnFile::Moved::Unknown;
        },
        &FileMove::Copied);
}

FileMove::~FileMove()
{
    calledOff = true;
    // The copy looks at the call every megabyte copied and before the copy
    // takes its new name: the wait is that long, or a flush's.
    if (thread)
        thread->wait();
    // Once the queue names the new place, the original is what is left
    // behind, and the next start removes it as the queue recorded.
    if (!dead && !placed)
        RemoveCopy();
}

void FileMove::Run(std::function<void()> work, void (FileMove::*then)())
{
    thread.reset(QThread::create(std::move(work)));
    // Queued: finished() comes from the thread once it is done with the
    // results.
    connect(thread.get(), &QThread::finished, this, [this, then] {
        thread->wait();
        thread.reset();
        (this->*then)();
    });
    thread->start();
}

bool FileMove::Reached(Step step)
{
    if (!stepHook || stepHook(step, calledOff))
        return true;
    dead = true;
    return false;
}

void FileMove::Copied()
{
    if (dead)
        return;
    if (outcome != OwnFile::Moved::Moved) {
        End(outcome, error);
        return;
    }
    // Recorded before the copy takes the file's new name: a program that
    // ends then leaves a copy the next start knows by its identity.
    task->SetMoveLeftovers({ { aside, copy }, { to, copy } });
    if (!Tasks::instance()->SaveCommitted()) {
        End(OwnFile::Moved::Unknown, Task::tr("the queue cannot be saved"));
        return;
    }
    Run(
        [this] {
            outcome = OwnFile::Place(aside, copy, to, folder, &error);
            if (outcome == OwnFile::Moved::Moved && !Reached(Step::Renamed))
                outcome = OwnFile::Moved::Unknown;
        },
        &FileMove::Renamed);
}

void FileMove::Renamed()
{
    if (dead)
        return;
    // What another program put at the original's name since is not the
    // file copied: it stays, and so does the download's file where it was.
    if (outcome == OwnFile::Moved::Moved && OwnFile::Look(from, own) != OwnFile::Found::Own)
        outcome = OwnFile::Moved::Other;
    if (outcome != OwnFile::Moved::Moved) {
        End(outcome, error);
        return;
    }
    place(copy);
    task->SetMoveLeftovers({ { from, own } });
    placed = true;
    // The original goes only once the queue on the disk names the new place.
    if (!Tasks::instance()->SaveCommitted()) {
        qCWarning(lcTransfer) << "The queue cannot name the moved file's new place yet; its original" << from
                              << "stays until the next start after it could";
        End(OwnFile::Moved::Moved, QString());
        return;
    }
    Run(
        [this] {
            outcome = OwnFile::Moved::Moved;
            // Only while it is the download's own still.
            if (Reached(Step::Placed) && !OwnFile::Remove(from, own, &error))
                outcome = OwnFile::Moved::Unknown;
        },
        &FileMove::Removed);
}

void FileMove::Removed()
{
    if (dead)
        return;
    if (outcome == OwnFile::Moved::Moved) {
        task->SetMoveLeftovers({});
    } else {
        qCWarning(lcTransfer) << "Cannot remove the moved file's original" << from << ":" << error
                              << "; the next start tries again";
    }
    End(OwnFile::Moved::Moved, QString());
}

void FileMove::ShowProgress(int percent)
{
    task->ShowStatusText(Task::tr("Moving the file... %1%").arg(percent));
}

void FileMove::End(OwnFile::Moved moved, const QString &reason)
{
    if (moved != OwnFile::Moved::Moved) {
        RemoveCopy();
        task->SetMoveLeftovers({});
    }
    task->ShowStatusText(shownText);
    emit ended(moved, reason);
}

void FileMove::RemoveCopy()
{
    // A copy this move did not make (its name was taken) is not removed.
    if (copy.isNull())
        return;
    for (const QString &path : { aside, to }) {
        QString reason;
        if (!OwnFile::Remove(path, copy, &reason))
            qCWarning(lcTransfer) << "Cannot remove" << path << ", a copy of a move that went no further:" << reason;
    }
}

void FileMove::RemoveLeftovers(QList<MoveLeftover> *leftovers, const FileIdentity &own)
{
    for (auto left = leftovers->begin(); left != leftovers->end();) {
        QString reason;
        // A copy known by its name alone has the name only a move gives; the
        // download's own file is never a leftover.
        const bool known = left->identity.isNull() ? IsAsideName(left->path) : left->identity != own;
        if (!known || OwnFile::Remove(left->path, left->identity, &reason)) {
            left = leftovers->erase(left);
            continue;
        }
        qCWarning(lcQueue) << "Cannot remove" << left->path << ", which a move left behind:" << reason;
        ++left;
    }
}
