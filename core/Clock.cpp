#include "Clock.h"

#include <atomic>
#include <limits>

namespace {
// The held time in milliseconds since the epoch; Running while it is not held.
constexpr qint64 Running = std::numeric_limits<qint64>::min();
std::atomic<qint64> g_heldMs { Running };
} // namespace

QDateTime Clock::Now()
{
    const qint64 held = g_heldMs.load(std::memory_order_relaxed);
    return held == Running ? QDateTime::currentDateTime() : QDateTime::fromMSecsSinceEpoch(held);
}

qint64 Clock::NowMs()
{
    const qint64 held = g_heldMs.load(std::memory_order_relaxed);
    return held == Running ? QDateTime::currentMSecsSinceEpoch() : held;
}

void Clock::Set(const QDateTime &now)
{
    g_heldMs.store(now.isValid() ? now.toMSecsSinceEpoch() : Running, std::memory_order_relaxed);
}
