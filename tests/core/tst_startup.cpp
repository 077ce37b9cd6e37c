// Start-up: the modes of the command line, the update hand-over, the channel
// between instances, and the built program started as a process.
#include "core/ExitSignals.h"
#include "core/LocalPeer.h"
#include "core/StartMode.h"
#include "core/UpdateHandOver.h"
#include "crash/CrashHandler.h"
#include "standin/HashcodeMaker.h"
#include "standin/StandinFileServer.h"
#include "standin/StandinHostServer.h"
#include "standin/StandinLoginService.h"
#include "support/ClosedPort.h"
#include "support/ProgramSandbox.h"
#include "support/ProgramState.h"
#include "support/RandomBytes.h"
#include "support/StandinStartService.h"
#include "support/StrayProcesses.h"
#include "support/TestFiles.h"
#include "support/UseStandinHost.h"
#include "transfer/QueueFile.h"
#include "transfer/Task.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QtConcurrent>

#include <algorithm>
#include <memory>

#include <csignal>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

Q_DECLARE_METATYPE(StartMode::Kind)

namespace {
// The bound on each step of a started program: a start of the sanitized
// program on a loaded machine, with a login, an update download of the whole
// program or a crash report, takes seconds. A step that goes well ends the
// wait at once.
const int ProcessWait = 60000;

// A socket file left behind by a listener that died without removing it.
bool leaveStaleSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    qstrncpy(address.sun_path, name.constData(), sizeof address.sun_path);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

} // namespace

class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startMode_data();
    void startMode();

    void handOver_data();
    void handOver();
    void handOverRemovesNothingOutsideItsFolder();

    void secondPeerSendsToFirst();
    void oversizedMessagesAreRefused();
    void staleSocketIsRecovered();
    void channelIsPrivate();
    void heldMessagesComeInOrder();
    void repeatedTextIsIgnoredForAWhile();
    void processHandsHeldTextsToTheWindow();
    void stoppedPeerLetsTheNextStartBeFirst();

    void messagesGoToTheLog();
    void endSignalsReachTheEventLoop_data();
    void endSignalsReachTheEventLoop();
    void processLogLines_data();
    void processLogLines();

    void processForwardsItsArgument_data();
    void processForwardsItsArgument();
    void processSaysWhenTheRunningCopyIsFrozen();
    void processChecksFeedsWithoutWindow();
    void processCrashModeRunsAlone();
    void processCrashModeRefusesForeignDump();
    void processFinishesUpdateThenForwards();
    void processRefusedStartEndsWithOne_data();
    void processRefusedStartEndsWithOne();
    void processWithoutHostEndsWithOne();
    void processUpdatesItself();
    void processUpdatesAgainUnderItsOldName();
    void processRunsOnWhenTheUpdateEndsAtOnce();
    void processRemembersThePortThatWorked();
    void processSavesWhatItLearntBeforeEnding();
    void processCrashAfterUpdateStartsHandedOverFile();
    void processEndsOnSignalAsAClose();
    void processResumesItsDownloadAfterKill();

private:
    static void writeSettings(const QString &file, quint16 hostPort, const QUrl &site);
    // The data folder of a start that opens its window at once, logging in
    // at `hostPort`: no splash screen, no feed check.
    QString WindowStartData(quint16 hostPort) const;
    void startProgram(QProcess &process, const QString &program, const QStringList &arguments) const;
    std::unique_ptr<ProgramSandbox> root;
    QByteArray sandboxRuntime; // the runtime folder the test program was given
};

void StartupTest::init()
{
    ResetProgramState();
    root = std::make_unique<ProgramSandbox>();
    sandboxRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root->filePath("runtime")));
    // A later start hands its text over within this time; the running copy,
    // busy with its own start, may take long to take it.
    QSettings(root->settingsFile(), QSettings::IniFormat).setValue("Main/InstanceMessageTimeout", ProcessWait);
}

void StartupTest::cleanup()
{
    if (sandboxRuntime.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", sandboxRuntime);
    root.reset();
}

void StartupTest::startProgram(QProcess &process, const QString &program, const QStringList &arguments) const
{
    process.setProcessEnvironment(root->environment());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
}

void StartupTest::startMode_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<StartMode::Kind>("kind");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("path");

    QTest::newRow("none") << QStringList { "Zevra" } << StartMode::Normal << ""
                          << "";
    QTest::newRow("crash") << QStringList { "Zevra", "crash", "/tmp/d.dmp" } << StartMode::Crash << "crash"
                           << "/tmp/d.dmp";
    QTest::newRow("crash without dump") << QStringList { "Zevra", "crash" } << StartMode::Message << "crash"
                                        << "";
    QTest::newRow("update") << QStringList { "Zevra", "update", "/a/Zevra", "x" } << StartMode::Update << "update"
                            << "/a/Zevra";
    QTest::newRow("update without path") << QStringList { "Zevra", "update" } << StartMode::Message << "update"
                                         << "";
    QTest::newRow("check-feed") << QStringList { "Zevra", "check-feed" } << StartMode::CheckFeed << "check-feed"
                                << "";
    QTest::newRow("check-feed and more") << QStringList { "Zevra", "check-feed", "crash" } << StartMode::CheckFeed
                                         << "check-feed"
                                         << "";
    QTest::newRow("case counts") << QStringList { "Zevra", "Crash", "/d" } << StartMode::Message << "Crash"
                                 << "";
    QTest::newRow("text") << QStringList { "Zevra", "<-habc->" } << StartMode::Message << "<-habc->"
                          << "";
    QTest::newRow("empty text") << QStringList { "Zevra", "" } << StartMode::Message << ""
                                << "";
}

