#include "WebFetch.h"

#include "core/CurlLoop.h"
#include "core/Logging.h"
#include "core/WebHeader.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QIODevice>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QTimer>

#include <memory>

namespace {
WebFetch::Result Failed(WebFetch::Failure failure, const QString &why)
{
    WebFetch::Result result;
    result.failure = failure;
    result.why = why;
    return result;
}

// The statuses that send the client elsewhere, with or without a target.
bool IsRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QString &Authorities()
{
    static QString file;
    return file;
}

// The Cookie field for a request to `url`, without a cookie that holds a
// control character (one set by hand, as a feed's are, could hold one).
QByteArray CookieField(const QNetworkCookieJar &jar, const QUrl &url)
{
    QList<QByteArray> pairs;
    for (const QNetworkCookie &cookie : jar.cookiesForUrl(url)) {
        const QByteArray pair = cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
        if (!WebHeader::HasControl(pair))
            pairs << pair;
    }
    return pairs.join("; ");
}

// An address of this machine: numbers of the loopback, or a name that
// libcurl answers with them itself, without asking a name server
// ("localhost" and the names under it, unlike "localhost.example.org").
bool IsLoopback(const QString &host)
{
    return QHostAddress(host).isLoopback() || host == QLatin1String("localhost")
        || host.endsWith(QLatin1String(".localhost"));
}

// Every fetch but one to this machine goes through the user's proxy, as the
// settings install it: hiding the user's address can be its purpose, so
// neither Qt's rule for names that begin with "localhost." nor a NO_PROXY of
// the environment sends a fetch past it. An HTTP proxy fetches a plain http
// address itself and tunnels https, a SOCKS proxy carries both. Its
// credentials go to it only once it asks, in the way it asks.
bool UseProxy(CURL *easy, const QUrl &url)
{
    const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
    if ((proxy.type() != QNetworkProxy::HttpProxy && proxy.type() != QNetworkProxy::Socks5Proxy)
        || IsLoopback(url.host())) {
        curl_easy_setopt(easy, CURLOPT_PROXY, ""); // nor one the environment names
        return false;
    }
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    QUrl address;
    address.setScheme(proxy.type() == QNetworkProxy::HttpProxy ? QStringLiteral("http") : QStringLiteral("socks5h"));
    address.setHost(proxy.hostName());
    address.setPort(proxy.port());
    curl_easy_setopt(easy, CURLOPT_PROXY, address.toEncoded().constData());
    if (proxy.user().isEmpty())
        return false;
    curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxy.user().toUtf8().constData());
    curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxy.password().toUtf8().constData());
    curl_easy_setopt(easy, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC | CURLAUTH_DIGEST | CURLAUTH_NTLM));
    return true;
}

// The values of every field `name` of the answer's header, as libcurl read
// them: the fields it frames the body by are read once, by libcurl.
QList<QByteArray> Fields(CURL *easy, const char *name)
{
    QList<QByteArray> values;
    curl_header *field = nullptr;
    for (size_t index = 0; curl_easy_header(easy, name, index, CURLH_HEADER, -1, &field) == CURLHE_OK; ++index)
        values << QByteArray(field->value);
    return values;
}

struct EasyDeleter
{
    void operator()(CURL *easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
} // namespace

// One request and its answer, from the connection to the last byte.
class WebFetch::Exchange
{
public:
    Exchange(const WebFetch &fetch, QNetworkCookieJar &jar, const QUrl &url, const QDeadlineTimer &deadline)
        : m_fetch(fetch)
        , m_jar(jar)
        , m_url(url)
        , m_deadline(deadline)
        , m_easy(curl_easy_init())
    { }

    // Sends the request, with `post` as its body when set, and reads the
    // answer; `download` says whether its bytes are the fetch's progress.
    void Run(const QByteArray *post, const QByteArray &contentType, bool download);

    Result result;
    QUrl redirect; // set when a redirect is to be followed

private:
    static size_t OnHeader(char *data, size_t, size_t size, void *exchange);
    static size_t OnBody(char *data, size_t, size_t size, void *exchange);
    static int OnTransfer(void *exchange, curl_off_t, curl_off_t received, curl_off_t toSend, curl_off_t sent);
    void Prepare(const QByteArray *post, const QByteArray &contentType);
    bool TakeHeaderLine(const QByteArray &line);
    bool Judge(int status);
    bool TakeBody(const QByteArray &piece);
    void Finish(CURLcode code);
    QString Error(CURLcode code) const;
    void Fail(Failure failure, const QString &why);
    void Moved();
    qint64 Total() const;

