#pragma once

#include <QCoreApplication>
#include <QString>

class QObject;
class Task;

// Puts new downloads into the queue: checks the hashcode and its server,
// makes the task and its row, starts or queues it and saves the queue. The
// main window's slot is the way in for every entry point (the add-download
// dialog, the clipboard, second starts, feeds); it shows what the answer
// tells, since nothing here shows anything.
class Adding
{
    Q_DECLARE_TR_FUNCTIONS(Adding)

public:
    enum class Outcome {
        Added,
        // No download right, no code or no folder, or the program is ending:
        // nobody is told.
        Ignored,
        InvalidHashcode,
        DownloadsDisabled,
        // The collection found no free name for it; nothing remains.
        NotAdded,
    };
    struct Result
    {
        Outcome outcome = Outcome::Ignored;
        // What the user is told; empty when nothing is.
        QString text;
        Task *task = nullptr;
    };

    // A download of `hashcode` into `folder`, made when missing, as a child
    // of `owner` with its row in the downloads list. It starts while no
    // download is active, else (and always with `queueOnly`) it is queued.
    static Result AddDownload(QObject *owner, const QString &hashcode, const QString &folder, bool queueOnly);
    // Starts the new task while none of its direction is active, else (and
    // always with `queueOnly`) queues it.
    static void QueueOrStart(Task *task, bool queueOnly);
};