void StartupTest::startMode()
{
    QFETCH(QStringList, arguments);
    const StartMode mode = StartMode::FromArguments(arguments);
    QTEST(mode.kind, "kind");
    QTEST(mode.argument, "argument");
    QTEST(mode.path, "path");
}

void StartupTest::handOver_data()
{
    // Paths relative to the program folder "app" holding the running "Zevra_new"
    // and the old "Zevra".
    QTest::addColumn<QString>("old");
    QTest::addColumn<bool>("replaced");

    QTest::newRow("old file") << "app/Zevra" << true;
    QTest::newRow("old file already gone") << "app/Gone" << true;
    QTest::newRow("through a dot-dot") << "app/sub/../Zevra" << true;
    QTest::newRow("running file itself") << "app/Zevra_new" << false;
    QTest::newRow("folder") << "app/sub" << false;
    QTest::newRow("link") << "app/link" << false;
    QTest::newRow("other folder") << "other/Zevra" << false;
    QTest::newRow("relative") << "Zevra" << false;
    QTest::newRow("the folder itself") << "app/." << false;
    // The old file is gone but its name cannot be taken: a failure, not a success.
    QTest::newRow("rename fails") << "app/" + QString(300, 'n') << false;
}

void StartupTest::handOver()
{
    QFETCH(QString, old);
    QFETCH(bool, replaced);
    const QDir dir(root->path());
    dir.mkpath("app/sub");
    dir.mkpath("other");
    WriteFile(dir.filePath("app/Zevra"), "old");
    WriteFile(dir.filePath("app/Zevra_new"), "new");
    WriteFile(dir.filePath("other/Zevra"), "other");
    QVERIFY(QFile::link(dir.filePath("other/Zevra"), dir.filePath("app/link")));

    const QString oldPath = old.startsWith("app") || old.startsWith("other") ? dir.filePath(old) : old;
    const QString running = dir.filePath("app/Zevra_new");
    QCOMPARE(UpdateHandOver::Finish(oldPath, running, 3, 1), replaced);
    if (replaced) {
        QCOMPARE(ReadFile(oldPath), QByteArray("new"));
        QVERIFY(!QFileInfo::exists(running));
    } else {
        QCOMPARE(ReadFile(running), QByteArray("new"));
    }
    QCOMPARE(ReadFile(dir.filePath("other/Zevra")), QByteArray("other"));
    QVERIFY(QFileInfo(dir.filePath("app/sub")).isDir());
}

void StartupTest::handOverRemovesNothingOutsideItsFolder()
{
    // A running file reached through a link counts from its real folder.
    const QDir dir(root->path());
    dir.mkpath("real");
    dir.mkpath("shown");
    WriteFile(dir.filePath("real/Zevra_new"), "new");
    WriteFile(dir.filePath("shown/Zevra"), "victim");
    QVERIFY(QFile::link(dir.filePath("real/Zevra_new"), dir.filePath("shown/Zevra_new")));
    QVERIFY(!UpdateHandOver::Finish(dir.filePath("shown/Zevra"), dir.filePath("shown/Zevra_new"), 1, 1));
    QCOMPARE(ReadFile(dir.filePath("shown/Zevra")), QByteArray("victim"));
}

void StartupTest::secondPeerSendsToFirst()
{
    LocalPeer first("Zevra");
    QVERIFY(!first.isClient());
    LocalPeer second("Zevra");
    QVERIFY(second.isClient());
    LocalPeer other("Other");
    QVERIFY(!other.isClient());
    QVERIFY(!first.sendMessage("to myself", 100));

    QSignalSpy received(&first, &LocalPeer::messageReceived);
    const QString text = QString::fromUtf8("<-hąż->\n") + QString(LocalPeer::MaxMessageSize / 2 - 20, 'x');
    QFuture<bool> sent = QtConcurrent::run([&] { return second.sendMessage(text, 5000); });
    QVERIFY(received.wait(5000));
    QVERIFY(sent.result());
    QCOMPARE(received.takeFirst().at(0).toString(), text);
}

void StartupTest::oversizedMessagesAreRefused()
{
    LocalPeer first("Zevra");
    LocalPeer second("Zevra");
    QSignalSpy received(&first, &LocalPeer::messageReceived);
    QVERIFY(!second.sendMessage(QString(LocalPeer::MaxMessageSize + 1, 'x'), 1000));

    QLocalSocket raw;
    raw.connectToServer(first.serverName());
    QVERIFY(raw.waitForConnected(1000));
    QSignalSpy closed(&raw, &QLocalSocket::disconnected);
    raw.write(QByteArray::fromHex("7fffffff") + "xxxx");
    QVERIFY(closed.wait(5000));
    QCOMPARE(received.count(), 0);
}

void StartupTest::staleSocketIsRecovered()
{
    const QString name = LocalPeer("Probe").serverName().replace("Probe", "Zevra");
    QVERIFY(leaveStaleSocket(name));
    LocalPeer first("Zevra");
    QVERIFY(!first.isClient());
    LocalPeer second("Zevra");
    QVERIFY(second.isClient());
    QSignalSpy received(&first, &LocalPeer::messageReceived);
    QFuture<bool> sent = QtConcurrent::run([&] { return second.sendMessage("hello", 5000); });
    QVERIFY(received.wait(5000));
    QVERIFY(sent.result());
}

void StartupTest::channelIsPrivate()
{
    LocalPeer first("Zevra");
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(first.serverName()).constData(), &info), 0);
    QVERIFY(S_ISSOCK(info.st_mode));
    QCOMPARE(int(info.st_mode & 077), 0);
}

