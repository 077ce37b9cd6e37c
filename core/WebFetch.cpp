#include "WebFetch.h"

#include "core/SignalWaiter.h"

#include <QDeadlineTimer>
#include <QIODevice>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <functional>
#include <memory>

struct WebFetch::Answer
{
    Result result;
    QUrl redirect; // set when a redirect is to be followed
};

namespace {
WebFetch::Result Failed(WebFetch::Failure failure, const QString &why)
{
    WebFetch::Result result;
    result.failure = failure;
    result.why = why;
    return result;
}

// Qt's own error texts quote the whole address.
QString NetworkError(QNetworkReply::NetworkError error)
{
    return QStringLiteral("network error ")
        + QLatin1String(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error));
}

// The statuses that send the client elsewhere, with or without a target.
bool IsRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The most of an answer Qt reads ahead of the fetch. Without a bound its
// network thread hands over all that arrives, however fast, and a quick
// sender piles up memory and events on the waiting thread faster than the
// cap or the deadline can be looked at.
const qint64 ReadAhead = 256 * 1024;

// Sends the request, asking for the answer as it is: Qt would otherwise ask
// for a packed answer and unpack it before a byte of it is counted, and a
// page of a megabyte can unpack to a gigabyte.
QNetworkReply *Send(
    QNetworkAccessManager &manager, const QUrl &url, const QByteArray *postBody, const QByteArray &contentType)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Accept-Encoding", "identity");
    if (postBody)
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    QNetworkReply *reply = postBody ? manager.post(request, *postBody) : manager.get(request);
    reply->setReadBufferSize(ReadAhead);
    return reply;
}

// Bounds the time in which nothing moves either way: without a deadline
// through the waiter itself, which every byte renews; with one, through
// `stall`, which calls `stalled`.
void WatchStall(QNetworkReply *reply, SignalWaiter &waiter, QTimer &stall, bool withoutDeadline,
    const std::function<void()> &stalled)
{
    if (withoutDeadline) {
        waiter.RestartOn(reply, &QNetworkReply::downloadProgress);
        waiter.RestartOn(reply, &QNetworkReply::uploadProgress);
    } else if (stall.interval() > 0) {
        QObject::connect(reply, &QNetworkReply::downloadProgress, &stall, qOverload<>(&QTimer::start));
        QObject::connect(reply, &QNetworkReply::uploadProgress, &stall, qOverload<>(&QTimer::start));
        QObject::connect(&stall, &QTimer::timeout, reply, stalled);
        stall.start();
    }
}
} // namespace

WebFetch::WebFetch(const QUrl &url)
    : m_url(url)
{ }

WebFetch &WebFetch::Stall(int ms)
{
    m_stallMs = qMax(0, ms);
    return *this;
}

WebFetch &WebFetch::Deadline(int ms)
{
    m_deadlineMs = qMax(0, ms);
    return *this;
}

WebFetch &WebFetch::Cap(qint64 bytes)
{
    m_cap = qMax<qint64>(0, bytes);
    return *this;
}

WebFetch &WebFetch::Redirects(int count)
{
    m_redirects = qMax(0, count);
    return *this;
}

WebFetch &WebFetch::Accept(int first, int last)
{
    m_firstStatus = first;
    m_lastStatus = last;
    return *this;
}

WebFetch &WebFetch::Into(const Sink &sink)
{
    m_sink = sink;
    return *this;
}

WebFetch &WebFetch::Into(QIODevice &device)
{
    m_sink = [&device](const QByteArray &piece) { return device.write(piece) == piece.size(); };
    return *this;
}

WebFetch &WebFetch::OnProgress(const Progress &progress)
{
    m_progress = progress;
    return *this;
}

WebFetch::Result WebFetch::Get(QNetworkAccessManager &manager) const
{
    return Run(manager, nullptr, QByteArray());
}

WebFetch::Result WebFetch::Get() const
{
    QNetworkAccessManager manager;
    return Run(manager, nullptr, QByteArray());
}

WebFetch::Result WebFetch::Post(const QByteArray &body, const QByteArray &contentType) const
{
    QNetworkAccessManager manager;
    return Run(manager, &body, contentType);
}

