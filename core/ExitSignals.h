#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

// Brings SIGTERM, SIGINT and SIGHUP, which the end of a desktop session, a
// shutdown and a terminal send, into the event loop as `received`, so that
// the program can end as a normal exit does. The handler only writes the
// signal's number into a socket pair, which a notifier reads. A signal
// ignored at the start stays ignored. One instance at a time; its
// destruction restores what was installed before.
class ExitSignals : public QObject
{
    Q_OBJECT

public:
    explicit ExitSignals(QObject *parent = nullptr);
    ~ExitSignals() override;

    // Whether the signals are caught.
    bool isValid() const { return m_notifier != nullptr; }

signals:
    void received(int signalNumber);

private:
    static void Handle(int signalNumber);
    void ReadSignals();

    static constexpr int Count = 3;
    static const int Signals[Count];
    int m_fds[2] = { -1, -1 };
    QSocketNotifier *m_notifier = nullptr;
    struct sigaction m_previous[Count];
    bool m_caught[Count] = {};
};
