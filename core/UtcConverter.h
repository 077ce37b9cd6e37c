#pragma once

#include <QDateTime>
#include <QHash>
#include <QPair>
#include <QTimeZone>

// Turns dates into UTC exactly as QDateTime::toUTC does, and UTC instants
// into local dates, much faster for many dates: Qt asks the C library's
// mktime (and localtime) for every local date, this asks once per hour and
// reuses the offset where it is proven constant around that hour. Made anew
// for each batch of dates, so that a change of the system's time zone is
// seen by the next one.
class UtcConverter
{
public:
    QDateTime ToUtc(const QDateTime &date);
    // The instant with the wall time QDateTime::fromMSecsSinceEpoch(utcMs,
    // Qt::LocalTime) gives it. Within the years local dates are converted
    // through the C library, the date carries the zone's offset at that
    // instant as a fixed-offset zone (Qt::TimeZone) rather than being a
    // Qt::LocalTime date, whose every copy made costs Qt a mktime call.
    QDateTime ToLocal(qint64 utcMs);

private:
    struct Hour
    {
        // Wall time minus UTC; meaningful only where `uniform`.
        qint64 offsetMs = 0;
        bool uniform = false;
    };

    static Hour ProveHour(qint64 hourStart, const QDateTime &sample, bool daylight);
    static Hour ProveUtcHour(qint64 hourStart, qint64 sampleMs);

    // By the hour's start in wall time and the daylight-saving flag.
    QHash<QPair<qint64, bool>, Hour> m_hours;
    // By the hour's start in UTC.
    QHash<qint64, Hour> m_utcHours;
    // One zone per offset met, shared by the dates that carry it.
    QHash<qint64, QTimeZone> m_zones;
};
