// The stand-in service on its own: the zevra-standin program as the README
// runs it, and the stand-in classes keeping out of the client's settings.
#include "core/AesCbc.h"
#include "core/Global.h"
#include "core/HostCrypto.h"
#include "core/ServiceConfig.h"
#include "core/Tools.h"
#include "core/UserAuth.h"
#include "core/ZevraHostClient.h"
#include "standin/HashcodeMaker.h"
#include "standin/StandinAdPictures.h"
#include "standin/StandinCipher.h"
#include "support/ProgramState.h"
#include "support/Screenshot.h"
#include "support/TestDataFolder.h"
#include "support/UseStandinHost.h"
#include "transfer/Hashcode.h"
#include "transfer/Servers.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class StandinTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void classesLeaveTheClientSettingsAlone();
    void programServesTheReadmeRecipe();
    void programLetsEveryAccountTransfer_data();
    void programLetsEveryAccountTransfer();
    void programRefusesAMalformedAccount();
    void adPicturesDecode();

private:
    // Starts zevra-standin in a folder of its own; returns its ports by name.
    QHash<QString, quint16> StartProgram(QProcess &process, const QStringList &arguments);

    std::unique_ptr<QTemporaryDir> root;
};

void StandinTest::init()
{
    ResetProgramState();
    root = std::make_unique<QTemporaryDir>();
    QDir(root->path()).mkpath("home");
    QDir(root->path()).mkpath("work");
}

void StandinTest::cleanup()
{
    root.reset();
}

