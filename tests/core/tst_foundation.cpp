// The settings store, the text helpers, questions, palettes, languages, the
// proxy and the holder of the program's singletons.
#include "core/DesktopTools.h"
#include "core/SaveFile.h"
#include "core/ServiceConfig.h"
#include "core/SignalWaiter.h"
#include "core/Singleton.h"
#include "core/Tools.h"
#include "standin/StandinWebSite.h"
#include "support/LocalDiskFaults.h"
#include "support/ModalAnswerer.h"
#include "support/ProcessRecorder.h"
#include "support/ProgramState.h"
#include "support/TestDataFolder.h"
#include "support/UrlCapture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrlQuery>

#include <atomic>
#include <limits>
#include <memory>
#include <vector>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Returns the nine permission bits of `path` as an int that compares against octal literals, for
// example 0600 for a file only its owner may read and write, or -1 when stat fails, such as for a
// missing path. It uses stat, not lstat, so for a symbolic link it reports the mode of the target.
int unixMode(const QString &path)
{
    struct stat info;
    // Masking with 0777 drops the file-type bits and the setuid, setgid and sticky bits, so tests
    // compare only the read, write and execute bits of owner, group and others.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// Counts how many were made and how many live; slow to make, so that
// threads asking at once meet inside the making.
struct Counted
{
    // Both counters are static and nothing here resets them, so the singleton test reads absolute
    // counts: it expects made to be 1 after the first Get and 2 after a reset, which holds only
    // while it is the first and only code to build Counted objects.
    static inline std::atomic<int> made { 0 };
    static inline std::atomic<int> alive { 0 };
    // The 20 ms sleep comes before the counters change, which widens the window in which several
    // threads are inside the holder's making at once; a holder that let two of them build would
    // show made above 1.
    Counted()
    {
        QThread::msleep(20);
        ++made;
        ++alive;
    }
    // Only alive drops on destruction; made counts every construction, including an object the
    // test builds itself on the stack.
    ~Counted() { --alive; }
};
} // namespace

// Each private slot is one test, run between init and cleanup. tools and desktop are process-wide
// instances taken once when the test object is built, so whatever they keep is shared by all
// tests; init resets program state before each.
class FoundationTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void settingsFileLocation();
    void besideProgramOnlyOwnPrivateFiles_data();
    void besideProgramOnlyOwnPrivateFiles();
    void settingsDataFolderName();
    void settingsReloadFollowsLocation();
    void settingsArePrivate();
    void settingsFolderFailureIsLogged();
    void retryDelaysWrittenByHand_data();
    void retryDelaysWrittenByHand();
    void paths_data();
    void paths();
    void defaultFolders_data();
    void defaultFolders();
    void saveFile_data();
    void saveFile();

    void signalWaiterWaitsItsWholeTime();
    void readableSize_data();
    void readableSize();
    void fromReadableSize_data();
    void fromReadableSize();
    void readableSizeRoundTripsUnderOtherLocales();
    void readableSizeAsTheLocaleWritesIt();
    void readableTime_data();
    void readableTime();
    void readableTimeRoundTrip();
    void randomValues();
    void cleanFilename_data();
    void cleanFilename();
    void rot13AndNonNumbers();
    void startProcessPassesArgumentsUnchanged();
    void aesEncryptKnownAnswer();
    void colourBlends();
    void singletonMadeOnceResetAndReplaced();

    void questionRemembersYes();
    void questionCloseModeWritesAskBeforeClose();
    void linkHandlerAddsGuidOnlyForServiceSite();
    void linksOpenOnlyWebAndMail_data();
    void linksOpenOnlyWebAndMail();
    void openDirUsesFileUrls();
    void fileIcons();
    void modifyPaletteClamps_data();
    void modifyPaletteClamps();
    void updateWidgetsDropsDestroyed();

    void languages();
    void translationsOnlyFromSafeFiles_data();
    void translationsOnlyFromSafeFiles();
    void rootsFilesAreRead();
    void proxy_data();
    void proxy();

private:
    Tools *tools = Tools::instance();
    DesktopTools *desktop = DesktopTools::instance();
    // Rebuilt by init and dropped by cleanup, so the paths it hands out are meant for one test
    // only.
    std::unique_ptr<TestDataFolder> folder;
};

void FoundationTest::init()
{
    // The tests use dataFolder() as the per-user settings folder, dataHome() as the data home
    // above it and appDir() as the program's own folder.
    folder = std::make_unique<TestDataFolder>();
    ResetProgramState();
    // A fixed English (United States) locale makes expected texts such as "1,023.00 B", with its
    // comma group separator, hold whatever locale the machine has; tests that change the default
    // locale put it back themselves.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void FoundationTest::cleanup()
{
    // Dropped here so the next test's init builds a new folder rather than reusing this one.
    folder.reset();
}

void FoundationTest::settingsFileLocation()
{
    // Both paths end in a slash so file names append directly.
    const QString data = folder->dataFolder() + "/";
    const QString beside = folder->appDir() + "/";
    // With nothing beside the program, every settings file lives in the data folder.
    QCOMPARE(tools->GetSettingsFile("settings.ini"), data + "settings.ini");

    // A portable settings file beside the program wins, and the decision is
    // made for each file by itself.
    QFile(beside + "settings.ini").open(QIODevice::WriteOnly);
    // The file made just above is empty and closed at once, when the temporary QFile is destroyed:
    // only its presence is expected to move settings.ini beside the program, while tasks.bin stays
    // in the data folder until a tasks.bin appears beside it too.
    QCOMPARE(tools->GetSettingsFile("settings.ini"), beside + "settings.ini");
    QCOMPARE(tools->GetSettingsFile("tasks.bin"), data + "tasks.bin");
    QFile(beside + "tasks.bin").open(QIODevice::WriteOnly);
    QCOMPARE(tools->GetSettingsFile("tasks.bin"), beside + "tasks.bin");
}

void FoundationTest::besideProgramOnlyOwnPrivateFiles_data()
{
    // Each row names a file beside the program and one way it is unfit; the data folder's copy is
    // the expected answer for every fault.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fault"); // empty: the user's own private file
    // The two rows with an empty fault are the only ones where the file beside the program is
    // expected to be used.
    QTest::newRow("own settings") << "settings.ini"
                                  << "";
    QTest::newRow("own queue") << "tasks.bin"
                               << "";
    QTest::newRow("group-writable settings") << "settings.ini"
                                             << "group";
    QTest::newRow("world-writable queue") << "tasks.bin"
                                          << "others";
    QTest::newRow("settings through a link") << "settings.ini"
                                             << "link";
    QTest::newRow("queue through a link") << "tasks.bin"
                                          << "link";
    QTest::newRow("a folder for settings") << "settings.ini"
                                           << "folder";
    QTest::newRow("another user's settings") << "settings.ini"
                                             << "foreign";
    QTest::newRow("another user's queue") << "tasks.bin"
                                          << "foreign";
}

void FoundationTest::besideProgramOnlyOwnPrivateFiles()
{
    QFETCH(QString, name);
    QFETCH(QString, fault);
    // The effective user is checked because chown to another owner needs root's rights; without
    // them the row is skipped rather than failed.
    if (fault == "foreign" && ::geteuid() != 0)
        QSKIP("Only root can give a file to another user");

    // The file another user planted names the service and the programs the
    // client starts.
    const QString beside = folder->appDir() + "/" + name;
    // For "link", the settings are written to a file elsewhere in the data home and the name
    // beside the program becomes a symbolic link to it; that target gets mode 0600, so the link
    // itself is what makes the row unfit.
    const QString planted = fault == "link" ? folder->dataHome() + "/elsewhere" : beside;
    // A directory at the settings path leaves no file to read at all.
    if (fault == "folder") {
        QVERIFY(QDir().mkpath(beside));
    } else {
        // The web-site address is a marker: if the store ever read this file, the check below
        // would return it instead of "unset".
        QSettings(planted, QSettings::IniFormat).setValue("Connection/WebSite", "http://evil.example");
        // Another user's file is readable, as most are, and writable by
        // that user alone: its owner is what refuses it.
        const int mode = fault == "group" ? 0620 : fault == "others" ? 0602 : fault == "foreign" ? 0644 : 0600;
        // chmod acts on the real file before any link exists, so the link rows leave their target
        // at 0600; a failing chmod stops the row, since it would then check the wrong mode.
        QCOMPARE(::chmod(QFile::encodeName(planted).constData(), mode_t(mode)), 0);
    }
    // The link is made after its target has its final mode.
    if (fault == "link")
        QVERIFY(QFile::link(planted, beside));
    // Giving the file away happens after chmod, which only its owner could still do afterwards
    // without root.
    if (fault == "foreign")
        QCOMPARE(::chown(QFile::encodeName(planted).constData(), 65534, 65534), 0);
    // Recorded before the call under test, so the last check can show that no permission bit
    // changed; for the folder row this is the directory's mode.
    const int plantedMode = unixMode(planted);

    // An own, private file beside the program is taken as it is, and the row ends here.
    if (fault.isEmpty()) {
        QCOMPARE(tools->GetSettingsFile(name), beside);
        return;
    }
    // ignoreMessage both expects the warning, failing the test if it never comes, and keeps it out
    // of the output; the path is escaped because its characters would otherwise be read as pattern
    // syntax.
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression("^Not using \"" + QRegularExpression::escape(beside) + "\" beside the program"));
    // A refused file falls back to the same name in the data folder.
    QCOMPARE(tools->GetSettingsFile(name), folder->dataFolder() + "/" + name);
    // Opening the store neither reads nor tightens the planted file.
    QCOMPARE(tools->Settings(true)->value("Connection/WebSite", "unset").toString(), QString("unset"));
    // A used file beside the program is tightened to 0600, as settingsArePrivate checks; a refused
    // one must keep exactly the mode it was planted with.
    QCOMPARE(unixMode(planted), plantedMode);
}