    const WebFetch &m_fetch;
    QNetworkCookieJar &m_jar;
    const QUrl m_url;
    const QDeadlineTimer &m_deadline;
    const std::unique_ptr<CURL, EasyDeleter> m_easy;
    std::unique_ptr<curl_slist, ListDeleter> m_fields;
    CurlLoop *m_loop = nullptr;
    QTimer m_stall;
    bool m_download = true;
    bool m_siteCredentials = false;
    bool m_proxyCredentials = false;
    qint64 m_sent = 0;
    curl_off_t m_moved = 0;
    // libcurl's own words for a failure, which say more than its code.
    char m_error[CURL_ERROR_SIZE] = {};
    // The answer's header, as far as it came: its size, and what of it is
    // read here.
    int m_headerBytes = 0;
    WebHeader m_header;
    bool m_headerRead = false;
    bool m_keep = false;
    bool m_chunked = false;
    qint64 m_kept = 0; // bytes of the body of the answer taken
};

void WebFetch::Exchange::Prepare(const QByteArray *post, const QByteArray &contentType)
{
    CURL *const easy = m_easy.get();
    curl_easy_setopt(easy, CURLOPT_URL, m_url.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment).constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A fetch given up while libcurl's resolver thread still waits for a
    // name server leaves the thread to end on its own, instead of waiting
    // for the lookup past every deadline of the fetch.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_error);
    // A connection serves one fetch and is closed when it returns.
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Mozilla/5.0");
    // The answer is asked for and taken as it is: a page of a megabyte can
    // unpack to a gigabyte.
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!Authorities().isEmpty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, Authorities().toLocal8Bit().constData());
    m_proxyCredentials = UseProxy(easy, m_url);
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // Credentials in the address answer the site's challenge, Basic or
    // Digest, once it asks.
    m_siteCredentials = !m_url.userName().isEmpty();
    if (m_siteCredentials) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, m_url.userName(QUrl::FullyDecoded).toUtf8().constData());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, m_url.password(QUrl::FullyDecoded).toUtf8().constData());
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    }
    const QByteArray cookies = CookieField(m_jar, m_url);
    if (!cookies.isEmpty())
        curl_easy_setopt(easy, CURLOPT_COOKIE, cookies.constData());

    QList<QByteArray> fields { "Accept-Encoding: identity" };
    if (post) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(post->size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, post->constData());
        // The body goes at once, without a second's wait for a "go on".
        fields << "Content-Type: " + contentType << "Expect:";
    }
    for (const QByteArray &field : qAsConst(fields))
        m_fields.reset(curl_slist_append(m_fields.release(), field.constData()));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_fields.get());

    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Exchange::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Exchange::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Exchange::OnTransfer);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
}

void WebFetch::Exchange::Run(const QByteArray *post, const QByteArray &contentType, bool download)
{
    if (!m_easy) {
        result = Failed(Failure::Network, QStringLiteral("no web client could be made"));
        return;
    }
    m_download = download;
    Prepare(post, contentType);
    CurlLoop loop(m_easy.get());
    loop.onSocketActivity = [this] { Moved(); };
    m_loop = &loop;
    // The stall time is renewed by every byte either way; the deadline
    // holds for the whole fetch.
    QTimer deadline;
    deadline.setSingleShot(true);
    const QString tooSlow = QStringLiteral("not done within %1 ms").arg(m_fetch.m_deadlineMs);
    QObject::connect(&deadline, &QTimer::timeout, [&] { Fail(Failure::TooSlow, tooSlow); });
    if (!m_deadline.isForever())
        deadline.start(int(qMax<qint64>(0, m_deadline.remainingTime())));
    m_stall.setSingleShot(true);
    m_stall.setInterval(m_fetch.m_stallMs);
    const QString stalled = QStringLiteral("nothing moved for %1 ms").arg(m_fetch.m_stallMs);
    QObject::connect(&m_stall, &QTimer::timeout, [&] { Fail(Failure::Stalled, stalled); });
    if (m_fetch.m_stallMs > 0)
        m_stall.start();
    const CURLcode code = loop.Run();
    deadline.stop();
    m_stall.stop();
    m_loop = nullptr;
    if (code == CURLE_OK || result.Ok()) // a failure of its own says more than libcurl's
        Finish(code);
}

void WebFetch::Exchange::Fail(Failure failure, const QString &why)
{
    if (result.Ok()) {
        result.failure = failure;
        result.why = why;
    }
    result.body.clear(); // anything short of the whole answer is no answer
    if (m_loop)
        m_loop->End();
}