void StartupTest::heldMessagesComeInOrder()
{
    // The running copy is still logging in: texts are taken and kept until
    // its window can have them.
    LocalPeer first("Zevra");
    LocalPeer second("Zevra");
    first.holdMessages();
    QSignalSpy received(&first, &LocalPeer::messageReceived);
    for (const QString text : { "one", "two" }) {
        QFuture<bool> sent = QtConcurrent::run([&] { return second.sendMessage(text, 5000); });
        QVERIFY(QTest::qWaitFor([&] { return sent.isFinished(); }, 5000));
        QVERIFY(sent.result());
    }
    QTest::qWait(50);
    QCOMPARE(received.count(), 0);

    first.releaseMessages();
    // One more that arrives before the kept ones are handed over goes last.
    QFuture<bool> sent = QtConcurrent::run([&] { return second.sendMessage("three", 5000); });
    QTRY_COMPARE(received.count(), 3);
    QVERIFY(sent.result());
    QStringList texts;
    for (const QList<QVariant> &signal : qAsConst(received))
        texts << signal.at(0).toString();
    QCOMPARE(texts, QStringList({ "one", "two", "three" }));
}

void StartupTest::repeatedTextIsIgnoredForAWhile()
{
    // A second start gave up on a frozen copy and was tried again: when the
    // copy wakes, the same text arrives twice.
    const int interval = 3000;
    LocalPeer first("Zevra");
    LocalPeer second("Zevra");
    first.ignoreRepeatsWithin(interval);
    QSignalSpy received(&first, &LocalPeer::messageReceived);
    const auto send = [&second](const QString &text) {
        QFuture<bool> sent = QtConcurrent::run([&second, text] { return second.sendMessage(text, 5000); });
        return QTest::qWaitFor([&] { return sent.isFinished(); }, 5000) && sent.result();
    };
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    for (const QString text : { "download a", "download a", "download b", "download a" })
        QVERIFY(send(text)); // each taken, also when dropped
    QVERIFY2(sinceFirst.elapsed() < interval, "the machine is too slow for this interval");
    QTRY_COMPARE(received.count(), 2);
    QTest::qWait(100);
    QCOMPARE(received.count(), 2);
    QCOMPARE(received.at(0).at(0).toString(), QString("download a"));
    QCOMPARE(received.at(1).at(0).toString(), QString("download b"));

    // Later, the same text is a new request. The while runs from the first
    // text's arrival, which came before now; the sending side's clock started
    // earlier and a busy machine may take long to deliver.
    QTest::qWait(interval + 200);
    QVERIFY(send("download a"));
    QTRY_COMPARE(received.count(), 3);
    QCOMPARE(received.at(2).at(0).toString(), QString("download a"));
}

void StartupTest::processHandsHeldTextsToTheWindow()
{
    // The login is answered slowly: later starts send their texts meanwhile.
    StandinStartService source;
    StandinLoginService::FileServer server;
    server.id = 1;
    server.address = QStringLiteral("127.0.0.1:%1").arg(ClosedPort());
    source.service.fileServers << server;
    source.host.answerDelay = 1500;
    const QString data = WindowStartData(source.port);
    {
        QSettings settings(data + "/settings.ini", QSettings::IniFormat);
        settings.setValue("Main/ClipboardAutoDownload", true);
        settings.setValue("Main/DownloadDirHistory", QStringList { root->filePath("downloads") });
        // However slowly the later starts come, a text sent twice is one.
        settings.setValue("Main/RepeatedMessageInterval", 10 * ProcessWait);
    }
    WriteFile(data + "/tasks.bin", QueueFile::Write({}));

    QProcess first;
    startProgram(first, ZEVRA_PROGRAM, {});
    const auto stop = qScopeGuard([&first] {
        first.kill();
        first.waitForFinished(10000);
    });
    QVERIFY(QTest::qWaitFor([&] { return !source.host.requests.isEmpty(); }, ProcessWait));
    const QStringList codes { HashcodeMaker::ForFile("first.bin", 100, 1).Text(),
        HashcodeMaker::ForFile("second.bin", 100, 1).Text() };
    // The first text is sent again, as by a user who retried.
    for (const QString &code : { codes.at(0), codes.at(0), codes.at(1) }) {
        QProcess later;
        startProgram(later, ZEVRA_PROGRAM,
            { "zevra://download?hashcode=" + QString::fromLatin1(QUrl::toPercentEncoding(code)) });
        QVERIFY(QTest::qWaitFor([&] { return later.state() == QProcess::NotRunning; }, ProcessWait));
        QCOMPARE(later.exitCode(), 0);
    }
    QCOMPARE(first.state(), QProcess::Running);

    // Once the window is up, both are added, in the order they were sent.
    QList<QueueFile::Record> records;
    QVERIFY(QTest::qWaitFor(
        [&] {
            records.clear();
            QueueFile::Read(ReadQueue(data + "/tasks.bin"), &records);
            return records.size() >= 2;
        },
        ProcessWait));
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(0).hashcode, codes.at(0));
    QCOMPARE(records.at(1).hashcode, codes.at(1));
    QCOMPARE(records.at(1).folder, root->filePath("downloads"));
}

void StartupTest::stoppedPeerLetsTheNextStartBeFirst()
{
    // A copy that has started its successor and is still closing.
    LocalPeer closing("Zevra");
    closing.stopListening();
    LocalPeer next("Zevra");
    QVERIFY(!next.isClient());
    LocalPeer later("Zevra");
    QVERIFY(later.isClient());
}

