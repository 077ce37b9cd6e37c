// "cmake --install" into a temporary prefix: what lands where, the desktop
// entry that opens "zevra://" links, and a start of the installed program.
#include "core/LocalPeer.h"
#include "core/Tools.h"
#include "support/ProgramSandbox.h"
#include "support/RunToEnd.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

namespace {
// A start of the sanitized program on a loaded machine takes seconds. A step
// that goes well ends the wait at once.
const int ProcessWait = 120000;

// The value of the entry's "Exec" key.
QString ExecLine(const QString &entry)
{
    const QStringList lines = QString::fromUtf8(ReadFile(entry)).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("Exec=")))
            return line.mid(5);
    }
    return QString();
}

// The command a desktop launcher runs for `link`, read from the entry's Exec
// value as the desktop entry format says: first the escapes of a string
// value, then arguments split at spaces, where a quoted one takes a
// backslash before '"', '`', '$' and '\\'; "%%" is a percent sign, the URL
// field codes become the link and any other field code is dropped.
QStringList LaunchCommand(const QString &value, const QString &link)
{
    QString exec;
    for (int i = 0; i < value.size(); ++i) {
        QChar c = value.at(i);
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            const char escaped = value.at(++i).toLatin1();
            c = escaped == 's'   ? QLatin1Char(' ')
                : escaped == 'n' ? QLatin1Char('\n')
                : escaped == 't' ? QLatin1Char('\t')
                : escaped == 'r' ? QLatin1Char('\r')
                                 : value.at(i);
        }
        exec += c;
    }
    QStringList arguments;
    QString argument;
    bool inArgument = false;
    bool quoted = false;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted && c == QLatin1Char('\\') && i + 1 < exec.size()) {
            argument += exec.at(++i);
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
            inArgument = true;
        } else if (c == QLatin1Char(' ') && !quoted) {
            if (inArgument)
                arguments << argument;
            argument.clear();
            inArgument = false;
        } else {
            argument += c;
            inArgument = true;
        }
    }
    if (inArgument)
        arguments << argument;

    QStringList command;
    for (const QString &each : qAsConst(arguments)) {
        if (each == QLatin1String("%u") || each == QLatin1String("%U"))
            command << link;
        else if (each.size() != 2 || !each.startsWith(QLatin1Char('%')) || each == QLatin1String("%%"))
            command << QString(each).replace(QLatin1String("%%"), QLatin1String("%"));
    }
    return command;
}
} // namespace

class InstallTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void installedFiles_data();
    void installedFiles();
    void translationsLieWhereTheProgramLooks();
    void desktopEntryIsValidAndTakesLinks();
    void linkReachesTheRunningProgram();
    void installedProgramChecksEmptyFeedList();

private:
    QString installed(const QString &path) const { return m_prefix.filePath(Prefix + path); }
    // A prefix with characters that a command line and a desktop entry
    // give a meaning of their own (not a backslash, under which CMake's
    // own install makes no folders).
    static constexpr const char *Prefix = "with space, 100% \"quoted\" `$HOME`/";
    QTemporaryDir m_prefix;
};

void InstallTest::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    const ProgramEnd install
        = RunToEnd(CMAKE_COMMAND, { "--install", ZEVRA_BUILD_DIR, "--prefix", m_prefix.filePath(Prefix) });
    QVERIFY2(install.exitCode == 0, install.output.constData());
}

void InstallTest::installedFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("pictureSize"); // valid for a PNG icon

    QTest::newRow("program") << "bin/Zevra" << QSize();
    QTest::newRow("desktop entry") << "share/applications/zevra.desktop" << QSize();
    QTest::newRow("scalable icon") << "share/icons/hicolor/scalable/apps/zevra.svg" << QSize();
    for (int size : { 16, 22, 24, 32, 48, 64, 128, 256 }) {
        QTest::addRow("icon %dx%d", size, size)
            << QString("share/icons/hicolor/%1x%1/apps/zevra.png").arg(size) << QSize(size, size);
    }
    QTest::newRow("program texts") << "share/zevra/translations/zevra_pl.qm" << QSize();
    QTest::newRow("Qt's texts") << "share/zevra/translations/qt_pl.qm" << QSize();
}