void FoundationTest::settingsDataFolderName()
{
    // The folder name test is case-sensitive.
    QCoreApplication::setApplicationName("zevra");
    // With the application name "zevra" the settings are expected in an extra "Zevra" folder below
    // it, while another name such as "MyZevraCopy" is used as the folder by itself.
    QCOMPARE(tools->GetSettingsFile("settings.ini"), folder->dataHome() + "/zevra/Zevra/settings.ini");
    QCoreApplication::setApplicationName("MyZevraCopy");
    QCOMPARE(tools->GetSettingsFile("settings.ini"), folder->dataHome() + "/MyZevraCopy/settings.ini");
    // Later tests expect the name "Zevra", so it is set back before returning.
    QCoreApplication::setApplicationName("Zevra");
}

void FoundationTest::settingsFolderFailureIsLogged()
{
    // The data folder would have to be made inside a plain file.
    const QString blocker = folder->dataHome() + "/blocker";
    // A plain file stands where the data home is pointed next, so any folder beneath it cannot be
    // made.
    QVERIFY(QFile(blocker).open(QIODevice::WriteOnly));
    // QStandardPaths reads XDG_DATA_HOME on this platform, so the settings folder is now sought
    // inside the plain file.
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker));
    // The optional "settings " accepts either form of the message; one warning starting this way
    // is what the test needs.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Cannot create the (settings )?folder"));
    // Only a reload makes the store look for its folder again after the environment changed.
    tools->Settings(true);
}

void FoundationTest::retryDelaysWrittenByHand_data()
{
    QTest::addColumn<QString>("line"); // in the settings file's "[Connection]"
    QTest::addColumn<QList<int>>("delays"); // of the four bands of tries
    QTest::addColumn<bool>("logged");
    // The delays expected when the line is absent or refused as a whole.
    const QList<int> builtIn = { 5, 60, 300, 600 };
    QTest::newRow("quoted") << "RetryDelays=\"1,1,1,2\"" << QList<int> { 1, 1, 1, 2 } << false;
    QTest::newRow("without quotes") << "RetryDelays=1,1,1,2" << QList<int> { 1, 1, 1, 2 } << false;
    QTest::newRow("spaced, without quotes") << "RetryDelays=7, 30, 120, 400" << QList<int> { 7, 30, 120, 400 } << false;
    // A single value replaces only the first band; the other three keep their built-in values.
    QTest::newRow("one band") << "RetryDelays=9" << QList<int> { 9, 60, 300, 600 } << false;
    QTest::newRow("not set") << "" << builtIn << false;
    // A word, a zero or a fifth value refuses the whole line, not just the bad entry, so all four
    // bands fall back to the built-in ones.
    QTest::newRow("a word") << "RetryDelays=1,soon,1,2" << builtIn << true;
    QTest::newRow("zero, quoted") << "RetryDelays=\"0,1,1,1\"" << builtIn << true;
    QTest::newRow("five bands") << "RetryDelays=1,2,3,4,5" << builtIn << true;
}

// The file is written as raw bytes, so each row holds exactly what a user might type by hand,
// quotes and spaces included.
void FoundationTest::retryDelaysWrittenByHand()
{
    QFETCH(QString, line);
    QFETCH(QList<int>, delays);
    QFETCH(bool, logged);
    QFile file(folder->dataFolder() + "/settings.ini");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Connection]\n" + line.toUtf8() + "\n");
    file.close();
    // Reloading makes the store read the hand-written file before the delays are asked for.
    tools->Settings(true);

    // A lambda converts to the plain function pointer QtMessageHandler only when it captures
    // nothing, so the list is a function-local static the lambda reaches by name, cleared for each
    // row.
    static QStringList warnings;
    warnings.clear();
    // The handler is installed only around the four reads, so warnings from other calls are not
    // counted.
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
              if (type == QtWarningMsg)
                  warnings << text;
          });
    // Tries 0, 6, 11 and 16 are expected to fall in the first, second, third and fourth band in
    // that order, so the list reads one delay from each band.
    const QList<int> read = { ServiceConfig::RetryDelay(0), ServiceConfig::RetryDelay(6), ServiceConfig::RetryDelay(11),
        ServiceConfig::RetryDelay(16) };
    // The previous handler comes back before any compare, so a failing compare does not leave
    // warnings swallowed for the rest of the run.
    qInstallMessageHandler(previous);
    QCOMPARE(read, delays);
    // Once for every reading of a value not understood, naming it.
    QCOMPARE(warnings.size(), logged ? 4 : 0);
    // mid(12) drops the twelve characters of "RetryDelays=" and quotes are removed, so for the row
    // "a word" the warning must begin with the value 1,soon,1,2 in quotes.
    if (logged)
        QVERIFY2(warnings.first().startsWith("Connection/RetryDelays holds \"" + line.mid(12).remove('"') + '"'),
            qPrintable(warnings.first()));
}

void FoundationTest::saveFile_data()
{
    // The name is relative to the program's folder; "missing/" names a folder that does not exist.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("old"); // null: no file before
    QTest::addColumn<qint64>("sizeLimit"); // 0: none
    QTest::addColumn<bool>("saved");

    QTest::newRow("new file") << "f.bin" << QByteArray() << qint64(0) << true;
    QTest::newRow("replaces the old file") << "f.bin" << QByteArray("old") << qint64(0) << true;
    // A file in a folder that does not exist fails without creating anything.
    QTest::newRow("missing folder") << "missing/f.bin" << QByteArray() << qint64(0) << false;
    // The 4096-byte file-size limit is below the 64 KiB written, so the write fails partway; the
    // row expects the old three bytes to survive that.
    QTest::newRow("disk full keeps the old file") << "f.bin" << QByteArray("old") << qint64(4096) << false;
}

