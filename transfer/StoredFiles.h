#pragma once

#include "transfer/AbstractProvider.h"

#include <QObject>
#include <QString>

#include <deque>
#include <memory>
#include <unordered_map>

class Hashcode;
class ZFSProvider;

// Checks and deletions of files stored on the file servers: a moderator's
// check of a file's size and times, a deletion with the file's deletion key
// and a moderator's deletion. The show-hashcode dialog and the moderator
// panel ask through this and only show the answers.
//
// Each request takes what it needs of the hashcode when it is made, waits
// for one of `limit` slots, and ends in exactly one checked(), deleted(),
// failed() or unanswered() unless it is cancelled first. Requests start on a later turn of
// the event loop, so no answer comes from inside a call to this object.
class StoredFiles : public QObject
{
    Q_OBJECT

public:
    enum class Verb { Check, DeleteByKey, DeleteByModerator };
    // What a check found on the server.
    struct Found
    {
        // The server holds at least the size the hashcode names.
        bool complete = false;
        qint64 size = 0;
        // As the server keeps them: seconds since 1970.
        qint64 uploadTime = 0;
        qint64 lastDownloadTime = 0;
    };

    explicit StoredFiles(int limit, QObject *parent = nullptr);
    ~StoredFiles() override;

    // Each returns the request's number, never 0.
    int Check(const Hashcode &hashcode);
    int DeleteByKey(const Hashcode &hashcode, const QString &key);
    int DeleteByModerator(const Hashcode &hashcode);
    // Whether the request waits or runs: it has yet to answer.
    bool Pending(int request) const;
    // The request stops and never answers; an ended or unknown one is no
    // matter.
    void Cancel(int request);
    void CancelAll();

signals:
    void checked(int request, const StoredFiles::Found &found);
    void deleted(int request);
    void failed(int request, StoredFiles::Verb verb, AbstractProvider::Error error);
    // The request reached the server and no answer came by the deadline or
    // before the connection ended: the server may have carried it out.
    void unanswered(int request, StoredFiles::Verb verb);

private:
    struct Request;

    int Add(Verb verb, const Hashcode &hashcode, const QString &key);
    void ScheduleStart();
    // Starts waiting requests while fewer than `limit` run.
    void StartWaiting();
    void Start(Request &request);
    void Connected(int id);
    void Finished(int id);
    void Fail(int id, AbstractProvider::Error error);
    // Takes the request out of the running ones and lets a waiting one
    // have its slot; null when it no longer runs. A request released stops
    // its provider.
    std::unique_ptr<Request> Take(int id);

    const int limit;
    int lastId = 0;
    std::deque<std::unique_ptr<Request>> waiting;
    std::unordered_map<int, std::unique_ptr<Request>> running;
    bool startScheduled = false;
    bool starting = false; // StartWaiting is on the stack
};
