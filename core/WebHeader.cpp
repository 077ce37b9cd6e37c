#include "WebHeader.h"

#include "core/WebFetch.h"

#include <QHostAddress>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QUrl>

#include <algorithm>

namespace {
// The size of a jar, which only a jar's subclass may ask for; the pointer to
// the member is taken through one and used on any jar.
struct JarSize : QNetworkCookieJar
{
    static int Of(const QNetworkCookieJar &jar) { return (jar.*(&JarSize::allCookies))().size(); }
};
} // namespace

bool WebHeader::Take(QByteArray line)
{
    if (line.startsWith("HTTP/")) {
        m_cookieLines.clear();
        m_location.clear();
        m_lengths.clear();
        m_codings.clear();
        return false;
    }
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        return true;
    const int colon = line.indexOf(':');
    const QByteArray name = line.left(qMax(0, colon)).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1);
    if (name == "set-cookie" && m_cookieLines.size() < WebFetch::MaxCookiesPerAnswer)
        m_cookieLines << value;
    else if (name == "location")
        m_location = value.trimmed();
    else if (name == "content-length")
        m_lengths << value.trimmed();
    else if (name == "transfer-encoding")
        m_codings += (m_codings.isEmpty() ? "" : ", ") + value.trimmed().toLower();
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
    const int room = WebFetch::MaxJarCookies - JarSize::Of(jar);
    if (!kept.isEmpty() && room > 0)
        jar.setCookiesFromUrl(kept.mid(0, room), url);
}
