#include "FeedFetch.h"

#include "core/Logging.h"
#include "core/ServiceConfig.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QUrlQuery>

namespace {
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
} // namespace

QByteArray FeedFetch::Get(QNetworkCookieJar &jar, const QString &source, int number)
{
    QUrl url(source, QUrl::TolerantMode);
    QList<QNetworkCookie> cookies = TakeCookies(url);
    if (!WebFetch::IsWebAddress(url)) {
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
        jar.setCookiesFromUrl(cookies, url);

    // Any answer that is no error is the page, as long as it leads nowhere
    // else.
    const WebFetch::Result page = WebFetch(url)
                                      .Stall(ServiceConfig::FeedStallTimeout())
                                      .Deadline(ServiceConfig::FeedTimeout())
                                      .Cap(MaxBodyBytes)
                                      .Redirects(MaxRedirects)
                                      .Accept(200, 399)
                                      .Get(jar);
    if (!page.Ok()) {
        qCWarning(lcFeeds) << "Feed" << number << "is skipped:" << page.why;
        return QByteArray();
    }
    return page.body;
}