void StartupTest::messagesGoToTheLog()
{
    qInstallMessageHandler(CrashHandler::qtMessagesCatcher);
    qDebug("one %d", 1);
    qWarning("two");
    qCritical("three");
    qInstallMessageHandler(nullptr);
    const QStringList lines = CrashHandler::instance()->Log().split("\r\n");
    QVERIFY(lines.size() >= 4);
    QCOMPARE(lines.last(), QString());
    const QString time = "\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] ";
    const QStringList expected = { "qDebug: one 1", "qWarning: two", "qCritical: three" };
    for (int i = 0; i < 3; ++i) {
        const QString line = lines.at(lines.size() - 4 + i);
        QVERIFY2(
            QRegularExpression(QRegularExpression::anchoredPattern(time + QRegularExpression::escape(expected.at(i))))
                .match(line)
                .hasMatch(),
            qPrintable(line));
    }
}

void StartupTest::endSignalsReachTheEventLoop_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("ignoredBefore"); // as nohup leaves SIGHUP
    QTest::newRow("SIGTERM") << SIGTERM << false;
    QTest::newRow("SIGINT") << SIGINT << false;
    QTest::newRow("SIGHUP") << SIGHUP << false;
    QTest::newRow("SIGHUP, ignored before") << SIGHUP << true;
}

void StartupTest::endSignalsReachTheEventLoop()
{
    QFETCH(int, number);
    QFETCH(bool, ignoredBefore);
    struct sigaction before;
    std::memset(&before, 0, sizeof before);
    before.sa_handler = ignoredBefore ? SIG_IGN : SIG_DFL;
    struct sigaction outer;
    QCOMPARE(sigaction(number, &before, &outer), 0);
    const auto restore = qScopeGuard([number, &outer] { sigaction(number, &outer, nullptr); });
    {
        ExitSignals caught;
        QVERIFY(caught.isValid());
        QSignalSpy received(&caught, &ExitSignals::received);
        QCOMPARE(::raise(number), 0);
        if (ignoredBefore) {
            QVERIFY(!received.wait(200));
        } else {
            QVERIFY(received.wait(5000));
            QCOMPARE(received.first().first().toInt(), number);
        }
    }
    struct sigaction after;
    QCOMPARE(sigaction(number, nullptr, &after), 0);
    QVERIFY(after.sa_handler == before.sa_handler);
}

void StartupTest::processLogLines_data()
{
    QTest::addColumn<QString>("pattern"); // QT_MESSAGE_PATTERN, unset when null
    QTest::addColumn<QString>("line"); // what the refusal's line on stderr matches

    QTest::newRow("time and category by default")
        << QString()
        << "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} warning zevra\\.crash: Refusing to report .*";
    QTest::newRow("QT_MESSAGE_PATTERN chooses") << "%{category}|%{message}"
                                                << "zevra\\.crash\\|Refusing to report .*";
}

void StartupTest::processLogLines()
{
    QFETCH(QString, pattern);
    QFETCH(QString, line);
    // A refused crash report logs one line and ends.
    QProcessEnvironment environment = root->environment();
    environment.remove("QT_MESSAGE_PATTERN");
    if (!pattern.isNull())
        environment.insert("QT_MESSAGE_PATTERN", pattern);
    QProcess reporter;
    reporter.setProcessEnvironment(environment);
    reporter.start(ZEVRA_PROGRAM, { "crash", root->filePath("0f3c2a1e-5b6d-4e7f-8a9b-0c1d2e3f4a5b.dmp") });
    QVERIFY(reporter.waitForFinished(ProcessWait));
    const QString log = QString::fromLocal8Bit(reporter.readAllStandardError());
    const QRegularExpression expected(QRegularExpression::anchoredPattern(line));
    const QStringList lines = log.split('\n');
    QVERIFY2(
        std::any_of(lines.begin(), lines.end(), [&](const QString &text) { return expected.match(text).hasMatch(); }),
        qPrintable(log));
}

void StartupTest::processForwardsItsArgument_data()
{
    QTest::addColumn<QString>("argument");
    QTest::newRow("hashcode text") << QString::fromUtf8("<-hąbc-> and more");
    QTest::newRow("check-feed") << "check-feed";
    QTest::newRow("crash without dump") << "crash";
}

void StartupTest::processForwardsItsArgument()
{
    QFETCH(QString, argument);
    LocalPeer running("Zevra");
    QSignalSpy received(&running, &LocalPeer::messageReceived);
    QProcess second;
    startProgram(second, ZEVRA_PROGRAM, { argument });
    QVERIFY(received.wait(ProcessWait));
    QCOMPARE(received.takeFirst().at(0).toString(), argument);
    QVERIFY(second.waitForFinished(ProcessWait));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
}

void StartupTest::processSaysWhenTheRunningCopyIsFrozen()
{
    // A running copy that takes connections but never reads them.
    const QString channel = root->filePath("runtime/Zevra.instance");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, QFile::encodeName(channel).constData(), sizeof address.sun_path);
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    QCOMPARE(::listen(fd, 8), 0);
    QSettings settings(root->settingsFile(), QSettings::IniFormat);
    settings.setValue("Main/InstanceMessageTimeout", 300);
    settings.sync();

    QProcess second;
    second.setProcessEnvironment(root->environment());
    second.start(ZEVRA_PROGRAM, { "<-habc->" });
    const bool finished = second.waitForFinished(ProcessWait);
    ::close(fd);
    QVERIFY(finished);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QVERIFY(second.exitCode() != 0);
    QVERIFY2(second.readAllStandardError().contains("did not answer in time. It may still act on the message"),
        "nothing said on stderr");
}

