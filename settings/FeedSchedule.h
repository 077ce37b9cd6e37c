#pragma once

#include "feeds/Crontab.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QTime>

// The feed-check schedule of the Feeds page: a copy of its five controls,
// taken on the GUI thread, that a crontab edit carries to the scheduler's
// serial executor, so that no widget is read off the GUI thread and quick
// changes reach the crontab in the order they were made.
class FeedSchedule
{
public:
    // cron has no hour step above 23: "0 */48" would run every day.
    static constexpr int MinHours = 1;
    static constexpr int MaxHours = 23;

    bool hourly = false; // "Check every"
    bool weekly = false; // "Check in every"
    double hours = 2; // the hour interval as the page shows it
    QTime time; // the time of the weekly entry
    // The ticked week days as the page lists them, Monday first.
    QList<bool> days;

    // The week-day flags of the weekly entry: Monday to Saturday bits 1 to
    // 6, Sunday bit 0.
    quint16 DayFlags() const;

    // Writes the hourly and weekly entries as this state asks, removes
    // those it does not and the old subscription entry. Whether every edit
    // took.
    bool Apply(const QString &program, const Crontab &crontab) const;
    // Apply, queued on the scheduler's serial executor.
    QFuture<bool> Queue(const QString &program) const;
};
