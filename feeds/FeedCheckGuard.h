#pragma once

#include <QObject>

template<typename T>
class Singleton;

// At most one feed check runs in the process at a time, whichever controller
// runs it: a check asked for meanwhile is dropped. Callers that offer a
// check (the settings dialog's button) follow `runningChanged`.
class FeedCheckGuard : public QObject
{
    Q_OBJECT

public:
    static FeedCheckGuard *instance();

    bool running() const { return m_running; }
    // False when a check runs already; otherwise marks one as running.
    bool TryStart();
    void Finish();

signals:
    void runningChanged(bool running);

private:
    FeedCheckGuard() = default;
    friend class Singleton<FeedCheckGuard>;
    bool m_running = false;
};