void StartupTest::processChecksFeedsWithoutWindow()
{
    // Without the main window nobody logs in.
    StandinHostServer host;
    const quint16 port = host.Listen();
    StandinLoginService service(&host);
    writeSettings(root->settingsFile(), port, QUrl("http://127.0.0.1:1"));

    QProcess start;
    startProgram(start, ZEVRA_PROGRAM, { "check-feed" });
    QVERIFY(QTest::qWaitFor([&] { return start.state() == QProcess::NotRunning; }, ProcessWait));
    QCOMPARE(start.exitStatus(), QProcess::NormalExit);
    QCOMPARE(start.exitCode(), 0);
    QVERIFY(host.requests.isEmpty());
}

void StartupTest::processCrashModeRunsAlone()
{
    // The crash reporter neither forwards to a running instance nor ends
    // before its window is closed.
    LocalPeer running("Zevra");
    QSignalSpy received(&running, &LocalPeer::messageReceived);
    QVERIFY(QDir(root->path()).mkdir("tmp"));
    const QString dump = root->filePath("tmp/0f3c2a1e-5b6d-4e7f-8a9b-0c1d2e3f4a5b.dmp");
    WriteFile(dump, "dump");
    QProcess reporter;
    QProcessEnvironment environment = root->environment();
    environment.insert("TMPDIR", root->filePath("tmp"));
    reporter.setProcessEnvironment(environment);
    reporter.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    reporter.start(ZEVRA_PROGRAM, { "crash", dump });
    QVERIFY(reporter.waitForStarted(5000));
    QVERIFY(!received.wait(2000));
    QCOMPARE(reporter.state(), QProcess::Running);
    reporter.kill();
    reporter.waitForFinished(5000);
}

void StartupTest::processCrashModeRefusesForeignDump()
{
    // A dump outside the temporary folder is neither read nor deleted, and
    // no window opens.
    const QString dump = root->filePath("0f3c2a1e-5b6d-4e7f-8a9b-0c1d2e3f4a5b.dmp");
    WriteFile(dump, "dump");
    WriteFile(dump + ".details", "details");
    QProcess reporter;
    startProgram(reporter, ZEVRA_PROGRAM, { "crash", dump });
    QVERIFY(reporter.waitForFinished(ProcessWait));
    QCOMPARE(reporter.exitStatus(), QProcess::NormalExit);
    QCOMPARE(reporter.exitCode(), 1);
    QVERIFY(QFile::exists(dump));
    QVERIFY(QFile::exists(dump + ".details"));
}

void StartupTest::processFinishesUpdateThenForwards()
{
    // The new program file beside the old one, started as the self-update
    // starts it while the old instance is still running.
    const QDir dir(root->path());
    dir.mkpath("app");
    const QString old = dir.filePath("app/Zevra");
    const QString fresh = dir.filePath("app/Zevra_new-v2");
    WriteFile(old, "old program");
    QVERIFY(QFile::copy(ZEVRA_PROGRAM, fresh));
    QFile::setPermissions(fresh, QFile::ReadOwner | QFile::ExeOwner);
    const QByteArray program = ReadFile(fresh);

    LocalPeer running("Zevra");
    QSignalSpy received(&running, &LocalPeer::messageReceived);
    QProcess update;
    startProgram(update, fresh, { "update", old });
    QVERIFY(received.wait(ProcessWait));
    QCOMPARE(received.takeFirst().at(0).toString(), QString("update"));
    QVERIFY(update.waitForFinished(ProcessWait));
    QCOMPARE(update.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(fresh));
    QVERIFY(ReadFile(old) == program);
}

void StartupTest::processCrashAfterUpdateStartsHandedOverFile()
{
    // After the hand-over the program lives under the old name, while Qt
    // still remembers the name it was started as: a crash must start the
    // reporter from the file that exists.
    const QDir dir(root->path());
    dir.mkpath("app");
    dir.mkpath("tmp");
    const QString old = dir.filePath("app/Zevra");
    const QString fresh = dir.filePath("app/Zevra_new-v2");
    WriteFile(old, "old program");
    QVERIFY(QFile::copy(ZEVRA_PROGRAM, fresh));
    QFile::setPermissions(fresh, QFile::ReadOwner | QFile::ExeOwner);
    // A host that takes the connection and never answers: the start waits on
    // its login. It connects only after the crash handler is installed, which
    // comes right after the hand-over, before the window and its login.
    QTcpServer silentHost;
    QVERIFY(silentHost.listen(QHostAddress::LocalHost));
    writeSettings(root->settingsFile(), silentHost.serverPort(), QUrl("http://127.0.0.1:1"));
    QSettings(root->settingsFile(), QSettings::IniFormat).setValue("Connection/LoginTimeout", 10 * ProcessWait);

    QProcess update;
    QProcessEnvironment environment = root->environment();
    environment.insert("TMPDIR", dir.filePath("tmp"));
    update.setProcessEnvironment(environment);
    update.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    update.start(fresh, { "update", old });
    QVERIFY(update.waitForStarted(5000));
    QVERIFY(silentHost.waitForNewConnection(ProcessWait));
    QVERIFY(!QFileInfo::exists(fresh));
    QCOMPARE(update.state(), QProcess::Running);
    ::kill(pid_t(update.processId()), SIGSEGV);
    QVERIFY(update.waitForFinished(ProcessWait));

    // The reporter writes its report beside the dump; find it and end it.
    QString report;
    QVERIFY(QTest::qWaitFor(
        [&] {
            report = QDir(dir.filePath("tmp")).entryList({ "*.dmp.xml" }).value(0);
            return !report.isEmpty() && ReadFile(dir.filePath("tmp/" + report)).contains("</CrashReport>");
        },
        ProcessWait));
    const QString dump = dir.filePath("tmp/" + report.chopped(4));
    const QStringList processes = QDir("/proc").entryList(QDir::Dirs);
    for (const QString &process : processes) {
        if (ReadFile("/proc/" + process + "/cmdline").contains(QFile::encodeName(dump)))
            ::kill(process.toInt(), SIGKILL);
    }
    QVERIFY(ReadFile(dir.filePath("tmp/" + report))
                .contains("<AppImageName>" + QFile::encodeName(old) + "</AppImageName>"));
}

