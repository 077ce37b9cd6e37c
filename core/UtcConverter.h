#pragma once

#include <QDateTime>
#include <QHash>
#include <QPair>

// Turns dates into UTC exactly as QDateTime::toUTC does, much faster for
// many local dates: Qt asks the C library's mktime for every local date,
// this asks once per local hour and reuses the offset where it is proven
// constant around that hour. Made anew for each batch of dates, so that a
// change of the system's time zone is seen by the next one.
class UtcConverter
{
public:
    QDateTime ToUtc(const QDateTime &date);

private:
    struct Hour
    {
        // Wall time minus UTC; meaningful only where `uniform`.
        qint64 offsetMs = 0;
        bool uniform = false;
    };

    static Hour ProveHour(qint64 hourStart, const QDateTime &sample, bool daylight);

    // By the hour's start in wall time and the daylight-saving flag.
    QHash<QPair<qint64, bool>, Hour> m_hours;
};
