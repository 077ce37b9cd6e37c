#pragma once

#include "transfer/AbstractProvider.h"
#include "transfer/TransferFailure.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>

class Task;
class ZevraHostPacket;

// Drives the transfer of its task: asks the host server for a free
// account's download slot, has the provider connect and move the file,
// turns errors into row texts and retries with growing delays, and reports
// a finished transfer to the host server.
class TransferManager : public QObject
{
    Q_OBJECT

public:
    // From this many failed attempts on, a task is not tried again.
    static constexpr int MaxTries = 20;

    explicit TransferManager(QObject *parent);
    ~TransferManager() override;

    void Start();
    // Asks the provider to stop; with `force` the connection is also closed.
    // stopped() follows.
    void Stop(bool force);
    // Shows a ticking wait in the task's row while the task stays in
    // `status`; emits delayFinished() when it has run out. `words` gives
    // the row's text, with "%1" for the time left, at every tick: in the
    // language of the moment.
    void Countdown(int seconds, int status, std::function<QString()> words);
    // The task waits for its next try with its failure's text and the time
    // left, and tries again when the wait has run out.
    void WaitToRetry();
    // The row text of a provider error, with the provider's detail.
    static QString ErrorText(AbstractProvider::Error code, const QString &detail);
    // Whether a countdown, a slot request or a connection is under way.
    bool Busy() const;
    // Whether a countdown runs for the task as it stands.
    bool CountingDown() const;
    // The task is counted as running with nothing under way that would move
    // it on: it is taken as a lost connection and retried by the usual rules.
    void Rescue();

    Task *task;
    AbstractProvider *provider;

signals:
    void restart();
    void delayFinished();
    void stopped();

public slots:
    void updateDelay();
    void handleConnected();
    void handleCountdownCompleted();
    void handleFinished(bool dataSent);
    void handleError(AbstractProvider::Error errcode);

private:
    void RequestSlot();
    // What failed, from what the provider reported, where it words the
    // failure again as `text` and `cause`; else none.
    TransferFailure Reason(AbstractProvider::Error code, const QString &text, const QString &cause) const;
    void SendReports();

    int countdownStatus = 0;
    std::function<QString()> countdownWords;
    QDateTime deadline;
    QTimer countdownTick;
    // Bounds the wait for the slot answer.
    QTimer slotTimeout;
    // Short finishes in a row: the provider clears `tries` at each request,
    // so they are counted here to end a transfer that never completes.
    int shortFinishes = 0;
    // The host client is only reached once a slot was asked for: tasks that
    // never asked must not open a connection to cancel nothing.
    bool askedForSlot = false;
};
