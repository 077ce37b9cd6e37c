#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

class Task;

// Drives the transfer of its task. Only the start, the stop and the
// countdown are in place; the file-server side comes with the provider.
class TransferManager : public QObject
{
    Q_OBJECT

public:
    explicit TransferManager(QObject *parent);

    void Start();
    // Stops the running transfer: at once when nothing runs or with
    // `force`, otherwise when the transfer next moves data. stopped()
    // follows either way.
    void Stop(bool force);
    // Shows a ticking wait in the task's row while the task stays in
    // `status`; emits delayFinished() when it has run out.
    void Countdown(int seconds, int status, const QString &text);

signals:
    void restart();
    void delayFinished();
    void stopped();

private slots:
    void updateDelay();

private:
    Task *task;
    int countdownStatus = 0;
    QString countdownText;
    QDateTime deadline;
    QTimer countdownTick;
    bool running = false;
};
