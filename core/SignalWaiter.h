#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

// Waits for a signal in a nested event loop, for a bounded time: the start's
// login and the free-space round wait this way, so that a service that takes
// a connection and then says nothing cannot hold the program for ever.
// Connect the signals, start the work, then Wait(): a signal that comes
// before Wait() is not missed.
class SignalWaiter
{
public:
    explicit SignalWaiter(int timeoutMs);

    // The wait ends when `sender` emits `signal`.
    template<typename Func>
    void EndOn(const typename QtPrivate::FunctionPointer<Func>::Object *sender, Func signal)
    {
        QObject::connect(sender, signal, &m_loop, [this] { End(); });
    }

    // Ends the wait now, or the next one at once: for an end that no single
    // signal marks, such as the last of several answers.
    void End();

    // True when the wait was ended, false when the time ran out first.
    bool Wait();

private:
    Q_DISABLE_COPY(SignalWaiter)

    QEventLoop m_loop;
    QTimer m_timer;
    bool m_ended = false;
};
