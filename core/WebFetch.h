#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

class QIODevice;
class QNetworkCookieJar;

// One request to a web server over HTTP/1.1, spoken by libcurl on the
// calling thread's event loop and waited for in a nested one, bounded every
// way a server could hold the program: a cap on the header's size and one on
// the answer's, as it travels (no packed encoding is asked for), a deadline
// for the whole fetch and one for a silence, both from the connection to the
// last byte, an answer of a refused status or a redirect without a target
// given up at its header, redirects followed only between web addresses and
// never from https down to plain http, and a bounded share of cookies. An
// answer is whole only once its header ended, as libcurl ends it, and as its
// framing says; https trusts the system's certificate authorities. Nothing of
// a fetch runs on once it returned: its connection is closed by then, and a
// name lookup is not waited for. The failure it returns says why, in
// libcurl's words where they are its, without the address's secrets (the
// address may carry cookies or a guid); the caller logs it under its own
// category.
//
//     const WebFetch::Result page = WebFetch(url).Deadline(30000).Cap(MaxBytes).Get();
//     if (!page.Ok())
//         qCWarning(lcSettings) << "No page:" << page.why;
class WebFetch
{
public:
    enum class Failure {
        None,
        Address, // no http or https address
        Redirect, // a redirect refused, or one too many
        Status, // an answer of a status the caller does not take
        TooLarge, // more than the cap
        Stalled, // nothing moved for the stall time
        TooSlow, // the deadline passed
        Network, // the connection failed or broke off, also before the
                 // length the answer announced
        NotStored, // the sink refused a piece
    };

    struct Result
    {
        Failure failure = Failure::None;
        QString why; // the failure in words, empty on success
        int status = 0; // of the last answer, 0 when none came
        QByteArray body; // the answer, unless a sink took it
        qint64 received = 0; // bytes of the answer taken

        bool Ok() const { return failure == Failure::None; }
    };

    // Takes each piece of the answer as it arrives; false stops the fetch.
    using Sink = std::function<bool(const QByteArray &piece)>;
    // Bytes sent of a post or received of a get, and their total when known
    // (else -1).
    using Progress = std::function<void(qint64 done, qint64 total)>;

    // The most bytes of an answer's status line and header: a site that
    // never ends them is given up there.
    static constexpr int MaxHeaderBytes = 64 * 1024;
    // The most cookies taken from one answer, and the most a jar is let
    // hold: a site cannot make the program hold or search an endless jar.
    static constexpr int MaxCookiesPerAnswer = 50;
    static constexpr int MaxJarCookies = 500;

    explicit WebFetch(const QUrl &url);

    // The longest silence, and the longest the whole fetch may take,
    // redirects included, in ms; 0 means none. Every wait has a bound: with
    // neither, the fetch is given up at once.
    WebFetch &Stall(int ms);
    WebFetch &Deadline(int ms);
    // The most bytes an answer may have, kept or not (the body of a
    // redirect counts too); 0 means no cap, for an answer that goes to a
    // sink.
    WebFetch &Cap(qint64 bytes);
    // Follows up to `count` redirects. None by default: a redirect is then
    // an answer like any other, judged by its status.
    WebFetch &Redirects(int count);
    // The statuses of an answer that count, 200 to 299 by default.
    WebFetch &Accept(int first, int last);
    // The answer goes piece by piece to `sink` instead of into the body.
    WebFetch &Into(const Sink &sink);
    // ... or is written to `device`; a write that fails stops the fetch.
    WebFetch &Into(QIODevice &device);
    WebFetch &OnProgress(const Progress &progress);
    // Takes only an answer that says how long it is, in a length libcurl
    // frames the body by or in chunks up to the last one, and arrived that
    // long, so that one cut short cannot pass as whole.
    WebFetch &KnownLength();

    // The certificate authorities https trusts: a file of them in PEM, or
    // the system's when empty, as the program leaves it.
    static void TrustAuthorities(const QString &file);

    // Sends the cookies of `cookies` that belong to each address asked and
    // keeps there those the answers set; the others use a jar of their own,
    // for the fetch only. Every fetch but one to this machine goes through
    // the user's proxy, whatever the environment names.
    Result Get(QNetworkCookieJar &cookies) const;
    Result Get() const;
    Result Post(const QByteArray &body, const QByteArray &contentType) const;

    // Why a redirect from `from` to the resolved address `to` is not
    // followed, or null when it is.
    static const char *RedirectRefusal(const QUrl &from, const QUrl &to);
    // An absolute http or https address with a host.
    static bool IsWebAddress(const QUrl &url);

private:
    class Exchange;

    Result Run(QNetworkCookieJar &cookies, const QByteArray *postBody, const QByteArray &contentType) const;
    bool Accepted(int status) const { return status >= m_firstStatus && status <= m_lastStatus; }

    QUrl m_url;
    int m_stallMs = 0;
    int m_deadlineMs = 0;
    qint64 m_cap = 0;
    int m_redirects = 0;
    int m_firstStatus = 200;
    int m_lastStatus = 299;
    Sink m_sink;
    Progress m_progress;
    bool m_knownLength = false;
};
