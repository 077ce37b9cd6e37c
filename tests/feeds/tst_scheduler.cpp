// The crontab entries: the line for each trigger, what sh makes of the line
// for an odd program path, and list-and-install against a stand-in crontab.
#include "feeds/QtSystemTaskScheduler.h"
#include "support/ProcessRecorder.h"
#include "support/ProgramState.h"
#include "support/StandinCrontab.h"
#include "support/TestDataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

#include <memory>

namespace {
const QString Program = QStringLiteral("/opt/zevra/Zevra");

// Builds a trigger with a fixed start date, so only the time of day reaches the cron line:
// QTime(7, 5) becomes the minute and hour fields "5 7". The days value is a bit mask in which,
// going by the rows below, bit 0 is Sunday and bit 1 is Monday.
Trigger Make(int type, int interval = 0, QTime time = QTime(0, 0), quint16 days = 0)
{
    Trigger trigger;
    trigger.type = type;
    trigger.interval = interval;
    trigger.start = QDateTime(QDate(2026, 1, 1), time);
    trigger.days = days;
    return trigger;
}

// What cron hands to sh: the command after the five time fields (or
// "@reboot"), cut at the first "%" without a backslash, "\%" read as "%".
QString CronCommand(const QString &line)
{
    // Works on a copy, so the line that Line() returned can still be compared as a whole.
    QString rest = line;
    rest.chop(1); // the line feed
    // "@reboot " is eight characters with its space, so mid(8) starts at the command itself.
    if (rest.startsWith(QLatin1String("@reboot ")))
        rest = rest.mid(8);
    else
        rest = rest.section(QLatin1Char(' '), 5);
    QString command;
    for (int i = 0; i < rest.size(); ++i) {
        // Only a backslash that is directly followed by "%" is consumed. Any other backslash is
        // copied as it is, so that sh sees it.
        if (rest.at(i) == QLatin1Char('\\') && i + 1 < rest.size() && rest.at(i + 1) == QLatin1Char('%')) {
            command += QLatin1Char('%');
            ++i;
        } else if (rest.at(i) == QLatin1Char('%')) {
            break;
        } else {
            command += rest.at(i);
        }
    }
    return command;
}
} // namespace

// Lets the Trigger type be used as a data column in line_data() and be fetched back with QFETCH in
// line().
Q_DECLARE_METATYPE(Trigger)

class SchedulerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void line_data();
    void line();
    void hostileProgramPathRunsOnlyTheProgram();

    void keepsTheUsersLines();
    void removalSuffixes();
    void addMovesEntryLast();
    void textWithLineBreakChangesNothing();
    void failuresChangeNothing_data();
    void failuresChangeNothing();
    void noCrontabInstallsFromEmpty();
    void concurrentAddsLeaveOneLine();
    void queuedEditsRunInOrder();

private:
    std::unique_ptr<TestDataFolder> data;
    std::unique_ptr<StandinCrontab> crontab;
};

void SchedulerTest::init()
{
    // Clears program state left over from the previous test before the new settings folder is
    // made.
    ResetProgramState();
    data = std::make_unique<TestDataFolder>();
    crontab = std::make_unique<StandinCrontab>();
    crontab->Use();
    // Two seconds is the default wait for the crontab program. failuresChangeNothing() lowers it,
    // so that its hanging case ends sooner.
    data->settings()->setValue("Feed/CrontabTimeout", 2000);
}

void SchedulerTest::cleanup()
{
    crontab.reset();
    data.reset();
}

