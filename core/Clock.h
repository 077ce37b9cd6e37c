#pragma once

#include <QDateTime>

// The program's one reading of the wall clock. Everything that asks what
// time it is (countdowns, the free-space check interval, dates shown or
// written into names) asks here, so that a test can hold "now" still and
// move it on at will. Durations measured on a monotonic timer
// (QElapsedTimer) are not wall-clock time and do not come from here.
namespace Clock {
// Now, in local time; milliseconds since the epoch. Safe from any thread.
QDateTime Now();
qint64 NowMs();

// Holds the clock at `now` until the next call; an invalid time lets it run
// with the system's clock again.
void Set(const QDateTime &now);
} // namespace Clock
