#include "UtcConverter.h"

namespace {
const qint64 MsPerHour = 60 * 60 * 1000;
// Qt converts local dates through mktime only well inside the range of a
// 32-bit time_t; outside it has rules of its own, so Qt converts them here.
const qint64 FirstWall = qint64(365) * 24 * MsPerHour; // 1971-01-01
const qint64 LastWall = qint64(2145916800) * 1000 - 365 * 24 * MsPerHour; // 2037-01-01
// How far around an hour its offset must hold. A time of day that occurs
// twice (the clock turned back) has its other instant as far away as the
// clock was turned: a jump back of up to four hours is seen by the probes.
const qint64 ProbeMargin = 4 * MsPerHour;

// The date's wall-clock reading counted as if it were UTC.
qint64 Wall(const QDateTime &date)
{
    return QDateTime(date.date(), date.time(), Qt::UTC).toMSecsSinceEpoch();
}
} // namespace

QDateTime UtcConverter::ToUtc(const QDateTime &date)
{
    if (!date.isValid() || date.timeSpec() != Qt::LocalTime)
        return date.toUTC();
    const qint64 wall = Wall(date);
    if (wall < FirstWall || wall >= LastWall)
        return date.toUTC();
    // A date's daylight-saving flag takes part in Qt's conversion (mktime's
    // tm_isdst): dates of each flag have hours of their own.
    const bool daylight = date.isDaylightTime();
    const QPair<qint64, bool> key(wall - wall % MsPerHour, daylight);
    auto hour = m_hours.find(key);
    if (hour == m_hours.end())
        hour = m_hours.insert(key, ProveHour(key.first, date, daylight));
    if (!hour->uniform)
        return date.toUTC();
    return QDateTime::fromMSecsSinceEpoch(wall - hour->offsetMs, Qt::UTC);
}

UtcConverter::Hour UtcConverter::ProveHour(qint64 hourStart, const QDateTime &sample, bool daylight)
{
    // Qt's own answer for one date of the hour gives the offset. It holds for
    // the whole hour when the zone keeps that offset and flag from well
    // before the hour's first instant to well after its last: then every
    // time of the hour is one instant, and mktime answers just that. A change
    // inside the window shows at its ends (clock changes lie weeks apart);
    // such an hour is left to Qt, date by date.
    Hour hour;
    hour.offsetMs = Wall(sample) - sample.toMSecsSinceEpoch();
    const qint64 first = hourStart - hour.offsetMs - ProbeMargin;
    const qint64 last = hourStart + MsPerHour - hour.offsetMs + ProbeMargin;
    hour.uniform = true;
    for (const qint64 instant : { first, last }) {
        const QDateTime probe = QDateTime::fromMSecsSinceEpoch(instant, Qt::LocalTime);
        if (Wall(probe) - instant != hour.offsetMs || probe.isDaylightTime() != daylight)
            hour.uniform = false;
    }
    return hour;
}

QDateTime UtcConverter::ToLocal(qint64 utcMs)
{
    if (utcMs < FirstWall || utcMs >= LastWall)
        return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::LocalTime);
    const qint64 hourStart = utcMs - utcMs % MsPerHour;
    auto hour = m_utcHours.find(hourStart);
    if (hour == m_utcHours.end())
        hour = m_utcHours.insert(hourStart, ProveUtcHour(hourStart, utcMs));
    if (!hour->uniform)
        return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::LocalTime);
    auto zone = m_zones.find(hour->offsetMs);
    if (zone == m_zones.end())
        zone = m_zones.insert(hour->offsetMs, QTimeZone(int(hour->offsetMs / 1000)));
    if (!zone->isValid())
        return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::LocalTime);
    return QDateTime::fromMSecsSinceEpoch(utcMs, *zone);
}

UtcConverter::Hour UtcConverter::ProveUtcHour(qint64 hourStart, qint64 sampleMs)
{
    // The offset Qt gives one instant of the hour holds for all of it when
    // the zone has it from well before the hour to well after; a change
    // inside the window shows at its ends. An offset of odd seconds, which
    // a fixed-offset zone would not take exactly, is left to Qt as well.
    Hour hour;
    const QDateTime sample = QDateTime::fromMSecsSinceEpoch(sampleMs, Qt::LocalTime);
    hour.offsetMs = Wall(sample) - sampleMs;
    hour.uniform = hour.offsetMs % 1000 == 0;
    for (const qint64 instant : { hourStart - ProbeMargin, hourStart + MsPerHour + ProbeMargin }) {
        if (Wall(QDateTime::fromMSecsSinceEpoch(instant, Qt::LocalTime)) - instant != hour.offsetMs)
            hour.uniform = false;
    }
    return hour;
}
