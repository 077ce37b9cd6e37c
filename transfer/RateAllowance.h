#pragma once

#include <QtGlobal>

#include <deque>

// What one direction of the rate controller may move in a tick: the limit's
// worth of the time since the tick before, and never so much that the ticks
// of the last second would have moved more than a second's worth and one
// tick's. A steady tick reaches back to the tick before it, so a second of
// steady ticks moves up to one tick's worth more than a second's; a tick
// that comes late, as when the window's thread was busy, would otherwise
// pass its whole wait's worth at once on top of the second that follows.
// What the last second had no room for follows as room frees, so that late
// ticks cost no rate in the long run.
class RateAllowance
{
public:
    // `tickNs`: how far apart the controller's ticks are meant to be.
    explicit RateAllowance(qint64 tickNs);

    // What a tick at `nowNs` may move under `limit` bytes per second, which
    // `elapsedNs` after the tick before grant; a limit of 0 or below allows
    // everything. The offer holds until the tick says what it took.
    qint64 Offer(int limit, qint64 nowNs, qint64 elapsedNs);
    // The tick took its offer and moved `bytes` of it; what it left lapses.
    void Took(qint64 bytes);
    // Nothing is left to move: time with nothing to move is no credit, and
    // what the last second had no room for lapses too.
    void Rest();
    // A new limit counts from now: what moved or was earned under the old
    // one is no part of it.
    void Restart();

private:
    struct Moved
    {
        qint64 atNs;
        qint64 bytes;
    };

    const qint64 tickNs;
    // The fraction of a byte the last tick earned beyond whole bytes, in
    // byte-nanoseconds per second, and the one the open offer leaves.
    qint64 carry = 0;
    qint64 offeredCarry = 0;
    // What the time earned that the last second had no room for, at most a
    // second's worth, and what the open offer leaves of it.
    qint64 owed = 0;
    qint64 offeredOwed = 0;
    qint64 offeredAtNs = 0;
    bool limited = false;
    // What the ticks of the last second moved, oldest first, and its sum.
    std::deque<Moved> recent;
    qint64 recentBytes = 0;
};