void StartupTest::writeSettings(const QString &file, quint16 hostPort, const QUrl &site)
{
    QSettings settings(file, QSettings::IniFormat);
    UseStandinHost(settings, hostPort, site);
}

QString StartupTest::WindowStartData(quint16 hostPort) const
{
    const QString data = root->filePath("data/Zevra");
    QDir().mkpath(data);
    writeSettings(data + "/settings.ini", hostPort, QUrl("http://127.0.0.1:1"));
    QSettings settings(data + "/settings.ini", QSettings::IniFormat);
    settings.setValue("Main/ShowSplashScreen", false);
    settings.setValue("Feed/CheckWithProgramStart", false);
    return data;
}

void StartupTest::processRefusedStartEndsWithOne_data()
{
    // Whatever the program file is called, its settings are those of "Zevra".
    QTest::addColumn<QString>("name");
    QTest::newRow("as built") << QString();
    QTest::newRow("renamed") << "zevra-2.0";
}

void StartupTest::processRefusedStartEndsWithOne()
{
    QFETCH(QString, name);
    QString program = ZEVRA_PROGRAM;
    if (!name.isEmpty()) {
        program = root->filePath(name);
        QVERIFY(QFile::copy(ZEVRA_PROGRAM, program));
    }
    StandinHostServer host;
    const quint16 port = host.Listen();
    StandinLoginService service(&host);
    service.forcedStatus = 6; // maintenance for everyone
    writeSettings(root->settingsFile(), port, QUrl("http://127.0.0.1:1"));

    QProcess start;
    startProgram(start, program, {});
    QVERIFY(QTest::qWaitFor([&] { return start.state() == QProcess::NotRunning; }, ProcessWait));
    QCOMPARE(start.exitStatus(), QProcess::NormalExit);
    QCOMPARE(start.exitCode(), 1);
    QCOMPARE(service.logins.size(), 1);
    QCOMPARE(service.logins.first().login, QString("Anonymous"));
}

void StartupTest::processWithoutHostEndsWithOne()
{
    // Nobody is there to answer the connection error: the message closes
    // itself and the start still ends.
    writeSettings(root->settingsFile(), ClosedPort(), QUrl("http://127.0.0.1:1"));
    QSettings(root->settingsFile(), QSettings::IniFormat).setValue("Main/StartupMessageTimeout", 300);

    QProcess start;
    startProgram(start, ZEVRA_PROGRAM, {});
    QVERIFY(QTest::qWaitFor([&] { return start.state() == QProcess::NotRunning; }, ProcessWait));
    QCOMPARE(start.exitStatus(), QProcess::NormalExit);
    QCOMPARE(start.exitCode(), 1);
}

void StartupTest::processUpdatesItself()
{
    // The old program learns of a newer version, fetches it and starts it;
    // the new one takes the old one's place and starts in turn (refused here,
    // so that it ends by itself).
    QFile built(ZEVRA_PROGRAM);
    QVERIFY(built.open(QIODevice::ReadOnly));
    const QByteArray program = built.readAll();
    const QDir dir(root->path());
    dir.mkpath("app");
    const QString old = dir.filePath("app/Zevra");
    WriteFile(old, program + "\nold");
    QFile::setPermissions(old, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The new copy is started detached by the old one: whatever happens, it
    // must not outlive the test.
    const auto endCopies = qScopeGuard([&] { EndProcessesRunningFrom(dir.filePath("app")); });

    StandinStartService source;
    source.service.newestVersion = 2.0f;
    connect(&source.service, &StandinLoginService::loginAnswered, &source.service, [&] {
        source.service.newestVersion = 1.99f;
        source.service.forcedStatus = 6;
    });
    QVERIFY(source.site.Listen());
    source.site.SetPage("/updates/Zevra-mac", program + "\nnew");
    writeSettings(dir.filePath("app/settings.ini"), source.port, source.site.Url());

    QProcess start;
    startProgram(start, old, {});
    QVERIFY(QTest::qWaitFor([&] { return start.state() == QProcess::NotRunning; }, ProcessWait));
    QCOMPARE(start.exitCode(), 1);

    // The new copy logs in once it has replaced the old file.
    QVERIFY(QTest::qWaitFor([&] { return source.service.logins.size() == 2; }, ProcessWait));
    // The program file is executable and its user may read and copy it, as
    // a file the user makes. (The "user" bits say what the running user may
    // do, root anything: the owner's are what counts.)
    QCOMPARE(UnixMode(old), NewFileMode() | 0111);
    QVERIFY(ReadFile(old).endsWith("\nnew"));
    QVERIFY(!QFileInfo::exists(dir.filePath("app/Zevra_new-v2")));
    const QString channel = root->filePath("runtime/Zevra.instance");
    QVERIFY(QTest::qWaitFor([&] { return !QFileInfo::exists(channel); }, ProcessWait));
}

void StartupTest::processUpdatesAgainUnderItsOldName()
{
    // After a self-update the program runs under the old program's name,
    // though Qt still knows it by the name it was started with; its own next
    // update must replace the file under the old name.
    QFile built(ZEVRA_PROGRAM);
    QVERIFY(built.open(QIODevice::ReadOnly));
    const QByteArray program = built.readAll();
    QFile recorder(ARGS_RECORDER);
    QVERIFY(recorder.open(QIODevice::ReadOnly));
    const QByteArray recording = recorder.readAll();
    const QDir dir(root->path());
    dir.mkpath("app");
    const QString old = dir.filePath("app/Zevra");
    WriteFile(old, program);
    QFile::setPermissions(old, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const auto endCopies = qScopeGuard([&] { EndProcessesRunningFrom(dir.filePath("app")); });

    StandinStartService source;
    QVERIFY(source.site.Listen());
    source.site.SetPage("/updates/Zevra-mac", program);
    // The first start fetches a copy of this program as version 2; the copy
    // learns of version 2.5, which only notes how it was started.
    source.service.newestVersion = 2.0f;
    connect(&source.service, &StandinLoginService::loginAnswered, &source.service, [&] {
        if (source.service.logins.size() == 1) {
            source.service.newestVersion = 2.5f;
        } else {
            source.site.SetPage("/updates/Zevra-mac", recording);
            source.service.newestVersion = 1.99f;
        }
    });
    writeSettings(dir.filePath("app/settings.ini"), source.port, source.site.Url());

    QProcess start;
    startProgram(start, old, {});
    QVERIFY(QTest::qWaitFor([&] { return start.state() == QProcess::NotRunning; }, ProcessWait));
    QCOMPARE(start.exitCode(), 1);
    const QString notes = dir.filePath("app/Zevra_new-v2.5.args");
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(notes).size() > 0; }, ProcessWait));
    QCOMPARE(ReadFile(notes), QByteArray("update\n") + QFile::encodeName(old) + "\n");
}

