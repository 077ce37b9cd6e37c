/*
 * Drives one easy handle through a private multi handle by libcurl's socket interface. The
 * constructor registers the socket and timer callbacks, which turn libcurl's requests into Qt
 * socket notifiers and a single-shot timer. These call Act, which hands the event to
 * curl_multi_socket_action, reads finished transfers and quits the nested loop that Run waits in.
 * Act never re-enters libcurl: events arriving during its call are parked and replayed once it
 * returns.
 */
#include "CurlLoop.h"

#include <QSocketNotifier>

CurlLoop::CurlLoop(CURL *easy)
    : m_easy(easy)
    , m_multi(curl_multi_init())
{
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlLoop::OnSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlLoop::OnTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    m_timer.setSingleShot(true);
    // A timeout reaches libcurl as an action on CURL_SOCKET_TIMEOUT with no events and no
    // notifier.
    connect(&m_timer, &QTimer::timeout, this, [this] { Act(CURL_SOCKET_TIMEOUT, 0, nullptr); });
}

CurlLoop::~CurlLoop()
{
    m_timer.stop();
    // The easy handle is detached before the multi handle is cleaned up; the easy handle itself is
    // not freed here.
    curl_multi_remove_handle(m_multi, m_easy);
    curl_multi_cleanup(m_multi);
    for (Watch &watch : m_watches) {
        Drop(watch.read);
        Drop(watch.write);
    }
}

CURLcode CurlLoop::Run()
{
    if (curl_multi_add_handle(m_multi, m_easy) != CURLM_OK)
        return CURLE_FAILED_INIT;
    if (!m_done)
        m_loop.exec();
    // Without a finished message, as after End(), the result keeps its initial
    // CURLE_ABORTED_BY_CALLBACK.
    return m_result;
}

void CurlLoop::End()
{
    m_loop.quit();
}

int CurlLoop::OnSocket(CURL *, curl_socket_t socket, int what, void *loop, void *)
{
    static_cast<CurlLoop *>(loop)->WatchSocket(socket, what);
    return 0;
}

int CurlLoop::OnTimer(CURLM *, long ms, void *loop)
{
    QTimer &timer = static_cast<CurlLoop *>(loop)->m_timer;
    if (ms < 0)
        timer.stop();
    else
        timer.start(int(qMin<long>(ms, 24 * 3600 * 1000)));
    return 0;
}

void CurlLoop::WatchSocket(curl_socket_t socket, int what)
{
    Watch &watch = m_watches[socket];
    // CURL_POLL_REMOVE sets neither flag, so both notifiers are dropped before the entry is
    // removed.
    const bool read = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool write = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (read && !watch.read) {
        watch.read = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        // The notifier is captured so that Act can park this very one if it fires during another
        // call.
        connect(watch.read, &QSocketNotifier::activated, this,
            [this, socket, n = watch.read] { Act(socket, CURL_CSELECT_IN, n); });
    }
    if (write && !watch.write) {
        watch.write = new QSocketNotifier(socket, QSocketNotifier::Write, this);
        connect(watch.write, &QSocketNotifier::activated, this,
            [this, socket, n = watch.write] { Act(socket, CURL_CSELECT_OUT, n); });
    }
    if (!read)
        Drop(watch.read);
    if (!write)
        Drop(watch.write);
    if (what == CURL_POLL_REMOVE)
        m_watches.remove(socket);
}

void CurlLoop::Drop(QSocketNotifier *&notifier)
{
    if (!notifier)
        return;
    // Off at once, as libcurl may close the socket and open another of the
    // same number; deleted later, as it may be the one being served.
    notifier->setEnabled(false);
    notifier->deleteLater();
    notifier = nullptr;
}

void CurlLoop::Act(curl_socket_t socket, int events, QSocketNotifier *notifier)
{
    // Re-entered from a nested event loop: a firing notifier is switched off and remembered, and a
    // timeout is only flagged.
    if (m_acting) {
        if (notifier) {
            notifier->setEnabled(false);
            m_held << notifier;
        } else {
            m_timeoutHeld = true;
        }
        return;
    }
    if (notifier && onSocketActivity)
        onSocketActivity();
    m_acting = true;
    int running = 0;
    curl_multi_socket_action(m_multi, socket, events, &running);
    int left = 0;
    // Every queued message is read so the queue empties, but only this loop's own handle ends the
    // wait.
    while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == m_easy) {
            m_done = true;
            m_result = message->data.result;
            m_loop.quit();
        }
    }
    m_acting = false;
    // What waited meanwhile is served now; a notifier libcurl dropped in
    // between stays off.
    const QList<QPointer<QSocketNotifier>> held = std::exchange(m_held, {});
    for (const QPointer<QSocketNotifier> &waiting : held) {
        for (const Watch &watch : qAsConst(m_watches)) {
            if (waiting && (watch.read == waiting || watch.write == waiting))
                waiting->setEnabled(true);
        }
    }
    // A parked timeout is replayed at once through the timer, unless the transfer has already
    // ended.
    if (std::exchange(m_timeoutHeld, false) && !m_done)
        m_timer.start(0);
}