void SchedulerTest::line_data()
{
    QTest::addColumn<Trigger>("trigger");
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("expected");
    // Each cron row shares this command and comment; only the time fields before it differ.
    const QString tail = QStringLiteral(" export DISPLAY=:0 && /opt/zevra/Zevra check-feed >/dev/null 2>&1 # T\n");
    // With days 0x0b, bits 0, 1 and 3 are set: Sunday, Monday and Wednesday. They are listed
    // Monday first, with Sunday's 0 last, giving "1,3,0".
    QTest::newRow("weekly Mon Wed Sun") << Make(Trigger::WeeklyAt, 0, QTime(7, 5), 0x0b) << "check-feed"
                                        << "5 7 * * 1,3,0" + tail;
    // No day bit set means every day, written as "*", not as an empty list.
    QTest::newRow("weekly no day") << Make(Trigger::WeeklyAt, 0, QTime(7, 5), 0) << "check-feed"
                                   << "5 7 * * *" + tail;
    QTest::newRow("weekly all days") << Make(Trigger::WeeklyAt, 0, QTime(23, 0), 0x7f) << "check-feed"
                                     << "0 23 * * 1,2,3,4,5,6,0" + tail;
    QTest::newRow("hourly 1") << Make(Trigger::EveryHours, 1) << "check-feed"
                              << "0 * * * *" + tail;
    QTest::newRow("hourly 6") << Make(Trigger::EveryHours, 6) << "check-feed"
                              << "0 */6 * * *" + tail;
    QTest::newRow("boot") << Make(Trigger::AtBoot) << "check-feed"
                          << "@reboot" + tail;
    // Empty arguments still leave both spaces around where they would be, so the command has two
    // spaces.
    QTest::newRow("empty arguments") << Make(Trigger::AtBoot) << ""
                                     << "@reboot export DISPLAY=:0 && /opt/zevra/Zevra  >/dev/null 2>&1 # T\n";
    // Rows with an empty expected string are the triggers that have no cron form. Line() returns
    // an empty string for each of them.
    QTest::newRow("interval 0") << Make(Trigger::EveryHours, 0) << "check-feed" << QString();
    QTest::newRow("idle") << Make(Trigger::OnSystemIdle) << "check-feed" << QString();
    QTest::newRow("unknown kind") << Make(9) << "check-feed" << QString();
    // A bare "%" would end the command for cron, so it has to come out as "\%".
    QTest::newRow("percent in arguments")
        << Make(Trigger::AtBoot) << "a%b"
        << "@reboot export DISPLAY=:0 && /opt/zevra/Zevra a\\%b >/dev/null 2>&1 # T\n";
}

void SchedulerTest::line()
{
    QFETCH(Trigger, trigger);
    QFETCH(QString, arguments);
    QFETCH(QString, expected);
    QCOMPARE(QtSystemTaskScheduler::Line("T", Program, arguments, trigger), expected);
}

void SchedulerTest::hostileProgramPathRunsOnlyTheProgram()
{
    ProcessRecorder recorder;
    QTemporaryDir dir;
    // The folder name holds quotes, command substitution, backticks, a backslash and "%", so any
    // quoting that sh or cron reads differently shows up here.
    const QString folder = dir.filePath("odd 'dir'; $(touch pwned) %d `id` \\x");
    QVERIFY(QDir().mkpath(folder));
    // The "%s" would cut the command short if it were not escaped. The ";" and "&" would start a
    // second command if they were not quoted.
    const QString program = folder + "/Zev\"ra; rm -rf x & %s";
    QVERIFY(QFile::copy(recorder.program(), program));
    // The copy is made readable and executable for its owner, so sh can start it.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);

    const QString line
        = QtSystemTaskScheduler::Line("Zevra feed check", program, "check-feed", Make(Trigger::EveryHours, 6));
    QVERIFY(line.startsWith("0 */6 * * * "));
    QProcess sh;
    sh.setWorkingDirectory(dir.path());
    // Runs the command exactly as cron would hand it to sh. The working directory is the temporary
    // folder, where a stray "touch pwned" would leave its file.
    sh.start("/bin/sh", { "-c", CronCommand(line) });
    QVERIFY(sh.waitForFinished(10000));
    QCOMPARE(sh.exitCode(), 0);
    const QList<ProcessRecorder::Call> calls = recorder.calls();
    // Exactly one recorded call, with only "check-feed" as its argument, shows that the whole path
    // reached exec as a single word.
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().arguments, QStringList { "check-feed" });
    QVERIFY(!QFile::exists(dir.filePath("pwned")));
    QVERIFY(!QFile::exists(folder + "/pwned"));
}

void SchedulerTest::keepsTheUsersLines()
{
    // Odd bytes, a carriage return, empty lines and no final line feed.
    crontab->setTable("# m h dom mon dow command\n\n*/5 * * * * echo 'caf\xc3\xa9' \\% >/dev/null\r\n\n"
                      "@daily backup.sh # mine");
    QVERIFY(QtSystemTaskScheduler::AddTask("Zevra feed check", Program, "check-feed", Make(Trigger::EveryHours, 6)));
    // Empty lines are dropped, while the carriage return and the odd bytes are kept as they were.
    // The last user line gains a line feed before the new entry is appended.
    QCOMPARE(crontab->table(),
        QByteArray(
            "# m h dom mon dow command\n*/5 * * * * echo 'caf\xc3\xa9' \\% >/dev/null\r\n@daily backup.sh # mine\n"
            "0 */6 * * * export DISPLAY=:0 && /opt/zevra/Zevra check-feed >/dev/null 2>&1 # Zevra feed check\n"));
    // Removal takes away only the added entry and leaves the normalised user lines.
    QVERIFY(QtSystemTaskScheduler::RemoveTask("Zevra feed check"));
    QCOMPARE(crontab->table(),
        QByteArray(
            "# m h dom mon dow command\n*/5 * * * * echo 'caf\xc3\xa9' \\% >/dev/null\r\n@daily backup.sh # mine\n"));
}

