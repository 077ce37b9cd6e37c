// The queue file's shortcuts from local dates to UTC and back against Qt's
// own conversions, around the clock changes of zones with daylight saving and
// with odd offset changes: same instants, same wall times, same bytes in the
// file.
#include "core/UtcConverter.h"
#include "transfer/QueueFile.h"

#include <QDataStream>
#include <QSet>
#include <QTest>
#include <QTimeZone>

#include <algorithm>
#include <ctime>
#include <functional>

namespace {
// Local dates as the program meets them, around each clock change of the
// zone in the years: made from an instant (daylight-saving flag known, both
// readings of a repeated hour among them) and from a day and a time (flag
// unknown, times that do not exist among them).
QList<QDateTime> DatesAround(const QTimeZone &zone, int fromYear, int toYear)
{
    QList<QDateTime> dates;
    const QDateTime from(QDate(fromYear, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime to(QDate(toYear, 12, 31), QTime(23, 59), Qt::UTC);
    // An odd step: many dates fall into each hour, at varying minutes,
    // seconds and milliseconds.
    const qint64 step = 7 * 60 * 1000 + 13 * 1000 + 457;
    const qint64 reach = 30 * 60 * 60 * 1000LL;
    for (const QTimeZone::OffsetData &change : zone.transitions(from, to)) {
        const qint64 at = change.atUtc.toMSecsSinceEpoch();
        for (qint64 instant = at - reach; instant <= at + reach; instant += step) {
            const QDateTime known = QDateTime::fromMSecsSinceEpoch(instant, Qt::LocalTime);
            dates << known << QDateTime(known.date(), known.time(), Qt::LocalTime)
                  << QDateTime(known.date(), known.time().addSecs(30 * 60), Qt::LocalTime);
        }
    }
    return dates;
}

// What Qt makes of a date, each after a conversion of dates hours before and
// after it: for a time of day that occurs twice with the same daylight-
// saving flag, Qt's answer follows the C library's conversion before it, so
// that Qt's own writer may give either. Any other date has one answer.
template<typename Answer>
QSet<Answer> QtAnswers(const QDateTime &date, const std::function<Answer()> &answer)
{
    QSet<Answer> answers;
    for (const int hours : { -6, 6, 0 }) {
        date.addSecs(hours * 60 * 60).toUTC();
        answers << answer();
    }
    return answers;
}

// The queue file as Qt's own date writer makes it.
QByteArray PlainQueueFile(const QList<QueueFile::Record> &records)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(13);
    stream << QueueFile::CurrentVersion;
    for (const QueueFile::Record &r : records) {
        stream << r.hashcode << r.isUpload << r.folder << r.status << r.elapsedMs << r.deleteKey << r.date << r.tries
               << r.ownFile.device << r.ownFile.inode << r.ownFile.birthNs << r.chosenFolder.device
               << r.chosenFolder.inode << r.chosenFolder.birthNs << r.failure << r.failureCause << r.failureShape
               << r.failureCode << r.failureSource << r.failureFolder << quint8(0);
    }
    return bytes;
}
} // namespace

class UtcConverterTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void sameAsQt_data();
    void sameAsQt();

private:
    QByteArray m_zone;
    bool m_zoneSet = false;
};

void UtcConverterTest::initTestCase()
{
    m_zoneSet = qEnvironmentVariableIsSet("TZ");
    m_zone = qgetenv("TZ");
}

void UtcConverterTest::cleanup()
{
    if (m_zoneSet)
        qputenv("TZ", m_zone);
    else
        qunsetenv("TZ");
    tzset();
}

