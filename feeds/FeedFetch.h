#pragma once

#include "core/WebFetch.h"

#include <QByteArray>
#include <QString>

class QNetworkCookieJar;
class QUrl;

// Loads one feed page: http and https only, for the feed and every redirect,
// and once on https, https only;
// the "cookies" item of the address goes to the feed's own host only; the
// page is read whole up to a cap and within time-outs. Anything short of a
// whole page gives an empty body.
class FeedFetch
{
public:
    static constexpr int MaxRedirects = 10;
    static constexpr qint64 MaxBodyBytes = 8 * 1024 * 1024;

    // `number` names the feed in the log, which never shows its address
    // (it may carry cookies).
    static QByteArray Get(QNetworkCookieJar &cookies, const QString &source, int number);

    // Why a redirect from `from` to the resolved address `to` is not
    // followed, or null when it is: only web addresses, and never from
    // https down to plain http.
    static const char *RedirectRefusal(const QUrl &from, const QUrl &to) { return WebFetch::RedirectRefusal(from, to); }
};
