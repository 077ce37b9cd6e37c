#pragma once

#include <QList>
#include <QStringList>
#include <QTemporaryDir>

// A harmless program that tests put in the place of a real one (crontab,
// the power layer, the crash reporter). Each start appends its arguments,
// and what it read on standard input when asked to, to a log; it prints a
// chosen text and exits with a chosen code.
class ProcessRecorder
{
public:
    struct Call
    {
        QStringList arguments;
        QByteArray input;
    };

    explicit ProcessRecorder(const QByteArray &output = QByteArray(), int exitCode = 0, bool readInput = false);

    QString program() const;
    QList<Call> calls() const;
    // Waits (running the event loop) until at least `count` starts are logged.
    bool waitForCalls(int count, int timeoutMs = 5000) const;
    void setOutput(const QByteArray &output);

private:
    QTemporaryDir m_dir;
};