void FoundationTest::saveFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, old);
    QFETCH(qint64, sizeLimit);
    QFETCH(bool, saved);

    // The program's folder is expected to hold no other plain or hidden file, so the count at the
    // end sees only this file or a leftover.
    const QString path = folder->appDir() + "/" + name;
    // A null QByteArray means no old file; QByteArray("old") is not null, and an empty but
    // non-null array would still create an empty old file.
    if (!old.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    // 65536 bytes, well past the 4096-byte limit of the disk-full row.
    const QByteArray bytes(64 * 1024, 'n');

    QString error;
    {
        // Writing past the limit fails with EFBIG instead of the signal.
        rlimit before {};
        ::getrlimit(RLIMIT_FSIZE, &before);
        // The default action of SIGXFSZ ends the process, so it is ignored for the duration of the
        // call and restored right after.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = before;
        // Only the soft limit is lowered, and only for the disk-full row; the other rows set the
        // limit to what it already was.
        if (sizeLimit > 0)
            limited.rlim_cur = rlim_t(sizeLimit);
        ::setrlimit(RLIMIT_FSIZE, &limited);
        // The limit applies to every file the process writes, so nothing but SaveFile runs between
        // lowering and restoring it.
        error = SaveFile(path, bytes);
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previousHandler);
    }

    // SaveFile reports failure by a non-empty error text and success by an empty one.
    QCOMPARE(error.isEmpty(), saved);
    QFile file(path);
    if (saved) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
        // A saved file is expected to be owner-only, 0600, whatever the umask.
        QCOMPARE(unixMode(path), 0600);
    } else if (!old.isNull()) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), old);
    } else {
        // A failed save with no old file leaves nothing at the path.
        QVERIFY(!file.exists());
    }
    // No temporary file is left behind.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(),
        old.isNull() && !saved ? 0 : 1);
}

void FoundationTest::settingsReloadFollowsLocation()
{
    // Without a reload Settings() hands back the same store each time; a default given to value()
    // comes back for a key never set.
    QSettings *store = tools->Settings();
    QCOMPARE(store, tools->Settings());
    QCOMPARE(store->value("Main/Never", 42).toInt(), 42);
    store->setValue("Main/Where", "data");
    store->sync();

    // A second QSettings writes the portable file directly, without the cached store knowing.
    QSettings portable(folder->appDir() + "/settings.ini", QSettings::IniFormat);
    portable.setValue("Main/Where", "beside");
    portable.sync();

    // The cached store keeps its data-folder file until a reload; Settings(true) decides the
    // location again, and afterwards Settings() returns the store beside the program.
    QCOMPARE(tools->Settings()->value("Main/Where").toString(), QString("data"));
    QCOMPARE(tools->Settings(true)->value("Main/Where").toString(), QString("beside"));
    QCOMPARE(tools->Settings()->fileName(), folder->appDir() + "/settings.ini");
}

void FoundationTest::settingsArePrivate()
{
    QSettings *store = tools->Settings();
    // Something private is written so the file's mode matters; sync puts it on disk before the
    // mode is read.
    store->setValue("Connection/Proxy/Password", "secret");
    store->sync();
    QCOMPARE(store->status(), QSettings::NoError);
    const QFileInfo file(store->fileName());
    QCOMPARE(file.absolutePath(), folder->dataFolder());
    // The file is expected at 0600 and its folder at 0700.
    QCOMPARE(unixMode(file.absoluteFilePath()), 0600);
    QCOMPARE(unixMode(folder->dataFolder()), 0700);
    // A fresh QSettings reading the file shows the value reached the disk under that key.
    QCOMPARE(QSettings(file.absoluteFilePath(), QSettings::IniFormat).value("Connection/Proxy/Password").toString(),
        QString("secret"));

    // A portable file that someone made readable by all is tightened too.
    QFile beside(folder->appDir() + "/settings.ini");
    beside.open(QIODevice::WriteOnly);
    // Mode 0644 here: read for group and others; after the reload it is expected at 0600.
    beside.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
    tools->Settings(true);
    QCOMPARE(unixMode(beside.fileName()), 0600);
}

void FoundationTest::paths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("fixed");
    // FixPath is expected to drop doubled slashes and "..", and to end with exactly one slash; the
    // root stays "/".
    QTest::newRow("dots and doubles") << "/a//b/../c"
                                      << "/a/c/";
    QTest::newRow("root") << "/"
                          << "/";
    QTest::newRow("trailing") << "/x/y/"
                              << "/x/y/";
}

void FoundationTest::paths()
{
    QFETCH(QString, path);
    QFETCH(QString, fixed);
    QCOMPARE(tools->FixPath(path), fixed);

    // Beside the program: three folders up from it is the root of a usual
    // install, where no user may write.
    const QString expected = QDir::cleanPath(folder->appDir() + "/Downloads");
    // Whichever the bool, the test expects the same path in a folder the user may write.
    QCOMPARE(tools->AppPath("Downloads", true), expected);
    QCOMPARE(tools->AppPath("Downloads", false), expected);
}

void FoundationTest::defaultFolders_data()
{
    QTest::addColumn<bool>("installed"); // the installation's data folder beside
    QTest::addColumn<bool>("writable"); // the program's folder
    QTest::newRow("a portable copy, in a folder of its user") << false << true;
    QTest::newRow("in a folder the user cannot write") << false << false;
    // Only a copy that is not installed and sits in a writable folder keeps its downloads and
    // uploads beside the program.
    QTest::newRow("installed, run by root, who may write there") << true << true;
}

