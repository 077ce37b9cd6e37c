#pragma once

#include <QEventLoop>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <curl/curl.h>

#include <functional>

class QSocketNotifier;

// Runs one libcurl transfer on the calling thread's event loop: libcurl's
// sockets are watched by notifiers and its time-outs by a timer, and the
// transfer is waited for in a nested event loop, so the thread goes on
// serving its other events meanwhile and every callback of the transfer
// runs on it. Once the loop is gone, so are the transfer's connections: a
// multi handle of its own holds them. A lookup of a name still running then
// is waited for, unless the transfer set CURLOPT_QUICK_EXIT: its thread then
// ends on its own once the name server answers.
class CurlLoop : public QObject
{
public:
    explicit CurlLoop(CURL *easy);
    ~CurlLoop() override;

    // Waits until the transfer ended, or End() was called; returns libcurl's
    // result, or CURLE_ABORTED_BY_CALLBACK after End().
    CURLcode Run();
    // Ends the wait: from a callback of the transfer (which should then
    // refuse to go on), a timer or any slot the wait serves.
    void End();

    // Called whenever a socket of the transfer could read or write: bytes
    // moved, a header line's part included.
    std::function<void()> onSocketActivity;

private:
    struct Watch
    {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };

    static int OnSocket(CURL *easy, curl_socket_t socket, int what, void *loop, void *);
    static int OnTimer(CURLM *multi, long ms, void *loop);
    void WatchSocket(curl_socket_t socket, int what);
    void Act(curl_socket_t socket, int events, QSocketNotifier *notifier);
    void Drop(QSocketNotifier *&notifier);

    CURL *m_easy;
    CURLM *m_multi;
    QEventLoop m_loop;
    QTimer m_timer;
    QHash<curl_socket_t, Watch> m_watches;
    // libcurl may not be called from inside its own callbacks: a notifier
    // that fires while a sink or a progress runs an event loop of its own
    // waits, switched off, until the outer call is done.
    bool m_acting = false;
    QList<QPointer<QSocketNotifier>> m_held;
    bool m_timeoutHeld = false;
    bool m_done = false;
    CURLcode m_result = CURLE_ABORTED_BY_CALLBACK;
};
