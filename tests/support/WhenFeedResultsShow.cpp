#include "WhenFeedResultsShow.h"

#include "feeds/FeedResultsDialog.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

void WhenFeedResultsShow(std::function<void(FeedResultsDialog *)> inspect)
{
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, inspect] {
        auto *dialog = qobject_cast<FeedResultsDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        const QPointer<FeedResultsDialog> shown(dialog);
        inspect(dialog);
        if (QTest::currentTestFailed() && shown && shown->isVisible())
            shown->reject();
    });
    poll->start();
}
