#include "SignalWaiter.h"

SignalWaiter::SignalWaiter(int timeoutMs)
{
    m_timer.setSingleShot(true);
    // A deadline is the least time given: a coarse timer may end the wait
    // a twentieth of it early.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(timeoutMs);
    QObject::connect(&m_timer, &QTimer::timeout, &m_loop, &QEventLoop::quit);
}

void SignalWaiter::End()
{
    m_ended = true;
    m_loop.quit();
}

bool SignalWaiter::Wait()
{
    if (m_ended)
        return true;
    m_timer.start();
    m_loop.exec();
    m_timer.stop();
    return m_ended;
}
