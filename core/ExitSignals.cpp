#include "ExitSignals.h"

#include "core/Logging.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The write end of the instance's socket pair, for the handler.
volatile sig_atomic_t g_writeEnd = -1;
} // namespace

const int ExitSignals::Signals[Count] = { SIGTERM, SIGINT, SIGHUP };

ExitSignals::ExitSignals(QObject *parent)
    : QObject(parent)
{
    if (g_writeEnd >= 0) {
        qCWarning(lcStartup) << "The end signals are caught already";
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_fds) != 0) {
        qCWarning(lcStartup) << "Cannot catch the end signals:" << std::strerror(errno);
        return;
    }
    // A handler must never block: signals that find the pair full are
    // dropped, one of them is enough.
    ::fcntl(m_fds[0], F_SETFL, ::fcntl(m_fds[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(m_fds[1], F_SETFL, ::fcntl(m_fds[1], F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(m_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ExitSignals::ReadSignals);
    g_writeEnd = m_fds[0];

    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = &ExitSignals::Handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < Count; ++i) {
        // A signal ignored when the program started stays ignored, as nohup
        // wants it for SIGHUP.
        sigaction(Signals[i], nullptr, &m_previous[i]);
        m_caught[i] = m_previous[i].sa_handler != SIG_IGN;
        if (m_caught[i])
            sigaction(Signals[i], &action, nullptr);
    }
}

ExitSignals::~ExitSignals()
{
    if (!m_notifier)
        return;
    for (int i = 0; i < Count; ++i) {
        if (m_caught[i])
            sigaction(Signals[i], &m_previous[i], nullptr);
    }
    g_writeEnd = -1;
    delete m_notifier;
    ::close(m_fds[0]);
    ::close(m_fds[1]);
}

void ExitSignals::Handle(int signalNumber)
{
    const int saved = errno;
    const char byte = char(signalNumber);
    if (g_writeEnd >= 0) {
        const ssize_t written = ::write(g_writeEnd, &byte, 1);
        static_cast<void>(written);
    }
    errno = saved;
}

void ExitSignals::ReadSignals()
{
    char bytes[16];
    ssize_t count;
    while ((count = ::read(m_fds[1], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            emit received(int(bytes[i]));
    }
}