void SchedulerTest::removalSuffixes()
{
    const Trigger boot = Make(Trigger::AtBoot);
    QVERIFY(QtSystemTaskScheduler::AddTask("Zevra", Program, "", boot));
    QVERIFY(QtSystemTaskScheduler::AddTask("Zevra feed check", Program, "check-feed", Make(Trigger::EveryHours, 2)));
    QVERIFY(QtSystemTaskScheduler::AddTask(
        "Zevra feed check (weekly)", Program, "check-feed", Make(Trigger::WeeklyAt, 0, QTime(1, 2), 1)));
    QVERIFY(QtSystemTaskScheduler::AddTask("Zevra feed check (boot)", Program, "check-feed", boot));

    // A name is matched against the whole comment up to the line feed, not as a prefix. Removing
    // "Zevra" therefore leaves the three entries whose names start with "Zevra": four lines become
    // three.
    QVERIFY(QtSystemTaskScheduler::RemoveTask("Zevra"));
    QByteArray table = crontab->table();
    QCOMPARE(table.count('\n'), 3);
    QVERIFY(!table.contains(" # Zevra\n"));
    QVERIFY(QtSystemTaskScheduler::RemoveTask("Zevra feed check"));
    table = crontab->table();
    // The " (weekly)" and " (boot)" entries survive the removal of "Zevra feed check" as well.
    QCOMPARE(table.count('\n'), 2);
    QVERIFY(table.contains(" # Zevra feed check (weekly)\n"));
    QVERIFY(table.contains(" # Zevra feed check (boot)\n"));
}

void SchedulerTest::addMovesEntryLast()
{
    crontab->setTable("@daily a\n"
                      "0 */2 * * * export DISPLAY=:0 && old check-feed >/dev/null 2>&1 # Zevra feed check\n"
                      "@daily b\n"
                      "0 */4 * * * leftover of a race # Zevra feed check\n");
    // Every earlier line carrying this name is dropped, including the leftover one, and the single
    // new entry is appended after all the user lines.
    QVERIFY(QtSystemTaskScheduler::AddTask("Zevra feed check", Program, "check-feed", Make(Trigger::EveryHours, 6)));
    QCOMPARE(crontab->table(),
        QByteArray(
            "@daily a\n@daily b\n"
            "0 */6 * * * export DISPLAY=:0 && /opt/zevra/Zevra check-feed >/dev/null 2>&1 # Zevra feed check\n"));

    // A trigger without a cron form removes the entry and says so.
    QVERIFY(!QtSystemTaskScheduler::AddTask("Zevra feed check", Program, "check-feed", Make(Trigger::EveryHours, 0)));
    QCOMPARE(crontab->table(), QByteArray("@daily a\n@daily b\n"));
}

void SchedulerTest::textWithLineBreakChangesNothing()
{
    crontab->setTable("@daily a\n");
    const Trigger boot = Make(Trigger::AtBoot);
    // A line break in the name, the program or the arguments would put a second cron line into the
    // table. Each such call fails before anything is installed, so the install count stays 0.
    QVERIFY(!QtSystemTaskScheduler::AddTask("Zevra\n* * * * * evil", Program, "", boot));
    QVERIFY(!QtSystemTaskScheduler::AddTask("Zevra", Program + "\r\n* * * * * evil", "", boot));
    QVERIFY(!QtSystemTaskScheduler::AddTask("Zevra", Program, "x\n@reboot evil", boot));
    QCOMPARE(crontab->table(), QByteArray("@daily a\n"));
    QCOMPARE(crontab->installs(), 0);
}

void SchedulerTest::failuresChangeNothing_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("listing fails") << "listing fails";
    QTest::newRow("listing hangs") << "listing hangs";
    QTest::newRow("program missing") << "program missing";
    QTest::newRow("program path relative") << "program relative";
    QTest::newRow("install refused") << "install refused";
}

