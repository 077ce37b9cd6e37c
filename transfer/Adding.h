#pragma once

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QFileInfo;
class QIcon;
class QObject;
class Task;
struct Server;

// Puts new downloads and uploads into the queue: checks them, makes their
// tasks and rows, starts or queues them and saves the queue; an upload is
// also registered with the host server and gets its receipt. The main
// window's slots are the way in for every entry point (the dialogs, the
// clipboard, second starts, feeds, dropped files); they show what the
// answers tell, since nothing here shows anything.
class Adding
{
    Q_DECLARE_TR_FUNCTIONS(Adding)

public:
    // The longest hashcode a download takes, in characters. A file's
    // hashcode has a few hundred: its name, size, server and keys, and its
    // uploader's login. One far longer (its login free text, say) would be
    // saved in the queue in a record too long for the queue's reader, which
    // then loses it and every task saved after it.
    static constexpr int MaxHashcodeLength = 8192;
    // Outside text (a copy, a link, a paste) names at most so many
    // downloads at once.
    static constexpr int MaxCodesFromText = 500;

    enum class Outcome {
        Added,
        // No right, no code or folder, or the program is ending: nobody is
        // told.
        Ignored,
        InvalidHashcode,
        DownloadsDisabled,
        // The collection found no free name for it; nothing remains.
        NotAdded,
        // The file is not smaller than the account's maximum.
        TooBig,
        // The file can never be uploaded: a folder, no file, unreadable or
        // empty. The text says which.
        Refused,
        // No server has room for the file, or no hashcode could be made: a
        // later try may do.
        CannotUpload,
    };
    struct Result
    {
        Outcome outcome = Outcome::Ignored;
        // What the user is told; empty when nothing is.
        QString text;
        // The name of the file it speaks of, when the text does not say it:
        // one of perhaps hundreds chosen at once.
        QString file {};
        Task *task = nullptr;
    };

    // A download of `hashcode` into `folder`, made when missing, as a child
    // of `owner` with its row in the downloads list. It starts while no
    // download is active, else (and always with `queueOnly`) it is queued.
    static Result AddDownload(QObject *owner, const QString &hashcode, const QString &folder, bool queueOnly);
    // Takes the codes longer than a download takes out of `codes`, before
    // anything shows them: they can never be added, and one of megabytes
    // holds whatever lays it out for minutes. What the user is told of them
    // all at once; empty when there were none.
    static QString TakeTooLong(QStringList *codes);
    // Whether this account may upload now; no file chooser opens otherwise.
    static bool MayUpload();
    // Every file as an upload with `password`, a child of `owner` with its
    // row in the uploads list, each on a server with room for it; the first
    // starts while no upload is active. One result per file, in order;
    // none when the account may not upload. The queue is saved once.
    static QList<Result> Upload(QObject *owner, const QStringList &files, const QString &password);
    // Starts the new task while none of its direction is active, else (and
    // always with `queueOnly`) queues it.
    static void QueueOrStart(Task *task, bool queueOnly);
    // Waits, `timeoutMs` at most, until the receipts of the uploads added so
    // far are on the disk; those not written by then are left out. False
    // when some were.
    static bool FinishReceipts(int timeoutMs);

private:
    // `icons` holds the icons of the file types met so far in this choice.
    static Result UploadFile(
        QObject *owner, const QString &path, const QString &password, QHash<QString, QIcon> *icons);
    // The task of an upload to `server` with a new hashcode, or nullptr when
    // the hashcode does not read back.
    static std::unique_ptr<Task> UploadTask(
        QObject *owner, const QFileInfo &info, const Server &server, const QString &password);
};
