#include "FeedFetch.h"

#include "core/Logging.h"
#include "core/ServiceConfig.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

namespace {
bool IsWebAddress(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

// Takes the "cookies" item out of the address: "a=1;b=2" are two cookies in
// the syntax of a Set-Cookie header.
QList<QNetworkCookie> TakeCookies(QUrl &url)
{
    QUrlQuery query(url);
    if (!query.hasQueryItem(QStringLiteral("cookies")))
        return {};
    QString value = query.queryItemValue(QStringLiteral("cookies"), QUrl::FullyDecoded);
    const int zero = value.indexOf(QChar(0));
    if (zero >= 0)
        value.truncate(zero);
    query.removeAllQueryItems(QStringLiteral("cookies"));
    url.setQuery(query.isEmpty() ? QString() : query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return QNetworkCookie::parseCookies(value.replace(QLatin1Char(';'), QLatin1Char('\n')).toUtf8());
}

struct Answer
{
    bool complete = false;
    QUrl redirect;
    QByteArray body;
};

Answer Request(QNetworkAccessManager &manager, const QUrl &url, const QDeadlineTimer &deadline, int number)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        manager.get(request), [](QNetworkReply *r) { r->deleteLater(); });

    Answer answer;
    const char *failure = nullptr;
    QEventLoop loop;
    QTimer stall;
    stall.setSingleShot(true);
    QTimer overall;
    overall.setSingleShot(true);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        answer.body += reply->readAll();
        stall.start();
        if (answer.body.size() > FeedFetch::MaxBodyBytes) {
            failure = "the page is larger than the cap";
            reply->abort();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &stall, qOverload<>(&QTimer::start));
    QObject::connect(reply.get(), &QNetworkReply::uploadProgress, &stall, qOverload<>(&QTimer::start));
    QObject::connect(&stall, &QTimer::timeout, &loop, [&] {
        failure = "the site stopped sending";
        reply->abort();
    });
    QObject::connect(&overall, &QTimer::timeout, &loop, [&] {
        failure = "the feed took too long";
        reply->abort();
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    stall.start(ServiceConfig::FeedStallTimeout());
    overall.start(int(qMax<qint64>(0, deadline.remainingTime())));
    if (!reply->isFinished())
        loop.exec();

    if (!failure && reply->error() == QNetworkReply::NoError) {
        answer.body += reply->readAll();
        if (answer.body.size() > FeedFetch::MaxBodyBytes)
            failure = "the page is larger than the cap";
    }
    if (failure) {
        qCWarning(lcFeeds) << "Feed" << number << "is skipped:" << failure;
        return Answer();
    }
    if (reply->error() != QNetworkReply::NoError) {
        // The error text would carry the address, and with it the cookies.
        qCWarning(lcFeeds) << "Feed" << number << "cannot be loaded: network error" << reply->error() << "HTTP status"
                           << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return Answer();
    }
    answer.complete = true;
    answer.redirect = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    return answer;
}
} // namespace

QByteArray FeedFetch::Get(QNetworkAccessManager &manager, const QString &source, int number)
{
    QUrl url(source, QUrl::TolerantMode);
    QList<QNetworkCookie> cookies = TakeCookies(url);
    if (!IsWebAddress(url)) {
        qCWarning(lcFeeds) << "Feed" << number << "is skipped: its address is no http or https address";
        return QByteArray();
    }
    // The configured cookies belong to the feed's own host: never to a
    // parent domain, never to the host of a redirect, and over https only
    // when the feed is https.
    for (QNetworkCookie &cookie : cookies) {
        cookie.setDomain(QString());
        cookie.setPath(QStringLiteral("/"));
        cookie.setSecure(url.scheme() == QLatin1String("https"));
    }
    if (!cookies.isEmpty())
        manager.cookieJar()->setCookiesFromUrl(cookies, url);

    const QDeadlineTimer deadline(ServiceConfig::FeedTimeout());
    for (int redirects = 0;; ++redirects) {
        const Answer answer = Request(manager, url, deadline, number);
        if (!answer.complete)
            return QByteArray();
        if (answer.redirect.isEmpty())
            return answer.body;
        if (redirects == MaxRedirects) {
            qCWarning(lcFeeds) << "Feed" << number << "is skipped: more than" << MaxRedirects << "redirects";
            return QByteArray();
        }
        const QUrl next = url.resolved(answer.redirect);
        if (const char *refusal = RedirectRefusal(url, next)) {
            qCWarning(lcFeeds) << "Feed" << number << "is skipped: it redirects" << refusal;
            return QByteArray();
        }
        url = next;
    }
}

const char *FeedFetch::RedirectRefusal(const QUrl &from, const QUrl &to)
{
    if (!IsWebAddress(to))
        return "to no http or https address";
    // On plain http the page, and the cookies the site set, could be read
    // and changed on the way.
    if (from.scheme() == QLatin1String("https") && to.scheme() != QLatin1String("https"))
        return "from https to plain http";
    return nullptr;
}
