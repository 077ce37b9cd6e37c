#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>

class QNetworkCookieJar;
class QUrl;

// The header of one answer to a web fetch, taken a line at a time as libcurl
// hands it over: the fields of its last block that the fetch judges the
// answer by. Also what the fetch keeps of the cookies an answer sets.
class WebHeader
{
public:
    // Takes one line, with or without its line end: true when it is the
    // empty line that ends a block. The status line of another answer (an
    // interim one came before) starts the fields anew.
    bool Take(QByteArray line);

    const QList<QByteArray> &CookieLines() const { return m_cookieLines; }
    const QByteArray &Location() const { return m_location; }
    // The Content-Length values, each distinct one once.
    const QSet<QByteArray> &Lengths() const { return m_lengths; }
    // The Transfer-Encoding codings in lower case, joined by ", ".
    const QByteArray &Codings() const { return m_codings; }

    // A control character can end a header line early or smuggle in one of
    // its own when a cookie is sent back; a tab is no such character.
    static bool HasControl(const QByteArray &text);
    // Keeps in `jar` the cookies an answer from `url` set, by the lines of
    // its Set-Cookie fields: no more than WebFetch::MaxCookiesPerAnswer and
    // up to WebFetch::MaxJarCookies in the jar, and none holding a control
    // character, marked Secure over plain http, or set for a domain by a
    // site on an address of numbers (whose "parent domains" are other
    // addresses).
    static void KeepCookies(QNetworkCookieJar &jar, const QUrl &url, const QList<QByteArray> &lines);

private:
    QList<QByteArray> m_cookieLines;
    QByteArray m_location;
    QSet<QByteArray> m_lengths;
    QByteArray m_codings;
};
