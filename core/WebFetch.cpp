#include "WebFetch.h"

#include "core/SignalWaiter.h"

#include <QDeadlineTimer>
#include <QIODevice>
#include <QMetaEnum>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpSocket>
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

// Qt's own error texts can quote the host.
QString NetworkError(QAbstractSocket::SocketError error)
{
    return QStringLiteral("network error ")
        + QLatin1String(QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(error));
}

const QString Unreadable = QStringLiteral("the site's answer is no readable HTTP");

// The statuses that send the client elsewhere, with or without a target.
bool IsRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The most of an answer the socket reads ahead of the fetch. Without a bound
// it takes all that arrives, however fast, and a quick sender piles up
// memory faster than the cap or the deadline can be looked at.
const qint64 ReadAhead = 256 * 1024;
// The longest line that gives a chunk's size: a few digits and maybe an
// extension nobody here reads.
const int MaxChunkLine = 1024;

// Where the connection goes and what the request names: through an HTTP
// proxy a plain http request goes to the proxy itself, which fetches the
// whole address (as browsers and Qt's own client do); any other request
// reaches its site through the proxy's tunnel, or directly.
struct Route
{
    QNetworkProxy socketProxy;
    QString host;
    quint16 port = 0;
    bool wholeAddress = false;
    QByteArray proxyAuthorization; // sent to an HTTP proxy that fetches for us
};

Route RouteTo(const QUrl &url)
{
    const bool https = url.scheme() == QLatin1String("https");
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    QNetworkProxy proxy = proxies.value(0, QNetworkProxy(QNetworkProxy::NoProxy));
    if (proxy.type() == QNetworkProxy::DefaultProxy)
        proxy.setType(QNetworkProxy::NoProxy);
    Route route;
    if (!https && proxy.type() == QNetworkProxy::HttpProxy) {
        route.socketProxy = QNetworkProxy(QNetworkProxy::NoProxy);
        route.host = proxy.hostName();
        route.port = proxy.port();
        route.wholeAddress = true;
        if (!proxy.user().isEmpty())
            route.proxyAuthorization
                = "Basic " + (proxy.user() + QLatin1Char(':') + proxy.password()).toUtf8().toBase64();
        return route;
    }
    route.socketProxy = proxy;
    route.host = url.host();
    route.port = quint16(url.port(https ? 443 : 80));
    return route;
}

// The request's header: the answer is asked for as it is (Qt's client would
// otherwise ask for a packed answer, and a page of a megabyte can unpack to
// a gigabyte), on a connection that ends with it.
QByteArray RequestHeader(const QUrl &url, const Route &route, const QList<QNetworkCookie> &cookies,
    const QByteArray *postBody, const QByteArray &contentType)
{
    QByteArray target;
    if (route.wholeAddress) {
        target = url.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    } else {
        target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        if (!target.startsWith('/'))
            target.prepend('/');
    }
    QByteArray header = (postBody ? "POST " : "GET ") + target
        + " HTTP/1.1\r\nHost: " + url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1()
        + "\r\nUser-Agent: Mozilla/5.0\r\nAccept-Encoding: identity\r\nConnection: close\r\n";
    if (!route.proxyAuthorization.isEmpty())
        header += "Proxy-Authorization: " + route.proxyAuthorization + "\r\n";
    if (!cookies.isEmpty()) {
        QList<QByteArray> pairs;
        for (const QNetworkCookie &cookie : cookies)
            pairs << cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
        header += "Cookie: " + pairs.join("; ") + "\r\n";
    }
    if (postBody) {
        header
            += "Content-Type: " + contentType + "\r\nContent-Length: " + QByteArray::number(postBody->size()) + "\r\n";
    }
    return header + "\r\n";
}

// Where the header that began at `from` or before ends: just after its empty
// line, or -1 while it has not come.
int HeaderEnd(const QByteArray &data, int from)
{
    for (int at = data.indexOf('\n', qMax(0, from)); at >= 0; at = data.indexOf('\n', at + 1)) {
        if (at + 1 < data.size() && data.at(at + 1) == '\n')
            return at + 2;
        if (at + 2 < data.size() && data.at(at + 1) == '\r' && data.at(at + 2) == '\n')
            return at + 3;
    }
    return -1;
}

// The status line and fields of an answer.
struct Head
{
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> fields; // names in lower case

    QByteArray Field(const char *name) const
    {
        for (const auto &field : fields) {
            if (field.first == name)
                return field.second;
        }
        return QByteArray();
    }