QHash<QString, quint16> StandinTest::StartProgram(QProcess &process, const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", root->filePath("home"));
    for (const char *name : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME" })
        environment.remove(name);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(root->filePath("work"));
    process.start(ZEVRA_STANDIN, arguments);
    // A guard against a hang only: with "--samples" the first line comes
    // after the samples are made, which took twenty seconds on a busy machine.
    QDeadlineTimer deadline(120000);
    QHash<QString, quint16> ports;
    while (!ports.contains("file-port") && !deadline.hasExpired()
        && process.waitForReadyRead(int(deadline.remainingTime()))) {
        while (process.canReadLine()) {
            const QList<QByteArray> words = process.readLine().trimmed().split(' ');
            if (words.size() == 2)
                ports.insert(QString::fromLatin1(words.at(0)), quint16(words.at(1).toUInt()));
        }
    }
    return ports;
}

void StandinTest::classesLeaveTheClientSettingsAlone()
{
    // No settings store is open: whatever the stand-in does must not open one.
    Tools::instance()->CloseSettings();
    QVERIFY(!Tools::instance()->SettingsOpen());
    const QByteArray sealed = StandinCipher::Seal("plain");
    const QString hashcode = HashcodeMaker::ForFile("film.avi", 1000, 3).Text();
    QVERIFY(!Tools::instance()->SettingsOpen());

    // And the client, with its built-in secrets, reads what it made.
    TestDataFolder folder;
    QCOMPARE(HostCrypto::Decrypt(sealed), QByteArray("plain"));
    QCOMPARE(StandinCipher::Open(HostCrypto::Encrypt("back")), QByteArray("back"));
    QVERIFY(Hashcode().Decrypt(hashcode));
}

void StandinTest::programServesTheReadmeRecipe()
{
    QProcess standin;
    const QHash<QString, quint16> ports = StartProgram(standin, { "--account", "jan:secret:premium" });
    QVERIFY2(ports.contains("host-port") && ports.contains("web-port") && ports.contains("file-port"),
        qPrintable(standin.readAllStandardError()));

    // The client pointed at it as the README says logs in with the account.
    TestDataFolder folder;
    QSettings *settings = folder.settings();
    settings->setValue("Connection/HostName", "127.0.0.1");
    settings->setValue("Connection/LSPort", ports.value("host-port"));
    settings->setValue("Connection/HostFallbackPorts", QString::number(ports.value("host-port")));
    settings->setValue("Connection/TunnelPort", 0);
    settings->setValue("Connection/WebSite", QString("http://127.0.0.1:%1").arg(ports.value("web-port")));
    settings->setValue("Connection/FSPort", ports.value("file-port"));
    Global::UserAccount.hardwareHash = TestMachineHash;
    UserAuth auth("jan", "secret");
    QSignalSpy status(&auth, &UserAuth::loginStatus);
    auth.Login();
    QVERIFY(status.wait(10000));
    QCOMPARE(auth.status, ZevraHostClient::LoggedIn);
    QVERIFY(Global::UserAccount.accountFlags & Account::Premium);

    // It names its file server, which answers the free-space query.
    QCOMPARE(Servers::instance()->servers.size(), 1);
    Servers::instance()->lastSpaceCheck = QDateTime::currentDateTime().addSecs(-301);
    Servers::instance()->checkFreeSpace();
    QCOMPARE(Servers::instance()->servers.at(0).freeSpace, Q_INT64_C(1) << 40);

    // The web login knows the account too.
    Global::InternalUserData = auth.Encrypt();
    QVERIFY(!UserAuth::GenerateCookie().isEmpty());
    ZevraHostClient::ResetInstance();

    standin.terminate();
    QVERIFY(standin.waitForFinished(5000));
    const QByteArray log = standin.readAllStandardError();
    QVERIFY2(log.contains("login of \"jan\" answered with status 1"), log.constData());
    QVERIFY2(log.contains("free-space query answered"), log.constData());
    QVERIFY2(log.contains("POST /login.html"), log.constData());

    // It kept no file anywhere it could have.
    QDirIterator files(root->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QVERIFY2(!files.hasNext(), qPrintable(files.hasNext() ? files.next() : QString()));
}

void StandinTest::programLetsEveryAccountTransfer_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("accountFlags");
    // The anonymous session has no account pages, so the client offers its
    // login form for the other accounts.
    QTest::newRow("anonymous") << ServiceConfig::AnonymousLogin() << ServiceConfig::AnonymousPassword()
                               << int(Account::NoAccountPages);
    QTest::newRow("free") << "jan"
                          << "secret" << 0;
    QTest::newRow("premium") << "ola"
                             << "hidden" << int(Account::Premium);
}

void StandinTest::programLetsEveryAccountTransfer()
{
    // The demo's client starts anonymous: a free account without pages of
    // its own, whose downloads first ask for a slot and do not start without
    // the answer; and every account must be allowed uploads of some size.
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(int, accountFlags);
    QProcess standin;
    const QHash<QString, quint16> ports
        = StartProgram(standin, { "--samples", "--account", "jan:secret", "--account", "ola:hidden:premium" });
    QVERIFY2(ports.contains("host-port"), qPrintable(standin.readAllStandardError()));
    TestDataFolder folder;
    UseStandinHost(*folder.settings(), ports.value("host-port"));
    Global::UserAccount.hardwareHash = TestMachineHash;
    UserAuth auth(login, password);
    QSignalSpy status(&auth, &UserAuth::loginStatus);
    auth.Login();
    QVERIFY(status.wait(10000));
    QCOMPARE(auth.status, ZevraHostClient::LoggedIn);
    QCOMPARE(int(Global::UserAccount.accountFlags), accountFlags);
    // A premium account is greeted with its expiry date and has transfer left.
    if (accountFlags & Account::Premium) {
        QVERIFY(Global::UserAccount.expiryDate > QDate::currentDate());
        QVERIFY(Global::UserAccount.transfer > 0);
    }
    // The samples are 24 MB at most; files of a few GB are what users try.
    QVERIFY(Global::UserAccount.maxUploadSize >= Q_INT64_C(1) << 30);

    bool answered = false;
    qint8 unused = -1;
    bool startNow = false;
    qint32 waitSeconds = -1;
    ZevraHostClient::instance()->Request(
        this, ZevraHostPacket(ZevraHostPacket::DownloadSlotCommand), [&](ZevraHostPacket answer) {
            answer >> unused >> startNow >> waitSeconds;
            answered = answer.ReadStream().status() == QDataStream::Ok;
        });
    QVERIFY(QTest::qWaitFor([&] { return answered; }, 10000));
    QVERIFY(startNow);
    QCOMPARE(waitSeconds, 0);
    ZevraHostClient::ResetInstance();

    standin.terminate();
    QVERIFY(standin.waitForFinished(5000));
    QVERIFY(standin.readAllStandardError().contains("download slot"));
}

void StandinTest::programRefusesAMalformedAccount()
{
    QProcess standin;
    QVERIFY(StartProgram(standin, { "--account", "jan" }).isEmpty());
    QVERIFY(standin.state() == QProcess::NotRunning || standin.waitForFinished(5000));
    QCOMPARE(standin.exitCode(), 2);
    QVERIFY(standin.readAllStandardError().contains("login:password"));
}

void StandinTest::adPicturesDecode()
{
    QImage still;
    QVERIFY(still.loadFromData(StandinAdPictures::StillBanner(468, 60), "PNG"));
    QCOMPARE(still.size(), QSize(468, 60));
    SaveScreenshot(still, QStringLiteral("standin-ad-still"));

    QBuffer gif;
    gif.setData(StandinAdPictures::AnimatedBanner(300, 250, 6));
    QImageReader reader(&gif, "GIF");
    QVERIFY(reader.supportsAnimation());
    QCOMPARE(reader.imageCount(), 6);
    QList<QImage> frames;
    for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read())
        frames << frame;
    QCOMPARE(frames.size(), 6);
    SaveScreenshot(frames.at(2), QStringLiteral("standin-ad-animated-frame"));
    for (int i = 0; i < frames.size(); ++i) {
        QCOMPARE(frames.at(i).size(), QSize(300, 250));
        if (i > 0)
            QVERIFY(frames.at(i) != frames.at(i - 1)); // the bar moves
    }
}

QTEST_MAIN(StandinTest)
#include "tst_standin.moc"