void UtcConverterTest::sameAsQt_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<int>("fromYear");
    QTest::addColumn<int>("toYear");
    QTest::newRow("summer time, changes at night") << QByteArray("Europe/Warsaw") << 2025 << 2026;
    QTest::newRow("summer time, changes at midnight") << QByteArray("America/Sao_Paulo") << 2017 << 2018;
    QTest::newRow("half-hour summer time") << QByteArray("Australia/Lord_Howe") << 2025 << 2026;
    QTest::newRow("standard time moved, no flag change") << QByteArray("Europe/Moscow") << 2010 << 2014;
    QTest::newRow("three-hour jumps") << QByteArray("Antarctica/Casey") << 2009 << 2011;
    QTest::newRow("a day skipped") << QByteArray("Pacific/Apia") << 2011 << 2011;
    QTest::newRow("before 1971 and after 2036") << QByteArray("America/New_York") << 1970 << 2040;
}

void UtcConverterTest::sameAsQt()
{
    QFETCH(QByteArray, zone);
    QFETCH(int, fromYear);
    QFETCH(int, toYear);
    const QTimeZone timeZone(zone);
    if (!timeZone.isValid())
        QSKIP("The zone is not in this system's time-zone data");
    qputenv("TZ", zone);
    tzset();
    QList<QDateTime> dates = DatesAround(timeZone, fromYear, toYear);
    QVERIFY(dates.size() > 1000);
    if (QTest::currentDataTag() == QByteArrayLiteral("before 1971 and after 2036")) {
        // Only the years at both ends: Qt's rules outside mktime's range.
        dates.erase(std::remove_if(dates.begin(), dates.end(),
                        [](const QDateTime &date) { return date.date().year() > 1971 && date.date().year() < 2036; }),
            dates.end());
        QVERIFY(!dates.isEmpty());
    }

    // Both ways through: which date of an hour comes first must not matter.
    for (const bool reversed : { false, true }) {
        if (reversed)
            std::reverse(dates.begin(), dates.end());
        // One converter for all: its hours are proven by some dates and used
        // for the others.
        UtcConverter converter;
        QList<QueueFile::Record> records;
        for (const QDateTime &date : qAsConst(dates)) {
            const qint64 utc = converter.ToUtc(date).toMSecsSinceEpoch();
            const QSet<qint64> expected = QtAnswers<qint64>(date, [&date] { return date.toUTC().toMSecsSinceEpoch(); });
            if (!expected.contains(utc))
                QFAIL(qPrintable(QStringLiteral("%1 (daylight saving %2): %3 instead of %4")
                                     .arg(date.toString(Qt::ISODateWithMs))
                                     .arg(date.isDaylightTime())
                                     .arg(QDateTime::fromMSecsSinceEpoch(utc, Qt::UTC).toString(Qt::ISODateWithMs),
                                         date.toUTC().toString(Qt::ISODateWithMs))));
            // And back: the wall time Qt gives the instant, and the instant
            // (where Qt's own local date keeps it).
            const QDateTime local = converter.ToLocal(utc);
            const QDateTime qtLocal = QDateTime::fromMSecsSinceEpoch(utc, Qt::LocalTime);
            const qint64 instant = local.toMSecsSinceEpoch();
            if (local.date() != qtLocal.date() || local.time() != qtLocal.time()
                || (instant != utc && instant != qtLocal.toMSecsSinceEpoch()))
                QFAIL(qPrintable(QStringLiteral("%1 shown as %2 instead of %3")
                                     .arg(QDateTime::fromMSecsSinceEpoch(utc, Qt::UTC).toString(Qt::ISODateWithMs),
                                         local.toString(Qt::ISODateWithMs), qtLocal.toString(Qt::ISODateWithMs))));
            QueueFile::Record record;
            record.hashcode = QStringLiteral("code");
            record.date = date;
            records << record;
        }
        for (const QueueFile::Record &record : qAsConst(records)) {
            const QByteArray written = QueueFile::Write({ record });
            if (!QtAnswers<QByteArray>(record.date, [&record] { return PlainQueueFile({ record }); }).contains(written))
                QFAIL(qPrintable(record.date.toString(Qt::ISODateWithMs)));
        }
    }
}

QTEST_GUILESS_MAIN(UtcConverterTest)
#include "tst_utcconverter.moc"