void FoundationTest::defaultFolders()
{
    QFETCH(bool, installed);
    QFETCH(bool, writable);
    // The program runs from a bin folder, so an installation's files sit at
    // appDir/share/zevra/translations, beside it.
    const QString programDir = folder->appDir() + "/bin";
    QVERIFY(QDir().mkpath(programDir));
    // What "cmake --install" puts beside the program's folder.
    if (installed)
        QVERIFY(QDir().mkpath(folder->appDir() + "/share/zevra/translations"));
    // A read-only mount keeps even root from writing; without one the write bit is removed
    // instead, which root's rights pass over, hence the skip.
    std::unique_ptr<SmallDisk> disk;
    if (!writable) {
        disk = std::make_unique<SmallDisk>(programDir, true);
        if (IgnoresPermissions() && !disk->mounted())
            QSKIP("This system lets no one mount a read-only disk");
        if (!disk->mounted())
            QVERIFY(QFile::setPermissions(programDir, QFile::ReadOwner | QFile::ExeOwner));
    }
    // The program's folder is set only once the folder is prepared, so both choices are made for
    // it as it now is.
    tools->SetApplicationDir(programDir);
    if (installed || !writable) {
        // Installed or unwritable: downloads go to the system downloads folder and uploads to
        // Uploads in the application data, each with a trailing slash, while the portable folders
        // have none.
        QCOMPARE(tools->DownloadsFolder(), QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) + "/");
        QCOMPARE(
            tools->UploadsFolder(), QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/Uploads/");
        QVERIFY(!tools->DownloadsFolder().startsWith(programDir));
    } else {
        QCOMPARE(tools->DownloadsFolder(), programDir + "/Downloads");
        QCOMPARE(tools->UploadsFolder(), programDir + "/Uploads");
    }
    // A chosen folder stays the user's choice.
    tools->Settings()->setValue("Main/DownloadsFolder", "/chosen/");
    QCOMPARE(tools->DownloadsFolder(), QStringLiteral("/chosen/"));
    // The write bit comes back so the test folder can be removed.
    QFile::setPermissions(programDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A wait that no signal ends lasts its whole time, never less: a deadline
// that came early would give up on a server sooner than it was given, and
// say it answered nothing within a time that had not passed.
void FoundationTest::signalWaiterWaitsItsWholeTime()
{
    // Twenty rounds catch a timer that ends early only now and then; with nothing to signal, a 50
    // ms waiter must return false.
    for (int i = 0; i < 20; ++i) {
        SignalWaiter waiter(50);
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(!waiter.Wait());
        QVERIFY2(elapsed.elapsed() >= 50, qPrintable(QString::number(elapsed.elapsed())));
    }
}

void FoundationTest::readableSize_data()
{
    // Sizes are divided by powers of 1024 but labelled KB, MB and so on, with two decimals and the
    // locale's group separator; a negative size keeps its sign.
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0.00 B";
    QTest::newRow("1023") << qint64(1023) << "1,023.00 B";
    QTest::newRow("1024") << qint64(1024) << "1.00 KB";
    QTest::newRow("1536") << qint64(1536) << "1.50 KB";
    QTest::newRow("MiB") << qint64(1048576) << "1.00 MB";
    QTest::newRow("5 GiB") << qint64(5) * 1073741824 << "5.00 GB";
    QTest::newRow("TiB") << (qint64(1) << 40) << "1.00 TB";
    QTest::newRow("negative") << qint64(-2048) << "-2.00 KB";
    // The largest qint64 is just under 8 EiB and rounds to 8.00; the smallest, -2^63, is exactly
    // -8 EiB, though its magnitude does not fit a qint64.
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "8.00 EB";
    QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << "-8.00 EB";
}

void FoundationTest::readableSize()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(tools->ReadableSize(bytes), text);
}

void FoundationTest::fromReadableSize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("bytes");
    QTest::newRow("KB") << "1.50 KB" << qint64(1536);
    // A lone comma is a decimal mark, so "1,50 KB" is 1.5 KiB, 1536 bytes; with a point after it,
    // as in "1,023.00 KB", the comma groups digits and the value is 1023 KiB.
    QTest::newRow("decimal comma") << "1,50 KB" << qint64(1536);
    QTest::newRow("group and point") << "1,023.00 KB" << qint64(1023) * 1024;
    QTest::newRow("bytes with group") << "1,023.00 B" << qint64(1023);
    QTest::newRow("TB") << "2.00 TB" << qint64(2) * (qint64(1) << 40);
    QTest::newRow("PB") << "1.00 PB" << (qint64(1) << 50);
    QTest::newRow("EB") << "4.00 EB" << (qint64(1) << 62);
    // A trailing "/s" is ignored: 3.25 times 1048576 is 3407872.
    QTest::newRow("speed") << "3.25 MB/s" << qint64(3407872);
    // Text that does not parse gives 0.
    QTest::newRow("garbage") << "fast" << qint64(0);
    QTest::newRow("empty") << "" << qint64(0);
    // A unit past EB gives the largest qint64.
    QTest::newRow("past the range") << "9.00 YB" << std::numeric_limits<qint64>::max();
}

void FoundationTest::fromReadableSize()
{
    QFETCH(QString, text);
    QFETCH(qint64, bytes);
    QCOMPARE(tools->FromReadableSize(text), bytes);
}

void FoundationTest::readableSizeRoundTripsUnderOtherLocales()
{
    // Lists sort by the parsed texts, so the order must survive any language.
    const QList<QLocale> locales
        = { QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::French, QLocale::France),
              QLocale(QLocale::Polish, QLocale::Poland), QLocale(QLocale::English) };
    // 1024 * 1000 is 1,024,000 bytes, which reads "1,000.00 KB" in English, so the group separator
    // of each locale is parsed back too.
    const QList<qint64> sizes = { 0, 999, 1023, 1024 * 1000, 1536, qint64(5) << 30, qint64(1023) << 40 };
    for (const QLocale &locale : locales) {
        QLocale::setDefault(locale);
        // No bytes, which most rows show, in each locale's own form too.
        QVERIFY(tools->ReadableSize(0).startsWith(locale.toString(0.0, 'f', 2) + QLatin1Char(' ')));
        for (qint64 size : sizes) {
            const QString text = tools->ReadableSize(size);
            const qint64 back = tools->FromReadableSize(text);
            // Two decimals lose precision, so the size read back may differ by 1 % of the size, at
            // least one byte.
            QVERIFY2(qAbs(back - size) <= qMax<qint64>(1, size / 100),
                qPrintable(locale.name() + ": " + text + " -> " + QString::number(back)));
        }
    }
}

// The size figure reads as the locale writes the size over its unit with
// two decimals, rounding and all, under languages with other digits, signs
// and separators: sizes of every magnitude, and those exactly halfway
// between two hundredths.
void FoundationTest::readableSizeAsTheLocaleWritesIt()
{
    const QLocale before;
    // A scope guard puts the locale back even when QFAIL returns from the middle of the loops.
    const auto restore = qScopeGuard([&before] { QLocale::setDefault(before); });
    std::vector<qint64> sizes;
    // Every size below 3000 covers all byte counts and the step from B to KB at 1024.
    for (qint64 size = 0; size < 3000; ++size)
        sizes.push_back(size);
    // The fixed seed gives the same sizes on every run; shifting 64 random bits right by 14 to 63
    // spreads them over all magnitudes below 2^50.
    QRandomGenerator random(48);
    for (int i = 0; i < 20000; ++i)
        sizes.push_back(qint64(random.generate64() >> random.bounded(14, 64)));
    // Inverse of 25 modulo 2^64: a size times 100 that leaves exactly half
    // of 1024^e over is (2^(10e - 3) / 25) modulo 2^(10e - 2).
    quint64 inverse = 25;
    // Each round of x = x(2 - 25x) doubles the low bits in which x is the inverse; 25 times 25 is
    // 625, already 1 modulo 16, so 4 bits become 64 after four rounds and six are plenty.
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - 25 * inverse;
    // For KB to TB, sizes first + step * period are halfway between two hundredths of a unit: with
    // shift 10, period 256 and first 128, so 128 + 77 * 256 = 19840 bytes is exactly 19.375 KB.
    for (int shift = 10; shift <= 40; shift += 10) {
        const quint64 period = quint64(1) << (shift - 2);
        const quint64 first = ((quint64(1) << (shift - 3)) * inverse) % period;
        for (quint64 step : { 0, 1, 2, 77, 1000, 4000 })
            sizes.push_back(qint64(first + step * period));
    }
    // A unit's index equals the exponent found below, 6 at most.
    const QStringList units { "B", "KB", "MB", "GB", "TB", "PB", "EB" };
    for (const QLocale &locale : { QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
             QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::French, QLocale::France),
             QLocale(QLocale::Arabic, QLocale::Egypt), QLocale(QLocale::Hindi, QLocale::India) }) {
        QLocale::setDefault(locale);
        for (qint64 size : sizes) {
            // Each size is tried with both signs; for 0 both are the same.
            for (qint64 bytes : { size, -size }) {
                const quint64 magnitude = quint64(qAbs(bytes));
                int exponent = 0;
                // The exponent is the largest, up to 6, with magnitude at least 1024 to that
                // power: 1536 gives 1, since it is at least 1024 but below 1048576.
                while (exponent < 6 && magnitude >= quint64(1) << (10 * (exponent + 1)))
                    ++exponent;
                // The expected text is built apart from ReadableSize, by a double division and the
                // locale's own two-decimal rounding, so ties such as 19.375 must round the way the
                // locale rounds them.
                const QString expected = locale.toString(double(bytes) / double(quint64(1) << (10 * exponent)), 'f', 2)
                    + QLatin1Char(' ') + units.at(exponent);
                const QString text = tools->ReadableSize(bytes);
                // QFAIL rather than QCOMPARE, so the message names the locale and size and the
                // loops stop at the first mismatch.
                if (text != expected)
                    QFAIL(qPrintable(
                        locale.name() + ": " + QString::number(bytes) + " -> " + text + ", not " + expected));
            }
        }
    }
}

