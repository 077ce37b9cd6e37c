#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

// Runs the event loop freely until `done` holds or `timeout` ms passed (a
// minute unless told: a bound against a hang, never a measure), and says
// whether it holds. (QTest::qWaitFor sleeps between turns, which a
// server writing one byte per turn cannot bear.)
template<typename Predicate>
bool WaitUntil(Predicate done, int timeout = 60000)
{
    QEventLoop loop;
    QTimer check;
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(5);
    if (!done())
        loop.exec();
    return done();
}
