/*
 * Meters one direction per tick: Offer reckons a grant from the elapsed time, the carried byte
 * fraction and what is owed, capped by what the last second moved, and keeps it only as pending
 * state; Took commits that state and records the bytes, so each Offer must be followed by Took
 * before the next.
 */
#include "RateAllowance.h"

#include <limits>

namespace {
const qint64 NsPerSecond = 1000000000;
} // namespace

RateAllowance::RateAllowance(qint64 tick)
    : tickNs(tick)
{ }

qint64 RateAllowance::Offer(int limit, qint64 nowNs, qint64 elapsedNs)
{
    limited = limit > 0;
    if (!limited)
        return std::numeric_limits<qint64>::max() / 4;
    // Below a byte a tick, dropping the fraction would grant nothing ever.
    // Fits 64 bits: limit < 2^31, elapsed <= 10^9 ns.
    const qint64 credit = qint64(limit) * elapsedNs + carry;
    // Kept only once Took commits this offer.
    offeredCarry = credit % NsPerSecond;
    offeredAtNs = nowNs;
    while (!recent.empty() && recent.front().atNs <= nowNs - NsPerSecond) {
        recentBytes -= recent.front().bytes;
        recent.pop_front();
    }
    const qint64 earned = qMin(owed + credit / NsPerSecond, qint64(limit));
    // For example, at 1000 bytes per second with 50 ms ticks: 1000 + 50 = 1050 bytes.
    const qint64 window = qint64(limit) + qint64(limit) * tickNs / NsPerSecond;
    const qint64 offer = qMax<qint64>(0, qMin(earned, window - recentBytes));
    // What the window had no room for stays owed, at most `limit`.
    offeredOwed = earned - offer;
    return offer;
}

void RateAllowance::Took(qint64 bytes)
{
    if (!limited)
        return;
    carry = offeredCarry;
    owed = offeredOwed;
    if (bytes <= 0)
        return;
    recent.push_back({ offeredAtNs, bytes });
    recentBytes += bytes;
}

void RateAllowance::Rest()
{
    owed = 0;
}

void RateAllowance::Restart()
{
    Rest();
    recent.clear();
    recentBytes = 0;
}