void StartupTest::processRunsOnWhenTheUpdateEndsAtOnce()
{
    // The fetched program ends at once, as a broken one does, without taking
    // the old one's place: the start says so, removes it with what an
    // earlier try left, and goes on with this version instead of ending. The
    // watch may last far longer than the test: only seeing the new program
    // end tells it so soon.
    QFile built(ZEVRA_PROGRAM);
    QVERIFY(built.open(QIODevice::ReadOnly));
    const QDir dir(root->path());
    dir.mkpath("app");
    const QString old = dir.filePath("app/Zevra");
    WriteFile(old, built.readAll());
    QFile::setPermissions(old, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString fetched = dir.filePath("app/Zevra_new-v2");
    WriteFile(fetched + "_old", "an earlier try");
    const auto endCopies = qScopeGuard([&] { EndProcessesRunningFrom(dir.filePath("app")); });

    StandinStartService source;
    source.service.newestVersion = 2.0f;
    QVERIFY(source.site.Listen());
    source.site.SetPage("/updates/Zevra-mac", "#!/bin/sh\nexit 0\n");
    const QString settings = dir.filePath("app/settings.ini");
    writeSettings(settings, source.port, source.site.Url());
    QSettings(settings, QSettings::IniFormat).setValue("Main/StartupMessageTimeout", 300);
    QSettings(settings, QSettings::IniFormat).setValue("Connection/UpdateStartTimeout", 10 * ProcessWait);

    QProcess start;
    startProgram(start, old, {});
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(fetched); }, ProcessWait));
    QVERIFY(QTest::qWaitFor([&] { return !QFileInfo::exists(fetched); }, ProcessWait));
    QVERIFY(!QFileInfo::exists(fetched + "_old"));
    // It listens for later starts again, as a running copy does.
    const QString channel = root->filePath("runtime/Zevra.instance");
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(channel); }, ProcessWait));
    LocalPeer later("Zevra");
    QVERIFY(later.isClient());
    QVERIFY(later.sendMessage("update", ProcessWait));
    QCOMPARE(start.state(), QProcess::Running);
    start.kill();
    QVERIFY(start.waitForFinished(ProcessWait));
}

void StartupTest::processRemembersThePortThatWorked()
{
    // The start ends right after its login; what it learnt must be on disk.
    StandinHostServer host;
    const quint16 port = host.Listen();
    StandinLoginService service(&host);
    service.forcedStatus = 6;
    const quint16 closed = host.Listen();
    host.Refuse(closed);
    const QString file = root->settingsFile();
    writeSettings(file, closed, QUrl("http://127.0.0.1:1"));
    {
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue("Connection/HostFallbackPorts", QString::number(port));
    }

    QProcess start;
    startProgram(start, ZEVRA_PROGRAM, {});
    QVERIFY(QTest::qWaitFor([&] { return start.state() == QProcess::NotRunning; }, ProcessWait));
    QCOMPARE(start.exitCode(), 1);
    QCOMPARE(service.logins.size(), 1);
    QCOMPARE(QSettings(file, QSettings::IniFormat).value("Connection/LSPort").toInt(), int(port));
}

void StartupTest::processSavesWhatItLearntBeforeEnding()
{
    // A feed check that finds nothing ends without an event loop right after
    // saving the feed list: what it saved must reach the disk.
    const QString file = root->settingsFile();
    writeSettings(file, ClosedPort(), QUrl("http://127.0.0.1:1"));
    {
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue("Feed-1/Source", "http://127.0.0.1:1/feed");
        settings.setValue("Feed-1/Active", false);
    }
    QProcess start;
    startProgram(start, ZEVRA_PROGRAM, { "check-feed" });
    QVERIFY(QTest::qWaitFor([&] { return start.state() == QProcess::NotRunning; }, ProcessWait));
    QCOMPARE(start.exitCode(), 0);
    const QSettings saved(file, QSettings::IniFormat);
    QCOMPARE(saved.value("Feed-1/Source").toString(), QString("http://127.0.0.1:1/feed"));
    QVERIFY(saved.contains("Feed-1/DownloadCache"));
}