void FoundationTest::readableTime_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    // No time at all still reads as a time, as a transfer under a second's does.
    QTest::newRow("zero") << qint64(0) << "0s";
    QTest::newRow("59") << qint64(59) << "59s";
    QTest::newRow("60") << qint64(60) << "1m";
    // Only units that are not zero appear, joined by colons: 120 is "2m", not "2m:0s".
    QTest::newRow("61") << qint64(61) << "1m:1s";
    QTest::newRow("120") << qint64(120) << "2m";
    QTest::newRow("3599") << qint64(3599) << "59m:59s";
    QTest::newRow("3600") << qint64(3600) << "1h";
    QTest::newRow("86399") << qint64(86399) << "23h:59m:59s";
    // 90061 is 86400 + 3600 + 60 + 1.
    QTest::newRow("90061") << qint64(90061) << "1d:1h:1m:1s";
    // The sign is dropped: -61 reads as 61 does.
    QTest::newRow("negative") << qint64(-61) << "1m:1s";
    // The magnitude 2^63 is 106751991167300 days, which is 2^63 - 55808 seconds, and 55808 seconds
    // is 15h 30m 8s.
    QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << "106751991167300d:15h:30m:8s";
}

void FoundationTest::readableTime()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(tools->ReadableTime(seconds), text);
}

void FoundationTest::readableTimeRoundTrip()
{
    // 86400 + 7200 + 180 + 4 = 93784.
    QCOMPARE(tools->FromReadableTime("1d:2h:3m:4s"), 93784);
    QCOMPARE(tools->FromReadableTime("5m"), 300);
    QCOMPARE(tools->FromReadableTime(""), 0);
    // FromReadableTime returns an int, so the round trip is tried up to the int's largest value.
    for (qint64 x : { qint64(0), qint64(1), qint64(59), qint64(3661), qint64(86400), qint64(123456789),
             qint64(std::numeric_limits<int>::max()) })
        QCOMPARE(qint64(tools->FromReadableTime(tools->ReadableTime(x))), x);
    // A text from outside may sum past any range: it stays at the int's ends.
    QCOMPARE(tools->FromReadableTime(QString("2147483647d:").repeated(60000)), std::numeric_limits<int>::max());
    // Sixty thousand copies of the int's smallest day count stop at the int's smallest value.
    QCOMPARE(tools->FromReadableTime(QString("-2147483648d:").repeated(60000)), std::numeric_limits<int>::min());
    // 24856 days alone is 2147558400 seconds, past the int's 2147483647, yet the total minus a
    // day, 2147472000, fits: the test expects no limit on the running sum, only on the result.
    QCOMPARE(tools->FromReadableTime("24856d:-1d"), 24855 * 86400);
}

void FoundationTest::randomValues()
{
    // An empty range still gives its lower end.
    QCOMPARE(tools->Random(5, 5), 5);
    QSet<int> seen;
    for (int i = 0; i < 2000; ++i) {
        // The upper bound is excluded: -3 to 4 gives seven values, -3 through 3.
        const int value = tools->Random(-3, 4);
        QVERIFY(value >= -3 && value < 4);
        seen.insert(value);
        const QString name = tools->GenerateFileName();
        // Generated names are letters only, 12 to 34 characters long.
        QVERIFY(name.size() >= 12 && name.size() <= 34);
        QVERIFY(QRegularExpression("^[a-zA-Z]+$").match(name).hasMatch());
    }
    QCOMPARE(seen.size(), 7); // every value of the range, and never the upper bound
    // Two names in a row are expected to differ.
    QVERIFY(tools->GenerateFileName() != tools->GenerateFileName());
}

void FoundationTest::cleanFilename_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("clean");
    QTest::newRow("ordinary") << "Holiday photos 2026.tar.gz"
                              << "Holiday photos 2026.tar.gz";
    QTest::newRow("non-ASCII") << QString::fromUtf8("Zażółć gęślą.txt") << QString::fromUtf8("Zażółć gęślą.txt");
    QTest::newRow("nine characters") << "a:b/c\\d*e?f|g<h>i\"j"
                                     << "a b c d e f g h i j";
    // Slashes become spaces and the leading dot becomes "_", giving "_. .. etc passwd".
    QTest::newRow("parent folder") << "../../etc/passwd"
                                   << "_. .. etc passwd";
    // ".", ".." and the empty name all become "_".
    QTest::newRow("dot") << "."
                         << "_";
    QTest::newRow("dot dot") << ".."
                             << "_";
    QTest::newRow("empty") << ""
                           << "_";
    QTest::newRow("hidden") << ".bashrc"
                            << "_bashrc";
    // Dots and spaces at the end are removed, not replaced.
    QTest::newRow("trailing dots and spaces") << "report. . "
                                              << "report";
    // Tab, newline and DEL each become "_".
    QTest::newRow("controls") << QString("a\tb\nc") + QChar(0x7f) << "a_b_c_";
    // The right-to-left override U+202E becomes "_", so the name shows in its real order.
    QTest::newRow("bidi override") << QString("invoice") + QChar(0x202e) + "fdp.exe"
                                   << "invoice_fdp.exe";
    // C1 controls U+0080 to U+009F become "_", but U+00A0, a printable no-break space, stays.
    QTest::newRow("C1 controls") << QString("a") + QChar(0x80) + QChar(0x85) + QChar(0x9f) + QChar(0xa0) + "b"
                                 << QString("a___") + QChar(0xa0) + "b";
    // A lone half of a surrogate pair would reach the disk as "?": both
    // halves alone become "_", a whole pair stays.
    const QString smile = QString::fromUcs4(U"\U0001F642");
    QTest::newRow("lone surrogates") << QString("a") + QChar(0xd800) + "b" + QChar(0xdc00) + smile + QChar(0xd83d)
                                     << QString("a_b_") + smile + "_";
    // Low half first and high half second form no pair, so both become "_".
    QTest::newRow("swapped pair") << QString(smile.at(1)) + smile.at(0) + ".txt"
                                  << "__.txt";
    // Cut to 255 UTF-8 bytes on a character boundary, keeping the extension.
    QTest::newRow("long") << QString(300, QChar(0x0105)) + ".iso" << QString(125, QChar(0x0105)) + ".iso";
    // Counted in UTF-8 bytes: each U+0105 in the row above is 2 bytes, so 125 of them plus ".iso"
    // is 254 and a 126th would make 256; without an extension 255 single-byte characters remain.
    QTest::newRow("long without extension") << QString(300, 'x') << QString(255, 'x');
    // U+20AC is 3 bytes: 85 make exactly 255, 86 would make 258.
    QTest::newRow("three-byte characters, just fits") << QString(85, QChar(0x20ac)) << QString(85, QChar(0x20ac));
    QTest::newRow("three-byte characters, one too many") << QString(86, QChar(0x20ac)) << QString(85, QChar(0x20ac));
    const QString grin = QString::fromUcs4(U"\U0001F600");
    // U+1F600 is 4 bytes and two UTF-16 units: 62 of them plus ".txt" is 252 bytes, and a 63rd
    // would make 256.
    QTest::newRow("long, four-byte characters") << grin.repeated(100) + ".txt" << grin.repeated(62) + ".txt";
    // 251 + 4 = 255 bytes, even from 200000 characters.
    QTest::newRow("very long") << QString(200000, 'x') + ".bin" << QString(251, 'x') + ".bin";
}

void FoundationTest::cleanFilename()
{
    QFETCH(QString, name);
    QFETCH(QString, clean);
    QCOMPARE(tools->CleanFilename(name), clean);
}

