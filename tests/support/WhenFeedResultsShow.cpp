/*
 * Polls every 10 ms until the active modal widget is a visible FeedResultsDialog, then stops and
 * deletes the timer and runs `inspect` once. The timer has no parent and deletes itself, either
 * after that run or when another test function or data row is running. A QPointer guards the
 * reject that follows a failed check.
 */
#include "WhenFeedResultsShow.h"

#include "feeds/FeedResultsDialog.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace {
// The test function and data row running now: `inspect` refers to their
// locals, so it must never run in another.
QByteArray CurrentTest()
{
    return QByteArray(QTest::currentTestFunction()) + '/' + QByteArray(QTest::currentDataTag());
}
} // namespace

void WhenFeedResultsShow(std::function<void(FeedResultsDialog *)> inspect)
{
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, inspect, test = CurrentTest()] {
        if (CurrentTest() != test) {
            qWarning("The feed results dialog never showed in %s", test.constData());
            poll->stop();
            poll->deleteLater();
            return;
        }
        auto *dialog = qobject_cast<FeedResultsDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        // `inspect` may close or delete the dialog, so the pointer is checked before the dialog is
        // rejected.
        const QPointer<FeedResultsDialog> shown(dialog);
        inspect(dialog);
        if (QTest::currentTestFailed() && shown && shown->isVisible())
            shown->reject();
    });
    poll->start();
}