    // Reads "HTTP/1.x NNN reason" and the lines after it; false when it is
    // no HTTP answer.
    bool Read(const QByteArray &header)
    {
        QList<QByteArray> lines = header.split('\n');
        const QByteArray statusLine = lines.takeFirst().trimmed();
        if (!statusLine.startsWith("HTTP/1.") || statusLine.size() < 12 || statusLine.at(8) != ' ')
            return false;
        bool number = false;
        status = statusLine.mid(9, 3).toInt(&number);
        if (!number || status < 100 || status > 999)
            return false;
        for (const QByteArray &line : qAsConst(lines)) {
            if (!line.isEmpty() && (line.at(0) == ' ' || line.at(0) == '\t') && !fields.isEmpty()) {
                fields.last().second += ' ' + line.trimmed(); // a field folded onto the next line
                continue;
            }
            const int colon = line.indexOf(':');
            if (colon > 0)
                fields.append({ line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed() });
        }
        return true;
    }
};

// The body of an answer, framed by its length, by chunks or by the end of
// the connection, as its bytes arrive.
class Body
{
public:
    enum class Framing { None, Length, Chunks, UntilClose };

    // False when the header frames no body that can be read.
    bool Frame(const Head &head)
    {
        if (head.status < 200 || head.status == 204 || head.status == 304) {
            m_framing = Framing::None;
            return true;
        }
        const QList<QByteArray> codings = head.Field("transfer-encoding").toLower().split(',');
        if (codings.last().trimmed() == "chunked") {
            m_framing = Framing::Chunks;
            return true;
        }
        const QByteArray length = head.Field("content-length");
        if (length.isEmpty() || !codings.last().trimmed().isEmpty()) {
            m_framing = Framing::UntilClose;
            return true;
        }
        bool number = false;
        m_left = m_total = length.toLongLong(&number);
        m_done = m_left == 0;
        m_framing = Framing::Length;
        return number && m_left >= 0;
    }

    qint64 Total() const { return m_framing == Framing::Length ? m_total : -1; }
    bool Done() const { return m_framing == Framing::None || m_done; }
    bool EndsWithTheConnection() const { return m_framing == Framing::UntilClose; }

    // Takes the bytes that came and hands back the body's part of them;
    // false when the chunks are no chunks.
    bool Take(const QByteArray &data, QByteArray &piece)
    {
        if (m_framing == Framing::UntilClose) {
            piece = data;
            return true;
        }
        if (m_framing == Framing::Length) {
            piece = data.left(int(qMin<qint64>(m_left, data.size())));
            m_left -= piece.size();
            m_done = m_left == 0;
            return true;
        }
        for (int at = 0; at < data.size() && !m_done;) {
            if (m_left > 0) {
                const int part = int(qMin<qint64>(m_left, data.size() - at));
                piece += data.mid(at, part);
                m_left -= part;
                at += part;
                m_afterData = m_left == 0;
                continue;
            }
            const int end = data.indexOf('\n', at);
            m_line += data.mid(at, end < 0 ? -1 : end - at);
            if (m_line.size() > MaxChunkLine)
                return false;
            if (end < 0)
                break;
            at = end + 1;
            const QByteArray line = m_line.trimmed();
            m_line.clear();
            if (m_afterData) {
                // The line break that ends a chunk's data.
                if (!line.isEmpty())
                    return false;
                m_afterData = false;
                continue;
            }
            const int extension = line.indexOf(';');
            bool number = false;
            m_left = (extension < 0 ? line : line.left(extension)).trimmed().toLongLong(&number, 16);
            if (!number || m_left < 0)
                return false;
            // The trailer after the last chunk is not waited for: the
            // connection ends here anyway.
            m_done = m_left == 0;
        }
        return true;
    }

private:
    Framing m_framing = Framing::None;
    qint64 m_left = 0; // of the length, or of the chunk being read
    qint64 m_total = -1;
    bool m_done = false;
    bool m_afterData = false;
    QByteArray m_line;
};