void FoundationTest::rot13AndNonNumbers()
{
    // Only ASCII letters rotate; Polish letters, digits and punctuation stay, and rotating twice
    // gives the text back.
    QCOMPARE(tools->Rot13("Hello, World! ąę 123"), QString::fromUtf8("Uryyb, Jbeyq! ąę 123"));
    QCOMPARE(tools->Rot13(tools->Rot13("AaNnZz")), QString("AaNnZz"));
    for (int i = 0; i < 2000; ++i) {
        const int value = tools->GetRandNonNumber();
        QVERIFY(value >= 1 && value <= 254);
        // Values 1 to 254, never the byte of an ASCII digit.
        QVERIFY(value < '0' || value > '9');
    }
}

void FoundationTest::startProcessPassesArgumentsUnchanged()
{
    ProcessRecorder recorder;
    // Spaces, ";", "$(...)" and quotes must arrive as four separate, unchanged arguments, so
    // nothing between the call and the program is expected to split or expand them.
    const QStringList arguments = { "update", "/tmp/a b/Zevra; rm -rf ~", "$(id)", "'quoted'" };
    QVERIFY(tools->StartProcess(recorder.program(), arguments));
    QVERIFY(recorder.waitForCalls(1));
    QCOMPARE(recorder.calls().first().arguments, arguments);
    // A program that does not exist is reported as false.
    QVERIFY(!tools->StartProcess(folder->appDir() + "/missing", {}));
}

void FoundationTest::aesEncryptKnownAnswer()
{
    // Worked out with another AES implementation: SHA-1 key extended to 32
    // bytes, zero vector, padded with 20 bytes of value 20.
    QCOMPARE(tools->AESEncrypt("hello, world", "key text").toHex(),
        QByteArray("1b6f49354b38c409a113571293d951576192359a69f7a564c7d6931366af933a"));
    // Output grows in steps of 32 bytes: the 12-byte text becomes 32, 32 bytes become 64 and even
    // empty input gives 32.
    QCOMPARE(tools->AESEncrypt(QByteArray(32, 'x'), "k").size(), 64);
    QCOMPARE(tools->AESEncrypt(QByteArray(), "k").size(), 32);
}

void FoundationTest::colourBlends()
{
    QCOMPARE(tools->ColorBlend(QColor(200, 100, 0), QColor(0, 100, 200), 1.0), QColor(200, 100, 0));
    // A factor of 0.25 takes a quarter of the first colour and three quarters of the second: red
    // 0.25 * 200 = 50, blue 0.75 * 200 = 150.
    QCOMPARE(tools->ColorBlend(QColor(200, 100, 0), QColor(0, 100, 200), 0.25), QColor(50, 100, 150));
    // The overlay tests the second colour, the soft light the first.
    QCOMPARE(tools->ColorOverlay(QColor(100, 100, 100), QColor(200, 50, 128)), QColor(189, 39, 101));
    QCOMPARE(tools->ColorSoftLight(QColor(200, 100, 0), QColor(100, 100, 100)), QColor(194, 89, 0));
}

void FoundationTest::singletonMadeOnceResetAndReplaced()
{
    // A static holder, so its object can outlive the threads that asked for it.
    static Singleton<Counted> holder;
    // Eight threads asking at once get one object.
    std::atomic<bool> go { false };
    Counted *seen[8] = {};
    std::vector<std::unique_ptr<QThread>> threads;
    for (Counted *&slot : seen) {
        // Each thread writes only its own slot and spins on go, so all eight start asking at about
        // the same time.
        threads.emplace_back(QThread::create([&go, &slot] {
            while (!go.load())
                QThread::yieldCurrentThread();
            slot = holder.Get();
        }));
        threads.back()->start();
    }
    go = true;
    // Ten seconds per thread; a thread still running then fails the test.
    for (const auto &thread : threads)
        QVERIFY(thread->wait(10000));
    QCOMPARE(Counted::made.load(), 1);
    for (Counted *object : seen)
        QCOMPARE(object, seen[0]);

    // A reset destroys it; the next use makes a fresh one.
    holder.Reset();
    // After a reset no Counted is alive, so the reset destroyed the made object.
    QCOMPARE(Counted::alive.load(), 0);
    Counted *fresh = holder.Get();
    QCOMPARE(Counted::made.load(), 2);
    QCOMPARE(Counted::alive.load(), 1);

    // A replacement stands in until null brings the made one back.
    Counted standIn;
    holder.Replace(&standIn);
    QCOMPARE(holder.Get(), &standIn);
    // Clearing the replacement brings back the object made before, not a new one: made stays where
    // it was.
    holder.Replace(nullptr);
    QCOMPARE(holder.Get(), fresh);
    // Reset before standIn leaves scope, so the static holder keeps nothing pointing at this
    // test's stack.
    holder.Reset();
}

void FoundationTest::questionRemembersYes()
{
    // ModalAnswerer clicks the named button on the next box, optionally ticking its check box, and
    // records each box in seen.
    ModalAnswerer answerer;
    // No with the box ticked is not remembered.
    answerer.answer("No", true);
    QVERIFY(!desktop->Question("Confirm deletion", "Delete?", false, true, 0));
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().title, QString("Confirm deletion"));
    QVERIFY(answerer.seen.first().text.contains("Delete?"));

    answerer.answer("Yes", true);
    QVERIFY(desktop->Question("Confirm deletion", "Delete?", false, true, 0));
    QCOMPARE(answerer.seen.size(), 2);

    // Remembered for every question of that title, with or without the box.
    QVERIFY(desktop->Question("Confirm deletion", "Something else?", true, false, 0));
    // No box is shown for the second question of the same title: the answer came from the
    // settings.
    QCOMPARE(answerer.seen.size(), 2);
    // The answer is stored under "Questions/" and the title's qHash with seed 0, so the title
    // decides and the text does not.
    QVERIFY(tools->Settings()->value(QString("Questions/%1").arg(qHash(QString("Confirm deletion"), 0))).toBool());

    // A Yes without the box ticked asks again next time.
    answerer.answer("Yes");
    QVERIFY(desktop->Question("Other", "?", false, true, 0));
    answerer.answer("No");
    QVERIFY(!desktop->Question("Other", "?", false, true, 0));
    // Both questions titled "Other" showed a box, so a Yes without the tick was not stored.
    QCOMPARE(answerer.seen.size(), 4);
}

void FoundationTest::questionCloseModeWritesAskBeforeClose()
{
    ModalAnswerer answerer;
    answerer.answer("Yes", true);
    // With mode 1 a remembered Yes goes to "Main/AskBeforeClose" instead of the Questions group,
    // which stays empty.
    QVERIFY(desktop->Question("Closing", "Do you really want to close the application?", false, true, 1));
    QSettings *store = tools->Settings();
    QCOMPARE(store->value("Main/AskBeforeClose", true).toBool(), false);
    store->beginGroup("Questions");
    QVERIFY(store->childKeys().isEmpty());
    store->endGroup();
}

void FoundationTest::linkHandlerAddsGuidOnlyForServiceSite()
{
    // The web login behind the guid goes to a stand-in site on loopback.
    StandinWebSite site;
    QVERIFY(site.Listen());
    // A fixed answer makes the site return this guid for any form sent to "/login.html".
    site.SetLoginAnswer(200, "0a1b-C2d3");
    const QString home = site.Url().toString();
    const QString port = QString::number(site.Url().port());
    tools->Settings()->setValue("Connection/WebSite", home);
    UrlCapture capture;
    // Only this link has the site's exact address; the same port by the name localhost, https
    // instead of http, and another page of the site are expected to get no guid.
    desktop->OpenLink(home + "/payments.html?plan=1&x=a+b");
    desktop->OpenLink("http://localhost:" + port + "/payments.html");
    desktop->OpenLink("https://127.0.0.1:" + port + "/payments.html");
    desktop->OpenLink(home + "/help.html");
    QCOMPARE(capture.urls.size(), 4);
    const QUrlQuery first(capture.urls.at(0));
    QCOMPARE(first.queryItemValue("guid"), QString("0a1b-C2d3"));
    // The link's own query items are kept beside the added guid.
    QCOMPARE(first.queryItemValue("plan"), QString("1"));
    for (int i = 1; i < 4; ++i)
        QVERIFY2(!QUrlQuery(capture.urls.at(i)).hasQueryItem("guid"), qPrintable(capture.urls.at(i).toString()));
    // Only the service's own payment page logs in to get a guid.
    QCOMPARE(site.loginForms.size(), 1);
}

