// A program that crashes: the dump and the details file it leaves, and the
// reporter it starts.
#include "crash/CrashDetails.h"
#include "crash/ExceptionHandler.h"
#include "support/ProcessRecorder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>

namespace {
struct Section
{
    quint32 tag;
    QByteArray bytes;
};

// The sections of a dump file, or none when its frame is broken.
QList<Section> Sections(const QByteArray &dump)
{
    QList<Section> sections;
    if (!dump.startsWith(ExceptionHandler::Magic))
        return sections;
    int at = 12;
    while (at + 16 <= dump.size()) {
        quint32 tag;
        quint64 length;
        memcpy(&tag, dump.constData() + at, 4);
        memcpy(&length, dump.constData() + at + 8, 8);
        if (length > quint64(dump.size() - at - 16))
            return {};
        sections << Section { tag, dump.mid(at + 16, int(length)) };
        at += 16 + int(length);
    }
    return at == dump.size() ? sections : QList<Section>();
}

QByteArray SectionBytes(const QList<Section> &sections, quint32 tag)
{
    for (const Section &section : sections) {
        if (section.tag == tag)
            return section.bytes;
    }
    return QByteArray();
}
} // namespace

class CrashProcessTest : public QObject
{
    Q_OBJECT

private slots:
    void crashLeavesDumpAndStartsReporter_data();
    void crashLeavesDumpAndStartsReporter();
    void reporterStartsClean();

private:
    // Runs the helper to its crash; its process id into `pid`.
    static void RunHelper(
        QProcess &helper, const QString &how, const QString &reporter, const QString &root, qint64 *pid = nullptr);
};

void CrashProcessTest::RunHelper(
    QProcess &helper, const QString &how, const QString &reporter, const QString &root, qint64 *pid)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TMPDIR", root + "/tmp");
    environment.insert("HOME", root);
    environment.insert("XDG_CONFIG_HOME", root + "/config");
    // The crash signals and the alternate signal stacks are left to the
    // crash handler.
    environment.insert("ASAN_OPTIONS",
        "handle_segv=0:handle_sigbus=0:handle_abort=0:handle_sigill=0:handle_sigfpe=0:detect_leaks=0:"
        "use_sigaltstack=0");
    helper.setProcessEnvironment(environment);
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(CRASH_HELPER, { how, reporter });
    QVERIFY(helper.waitForStarted(5000));
    if (pid)
        *pid = helper.processId();
    if (!helper.waitForFinished(20000)) {
        helper.kill();
        helper.waitForFinished(5000);
        QFAIL("the crashed helper did not end");
    }
}

void CrashProcessTest::crashLeavesDumpAndStartsReporter_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("systemReporter"); // the "OSCrashReporter" preference

    QTest::newRow("null write") << "null" << SIGSEGV << false;
    QTest::newRow("abort") << "abort" << SIGABRT << false;
    QTest::newRow("qFatal") << "fatal" << SIGABRT << false;
    QTest::newRow("null write, handed on") << "null" << SIGSEGV << true;
    QTest::newRow("stack overflow on a second thread") << "overflow" << SIGSEGV << false;
}