QTcpSocket *NewSocket(const QUrl &url)
{
    if (url.scheme() != QLatin1String("https"))
        return new QTcpSocket;
    return QSslSocket::supportsSsl() ? new QSslSocket : nullptr;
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

WebFetch::Result WebFetch::Get(QNetworkCookieJar &cookies) const
{
    return Run(cookies, nullptr, QByteArray());
}

WebFetch::Result WebFetch::Get() const
{
    QNetworkCookieJar cookies;
    return Run(cookies, nullptr, QByteArray());
}

WebFetch::Result WebFetch::Post(const QByteArray &body, const QByteArray &contentType) const
{
    QNetworkCookieJar cookies;
    return Run(cookies, &body, contentType);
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
    QNetworkCookieJar &cookies, const QByteArray *postBody, const QByteArray &contentType) const
{
    if (!IsWebAddress(m_url))
        return Failed(Failure::Address, QStringLiteral("no http or https address"));
    const QDeadlineTimer deadline
        = m_deadlineMs > 0 ? QDeadlineTimer(m_deadlineMs) : QDeadlineTimer(QDeadlineTimer::Forever);
    QUrl url = m_url;
    for (int redirects = 0;; ++redirects) {
        const Answer answer = Request(cookies, url, postBody, contentType, deadline);
        if (!answer.result.Ok() || answer.redirect.isEmpty())
            return answer.result;
        if (redirects == m_redirects)
            return Failed(Failure::Redirect, QStringLiteral("more than %1 redirects").arg(m_redirects));
        // A redirect to the same address is asked again: the cookies it set
        // are in the jar now.
        const QUrl next = url.resolved(answer.redirect);
        if (const char *refusal = RedirectRefusal(url, next))
            return Failed(Failure::Redirect, QStringLiteral("it redirects ") + QLatin1String(refusal));
        url = next;
    }
}

WebFetch::Answer WebFetch::Request(QNetworkCookieJar &cookies, const QUrl &url, const QByteArray *postBody,
    const QByteArray &contentType, const QDeadlineTimer &deadline) const
{
    Answer answer;
    Result &result = answer.result;
    const std::unique_ptr<QTcpSocket> socket(NewSocket(url));
    if (!socket) {
        result = Failed(Failure::Network, QStringLiteral("this system offers no TLS for https"));
        return answer;
    }
    QTcpSocket *const s = socket.get();
    s->setReadBufferSize(ReadAhead);
    const Route route = RouteTo(url);
    s->setProxy(route.socketProxy);
    const bool tls = url.scheme() == QLatin1String("https");
    const QByteArray request
        = RequestHeader(url, route, cookies.cookiesForUrl(url), postBody, contentType) + (postBody ? *postBody : "");

    // Without a deadline the stall time is the waiter's own, renewed by
    // every byte either way; with one, a timer of its own.
    const bool stallBounds = deadline.isForever();
    SignalWaiter waiter(stallBounds ? m_stallMs : int(qMax<qint64>(0, deadline.remainingTime())));
    const QString stalled = QStringLiteral("nothing moved for %1 ms").arg(m_stallMs);
    const QString tooSlow = QStringLiteral("not done within %1 ms").arg(m_deadlineMs);
    const auto fail = [&](Failure failure, const QString &why) {
        if (result.Ok()) {
            result.failure = failure;
            result.why = why;
        }
        result.body.clear(); // anything short of the whole answer is no answer
        waiter.End();
    };

    // Judged as soon as the header is in: an answer that is refused, or a
    // redirect that leads nowhere, ends there instead of being read on to
    // its end, however long that is. Only the answer asked for is kept, not
    // the body of a redirect that is followed.
    Head head;
    Body body;
    bool keep = false;
    QUrl target;
    const auto judge = [&] {
        for (const auto &field : qAsConst(head.fields)) {
            if (field.first == "set-cookie")
                cookies.setCookiesFromUrl(QNetworkCookie::parseCookies(field.second), url);
        }
        const QByteArray location = head.Field("location");
        target = QUrl(QString::fromUtf8(location));
        if (!target.isValid())
            target = QUrl(QString::fromLatin1(location));
        const bool redirect = m_redirects > 0 && IsRedirect(head.status);
        if (redirect && target.isEmpty())
            fail(Failure::Redirect, QStringLiteral("it redirects without naming where to"));
        else if (!redirect && !Accepted(head.status))
            fail(Failure::Status, QStringLiteral("the site answered %1").arg(head.status));
        keep = !redirect;
    };
    // Every byte of the answer counts against the cap, kept or not.
    const auto take = [&](const QByteArray &piece) {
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
        if (result.Ok() && m_progress && !postBody)
            m_progress(result.received, body.Total());
    };
    // The header is read up to its cap, every interim answer (such as "100
    // Continue") before the real one counted in; what follows it is handed
    // back.
    QByteArray header;
    int headerBytes = 0;
    bool headerRead = false;
    const auto readHeader = [&](const QByteArray &data) -> QByteArray {
        const int searched = header.size();
        header += data;
        const int end = HeaderEnd(header, searched - 2);
        if (headerBytes + (end < 0 ? header.size() : end) > MaxHeaderBytes) {
            fail(Failure::TooLarge, QStringLiteral("a header larger than %1 bytes").arg(MaxHeaderBytes));
            return QByteArray();
        }
        if (end < 0)
            return QByteArray();
        const QByteArray rest = header.mid(end);
        header.truncate(end);
        headerBytes += end;
        head = Head();
        if (!head.Read(header) || !body.Frame(head)) {
            fail(Failure::Network, Unreadable);
            return QByteArray();
        }
        header.clear();
        if (head.status >= 200) {
            result.status = head.status;
            headerRead = true;
            judge();
        }
        return rest;
    };
    const auto whole = [&] { return headerRead && body.Done(); };
    // What was read is judged once all of it was: the connection may have
    // ended by then.
    bool closed = false;
    bool ended = false;
    const auto judgeEnd = [&] {
        if (!result.Ok() || ended)
            return;
        if (whole() || (closed && headerRead && body.EndsWithTheConnection())) {
            ended = true;
            if (!keep)
                answer.redirect = target;
            else if (m_progress && !postBody && body.Total() < 0)
                m_progress(result.received, result.received); // the total is known now
            waiter.End();
        } else if (closed) {
            fail(Failure::Network, QStringLiteral("the connection broke off before the whole answer"));
        }
    };
    // Re-entered when a sink or the progress runs the event loop, or when
    // the connection ends: the outer round reads what came meanwhile.
    bool reading = false;
    const auto read = [&] {
        if (reading)
            return;
        reading = true;
        while (result.Ok() && !whole() && s->bytesAvailable() > 0) {
            // A sender faster than the reader never lets the loop come back
            // to the deadline's timer.
            if (deadline.hasExpired()) {
                fail(Failure::TooSlow, tooSlow);
                break;
            }
            QByteArray data = s->read(ReadAhead);
            while (!headerRead && result.Ok() && !data.isEmpty())
                data = readHeader(data);
            QByteArray piece;
            if (!result.Ok() || data.isEmpty())
                continue;
            if (!body.Take(data, piece))
                fail(Failure::Network, Unreadable);
            else
                take(piece);
        }
        reading = false;
        judgeEnd();
    };
    const auto close = [&] {
        closed = true;
        read();
    };

    const auto send = [&] { s->write(request); };
    if (tls)
        QObject::connect(static_cast<QSslSocket *>(s), &QSslSocket::encrypted, s, send);
    else
        QObject::connect(s, &QTcpSocket::connected, s, send);
    QObject::connect(s, &QTcpSocket::readyRead, s, read);
    QObject::connect(s, &QTcpSocket::disconnected, s, close);
    QObject::connect(s, &QTcpSocket::errorOccurred, s, [&](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            close();
        else
            fail(Failure::Network, NetworkError(error));
    });
    qint64 written = 0;
    const qint64 bodyStart = request.size() - (postBody ? postBody->size() : 0);
    if (postBody && m_progress) {
        QObject::connect(s, &QTcpSocket::bytesWritten, s, [&](qint64 bytes) {
            written += bytes;
            m_progress(qBound<qint64>(0, written - bodyStart, postBody->size()), postBody->size());
        });
    }
    QTimer stall;
    stall.setSingleShot(true);
    stall.setInterval(m_stallMs);
    if (stallBounds) {
        waiter.RestartOn(s, &QTcpSocket::readyRead);
        waiter.RestartOn(s, &QTcpSocket::bytesWritten);
    } else if (m_stallMs > 0) {
        QObject::connect(s, &QTcpSocket::readyRead, &stall, qOverload<>(&QTimer::start));
        QObject::connect(s, &QTcpSocket::bytesWritten, &stall, qOverload<>(&QTimer::start));
        QObject::connect(&stall, &QTimer::timeout, s, [&] { fail(Failure::Stalled, stalled); });
        stall.start();
    }

    if (tls)
        static_cast<QSslSocket *>(s)->connectToHostEncrypted(route.host, route.port);
    else
        s->connectToHost(route.host, route.port);
    if (!waiter.Wait())
        fail(stallBounds ? Failure::Stalled : Failure::TooSlow, stallBounds ? stalled : tooSlow);
    stall.stop();
    // Nothing of the fetch reads on once it returned, and nothing of it is
    // called back while the socket goes.
    s->disconnect();
    s->abort();
    return answer;
}