void FoundationTest::linksOpenOnlyWebAndMail_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("opened");
    // Only http, https and mailto links open, whatever the case of the scheme.
    QTest::newRow("http") << "http://www.example.org/help.html" << true;
    QTest::newRow("https") << "https://www.example.org/" << true;
    QTest::newRow("mail") << "mailto:support@zevra.example" << true;
    QTest::newRow("capitals") << "HTTPS://www.example.org/" << true;
    QTest::newRow("a file") << "file:///etc/passwd" << false;
    QTest::newRow("a share") << "smb://server/share/run.desktop" << false;
    QTest::newRow("another program's scheme") << "vnc://192.0.2.1" << false;
    QTest::newRow("no scheme") << "/etc/passwd" << false;
}

void FoundationTest::linksOpenOnlyWebAndMail()
{
    QFETCH(QString, link);
    QFETCH(bool, opened);
    UrlCapture capture;
    // A refused link logs a warning starting with these words; the test fails if it is missing.
    if (!opened)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not opening a link of the scheme"));
    desktop->OpenLink(link);
    QCOMPARE(capture.urls.size(), opened ? 1 : 0);
}

void FoundationTest::openDirUsesFileUrls()
{
    UrlCapture capture;
    // "#", "?" and "%" would be taken as URL syntax if the path were written into a URL as text;
    // the test expects a file URL whose local path is the folder again.
    const QString odd = folder->dataHome() + "/odd #1 ?50% done/";
    QDir().mkpath(odd);
    QVERIFY(desktop->OpenDir(odd));
    QCOMPARE(capture.urls.size(), 1);
    QVERIFY(capture.urls.first().isLocalFile());
    QCOMPARE(QDir::cleanPath(capture.urls.first().toLocalFile()), QDir::cleanPath(odd));
}

void FoundationTest::fileIcons()
{
    // With the second argument true, a null icon is expected both for a name without an extension
    // and for an upper-case one.
    QVERIFY(desktop->GetFileIcon("archive", true).isNull());
    QVERIFY(desktop->GetFileIcon("report.PDF", true).isNull());
    // A type icon is looked up through a temporary sample that does not stay.
    const int before = QDir::temp().entryList(QDir::Files).size();
    desktop->GetFileIcon("report.PDF", false);
    // The number of files in the temporary folder is the same before and after the lookup.
    QCOMPARE(QDir::temp().entryList(QDir::Files).size(), before);
}

void FoundationTest::modifyPaletteClamps_data()
{
    QTest::addColumn<int>("modifier");
    QTest::addColumn<int>("windowText");
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("button");
    // Between 50 and 51 the window text jumps from 255 to 23 while the other roles rise by one;
    // the hand-edited rows show channels held within 0 to 255.
    QTest::newRow("0") << 0 << 233 << 89 << 166 << 98;
    QTest::newRow("50") << 50 << 255 << 139 << 216 << 148;
    QTest::newRow("51") << 51 << 23 << 140 << 217 << 149;
    QTest::newRow("hand-edited 400") << 400 << 23 << 255 << 255 << 255;
    QTest::newRow("hand-edited -300") << -300 << 0 << 0 << 0 << 0;
}

void FoundationTest::modifyPaletteClamps()
{
    QFETCH(int, modifier);
    QFETCH(int, windowText);
    QFETCH(int, window);
    QFETCH(int, base);
    QFETCH(int, button);
    desktop->ModifyPalette(QPalette(), modifier);
    const QPalette p = QApplication::palette();
    QCOMPARE(p.color(QPalette::WindowText), QColor(windowText, windowText, windowText));
    QCOMPARE(p.color(QPalette::Window), QColor(window, window, window));
    QCOMPARE(p.color(QPalette::Base), QColor(base, base, base));
    QCOMPARE(p.color(QPalette::Button), QColor(button, button, button));
    // The highlight stays the same for every modifier, and every role is expected to be valid.
    QCOMPARE(p.color(QPalette::Highlight), QColor(229, 168, 0));
    for (int role = 0; role < QPalette::NColorRoles; ++role)
        QVERIFY(p.color(QPalette::ColorRole(role)).isValid());
}

void FoundationTest::updateWidgetsDropsDestroyed()
{
    desktop->widgets.clear();
    QWidget kept;
    auto *gone = new QLabel;
    QTabBar tabs;
    tabs.setStyleSheet("QTabBar { color: red; }");
    // The widget list takes raw pointers; the label is deleted after being added, and the update
    // is expected to drop it and keep the other two.
    desktop->widgets << &kept << gone << &tabs;
    delete gone;
    // With system tabs on, the tab bar's own style sheet is expected to be cleared.
    tools->Settings()->setValue("Appearance/SystemTabs", true);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(1, 2, 3));
    desktop->UpdateWidgets(palette);
    QCOMPARE(desktop->widgets.size(), 2);
    QCOMPARE(kept.palette().color(QPalette::Window), QColor(1, 2, 3));
    QVERIFY(tabs.styleSheet().isEmpty());
    // Cleared, so later tests never see these widgets after they leave the stack.
    desktop->widgets.clear();
}

void FoundationTest::languages()
{
    // Both translators are installed, so translate() reads through whatever LoadLanguage puts in
    // them.
    QCoreApplication::installTranslator(&tools->qtTranslator);
    QCoreApplication::installTranslator(&tools->appTranslator);
    const auto yes = [] { return QCoreApplication::translate("Tools", "&Yes"); };

    // The chosen file does not exist, yet Polish texts are expected: the built-in Polish
    // translation is used.
    tools->LoadLanguage(QLocale(QLocale::Polish, QLocale::Poland), "/no/such/zevra_xx.qm");
    QCOMPARE(yes(), QString("&Tak"));
    QCOMPARE(tools->locale.language(), QLocale::Polish);

    // English empties both translators.
    tools->LoadLanguage(QLocale(QLocale::English), QString());
    QCOMPARE(yes(), QString("&Yes"));
    QVERIFY(tools->appTranslator.isEmpty());
    QVERIFY(tools->qtTranslator.isEmpty());

    // A translation for another language is found beside the program, never
    // in the current folder.
    const QString polish = ":/Zevra/zevra_pl";
    QTemporaryDir work;
    QVERIFY(QFile::copy(polish, work.path() + "/zevra_de_DE.qm"));
    const QString previous = QDir::currentPath();
    // The current folder changes only around this call and is set back at once.
    QDir::setCurrent(work.path());
    tools->LoadLanguage(QLocale(QLocale::German, QLocale::Germany), QString());
    QDir::setCurrent(previous);
    QCOMPARE(yes(), QString("&Yes"));

    QVERIFY(QFile::copy(polish, folder->appDir() + "/zevra_de_DE.qm"));
    tools->LoadLanguage(QLocale(QLocale::German, QLocale::Germany), QString());
    QCOMPARE(yes(), QString("&Tak"));

    // ... or where an installation keeps them, from the program's folder ...
    QVERIFY(QFile::remove(folder->appDir() + "/zevra_de_DE.qm"));
    tools->LoadLanguage(QLocale(QLocale::English), QString());
    const QString installed = tools->InstalledTranslationsFolder();
    // The installation folder is expected below the folder above the program's.
    QVERIFY2(installed.startsWith(QDir::cleanPath(folder->appDir() + "/..") + '/'), qPrintable(installed));
    QVERIFY(QDir().mkpath(installed));
    QVERIFY(QFile::copy(polish, installed + "/zevra_de_DE.qm"));
    tools->LoadLanguage(QLocale(QLocale::German, QLocale::Germany), QString());
    QCOMPARE(yes(), QString("&Tak"));

    // ... or in the settings folder.
    QVERIFY(QFile::remove(installed + "/zevra_de_DE.qm"));
    tools->LoadLanguage(QLocale(QLocale::English), QString());
    QVERIFY(QFile::copy(polish, folder->dataFolder() + "/zevra_de_DE.qm"));
    tools->LoadLanguage(QLocale(QLocale::German, QLocale::Germany), QString());
    QCOMPARE(yes(), QString("&Tak"));

    // A chosen file is loaded from its path.
    tools->LoadLanguage(QLocale(QLocale::English), QString());
    // A chosen path wins over the locale: a French locale with the German-named copy gives Polish
    // texts.
    tools->LoadLanguage(QLocale(QLocale::French, QLocale::France), work.path() + "/zevra_de_DE.qm");
    QCOMPARE(yes(), QString("&Tak"));
    // Back to English, so later tests start untranslated.
    tools->LoadLanguage(QLocale(QLocale::English), QString());
}