void CrashProcessTest::crashLeavesDumpAndStartsReporter()
{
    QFETCH(QString, how);
    QFETCH(int, signal);
    QFETCH(bool, systemReporter);

    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath("tmp") && QDir(root.path()).mkpath("config/Zevra"));
    const QString tmp = root.filePath("tmp");
    if (systemReporter) {
        QFile preferences(root.filePath("config/Zevra/Zevra.conf"));
        QVERIFY(preferences.open(QIODevice::WriteOnly));
        preferences.write("[General]\nOSCrashReporter=true\n");
    }
    ProcessRecorder reporter;

    QProcess helper;
    qint64 pid = 0;
    RunHelper(helper, how, reporter.program(), root.path(), &pid);
    if (QTest::currentTestFailed())
        return;
    if (systemReporter) {
        // Handed on to the handler before ours: the default one ends the
        // process by the signal.
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
    } else {
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), signal);
    }

    const QStringList files = QDir(tmp).entryList(QDir::Files | QDir::Hidden | QDir::System);
    QCOMPARE(files.size(), 2);
    const QString dumpName
        = files.filter(QRegularExpression("^[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}\\.dmp$")).value(0);
    QVERIFY2(!dumpName.isEmpty(), qPrintable(files.join(' ')));
    const QString dumpPath = QDir(tmp).filePath(dumpName);
    QVERIFY(files.contains(dumpName + ".details"));
    for (const QString &file : files)
        QCOMPARE(QFile::permissions(QDir(tmp).filePath(file)) & 0x0077, QFileDevice::Permissions());

    QVERIFY(reporter.waitForCalls(1, 10000));
    QCOMPARE(reporter.calls().first().arguments, QStringList({ "crash", dumpPath }));

    QFile dumpFile(dumpPath);
    QVERIFY(dumpFile.open(QIODevice::ReadOnly));
    const QList<Section> sections = Sections(dumpFile.readAll());
    QVERIFY(!sections.isEmpty());
    const QByteArray crash = SectionBytes(sections, ExceptionHandler::CrashSection);
    QCOMPARE(crash.size(), 32);
    qint32 dumpedSignal;
    qint64 dumpedPid;
    qint64 dumpedThread;
    memcpy(&dumpedSignal, crash.constData(), 4);
    memcpy(&dumpedPid, crash.constData() + 16, 8);
    memcpy(&dumpedThread, crash.constData() + 24, 8);
    QCOMPARE(dumpedSignal, signal);
    QCOMPARE(dumpedPid, pid);
    // The main thread's id is the process id.
    QCOMPARE(dumpedThread != pid, how == "overflow");
    QVERIFY(!SectionBytes(sections, ExceptionHandler::ContextSection).isEmpty());
    // The stack holds more than the zeros that stand for a guard page.
    const QByteArray stack = SectionBytes(sections, ExceptionHandler::StackSection).mid(8);
    QVERIFY(stack.size() > 64);
    QVERIFY(stack.count('\0') < stack.size());
    QVERIFY(SectionBytes(sections, ExceptionHandler::MapsSection).contains("crashhelper"));

    QFile detailsFile(dumpPath + ".details");
    QVERIFY(detailsFile.open(QIODevice::ReadOnly));
    const QByteArray detailsBytes = detailsFile.readAll();
    const CrashDetails details = CrashDetails::Parse(detailsBytes);
    QVERIFY(details.present);
    QCOMPARE(details.processId, pid);
    QCOMPARE(details.windowId, 0); // no window, nothing to picture
    QVERIFY(qAbs(qint64(details.startTime) - QDateTime::currentSecsSinceEpoch()) < 60);
    QCOMPARE(details.fields.value("Login").value, QByteArray("tester"));
    QCOMPARE(details.fields.value("Login").type, CustomCrashField::ReportField);
    QVERIFY2(details.log.contains("] qWarning: helper is about to crash"), qPrintable(details.log));
    if (how == "fatal")
        QVERIFY2(details.log.endsWith("] qFatal: helper fatal 7"), qPrintable(details.log));
    else
        QVERIFY(details.log.endsWith("] qWarning: helper is about to crash"));
}

void CrashProcessTest::reporterStartsClean()
{
    // The reporter is forked inside the signal handler, where the crash
    // signals are blocked and the crashed program's descriptors are open.
    // The helper itself stands for the reporter here.
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath("tmp"));
    QProcess helper;
    RunHelper(helper, "null", CRASH_HELPER, root.path());
    QString record;
    QVERIFY(QTest::qWaitFor(
        [&] {
            record = QDir(root.filePath("tmp")).entryList({ "*.started" }).value(0);
            return !record.isEmpty();
        },
        10000));
    QFile result(QDir(root.filePath("tmp")).filePath(record));
    QVERIFY(QTest::qWaitFor([&] { return result.size() > 0; }, 5000));
    QVERIFY(result.open(QIODevice::ReadOnly));
    QCOMPARE(result.readAll(), QByteArray("SigBlk:\t0000000000000000\n"));
}

QTEST_GUILESS_MAIN(CrashProcessTest)
#include "tst_crashprocess.moc"