void StartupTest::processEndsOnSignalAsAClose()
{
    // A download runs, slowly, when the session ends: the program saves the
    // queue as closing the window does, so that the next start resumes it,
    // and the layout with the settings.
    StandinStartService source(0x06); // premium, anonymous: no download slot to wait for
    StandinFileServer files;
    QVERIFY(files.Listen() != 0);
    files.writeMode = StandinFileServer::WriteMode::Paced;
    files.paceBytes = 1024;
    StandinLoginService::FileServer server;
    server.id = 1;
    server.address = QStringLiteral("127.0.0.1:%1").arg(files.Port());
    source.service.fileServers << server;
    const HashcodeMaker code = HashcodeMaker::ForFile("slow.bin", 1 << 20, 1);
    files.Store(code.remoteName, QByteArray(1 << 20, 's'), code.FileKey(), code.FileIv());

    const QString data = root->filePath("data/Zevra");
    QDir().mkpath(data);
    writeSettings(data + "/settings.ini", source.port, QUrl("http://127.0.0.1:1"));
    {
        QSettings settings(data + "/settings.ini", QSettings::IniFormat);
        settings.setValue("Main/ShowSplashScreen", false);
        settings.setValue("Feed/CheckWithProgramStart", false);
        settings.setValue("Main/ClipboardAutoDownload", true);
        settings.setValue("Main/AskBeforeClose", true); // nobody is there to answer
        settings.setValue("Main/DownloadDirHistory", QStringList { root->filePath("downloads") });
    }
    WriteFile(data + "/tasks.bin", QueueFile::Write({}));

    QProcess program;
    startProgram(program, ZEVRA_PROGRAM,
        { "zevra://download?hashcode=" + QString::fromLatin1(QUrl::toPercentEncoding(code.Text())) });
    const auto stop = qScopeGuard([&program] {
        program.kill();
        program.waitForFinished(10000);
    });
    const QString partial = root->filePath("downloads/slow.bin");
    const auto savedRecords = [&data] {
        QList<QueueFile::Record> records;
        QueueFile::Read(ReadQueue(data + "/tasks.bin"), &records);
        return records;
    };
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QList<QueueFile::Record> records = savedRecords();
            return records.size() == 1 && records.first().status == Task::Transferring;
        },
        ProcessWait));
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(partial).size() > 0; }, ProcessWait));
    // The file no longer holds what the program last saved: only a save on
    // the way out brings the download back.
    WriteFile(data + "/tasks.bin", QueueFile::Write({}));

    ::kill(pid_t(program.processId()), SIGTERM);
    QVERIFY(QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, ProcessWait));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QList<QueueFile::Record> records = savedRecords();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().status, int(Task::Transferring));
    QVERIFY(QSettings(data + "/settings.ini", QSettings::IniFormat).contains("States/WindowGeometry"));
}

void StartupTest::processResumesItsDownloadAfterKill()
{
    // The stand-in service: a premium anonymous login (no download slot to
    // wait for) and a file server that sends slowly at first.
    StandinStartService source(0x02);
    StandinFileServer files;
    StandinLoginService::FileServer server;
    server.id = 1;
    server.address = QStringLiteral("127.0.0.1:%1").arg(files.Listen());
    source.service.fileServers << server;
    files.writeMode = StandinFileServer::WriteMode::Paced;
    files.paceBytes = StandinFileServer::PieceSize;
    const qint64 size = 2000 * qint64(StandinFileServer::PieceSize) + 7;
    const HashcodeMaker maker = HashcodeMaker::ForFile(QStringLiteral("movie.bin"), size, server.id);
    const QByteArray plain = RandomBytes(size);
    files.Store(maker.remoteName, plain, maker.FileKey(), maker.FileIv());

    const QString data = WindowStartData(source.port);
    const QString downloads = root->filePath("downloads");
    QVERIFY(QDir().mkpath(downloads));
    // The queue as the program saves a download it is about to start.
    QueueFile::Record record;
    record.hashcode = maker.Text();
    record.folder = downloads;
    record.status = 11; // Starting
    WriteFile(data + "/tasks.bin", QueueFile::Write({ record }));
    const QString path = downloads + "/movie.bin";
    const auto savedStatus = [&data] {
        QList<QueueFile::Record> records;
        QueueFile::Read(ReadQueue(data + "/tasks.bin"), &records);
        return records.size() == 1 ? records.first().status : -1;
    };

    // It starts by itself and is killed in the middle.
    QProcess first;
    startProgram(first, ZEVRA_PROGRAM, {});
    const auto stopFirst = qScopeGuard([&first] {
        first.kill();
        first.waitForFinished(10000);
    });
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(path).size() > 20 * StandinFileServer::PieceSize; }, ProcessWait));
    first.kill();
    QVERIFY(first.waitForFinished(ProcessWait));
    QVERIFY(QFileInfo(path).size() < size);

    // The next start resumes it from the whole pieces on disk, into the same
    // file, and it ends byte-exact.
    files.writeMode = StandinFileServer::WriteMode::Whole;
    QProcess second;
    startProgram(second, ZEVRA_PROGRAM, {});
    const auto stopSecond = qScopeGuard([&second] {
        second.kill();
        second.waitForFinished(10000);
    });
    QVERIFY(QTest::qWaitFor([&] { return savedStatus() == 7; }, ProcessWait)); // Done
    QVERIFY(files.requests.size() >= 2);
    QVERIFY(files.requests.last().offset > 0);
    QCOMPARE(files.requests.last().offset % StandinFileServer::PieceSize, 0);
    QVERIFY(ReadFile(path) == plain);
    QCOMPARE(QDir(downloads).entryList(QDir::Files), QStringList { "movie.bin" });
}

QTEST_GUILESS_MAIN(StartupTest)
#include "tst_startup.moc"