bool WebFetch::IsWebAddress(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

const char *WebFetch::RedirectRefusal(const QUrl &from, const QUrl &to)
{
    if (!IsWebAddress(to))
        return "to no http or https address";
    // On plain http the answer, and the cookies the site set, could be read
    // and changed on the way.
    if (from.scheme() == QLatin1String("https") && to.scheme() != QLatin1String("https"))
        return "from https to plain http";
    return nullptr;
}

WebFetch::Result WebFetch::Run(
    QNetworkAccessManager &manager, const QByteArray *postBody, const QByteArray &contentType) const
{
    if (!IsWebAddress(m_url))
        return Failed(Failure::Address, QStringLiteral("no http or https address"));
    const QDeadlineTimer deadline
        = m_deadlineMs > 0 ? QDeadlineTimer(m_deadlineMs) : QDeadlineTimer(QDeadlineTimer::Forever);
    QUrl url = m_url;
    for (int redirects = 0;; ++redirects) {
        const Answer answer = Request(manager, url, postBody, contentType, deadline);
        if (!answer.result.Ok() || answer.redirect.isEmpty())
            return answer.result;
        if (redirects == m_redirects)
            return Failed(Failure::Redirect, QStringLiteral("more than %1 redirects").arg(m_redirects));
        // A redirect to the same address is asked again: the cookies it set
        // are in the manager's jar now.
        const QUrl next = url.resolved(answer.redirect);
        if (const char *refusal = RedirectRefusal(url, next))
            return Failed(Failure::Redirect, QStringLiteral("it redirects ") + QLatin1String(refusal));
        url = next;
    }
}

WebFetch::Answer WebFetch::Request(QNetworkAccessManager &manager, const QUrl &url, const QByteArray *postBody,
    const QByteArray &contentType, const QDeadlineTimer &deadline) const
{
    const std::unique_ptr<QNetworkReply> reply(Send(manager, url, postBody, contentType));
    QNetworkReply *const r = reply.get();

    // Without a deadline the stall time is the waiter's own, renewed by
    // every byte either way; with one, a timer of its own.
    const bool stallBounds = deadline.isForever();
    SignalWaiter waiter(stallBounds ? m_stallMs : int(qMax<qint64>(0, deadline.remainingTime())));
    waiter.EndOn(r, &QNetworkReply::finished);

    Answer answer;
    Result &result = answer.result;
    const bool following = m_redirects > 0;
    // The reply is aborted once the wait is over: Qt's own handling of the
    // signal that brought the failure must not find it aborted under it.
    const auto fail = [&](Failure failure, const QString &why) {
        if (result.Ok()) {
            result.failure = failure;
            result.why = why;
        }
        result.body.clear(); // anything short of the whole answer is no answer
        waiter.End();
    };
    const auto status = [r] { return r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); };
    // Judged as soon as the header is in: an answer that is refused, or a
    // redirect that leads nowhere, ends there instead of being read on to
    // its end, however long that is. Only the answer asked for is kept, not
    // the body of a redirect that is followed.
    bool judged = false;
    bool keep = false;
    const auto judge = [&] {
        judged = true;
        const bool redirect = following && IsRedirect(status());
        if (redirect && r->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl().isEmpty())
            fail(Failure::Redirect, QStringLiteral("it redirects without naming where to"));
        else if (!redirect && !Accepted(status()))
            fail(Failure::Status, QStringLiteral("the site answered %1").arg(status()));
        keep = !redirect;
    };
    // Every byte of the answer counts against the cap, kept or not.
    const auto take = [&] {
        if (!result.Ok())
            return;
        if (!judged)
            judge();
        const QByteArray piece = r->readAll();
        if (piece.isEmpty() || !result.Ok())
            return;
        result.received += piece.size();
        if (m_cap > 0 && result.received > m_cap)
            fail(Failure::TooLarge, QStringLiteral("larger than %1 bytes").arg(m_cap));
        else if (!keep)
            return;
        else if (!m_sink)
            result.body += piece;
        else if (!m_sink(piece))
            fail(Failure::NotStored, QStringLiteral("the answer could not be stored"));
    };
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, [&] {
        if (result.Ok() && status() != 0)
            judge();
    });
    QObject::connect(r, &QNetworkReply::readyRead, r, take);
    if (m_progress)
        QObject::connect(
            r, postBody ? &QNetworkReply::uploadProgress : &QNetworkReply::downloadProgress, r, m_progress);

    QTimer stall;
    stall.setSingleShot(true);
    stall.setInterval(m_stallMs);
    const QString stalled = QStringLiteral("nothing moved for %1 ms").arg(m_stallMs);
    WatchStall(r, waiter, stall, stallBounds, [&] { fail(Failure::Stalled, stalled); });
    if (!waiter.Wait()) {
        if (stallBounds)
            fail(Failure::Stalled, stalled);
        else
            fail(Failure::TooSlow, QStringLiteral("not done within %1 ms").arg(m_deadlineMs));
    }
    stall.stop();
    result.status = status();
    if (!result.Ok()) {
        r->abort();
        return answer;
    }
    if (r->error() != QNetworkReply::NoError && (result.status == 0 || Accepted(result.status))) {
        fail(Failure::Network, NetworkError(r->error()));
        return answer;
    }
    take(); // what came with the end
    if (result.Ok() && !keep)
        answer.redirect = r->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    return answer;
}