void InstallTest::installedFiles()
{
    QFETCH(QString, path);
    QFETCH(QSize, pictureSize);
    const QFileInfo file(installed(path));
    QVERIFY2(file.isFile() && file.size() > 0, qPrintable(path));
    if (path.startsWith("bin/"))
        QVERIFY(file.isExecutable());
    if (pictureSize.isValid())
        QCOMPARE(QImage(file.filePath()).size(), pictureSize);
    if (path.endsWith(".qm"))
        QVERIFY(QTranslator().load(file.filePath()));
}

void InstallTest::translationsLieWhereTheProgramLooks()
{
    Tools *tools = Tools::instance();
    tools->SetApplicationDir(QFileInfo(installed("bin/Zevra")).absolutePath());
    const QString folder = tools->InstalledTranslationsFolder();
    tools->SetApplicationDir(QString());
    QVERIFY2(QFile::exists(folder + "/zevra_pl.qm"), qPrintable(folder));
}

void InstallTest::desktopEntryIsValidAndTakesLinks()
{
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    const QString database = QStandardPaths::findExecutable("update-desktop-database");
    QVERIFY2(!validator.isEmpty() && !database.isEmpty(), "desktop-file-utils missing: run scripts/install-deps");

    const ProgramEnd validation = RunToEnd(validator, { installed("share/applications/zevra.desktop") });
    QVERIFY2(validation.exitCode == 0 && validation.output.isEmpty(), validation.output.constData());

    // The cache desktops consult to pick the program that opens a link.
    const QString applications = installed("share/applications");
    const ProgramEnd update = RunToEnd(database, { applications });
    QVERIFY2(update.exitCode == 0, update.output.constData());
    const QByteArray cache = ReadFile(applications + "/mimeinfo.cache");
    QVERIFY2(cache.contains("\nx-scheme-handler/zevra=zevra.desktop;\n"), cache.constData());
}

void InstallTest::linkReachesTheRunningProgram()
{
    // A running Zevra, listening in the sandbox's runtime folder.
    ProgramSandbox root;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root.filePath("runtime")));
    LocalPeer running("Zevra");
    qputenv("XDG_RUNTIME_DIR", runtime);
    QSignalSpy received(&running, &LocalPeer::messageReceived);

    // A browser hands the link to the desktop, which starts the entry's Exec.
    const QString link = "zevra://download?hashcode=%3C-habc-%3E";
    QStringList command = LaunchCommand(ExecLine(installed("share/applications/zevra.desktop")), link);
    QCOMPARE(command, QStringList({ installed("bin/Zevra"), link }));
    QProcess start;
    start.setProcessEnvironment(root.environment());
    start.setProcessChannelMode(QProcess::ForwardedChannels);
    start.start(command.takeFirst(), command);
    QVERIFY2(start.waitForStarted(ProcessWait), qPrintable(start.errorString()));
    QVERIFY(received.wait(ProcessWait));
    QCOMPARE(received.takeFirst().at(0).toString(), link);
    QVERIFY(start.waitForFinished(ProcessWait));
    QCOMPARE(start.exitStatus(), QProcess::NormalExit);
    QCOMPARE(start.exitCode(), 0);
}

void InstallTest::installedProgramChecksEmptyFeedList()
{
    ProgramSandbox root;
    QProcess start;
    start.setProcessEnvironment(root.environment());
    start.setProcessChannelMode(QProcess::ForwardedChannels);
    start.start(installed("bin/Zevra"), { "check-feed" });
    QVERIFY(start.waitForFinished(ProcessWait));
    QCOMPARE(start.exitStatus(), QProcess::NormalExit);
    QCOMPARE(start.exitCode(), 0);
}

QTEST_MAIN(InstallTest)
#include "tst_install.moc"
