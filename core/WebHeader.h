#pragma once

#include <QByteArray>
#include <QList>

class QNetworkCookieJar;
class QUrl;

// What a web fetch reads itself of an answer's header, taken a line at a time
// as libcurl hands it over: where each block of it ends, by libcurl's own
// rule, and the cookies the last block sets, which go to Qt's jar. Every
// other field is libcurl's reading (WebFetch asks it), so that the framing
// of the body rests on one reading of the header, not on two that could
// disagree.
class WebHeader
{
public:
    // Takes one line, with its line end: true when it ends a block. libcurl
    // ends a block at a line that begins with a carriage return or a line
    // feed ("\r\n", but also "\r\r\n" or "\rjunk\r\n") and hands the rest to
    // the body; the line after the end starts another block (the answer
    // after an interim one or a challenge).
    bool Take(const QByteArray &line);
    // Whether the last block taken has ended: an answer cut inside its
    // header has not.
    bool Ended() const { return m_ended; }

    const QList<QByteArray> &CookieLines() const { return m_cookieLines; }

    // A control character can end a header line early or smuggle in one of
    // its own when a cookie is sent back; a tab is no such character.
    static bool HasControl(const QByteArray &text);
    // Keeps in `jar` the cookies an answer from `url` set, by the lines of
    // its Set-Cookie fields: no more than WebFetch::MaxCookiesPerAnswer, and
    // none holding a control character, marked Secure over plain http, or set
    // for a domain by a site on an address of numbers (whose "parent
    // domains" are other addresses). The jar holds up to
    // WebFetch::MaxJarCookies: where they do not fit, the oldest cookies of
    // other sites make room, so that cookies an earlier site left cannot
    // keep this site from keeping its own.
    static void KeepCookies(QNetworkCookieJar &jar, const QUrl &url, const QList<QByteArray> &lines);

private:
    QList<QByteArray> m_cookieLines;
    bool m_ended = false;
};