void SchedulerTest::failuresChangeNothing()
{
    QFETCH(QString, failure);
    const QByteArray table = "@daily a\n0 * * * * x # Zevra feed check\n";
    crontab->setTable(table);
    if (failure == "listing fails")
        crontab->setListingFails(true);
    else if (failure == "listing hangs")
        crontab->setListingHangs(true);
    else if (failure == "install refused")
        crontab->setInstallRefused(true);
    else if (failure == "program missing")
        data->settings()->setValue("Feed/CrontabProgram", crontab->program() + ".missing");
    const QByteArray path = qgetenv("PATH");
    // The guard puts PATH back on every exit from the test, including an early return from a
    // failed QVERIFY.
    const auto restorePath = qScopeGuard([path] { qputenv("PATH", path); });
    if (failure == "program relative") {
        // The stand-in is on the search path, where anything may stand in
        // for the system's program: its bare name is never looked up there.
        const QFileInfo program(crontab->program());
        qputenv("PATH", QFile::encodeName(program.absolutePath()) + ':' + path);
        data->settings()->setValue("Feed/CrontabProgram", program.fileName());
        // Two warnings are expected, one from AddTask and one from RemoveTask below.
        for (int run = 0; run < 2; ++run)
            QTest::ignoreMessage(QtWarningMsg,
                qPrintable(
                    "The crontab program is not started: its path is not absolute: \"" + program.fileName() + '"'));
    }
    // This is short enough that the "listing hangs" case times out quickly.
    data->settings()->setValue("Feed/CrontabTimeout", 300);

    // In every failure mode both calls report false, the table stays as it was, and nothing is
    // installed.
    QVERIFY(!QtSystemTaskScheduler::AddTask("Zevra", Program, "", Make(Trigger::AtBoot)));
    QVERIFY(!QtSystemTaskScheduler::RemoveTask("Zevra feed check"));
    QCOMPARE(crontab->table(), table);
    QCOMPARE(crontab->installs(), 0);
}

void SchedulerTest::noCrontabInstallsFromEmpty()
{
    QVERIFY(!crontab->hasTable());
    // Nothing to remove from no crontab: none is made.
    QVERIFY(QtSystemTaskScheduler::RemoveTask("Zevra"));
    QVERIFY(!crontab->hasTable());
    QVERIFY(QtSystemTaskScheduler::AddTask("Zevra", Program, "", Make(Trigger::AtBoot)));
    // The first add installs a table holding just the new entry.
    QCOMPARE(crontab->table(), QByteArray("@reboot export DISPLAY=:0 && /opt/zevra/Zevra  >/dev/null 2>&1 # Zevra\n"));
}

void SchedulerTest::concurrentAddsLeaveOneLine()
{
    // Each thread lists, adds its own entry and installs: without the lock,
    // one thread's table overwrites another's and entries are lost.
    crontab->setTable("@daily a\n");
    const Crontab table; // read on this thread, used on the others
    QList<QFuture<bool>> adds;
    QThreadPool pool;
    pool.setMaxThreadCount(8);
    for (int i = 0; i < 8; ++i) {
        // Each task captures its own copy of table and its own i. Entry i gets an interval of i +
        // 1, so no two lines are the same.
        adds << QtConcurrent::run(&pool, [table, i] {
            return QtSystemTaskScheduler::AddTask(
                QStringLiteral("Entry %1").arg(i), Program, "check-feed", Make(Trigger::EveryHours, i + 1), table);
        });
    }
    for (QFuture<bool> &add : adds)
        QVERIFY(add.result());
    const QByteArray result = crontab->table();
    QVERIFY(result.startsWith("@daily a\n"));
    for (int i = 0; i < 8; ++i)
        QCOMPARE(result.count(" # Entry " + QByteArray::number(i) + '\n'), 1);
    // Nine lines: the user's "@daily a" plus one line for each of the eight entries.
    QCOMPARE(result.count('\n'), 9);
}

void SchedulerTest::queuedEditsRunInOrder()
{
    const Crontab table;
    const Trigger boot = Make(Trigger::AtBoot);
    // The three adds are queued in the order A, B, C, and the removal of B is queued after them.
    for (const char *name : { "A", "B", "C" })
        QtSystemTaskScheduler::Queue([=] { return QtSystemTaskScheduler::AddTask(name, Program, "", boot, table); });
    QFuture<bool> last = QtSystemTaskScheduler::Queue([=] { return QtSystemTaskScheduler::RemoveTask("B", table); });
    // Blocks until every queued edit has finished, so the table read below is final.
    QtSystemTaskScheduler::WaitForQueued();
    QVERIFY(last.isFinished());
    QVERIFY(last.result());
    const QList<QByteArray> lines = crontab->table().split('\n');
    // The trailing line feed leaves an empty last element after the split, so three elements mean
    // two entries, A and then C.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(0).endsWith(" # A"));
    QVERIFY(lines.at(1).endsWith(" # C"));
}

QTEST_GUILESS_MAIN(SchedulerTest)
#include "tst_scheduler.moc"
