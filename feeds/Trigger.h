#pragma once

#include <QDateTime>

// When a crontab entry of QtSystemTaskScheduler runs.
struct Trigger
{
    enum Type { EveryHours = 1, WeeklyAt = 2, AtBoot = 3, OnSystemIdle = 4 };

    int type = 0;
    QDateTime start; // only its time of day counts, for WeeklyAt
    int interval = 0; // hours between runs, for EveryHours
    quint16 days = 0; // WeeklyAt's days: bit 0 Sunday, bit 1 Monday, ... bit 6 Saturday
};