void FoundationTest::translationsOnlyFromSafeFiles_data()
{
    QTest::addColumn<QString>("where"); // "beside", "installed", "chosen", or "chosen qt" for Qt's beside it
    QTest::addColumn<QString>("fault");
    QTest::newRow("another user's, beside the program") << "beside"
                                                        << "foreign";
    QTest::newRow("through a link, beside the program") << "beside"
                                                        << "link";
    QTest::newRow("group-writable, in the installation") << "installed"
                                                         << "group";
    QTest::newRow("another user's, chosen") << "chosen"
                                            << "foreign";
    QTest::newRow("another user's Qt texts beside a chosen file") << "chosen qt"
                                                                  << "foreign";
}

void FoundationTest::translationsOnlyFromSafeFiles()
{
    QFETCH(QString, where);
    QFETCH(QString, fault);
    if (fault == "foreign" && ::geteuid() != 0)
        QSKIP("Only root can give a file to another user");
    QCoreApplication::installTranslator(&tools->qtTranslator);
    QCoreApplication::installTranslator(&tools->appTranslator);
    const auto yes = [] { return QCoreApplication::translate("Tools", "&Yes"); };

    // A portable copy unpacked in a shared folder, where another user put a
    // translation first: it would set every text and button.
    QTemporaryDir chosen;
    // Each row plants its file where that kind of lookup finds it: beside the program, in the
    // installation's folder or in a chosen folder.
    const QString target = where == "beside" ? folder->appDir()
        : where == "installed"               ? tools->InstalledTranslationsFolder()
                                             : chosen.path();
    QVERIFY(QDir().mkpath(target));
    const QString planted = target + (where == "chosen qt" ? "/qt_de.qm" : "/zevra_de_DE.qm");
    // For a link the real file sits in the data home and the planted name is a link to it.
    const QString written = fault == "link" ? folder->dataHome() + "/elsewhere.qm" : planted;
    // The "chosen qt" row plants Qt's own texts; the others plant the program's.
    QVERIFY(QFile::copy(where == "chosen qt" ? ":/Zevra/qt_pl" : ":/Zevra/zevra_pl", written));
    // 0664 lets the group write; 0644 is the usual readable mode, unfit only for a foreign owner.
    QCOMPARE(::chmod(QFile::encodeName(written).constData(), fault == "group" ? 0664 : 0644), 0);
    if (fault == "foreign")
        QCOMPARE(::chown(QFile::encodeName(written).constData(), 65534, 65534), 0);
    if (fault == "link")
        QVERIFY(QFile::link(written, planted));
    QString path;
    // For "chosen qt" a proper program translation is the chosen file, so only Qt's file beside it
    // is refused; for "chosen" the chosen file itself is refused and a second warning says it was
    // not loaded.
    if (where.startsWith("chosen")) {
        path = chosen.path() + "/zevra_de_DE.qm";
        if (where == "chosen qt")
            QVERIFY(QFile::copy(":/Zevra/zevra_pl", path));
        else
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Cannot load the translation"));
    }

    // The refusal names the planted path, not the link's target.
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression("^Not reading \"" + QRegularExpression::escape(planted) + "\" : "));
    tools->LoadLanguage(QLocale(QLocale::German, QLocale::Germany), path);
    // Qt's translator stays empty in every row.
    QVERIFY(tools->qtTranslator.isEmpty());
    // Polish texts appear only where the program's own file was proper.
    QCOMPARE(yes(), where == "chosen qt" ? QString("&Tak") : QString("&Yes"));
    tools->LoadLanguage(QLocale(QLocale::English), QString());
}

void FoundationTest::rootsFilesAreRead()
{
    // An installation's files belong to root, who is not the user.
    const QString rootsFile = "/etc/passwd";
    // Without a file owned by root there is nothing to try, so the test is skipped.
    if (QFileInfo(rootsFile).ownerId() != 0)
        QSKIP("No file of root's to read here");
    const bool root = ::geteuid() == 0;
    // Running as root, the effective user becomes 65534, so root owns the file and is not the
    // reader; setting it back to 0 works because the real and saved IDs stay 0.
    if (root)
        QCOMPARE(::seteuid(65534), 0);
    const auto back = qScopeGuard([root] {
        if (root)
            QCOMPARE(::seteuid(0), 0);
    });
    // A file owned by root, as an installation's files are, is expected to be read.
    QVERIFY(!tools->ReadBesideFile(rootsFile).isEmpty());
}

void FoundationTest::proxy_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("auth");
    QTest::addColumn<int>("expectedType");
    // Disabled gives no proxy at all, whatever the other values.
    QTest::newRow("disabled") << false << 1 << true << int(QNetworkProxy::NoProxy);
    QTest::newRow("http") << true << 1 << false << int(QNetworkProxy::HttpProxy);
    QTest::newRow("socks by default") << true << 0 << true << int(QNetworkProxy::Socks5Proxy);
    // Type 1 is HTTP; 0 and any other type give SOCKS5.
    QTest::newRow("any other type") << true << 2 << false << int(QNetworkProxy::Socks5Proxy);
}

void FoundationTest::proxy()
{
    QFETCH(bool, enabled);
    QFETCH(int, type);
    QFETCH(bool, auth);
    QFETCH(int, expectedType);
    QSettings *s = tools->Settings();
    s->setValue("Connection/Proxy/Enabled", enabled);
    s->setValue("Connection/Proxy/Type", type);
    s->setValue("Connection/Proxy/Host", "proxy.test");
    s->setValue("Connection/Proxy/Auth", auth);
    s->setValue("Connection/Proxy/Username", "user");
    s->setValue("Connection/Proxy/Password", "pass");
    tools->SetupProxy();
    const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
    QCOMPARE(int(proxy.type()), expectedType);
    if (enabled) {
        QCOMPARE(proxy.hostName(), QString("proxy.test"));
        // No port is written, so 9050 is the port expected by default.
        QCOMPARE(proxy.port(), quint16(9050));
        // Without auth, user and password stay empty though they are stored.
        QCOMPARE(proxy.user(), auth ? QString("user") : QString());
        QCOMPARE(proxy.password(), auth ? QString("pass") : QString());
    }
    // The application proxy is process-wide, so it is put back to none for the tests after this
    // one.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

// Builds the application object and runs each slot in order, with init and cleanup around each.
QTEST_MAIN(FoundationTest)
#include "tst_foundation.moc"
