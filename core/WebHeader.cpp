#include "WebHeader.h"

#include "core/WebFetch.h"

#include <QHostAddress>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QUrl>

#include <algorithm>

namespace {
// A jar's cookies, oldest first, which only a jar's subclass may ask for; the
// pointer to the member is taken through one and used on any jar.
struct JarCookies : QNetworkCookieJar
{
    static QList<QNetworkCookie> Of(const QNetworkCookieJar &jar) { return (jar.*(&JarCookies::allCookies))(); }
};

// Whether `cookie` goes to `host`: set by it, or for a domain it lies in.
bool OfHost(const QNetworkCookie &cookie, const QString &host)
{
    const QString domain = cookie.domain();
    return domain == host || (domain.startsWith(QLatin1Char('.')) && (QLatin1Char('.') + host).endsWith(domain));
}

// Deletes up to `count` of the oldest cookies in `jar` that do not go to
// `host`; returns how many it deleted.
int MakeRoom(QNetworkCookieJar &jar, const QString &host, int count)
{
    int deleted = 0;
    for (const QNetworkCookie &cookie : JarCookies::Of(jar)) {
        if (deleted == count)
            break;
        if (!OfHost(cookie, host) && jar.deleteCookie(cookie))
            ++deleted;
    }
    return deleted;
}
} // namespace

bool WebHeader::Take(const QByteArray &line)
{
    if (m_ended) {
        m_cookieLines.clear();
        m_ended = false;
    }
    if (line.startsWith('\r') || line.startsWith('\n')) {
        m_ended = true;
        return true;
    }
    const int colon = line.indexOf(':');
    if (colon < 0 || line.left(colon).trimmed().toLower() != "set-cookie"
        || m_cookieLines.size() == WebFetch::MaxCookiesPerAnswer)
        return false;
    QByteArray value = line.mid(colon + 1);
    if (value.endsWith('\n'))
        value.chop(1);
    if (value.endsWith('\r'))
        value.chop(1);
    m_cookieLines << value;
    return false;
}

bool WebHeader::HasControl(const QByteArray &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](char c) { return (uchar(c) < 0x20 && c != '\t') || c == 0x7f; });
}

void WebHeader::KeepCookies(QNetworkCookieJar &jar, const QUrl &url, const QList<QByteArray> &lines)
{
    const bool https = url.scheme() == QLatin1String("https");
    const bool numbers = !QHostAddress(url.host()).isNull();
    QList<QNetworkCookie> kept;
    for (const QByteArray &line : lines) {
        if (HasControl(line))
            continue;
        for (const QNetworkCookie &cookie : QNetworkCookie::parseCookies(line.trimmed())) {
            if ((cookie.isSecure() && !https) || (numbers && !cookie.domain().isEmpty()))
                continue;
            if (kept.size() < WebFetch::MaxCookiesPerAnswer)
                kept << cookie;
        }
    }
    if (kept.isEmpty())
        return;
    int room = WebFetch::MaxJarCookies - JarCookies::Of(jar).size();
    if (room < kept.size())
        room += MakeRoom(jar, url.host(), kept.size() - room);
    if (room > 0)
        jar.setCookiesFromUrl(kept.mid(0, room), url);
}
