/*
 * Turns the feed-check choices into system scheduler entries. Apply() writes at most one entry,
 * weekly taking precedence over hourly, and removes the entries whose box is off as well as the
 * subscription entry. Queue() copies the schedule and runs Apply() through the scheduler's queue,
 * giving back its result as a future.
 */
#include "FeedSchedule.h"

#include "core/Clock.h"
#include "feeds/QtSystemTaskScheduler.h"

#include <QDateTime>

namespace {
const QString HourlyEntry = QStringLiteral("Zevra feed check");
const QString WeeklyEntry = QStringLiteral("Zevra feed check (weekly)");
const QString SubscriptionEntry = QStringLiteral("Zevra Subscription Check");
const QString CheckFeed = QStringLiteral("check-feed");
} // namespace

quint16 FeedSchedule::DayFlags() const
{
    quint16 flags = 0;
    // Index 0 goes to bit 1 and index 6 wraps to bit 0; with days 0 and 6 ticked the flags are
    // 0b11, or 3. Entries past the seventh are ignored.
    for (int day = 0; day < days.size() && day < 7; ++day) {
        if (days.at(day))
            flags |= quint16(1 << ((day + 1) % 7));
    }
    return flags;
}

bool FeedSchedule::Apply(const QString &program, const Crontab &crontab) const
{
    bool ok = true;
    if (hourly || weekly) {
        Trigger trigger;
        trigger.start = Clock::Now();
        QString name = HourlyEntry;
        if (weekly) {
            // Only the weekly entry is written while both boxes are ticked;
            // with no day ticked it runs every day.
            trigger.start.setTime(time);
            trigger.type = Trigger::WeeklyAt;
            trigger.days = DayFlags();
            name = WeeklyEntry;
        } else {
            trigger.type = Trigger::EveryHours;
        }
        // Clamped into MinHours..MaxHours, and 0 when hourly is off, so a weekly entry with both
        // boxes ticked also carries the hour interval.
        trigger.interval = hourly ? qBound(MinHours, int(hours), MaxHours) : 0;
        // The call comes before `&& ok`, so every later step still runs after a failure and only
        // the result reflects it.
        ok = QtSystemTaskScheduler::AddTask(name, program, CheckFeed, trigger, crontab) && ok;
    }
    if (!hourly)
        ok = QtSystemTaskScheduler::RemoveTask(HourlyEntry, crontab) && ok;
    if (!weekly)
        ok = QtSystemTaskScheduler::RemoveTask(WeeklyEntry, crontab) && ok;
    ok = QtSystemTaskScheduler::RemoveTask(SubscriptionEntry, crontab) && ok;
    return ok;
}

QFuture<bool> FeedSchedule::Queue(const QString &program) const
{
    // The crontab's program and wait are read here, on the GUI thread.
    const Crontab crontab;
    // A copy, so Apply() never reads this object once the task is queued.
    const FeedSchedule state = *this;
    return QtSystemTaskScheduler::Queue([state, program, crontab] { return state.Apply(program, crontab); });
}