void WebFetch::Exchange::Moved()
{
    if (m_stall.isActive())
        m_stall.start();
}

qint64 WebFetch::Exchange::Total() const
{
    curl_off_t length = -1;
    curl_easy_getinfo(m_easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    return length;
}

size_t WebFetch::Exchange::OnHeader(char *data, size_t, size_t size, void *exchange)
{
    return static_cast<Exchange *>(exchange)->TakeHeaderLine(QByteArray(data, int(size))) ? size : 0;
}

size_t WebFetch::Exchange::OnBody(char *data, size_t, size_t size, void *exchange)
{
    return static_cast<Exchange *>(exchange)->TakeBody(QByteArray::fromRawData(data, int(size))) ? size : 0;
}

int WebFetch::Exchange::OnTransfer(void *exchange, curl_off_t, curl_off_t received, curl_off_t toSend, curl_off_t sent)
{
    auto *self = static_cast<Exchange *>(exchange);
    if (!self->result.Ok())
        return 1;
    if (received + sent != self->m_moved) {
        self->m_moved = received + sent;
        self->Moved();
    }
    if (!self->m_download && self->m_fetch.m_progress && sent != self->m_sent) {
        self->m_sent = sent;
        self->m_fetch.m_progress(sent, toSend);
    }
    return self->result.Ok() ? 0 : 1;
}

// The header is read up to its cap, every interim answer (such as "100
// Continue") and every challenge before the real one counted in, and so is a
// chunked body's trailer, which nothing here reads.
bool WebFetch::Exchange::TakeHeaderLine(const QByteArray &line)
{
    m_headerBytes += line.size();
    if (m_headerBytes > MaxHeaderBytes) {
        Fail(Failure::TooLarge, QStringLiteral("a header larger than %1 bytes").arg(MaxHeaderBytes));
        return false;
    }
    Moved();
    if (m_headerRead || !m_header.Take(line))
        return true;
    long status = 0;
    curl_easy_getinfo(m_easy.get(), CURLINFO_RESPONSE_CODE, &status);
    // A challenge that the credentials will answer is no answer yet.
    const bool challenge = (status == 401 && m_siteCredentials) || (status == 407 && m_proxyCredentials);
    return status < 200 || challenge || Judge(int(status));
}

// Judged as soon as the header is in: an answer that is refused, or a
// redirect that leads nowhere, ends there instead of being read on to its
// end, however long that is. Only the answer asked for is kept, not the body
// of a redirect that is followed.
bool WebFetch::Exchange::Judge(int status)
{
    WebHeader::KeepCookies(m_jar, m_url, m_header.CookieLines());
    result.status = status;
    // Lengths that differ, or a coding other than chunks, leave the end of
    // the body in doubt.
    CURL *const easy = m_easy.get();
    const QList<QByteArray> lengths = Fields(easy, "Content-Length");
    const QByteArray codings = Fields(easy, "Transfer-Encoding").join(", ").toLower();
    if (lengths.count(lengths.value(0)) != lengths.size() || (!codings.isEmpty() && codings != "chunked")) {
        Fail(Failure::Network, QStringLiteral("the site's answer is no readable HTTP"));
        return false;
    }
    m_chunked = !codings.isEmpty();
    const bool redirect = m_fetch.m_redirects > 0 && IsRedirect(status);
    if (redirect && Fields(easy, "Location").value(0).isEmpty()) {
        Fail(Failure::Redirect, QStringLiteral("it redirects without naming where to"));
        return false;
    }
    if (!redirect && !m_fetch.Accepted(status)) {
        Fail(Failure::Status, QStringLiteral("the site answered %1").arg(status));
        return false;
    }
    // The length libcurl frames the body by, which a field it could not
    // read ("Content-Length : 5", a length past 64 bits) is not.
    if (!redirect && m_fetch.m_knownLength && !m_chunked && Total() < 0) {
        Fail(Failure::Network, QStringLiteral("the site does not say how long its answer is"));
        return false;
    }
    m_keep = !redirect;
    m_headerRead = true;
    return true;
}

// Every byte of the answer counts against the cap, kept or not.
bool WebFetch::Exchange::TakeBody(const QByteArray &piece)
{
    if (!result.Ok())
        return false;
    // A sender faster than the reader never lets the loop come back to the
    // deadline's timer.
    if (m_deadline.hasExpired()) {
        Fail(Failure::TooSlow, QStringLiteral("not done within %1 ms").arg(m_fetch.m_deadlineMs));
        return false;
    }
    Moved();
    result.received += piece.size();
    if (m_keep)
        m_kept += piece.size();
    if (m_fetch.m_cap > 0 && result.received > m_fetch.m_cap)
        Fail(Failure::TooLarge, QStringLiteral("larger than %1 bytes").arg(m_fetch.m_cap));
    else if (!m_keep)
        return true;
    else if (!m_fetch.m_sink)
        result.body += piece;
    else if (!m_fetch.m_sink(piece))
        Fail(Failure::NotStored, QStringLiteral("the answer could not be stored"));
    if (result.Ok() && m_fetch.m_progress && m_download)
        m_fetch.m_progress(result.received, Total());
    return result.Ok();
}

void WebFetch::Exchange::Finish(CURLcode code)
{
    if (code == CURLE_OUT_OF_MEMORY && !m_headerRead) {
        // libcurl's own cap on one line of a header, above ours.
        Fail(Failure::TooLarge, QStringLiteral("a header larger than %1 bytes").arg(MaxHeaderBytes));
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        Fail(Failure::TooSlow, QStringLiteral("not done within %1 ms").arg(m_fetch.m_deadlineMs));
    } else if (code != CURLE_OK) {
        Fail(Failure::Network, QStringLiteral("network error: ") + Error(code));
    } else if (!m_header.Ended()) {
        // libcurl takes a connection that ends inside the header for a
        // whole answer.
        Fail(Failure::Network, QStringLiteral("the answer broke off inside its header"));
    } else if (!m_headerRead) {
        // A challenge the credentials did not answer.
        long status = 0;
        curl_easy_getinfo(m_easy.get(), CURLINFO_RESPONSE_CODE, &status);
        if (Judge(int(status)))
            Finish(code);
    } else if (!m_keep) {
        // Resolved by libcurl once the answer is in; a target on the same
        // site keeps the address's credentials, as libcurl keeps them.
        char *target = nullptr;
        curl_easy_getinfo(m_easy.get(), CURLINFO_REDIRECT_URL, &target);
        redirect = QUrl::fromEncoded(QByteArray(target));
        if (redirect.isEmpty())
            Fail(Failure::Redirect, QStringLiteral("it redirects to no address that can be read"));
    } else if (m_fetch.m_knownLength && !m_chunked && m_kept != Total()) {
        Fail(Failure::Network, QStringLiteral("the answer is not as long as the site said"));
    } else if (m_fetch.m_progress && m_download && Total() < 0) {
        m_fetch.m_progress(result.received, result.received); // the total is known now
    }
}

QString WebFetch::Exchange::Error(CURLcode code) const
{
    // libcurl's own words name the fault, such as which check a certificate
    // failed; they can quote an address, whose secrets are masked.
    return MaskSecrets(m_error[0] ? QString::fromUtf8(m_error) : QString::fromLatin1(curl_easy_strerror(code)));
}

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

WebFetch &WebFetch::KnownLength()
{
    m_knownLength = true;
    return *this;
}

void WebFetch::TrustAuthorities(const QString &file)
{
    Authorities() = file;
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
    static const CURLcode ready = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (!IsWebAddress(m_url))
        return Failed(Failure::Address, QStringLiteral("no http or https address"));
    if (ready != CURLE_OK)
        return Failed(Failure::Network, QStringLiteral("no web client could be made"));
    if (m_deadlineMs == 0 && m_stallMs == 0)
        return Failed(Failure::Stalled, QStringLiteral("no time to wait for the site"));
    const QDeadlineTimer deadline
        = m_deadlineMs > 0 ? QDeadlineTimer(m_deadlineMs) : QDeadlineTimer(QDeadlineTimer::Forever);
    QUrl url = m_url;
    const QByteArray *post = postBody;
    for (int redirects = 0;; ++redirects) {
        Exchange exchange(*this, cookies, url, deadline);
        exchange.Run(post, contentType, !postBody);
        if (!exchange.result.Ok() || exchange.redirect.isEmpty())
            return exchange.result;
        if (redirects == m_redirects)
            return Failed(Failure::Redirect, QStringLiteral("more than %1 redirects").arg(m_redirects));
        // A redirect to the same address is asked again: the cookies it set
        // are in the jar now.
        const QUrl next = url.resolved(exchange.redirect);
        if (const char *refusal = RedirectRefusal(url, next))
            return Failed(Failure::Redirect, QStringLiteral("it redirects ") + QLatin1String(refusal));
        // "See other" answers a post with the address to get.
        if (exchange.result.status == 303)
            post = nullptr;
        url = next;
    }
}
