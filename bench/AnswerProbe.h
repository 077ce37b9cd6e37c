#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

// The value below which `share` of `values` lie (1.0 gives the largest).
inline double Percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t rank = size_t(std::ceil(share * double(values.size())));
    return values[std::min(values.size(), std::max<size_t>(rank, 1)) - 1];
}

// Posts a zero-length timer to the window's thread every 10 ms from a
// thread of its own, and notes how long each waited to run: what a user's
// click would wait for.
class AnswerProbe : public QObject
{
public:
    void Start()
    {
        delays.clear();
        running = true;
        poster = std::thread([this] {
            while (running) {
                const qint64 posted = clock.nsecsElapsed();
                QTimer::singleShot(
                    0, this, [this, posted] { delays.push_back((clock.nsecsElapsed() - posted) / 1e6); });
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    // The delays noted since Start, the last posted timers included.
    std::vector<double> Stop()
    {
        running = false;
        poster.join();
        QCoreApplication::processEvents();
        return delays;
    }

private:
    QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    std::atomic<bool> running { false };
    std::thread poster;
    std::vector<double> delays; // the window's thread alone writes them
};
