// The Feeds page of the settings dialog: the feed list editor, the crontab
// schedule and the system start-up boxes, against a stand-in crontab.
#include "feeds/QtSystemTaskScheduler.h"
#include "settings/FeedSchedule.h"
#include "support/StandinCrontab.h"
#include "support/TestDataFolder.h"

#include <QSettings>
#include <QTest>

#include <memory>

namespace {
const QString Program = QStringLiteral("/opt/zevra/Zevra");
const QByteArray UserLine = "30 4 * * * backup # nightly\n";

FeedSchedule Schedule(bool hourly, bool weekly, double hours = 2, QTime time = QTime(0, 0), QList<bool> days = {})
{
    FeedSchedule schedule;
    schedule.hourly = hourly;
    schedule.weekly = weekly;
    schedule.hours = hours;
    schedule.time = time;
    schedule.days = days.isEmpty() ? QVector<bool>(7, false).toList() : days;
    return schedule;
}

QByteArray Entry(const QByteArray &schedule, const QByteArray &name)
{
    return schedule + " export DISPLAY=:0 && " + Program.toLatin1() + " check-feed >/dev/null 2>&1 # " + name + '\n';
}
} // namespace

class FeedsPageTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void scheduleLines_data();
    void scheduleLines();
    void quickChangesEndAtTheLastState();

private:
    std::unique_ptr<TestDataFolder> m_data;
    std::unique_ptr<StandinCrontab> m_crontab;
};

void FeedsPageTest::init()
{
    m_data = std::make_unique<TestDataFolder>();
    m_crontab = std::make_unique<StandinCrontab>();
    m_crontab->Use();
}

void FeedsPageTest::cleanup()
{
    QtSystemTaskScheduler::WaitForQueued();
    m_crontab.reset();
    m_data.reset();
}

Q_DECLARE_METATYPE(FeedSchedule)

void FeedsPageTest::scheduleLines_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<FeedSchedule>("schedule");
    QTest::addColumn<QByteArray>("after");

    const QByteArray hourly2 = Entry("0 */2 * * *", "Zevra feed check");
    const QByteArray weekly = Entry("5 7 * * 1,3,0", "Zevra feed check (weekly)");
    const QByteArray subscription = Entry("0 * * * *", "Zevra Subscription Check");
    const QList<bool> monWedSun = { true, false, true, false, false, false, true };

    QTest::newRow("hourly 6") << UserLine << Schedule(true, false, 6)
                              << UserLine + Entry("0 */6 * * *", "Zevra feed check");
    QTest::newRow("hourly 1") << QByteArray() << Schedule(true, false, 1) << Entry("0 * * * *", "Zevra feed check");
    QTest::newRow("hourly 48 runs every 23 hours")
        << QByteArray() << Schedule(true, false, 48) << Entry("0 */23 * * *", "Zevra feed check");
    QTest::newRow("weekly Monday, Wednesday, Sunday")
        << UserLine << Schedule(false, true, 2, QTime(7, 5), monWedSun) << UserLine + weekly;
    QTest::newRow("weekly without a day runs daily")
        << QByteArray() << Schedule(false, true, 2, QTime(7, 5)) << Entry("5 7 * * *", "Zevra feed check (weekly)");
    QTest::newRow("both: only the weekly one is written, the hourly one stays")
        << hourly2 << Schedule(true, true, 6, QTime(7, 5), monWedSun) << hourly2 + weekly;
    QTest::newRow("neither: both go, the user's line stays")
        << UserLine + hourly2 + weekly << Schedule(false, false) << UserLine;
    QTest::newRow("the subscription entry goes") << subscription + UserLine << Schedule(false, false) << UserLine;
}

void FeedsPageTest::scheduleLines()
{
    QFETCH(QByteArray, before);
    QFETCH(FeedSchedule, schedule);
    QFETCH(QByteArray, after);
    if (!before.isEmpty())
        m_crontab->setTable(before);
    QFuture<bool> done = schedule.Queue(Program);
    done.waitForFinished();
    QVERIFY(done.result());
    QCOMPARE(m_crontab->table(), after);
}

void FeedsPageTest::quickChangesEndAtTheLastState()
{
    m_crontab->setTable(UserLine);
    for (int hours = 1; hours <= 12; ++hours)
        Schedule(hours % 2 == 0, hours % 3 == 0, hours).Queue(Program);
    Schedule(true, false, 5).Queue(Program);
    QtSystemTaskScheduler::WaitForQueued();
    QCOMPARE(m_crontab->table(), UserLine + Entry("0 */5 * * *", "Zevra feed check"));
}

QTEST_MAIN(FeedsPageTest)
#include "tst_feedspage.moc"
