#include "TransferManager.h"

#include "core/ServiceConfig.h"
#include "core/Tools.h"
#include "transfer/Task.h"

TransferManager::TransferManager(QObject *parent)
    : QObject(parent)
    , task(qobject_cast<Task *>(parent))
    , countdownTick(this)
{
    countdownTick.setSingleShot(true);
    connect(&countdownTick, &QTimer::timeout, this, &TransferManager::updateDelay);
}

void TransferManager::Start()
{
    task->setTableStatus(Task::Connecting, QString());
    running = true;
}

void TransferManager::Stop(bool force)
{
    if (running && !force)
        return;
    running = false;
    emit stopped();
}

void TransferManager::Countdown(int seconds, int status, const QString &text)
{
    deadline = QDateTime::currentDateTime().addSecs(seconds);
    countdownStatus = status;
    countdownText = text;
    task->status = Task::TaskStatus(status);
    updateDelay();
}

void TransferManager::updateDelay()
{
    // Checked first, so that a pause or removal in the last second holds.
    if (task->status != countdownStatus)
        return;
    const qint64 remaining = QDateTime::currentDateTime().secsTo(deadline);
    if (remaining < 1) {
        emit delayFinished();
        return;
    }
    task->setTableStatus(Task::TaskStatus(countdownStatus),
        QString(countdownText).replace(QLatin1String("%1"), Tools::instance()->ReadableTime(remaining)));
    countdownTick.start(ServiceConfig::CountdownTick());
}
