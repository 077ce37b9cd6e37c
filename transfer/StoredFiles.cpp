#include "StoredFiles.h"

#include "core/Global.h"
#include "core/Logging.h"
#include "core/ServiceConfig.h"
#include "transfer/Hashcode.h"
#include "transfer/Servers.h"
#include "transfer/ZFSProvider.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

// What a request takes of its hashcode, and its provider while it runs.
struct StoredFiles::Request
{
    ~Request()
    {
        if (!provider)
            return;
        // Released from inside the provider's own signals: it goes later.
        provider->disconnect();
        provider->Disconnect(true);
        provider->deleteLater();
    }

    int id = 0;
    Verb verb = Verb::Check;
    QString remoteName;
    QString fileName;
    QString key;
    int serverId = 0;
    qint64 fileSize = 0;
    ZFSProvider *provider = nullptr;
    bool asked = false; // the request went to the server
};

StoredFiles::StoredFiles(int limit, QObject *parent)
    : QObject(parent)
    , limit(limit)
{ }

StoredFiles::~StoredFiles() = default;

int StoredFiles::Check(const Hashcode &hashcode)
{
    return Add(Verb::Check, hashcode, QString());
}

int StoredFiles::DeleteByKey(const Hashcode &hashcode, const QString &key)
{
    return Add(Verb::DeleteByKey, hashcode, key);
}

int StoredFiles::DeleteByModerator(const Hashcode &hashcode)
{
    return Add(Verb::DeleteByModerator, hashcode, QString());
}

int StoredFiles::Add(Verb verb, const Hashcode &hashcode, const QString &key)
{
    auto request = std::make_unique<Request>();
    request->id = ++lastId;
    request->verb = verb;
    // The values are taken now: the hashcode may go before the server answers.
    request->remoteName = hashcode.remoteName;
    request->fileName = hashcode.fileName;
    request->key = key;
    request->serverId = hashcode.serverId;
    request->fileSize = hashcode.fileSize;
    waiting.push_back(std::move(request));
    ScheduleStart();
    return lastId;
}

bool StoredFiles::Pending(int request) const
{
    return running.count(request) > 0
        || std::any_of(waiting.cbegin(), waiting.cend(), [request](const auto &held) { return held->id == request; });
}

void StoredFiles::Cancel(int request)
{
    running.erase(request);
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                      [request](const std::unique_ptr<Request> &held) { return held->id == request; }),
        waiting.end());
    ScheduleStart();
}

void StoredFiles::CancelAll()
{
    waiting.clear();
    running.clear();
}

void StoredFiles::ScheduleStart()
{
    if (startScheduled)
        return;
    startScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            startScheduled = false;
            StartWaiting();
        },
        Qt::QueuedConnection);
}

void StoredFiles::StartWaiting()
{
    // A start can fail at once, and the handler of its answer may run an
    // event loop that comes back here, or delete this object.
    if (starting)
        return;
    starting = true;
    const QPointer<StoredFiles> guard(this);
    while (int(running.size()) < limit && !waiting.empty()) {
        std::unique_ptr<Request> request = std::move(waiting.front());
        waiting.pop_front();
        Request &started = *request;
        running.emplace(started.id, std::move(request));
        Start(started);
        if (!guard)
            return;
    }
    starting = false;
}

void StoredFiles::Start(Request &request)
{
    const int id = request.id;
    auto *provider = new ZFSProvider(nullptr, false);
    provider->setParent(this);
    request.provider = provider;
    connect(provider, &AbstractProvider::connected, this, [this, id] { Connected(id); });
    connect(provider, &AbstractProvider::error, this, [this, id](AbstractProvider::Error error) { Fail(id, error); });
    connect(provider, &AbstractProvider::finished, this, [this, id] { Finished(id); });

    // A server that never answers must neither hold a slot nor leave the
    // one who asked waiting: every request ends by this deadline.
    auto *deadline = new QTimer(provider);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, [this, id] {
        if (running.count(id) == 0)
            return;
        qCWarning(lcTransfer) << "A file server did not answer a check or deletion of a file in time";
        Fail(id, AbstractProvider::ConnectionError);
    });
    deadline->start(ServiceConfig::ModeratorOperationTimeout());

    // Only the file's own server holds it: an id the list does not know is
    // not tried on another server.
    Server server = Servers::instance()->GetServerById(request.serverId);
    if (server.id != request.serverId || server.address.isEmpty()) {
        qCWarning(lcTransfer) << "Server" << request.serverId << "is not in the server list";
        Fail(id, AbstractProvider::ConnectionError);
        return;
    }
    provider->Connect(server);
}

void StoredFiles::Connected(int id)
{
    const auto found = running.find(id);
    if (found == running.end())
        return;
    // The provider may fail at once, which ends the request: nothing of it
    // is read after the call.
    Request &request = *found->second;
    request.asked = true;
    ZFSProvider *provider = request.provider;
    switch (request.verb) {
    case Verb::Check: provider->GetFileSize(request.remoteName); break;
    case Verb::DeleteByKey:
        provider->DeleteFile(request.remoteName, request.fileName,
            request.key + QLatin1Char('|') + QString::number(request.serverId), AbstractProvider::DeleteByKey, 0);
        break;
    case Verb::DeleteByModerator:
        provider->DeleteFile(request.remoteName, request.fileName, QString(), AbstractProvider::DeleteByModerator,
            qulonglong(Global::UserAccount.moderatorValue));
        break;
    }
}

void StoredFiles::Finished(int id)
{
    std::unique_ptr<Request> request = Take(id);
    if (!request)
        return;
    const Verb verb = request->verb;
    Found found;
    if (verb == Verb::Check) {
        const ZFSProvider *provider = request->provider;
        found.size = provider->remoteSize;
        found.uploadTime = provider->uploadTime;
        found.lastDownloadTime = provider->lastDownloadTime;
        found.complete = quint64(request->fileSize) <= quint64(found.size);
    }
    // Released before the answer: its handler may delete this object.
    request.reset();
    if (verb == Verb::Check)
        emit checked(id, found);
    else
        emit deleted(id);
}

void StoredFiles::Fail(int id, AbstractProvider::Error error)
{
    std::unique_ptr<Request> request = Take(id);
    if (!request)
        return;
    const Verb verb = request->verb;
    // A connection that fails once the request is out leaves its outcome
    // unknown: a deletion may have taken place.
    const bool unknown = error == AbstractProvider::ConnectionError && request->asked;
    if (error != AbstractProvider::ConnectionError)
        qCWarning(lcTransfer) << "The file server refused a check or deletion of a file:" << error;
    request.reset();
    if (unknown)
        emit unanswered(id, verb);
    else
        emit failed(id, verb, error);
}

std::unique_ptr<StoredFiles::Request> StoredFiles::Take(int id)
{
    const auto found = running.find(id);
    if (found == running.end())
        return nullptr;
    std::unique_ptr<Request> request = std::move(found->second);
    running.erase(found);
    ScheduleStart();
    return request;
}
