// The login at the host server and its answer, and the start-up login of the
// main window, against the stand-in service.
#include "core/AesCbc.h"
#include "core/Global.h"
#include "core/HostCrypto.h"
#include "core/Tools.h"
#include "core/UserAuth.h"
#include "core/ZevraHostClient.h"
#include "crash/CrashHandler.h"
#include "mainwindow/Zevra.h"
#include "standin/StandinHostServer.h"
#include "standin/StandinLoginService.h"
#include "standin/StandinWebSite.h"
#include "support/ClosedPort.h"
#include "support/ModalAnswerer.h"
#include "support/ProgramState.h"
#include "support/TestDataFolder.h"
#include "support/TestFiles.h"
#include "support/UseStandinHost.h"
#include "transfer/Servers.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QNetworkProxyFactory>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <memory>

#include <csignal>

#include <sys/resource.h>

namespace {
// Builds the account record that the login service hands out. The fixed values are the ones
// answer() expects back. transfer and maxUploadSize lie beyond 32 bits, and moderatorValue is
// negative, so that truncation or a lost sign shows as a mismatch. Only the password, the flags
// and the status vary: startupLogin gives the anonymous account status 6 in the row where both
// logins are refused.
StandinLoginService::AccountRecord Record(const QString &password, quint8 flags = 0, qint8 status = 1)
{
    StandinLoginService::AccountRecord account;
    account.password = password;
    account.accountFlags = flags;
    account.status = status;
    account.id = 42;
    account.expiryDate = QDate(2027, 3, 4);
    account.transfer = 5000000000LL;
    account.points = 77;
    // flagBytesAreNotSignExtended expects these bits ORed into a preset 0xAB00, giving 0xAB03.
    account.permissionFlags = 0x03;
    account.moderatorValue = -3;
    account.maxUploadSize = 1LL << 32;
    account.email = QString::fromUtf8("jan@example.com");
    return account;
}

// Sends the web requests for one far host to a loopback HTTP proxy, and
// everything else straight: a request that would leave the machine is seen
// without leaving it.
class ProxyFor : public QNetworkProxyFactory
{
public:
    // The proxy sits on loopback at the given port. startupUpdate passes the web site's port, so
    // the redirected requests land in that site's request log.
    ProxyFor(const QString &host, int port)
        : m_host(host)
        , m_proxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), quint16(port))
    { }
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        return { query.peerHostName() == m_host ? m_proxy : QNetworkProxy(QNetworkProxy::NoProxy) };
    }

private:
    QString m_host;
    QNetworkProxy m_proxy;
};
} // namespace

// Each test gets a fresh settings folder, host server, login service and web site from init().
// cleanup() tears them down again, so no login state carries over from one test to the next.
class LoginTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void requestCarriesCredentials();
    void missingCredentials_data();
    void missingCredentials();
    void answer_data();
    void answer();
    void refusals_data();
    void refusals();
    void flagBytesAreNotSignExtended();
    void cutAnswerChangesNothing_data();
    void cutAnswerChangesNothing();
    void serverMessage_data();
    void serverMessage();
    void connectionFailure_data();
    void connectionFailure();
    void destroyedBeforeAnswer();
    void silentReloginSendsTheAccountThatLoggedIn_data();
    void silentReloginSendsTheAccountThatLoggedIn();

    void startupLogin_data();
    void startupLogin();
    void startupUpdate_data();
    void startupUpdate();

private:
    // Logs in; false when no outcome came.
    bool LogIn(UserAuth &auth);
    // Writes the login server port into the settings and recreates the client, so the next login
    // connects there: a closed port, or a proxy that never replies.
    void UsePort(quint16 port);

    // Holds the settings that init() points at the host server and the web site; it is reset last
    // in cleanup().
    std::unique_ptr<TestDataFolder> folder;
    std::unique_ptr<StandinHostServer> host;
    // Plain pointer to the login service, created in init() with host.get() as its argument. It is
    // used only while host exists and is replaced by each init().
    StandinLoginService *service = nullptr;
    std::unique_ptr<StandinWebSite> site;
    // The port the host server listens on, as handed to UseStandinHost in init().
    quint16 port = 0;
};

// LoginStatus is used as a QTest data column in refusals_data(), which needs the meta type
// registered before any data function runs.
void LoginTest::initTestCase()
{
    qRegisterMetaType<ZevraHostClient::LoginStatus>();
}

// ResetProgramState() runs before the hardware hash is set, so the reset cannot clear that hash;
// requestCarriesCredentials expects TestMachineHash in the request. Two accounts are registered: a
// regular one and the anonymous one that startup falls back to.
void LoginTest::init()
{
    folder = std::make_unique<TestDataFolder>();
    ResetProgramState();
    Global::UserAccount.hardwareHash = TestMachineHash;

    host = std::make_unique<StandinHostServer>();
    port = host->Listen();
    service = new StandinLoginService(host.get());
    service->AddAccount("jan", Record("secret"));
    service->AddAccount("Anonymous", Record("Quiltwork"));
    site = std::make_unique<StandinWebSite>();
    QVERIFY(site->Listen());

    QSettings *settings = folder->settings();
    // The client is recreated only after the settings point at this test's port and site, so it
    // never keeps values from a previous test.
    UseStandinHost(*settings, port, site->Url());
    ZevraHostClient::ResetInstance();
}

// The client goes first, so its connection is dropped while the host server still exists. The rest
// is torn down in reverse order of creation.
void LoginTest::cleanup()
{
    ZevraHostClient::ResetInstance();
    site.reset();
    host.reset();
    folder.reset();
}

void LoginTest::UsePort(quint16 usedPort)
{
    folder->settings()->setValue("Connection/LSPort", usedPort);
    ZevraHostClient::ResetInstance();
}

// The spy exists before Login() is called, because Login() may emit loginStatus before it returns,
// as missingCredentials shows. A signal already caught ends the wait at once; otherwise the spy
// waits up to 5000 ms.
bool LoginTest::LogIn(UserAuth &auth)
{
    QSignalSpy spy(&auth, &UserAuth::loginStatus);
    auth.Login();
    return !spy.isEmpty() || spy.wait(5000);
}

// A first login from a fresh program state sends the typed credentials and the machine hash, with
// account id 0, since no account has logged in yet.
void LoginTest::requestCarriesCredentials()
{
    UserAuth auth(QString::fromUtf8("jan"), "secret");
    QVERIFY(LogIn(auth));
    QCOMPARE(auth.status, ZevraHostClient::LoggedIn);
    QCOMPARE(service->logins.size(), 1);
    const StandinLoginService::LoginRecord sent = service->logins.first();
    QCOMPARE(sent.login, QString("jan"));
    QCOMPARE(sent.password, QString("secret"));
    QCOMPARE(sent.hardwareHash, TestMachineHash);
    QCOMPARE(sent.accountId, 0);
    QCOMPARE(host->requests.first().command, qint8(1));
}

void LoginTest::missingCredentials_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::newRow("no login") << ""
                              << "secret";
    QTest::newRow("no password") << "jan"
                                 << "";
}

// With either field empty, the outcome is reported synchronously. The 100 ms wait gives any
// request that was sent anyway time to reach the host server before the check that none arrived.
void LoginTest::missingCredentials()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    UserAuth auth(login, password);
    QSignalSpy spy(&auth, &UserAuth::loginStatus);
    auth.Login();
    QCOMPARE(spy.count(), 1); // before Login() returns
    QCOMPARE(auth.status, ZevraHostClient::MissingCredentials);
    QTest::qWait(100);
    QVERIFY(host->requests.isEmpty());
}

// Each row sets the version byte of the answer, the premium flag and the expiry date; the fields
// read back must not depend on them. The row with -1 is sent as qint8(-1), the byte that an
// unsigned reader sees as 255.
void LoginTest::answer_data()
{
    QTest::addColumn<int>("answerVersion");
    QTest::addColumn<bool>("premium");
    QTest::addColumn<QDate>("expiry");
    QTest::newRow("version 3, free") << 3 << false << QDate(2027, 3, 4);
    QTest::newRow("version 2, free") << 2 << false << QDate(2027, 3, 4);
    QTest::newRow("version 2, no date") << 2 << false << QDate();
    QTest::newRow("version 3, no date") << 3 << false << QDate();
    QTest::newRow("version 0, premium") << 0 << true << QDate(1999, 12, 31);
    QTest::newRow("version 3, premium") << 3 << true << QDate(2030, 1, 1);
    QTest::newRow("version -1 reads as 255") << -1 << false << QDate(2027, 3, 4);
}

// Adding the regular account again with the row's flags and date must take the place of the record
// from init(), since every comparison below uses the row's values.
void LoginTest::answer()
{
    QFETCH(int, answerVersion);
    QFETCH(bool, premium);
    QFETCH(QDate, expiry);
    StandinLoginService::AccountRecord account = Record("secret", premium ? 0x02 : 0x00);
    account.expiryDate = expiry;
    service->AddAccount("jan", account);
    service->answerVersion = qint8(answerVersion);
    service->newestVersion = 2.05f;
    // Two file servers with different ids, address lists and free space, so that the order and
    // each field can be checked separately.
    service->fileServers = { { 3, "127.0.0.1:47001,47002", "a=1", true, true, 10, 20, 1000 },
        { 5, "127.0.0.1:47003", "a=2", false, true, 0, 0, 2000 } };
    service->freeDownloadLimit = 300;
    service->freeUploadLimit = 40;
    service->toolbarAd = { QString::fromUtf8("http://127.0.0.1/bar"), 7, 468, 60, 1 };
    // The popup id is sent as -2; the client must read it as the unsigned 16-bit value 0xFFFE.
    service->popupAd = { QString::fromUtf8("http://127.0.0.1/pop"), -2, 300, 250, 2 };
    service->popupInterval = 15;
    service->popupAtStart = true;

    UserAuth auth("jan", "secret");
    QVERIFY(LogIn(auth));
    QCOMPARE(auth.status, ZevraHostClient::LoggedIn);

    const ::Account &user = Global::UserAccount;
    QCOMPARE(user.login, QString("jan"));
    QCOMPARE(user.id, 42);
    QCOMPARE(user.expiryDate, expiry);
    QCOMPARE(user.transfer, 5000000000LL);
    QCOMPARE(user.points, 77);
    QCOMPARE(user.accountFlags, premium ? 0x02u : 0x00u);
    QCOMPARE(user.permissionFlags, 0x03u);
    QCOMPARE(user.moderatorValue, -3LL);
    QCOMPARE(user.maxUploadSize, 1LL << 32);
    QCOMPARE(user.email, QString("jan@example.com"));
    QCOMPARE(Global::NewestVersion, 2.05f);

    // The server list and the free limits are filled only by a successful login, as refusals()
    // confirms by finding them empty.
    const QList<Server> &servers = Servers::instance()->servers;
    QCOMPARE(servers.size(), 2);
    QCOMPARE(servers.at(0).id, 3);
    QCOMPARE(HostCrypto::Decrypt(servers.at(0).address).left(21), QByteArray("127.0.0.1:47001,47002"));
    QCOMPARE(servers.at(1).uploadEnabled, false);
    QCOMPARE(servers.at(1).freeSpace, 2000LL);
    QCOMPARE(Servers::instance()->freeDownloadLimit, 300);
    QCOMPARE(Servers::instance()->freeUploadLimit, 40);

    const AdFactoryStruct &ads = Global::AdFactory;
    // A premium account (flag 0x02) gets no ad data at all: the URL stays empty and the popup
    // interval stays 0, although the service sent both.
    if (premium) {
        QCOMPARE(ads.toolbarAd.url, QString());
        QCOMPARE(ads.popupInterval, 0);
    } else {
        QCOMPARE(ads.toolbarAd.url, QString("http://127.0.0.1/bar"));
        QCOMPARE(ads.toolbarAd.id, quint16(7));
        QCOMPARE(ads.toolbarAd.width, qint16(468));
        QCOMPARE(ads.popupAd.id, quint16(0xFFFE));
        QCOMPARE(ads.popupAd.type, quint8(2));
        QCOMPARE(ads.popupInterval, 15);
        QCOMPARE(ads.popupAtStart, true);
    }
    // A successful login also records the login name for crash reports. A default-constructed
    // UserAuth picks up the account that is logged in.
    QCOMPARE(CrashHandler::instance()->Field("Login").value, QByteArray("jan"));
    UserAuth current;
    QCOMPARE(current.login, QString("jan"));
}

// Rows with forced -1 leave the outcome to the credentials. The other rows force the status byte
// of the answer: 0 and 9 both map to UnknownError, 9 being past the known statuses.
void LoginTest::refusals_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("forced");
    QTest::addColumn<ZevraHostClient::LoginStatus>("status");
    QTest::newRow("unknown user") << "nobody"
                                  << "x" << -1 << ZevraHostClient::UnknownUser;
    QTest::newRow("wrong password") << "jan"
                                    << "wrong" << -1 << ZevraHostClient::WrongPassword;
    QTest::newRow("maintenance") << "jan"
                                 << "secret" << 6 << ZevraHostClient::Maintenance;
    QTest::newRow("too many sessions") << "jan"
                                       << "secret" << 7 << ZevraHostClient::TooManySessions;
    QTest::newRow("unknown error") << "jan"
                                   << "secret" << 0 << ZevraHostClient::UnknownError;
    QTest::newRow("status out of range") << "jan"
                                         << "secret" << 9 << ZevraHostClient::UnknownError;
}

// The service is loaded with servers, ads and a newest version, and InternalUserData is preset.
// The checks then show which of these a refused login applies and which it leaves alone.
void LoginTest::refusals()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(int, forced);
    service->forcedStatus = qint8(forced);
    service->fileServers = { { 3, "127.0.0.1:47001", "a=1", true, true, 0, 0, 1000 } };
    service->freeDownloadLimit = 300;
    service->toolbarAd.url = "http://127.0.0.1/bar";
    service->newestVersion = 2.5f;
    Global::InternalUserData = "kept";

    UserAuth auth(login, password);
    QVERIFY(LogIn(auth));
    QTEST(auth.status, "status");
    // The account part is stored all the same; nothing that only a
    // successful login brings.
    if (forced != 9) {
        // Skipped for status 9, whose answer is not read that far. For the unknown user the email
        // stays empty, since the service has no account record to send.
        QCOMPARE(Global::NewestVersion, 2.5f);
        QCOMPARE(Global::UserAccount.email, login == "nobody" ? QString() : QString("jan@example.com"));
    }
    QVERIFY(Servers::instance()->servers.isEmpty());
    QCOMPARE(Servers::instance()->freeDownloadLimit, 0);
    QCOMPARE(Global::AdFactory.toolbarAd.url, QString());
    QCOMPARE(CrashHandler::instance()->Field("Login").value, QByteArray());
    QCOMPARE(Global::InternalUserData, QString("kept"));
}

// 0x82 has its top bit set. Read as a signed byte and widened, it would set every high bit; ORed
// as an unsigned byte into the preset 0x100, it gives 0x182. 0x82 also includes the premium bit
// 0x02, so no ads are read.
void LoginTest::flagBytesAreNotSignExtended()
{
    service->AddAccount("jan", Record("secret", 0x82));
    Global::UserAccount.accountFlags = 0x100;
    Global::UserAccount.permissionFlags = 0xAB00;
    UserAuth auth("jan", "secret");
    QVERIFY(LogIn(auth));
    QCOMPARE(auth.status, ZevraHostClient::LoggedIn);
    QCOMPARE(Global::UserAccount.accountFlags, 0x182u);
    QCOMPARE(Global::UserAccount.permissionFlags, 0xAB03u);
    QCOMPARE(Global::AdFactory.toolbarAd.url, QString()); // premium: no ads were read
}

// The value is handed to the service as the point at which the answer is cut; the row names tell
// where each cut falls.
void LoginTest::cutAnswerChangesNothing_data()
{
    QTest::addColumn<int>("cut");
    QTest::newRow("inside the ads") << 1;
    QTest::newRow("inside the account") << 120;
}

// Unlike a refusal, a cut answer leaves everything at its reset value, even NewestVersion and the
// account id: nothing read before the cut is kept.
void LoginTest::cutAnswerChangesNothing()
{
    QFETCH(int, cut);
    service->cutAnswer = cut;
    service->newestVersion = 3;
    service->toolbarAd.url = "http://127.0.0.1/bar";
    UserAuth auth("jan", "secret");
    QVERIFY(LogIn(auth));
    QCOMPARE(auth.status, ZevraHostClient::UnknownError);
    QCOMPARE(Global::UserAccount.id, 0);
    QCOMPARE(Global::NewestVersion, 0.0f);
    QCOMPARE(Global::AdFactory.toolbarAd.url, QString());
    QCOMPARE(Global::InternalUserData, QString());
}

// Messages of two characters are not shown, while three are. Markup is shown as its literal text,
// and a silent login shows nothing.
void LoginTest::serverMessage_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("shown");
    QTest::newRow("two characters") << "ab" << false << false;
    QTest::newRow("three characters") << "abc" << false << true;
    QTest::newRow("markup stays text") << "<b>Servers</b> &amp; more" << false << true;
    QTest::newRow("silent") << "Maintenance tonight" << true << false;
}

// A message box is modal and would block the login. The timer fires every 10 ms, records the text
// and text format of the active box, and clicks OK so the login can go on. The timer stops when it
// goes out of scope.
void LoginTest::serverMessage()
{
    QFETCH(QString, message);
    QFETCH(bool, silent);
    QFETCH(bool, shown);
    service->message = message;

    QList<QPair<QString, Qt::TextFormat>> boxes;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            boxes.append({ box->text(), box->textFormat() });
            box->button(QMessageBox::Ok)->click();
        }
    });
    poll.start(10);

    UserAuth auth("jan", "secret");
    auth.silent = silent;
    QVERIFY(LogIn(auth));
    QCOMPARE(auth.status, ZevraHostClient::LoggedIn);
    QCOMPARE(boxes.size(), shown ? 1 : 0);
    if (shown) {
        QCOMPARE(boxes.first().first, message);
        QCOMPARE(boxes.first().second, Qt::PlainText);
    }
}

// Each row chooses how the connection fails. The expected text only has to appear within the shown
// message, because QVERIFY2 checks it with contains().
void LoginTest::connectionFailure_data()
{
    QTest::addColumn<QString>("hostName");
    QTest::addColumn<bool>("mutedProxy"); // the only port is a proxy that never replies
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("text");
    QTest::newRow("refused") << "127.0.0.1" << false << false
                             << "Could not connect to server. Try again in few minutes.";
    QTest::newRow("no host name") << "" << false << false
                                  << "Zevra server has not been found. Make sure that your internet connection is "
                                     "working properly.";
    QTest::newRow("any other error") << "127.0.0.1" << true << false
                                     << "Server error occurred: The connection timed out.";
    QTest::newRow("silent") << "127.0.0.1" << false << true << "";
}

// In the mutedProxy rows, a QTcpServer accepts connections but never answers. With the tunnel
// pointed at it and a 200 ms tunnel timeout, the failure is a timeout rather than a refusal.
void LoginTest::connectionFailure()
{
    QFETCH(QString, hostName);
    QFETCH(bool, mutedProxy);
    QFETCH(bool, silent);
    QFETCH(QString, text);
    folder->settings()->setValue("Connection/HostName", hostName);
    QTcpServer proxy;
    if (mutedProxy) {
        QVERIFY(proxy.listen(QHostAddress::LocalHost));
        folder->settings()->setValue("Connection/TunnelPort", proxy.serverPort());
        folder->settings()->setValue("Connection/TunnelTimeout", 200);
    }
    // ClosedPort() gives a port nothing listens on, so the connection is refused.
    UsePort(mutedProxy ? proxy.serverPort() : ClosedPort());
    // The answerer clicks OK on one expected box and records each box in seen. The silent row
    // queues no answer and expects no box.
    ModalAnswerer answerer;
    if (!silent)
        answerer.answer("OK");
    UserAuth auth("jan", "secret");
    auth.silent = silent;
    QVERIFY(LogIn(auth));
    QCOMPARE(auth.status, ZevraHostClient::ConnectionError);
    QCOMPARE(answerer.seen.size(), silent ? 0 : 1);
    if (!silent) {
        QCOMPARE(answerer.seen.first().title, QString("Zevra server"));
        QVERIFY2(answerer.seen.first().text.contains(text), qPrintable(answerer.seen.first().text));
    }
}

// The answer is held back 200 ms. The test waits until the request has reached the host, then
// deletes the UserAuth. After 400 ms the late answer has arrived with nobody to take it, and a new
// login on the same client must still succeed.
void LoginTest::destroyedBeforeAnswer()
{
    host->answerDelay = 200;
    auto *auth = new UserAuth("jan", "secret");
    auth->Login();
    QTRY_COMPARE_WITH_TIMEOUT(host->requests.size(), 1, 5000);
    delete auth;
    QTest::qWait(400); // the answer arrives for nobody
    UserAuth next("jan", "secret");
    QVERIFY(LogIn(next));
    QCOMPARE(next.status, ZevraHostClient::LoggedIn);
}

// The first row drops the connection once the start has finished. The second loses the anonymous
// answer and closes the connection while the start still waits for it.
void LoginTest::silentReloginSendsTheAccountThatLoggedIn_data()
{
    QTest::addColumn<bool>("duringStart");
    QTest::newRow("after the start") << false;
    QTest::newRow("while the anonymous login waits") << true;
}

void LoginTest::silentReloginSendsTheAccountThatLoggedIn()
{
    // The stored account is refused; the start logs in anonymously, and a
    // reconnection logs in anonymously again, never with the refused account.
    QFETCH(bool, duringStart);
    // Stores encrypted credentials with a wrong password, so the first login of the start is
    // refused.
    folder->settings()->setValue("Main/UserData", UserAuth("jan", "wrong").Encrypt());
    if (duringStart) {
        // The anonymous answer is lost with the connection and asked for again.
        connect(service, &StandinLoginService::loginAnswered, this, [this] {
            if (service->logins.size() == 1)
                host->dropAnswers = 1;
            else if (service->logins.size() == 2)
                QTimer::singleShot(0, host.get(), &StandinHostServer::CloseConnections);
        });
    }
    // Constructing the window runs the whole start login, so the sent logins can be checked right
    // after the constructor returns.
    Zevra window;
    QVERIFY(window.isEnabled());
    if (!duringStart) {
        QCOMPARE(service->logins.size(), 2);
        QCOMPARE(service->logins.at(1).login, QString("Anonymous"));
        host->CloseConnections();
    }
    // Exactly three logins: the refused stored one and two anonymous ones. The 100 ms wait makes
    // sure no fourth attempt follows.
    QTRY_COMPARE_WITH_TIMEOUT(service->logins.size(), 3, 5000);
    QTest::qWait(100);
    QCOMPARE(service->logins.size(), 3);
    for (int i = 1; i < 3; ++i) {
        QCOMPARE(service->logins.at(i).login, QString("Anonymous"));
        QCOMPARE(service->logins.at(i).password, QString("Quiltwork"));
    }
    QCOMPARE(Global::UserAccount.login, QString("Anonymous"));
    // The refused credentials stay stored unchanged; the anonymous relogin does not overwrite
    // them.
    QCOMPARE(folder->settings()->value("Main/UserData").toString(), UserAuth("jan", "wrong").Encrypt());
}

// Each row gives the stored password, whether the anonymous account is accepted, how the host
// behaves, the logins that reach it in order, whether the window ends enabled, and the one message
// expected.
void LoginTest::startupLogin_data()
{
    QTest::addColumn<QString>("storedPassword"); // empty: nothing stored
    QTest::addColumn<bool>("anonymousAccepted");
    QTest::addColumn<QString>("host"); // "up", "down" (nothing listens) or "silent" (never answers)
    QTest::addColumn<QStringList>("logins");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("message");

    QTest::newRow("stored account") << "secret" << true << "up" << QStringList { "jan" } << true << "";
    QTest::newRow("nothing stored") << "" << true << "up" << QStringList { "Anonymous" } << true << "";
    QTest::newRow("stored refused") << "wrong" << true << "up" << QStringList { "jan", "Anonymous" } << true << "";
    QTest::newRow("both refused") << "wrong" << false << "up" << QStringList { "jan", "Anonymous" } << false << "";
    QTest::newRow("no connection") << "secret" << true << "down" << QStringList() << false
                                   << "Could not connect to server. Try again in few minutes.";
    QTest::newRow("no answer") << "secret" << true << "silent" << QStringList { "jan" } << false
                               << "Server error occurred: The server did not answer in time.";
    QTest::newRow("no answer, anonymous") << "" << true << "silent" << QStringList { "Anonymous" } << false
                                          << "Server error occurred: The server did not answer in time.";
}

// An empty stored password means nothing is written to Main/UserData, and the stored settings
// value is expected to stay a null string.
void LoginTest::startupLogin()
{
    QFETCH(QString, storedPassword);
    QFETCH(bool, anonymousAccepted);
    QFETCH(QString, host);
    QFETCH(QStringList, logins);
    QFETCH(bool, enabled);
    QFETCH(QString, message);
    const QString stored = storedPassword.isEmpty() ? QString() : UserAuth("jan", storedPassword).Encrypt();
    if (!stored.isEmpty())
        folder->settings()->setValue("Main/UserData", stored);
    if (!anonymousAccepted)
        service->AddAccount("Anonymous", Record("Quiltwork", 0, 6));
    if (host == "down")
        UsePort(ClosedPort());
    QElapsedTimer sinceStart;
    sinceStart.start();
    // The host delays its answer 2000 ms, twice the 1000 ms login timeout, so the start gives up
    // first.
    if (host == "silent") {
        // The answer comes, but only after the start has given up; the time
        // allowed is still enough for the login to reach the host on a
        // loaded machine.
        this->host->answerDelay = 2000;
        folder->settings()->setValue("Connection/LoginTimeout", 1000);
    }
    ModalAnswerer answerer;
    if (!message.isEmpty())
        answerer.answer("OK");

    // The window is disabled exactly when the start was aborted, and both are checked against the
    // row.
    Zevra window;
    QCOMPARE(window.isEnabled(), enabled);
    QCOMPARE(Global::ProgramState.startupAborted, !enabled);
    QStringList sent;
    for (const StandinLoginService::LoginRecord &login : qAsConst(service->logins))
        sent << login.login;
    QCOMPARE(sent, logins);
    // After a successful start, the account in use is the last one that was sent.
    if (enabled)
        QCOMPARE(UserAuth().login, logins.last());
    // A refused stored account is not forgotten: the next start tries it again.
    QCOMPARE(folder->settings()->value("Main/UserData").toString(), stored);
    QCOMPARE(answerer.seen.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty())
        QCOMPARE(answerer.seen.first().text, message);

    // An answer that comes after the start gave up changes nothing.
    if (host == "silent") {
        // Waits until 2300 ms after the start, past the 2000 ms delay, so the late answer surely
        // arrives. For example, if 1200 ms have passed, it waits another 1100 ms. qMax keeps the
        // wait from going negative on a slow start. The account id must still be the reset 0.
        QTest::qWait(int(qMax(qint64(0), 2300 - sinceStart.elapsed())));
        QCOMPARE(Global::UserAccount.id, 0);
    }
}

// The rows treat 1.99 as this copy's version: 1.99 and 1.5 start nothing, while 1.991 already
// starts an update. Only the 200 status is accepted; 203 fails like 404.
void LoginTest::startupUpdate_data()
{
    QTest::addColumn<float>("newest");
    QTest::addColumn<int>("httpStatus");
    // "blocked": folders stand where the new file and its "_old" go; "cut":
    // the site closes half-way; "silent": it never answers; "trickle": it
    // sends on and on, too slowly to end within the download's deadline;
    // "too large": the new program is larger than the download may be;
    // "limited": the process may not write files past half the new
    // program's size; "plain http": the site is another machine's, without
    // https; "installed": the program lies in an installation, whose folder
    // root may write.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("started");
    // What the user is told: "failed" (the download failed), "newer" (a
    // newer version exists that this copy cannot install), or nothing.
    QTest::addColumn<QString>("told");
    QTest::newRow("same version") << 1.99f << 200 << "" << false << "";
    QTest::newRow("older version") << 1.5f << 200 << "" << false << "";
    QTest::newRow("newer version") << 1.991f << 200 << "" << true << "";
    QTest::newRow("not found") << 2.0f << 404 << "" << false << "failed";
    QTest::newRow("another success status") << 2.0f << 203 << "" << false << "failed";
    QTest::newRow("cut short") << 2.0f << 200 << "cut" << false << "failed";
    QTest::newRow("site silent") << 2.0f << 200 << "silent" << false << "failed";
    QTest::newRow("site trickles") << 2.0f << 200 << "trickle" << false << "failed";
    QTest::newRow("larger than allowed") << 2.0f << 200 << "too large" << false << "failed";
    // An installed copy: the start goes on with this version.
    QTest::newRow("file cannot be created") << 2.0f << 200 << "blocked" << false << "newer";
    QTest::newRow("file cannot be written whole") << 2.0f << 200 << "limited" << false << "newer";
    // Nothing is fetched where anybody on the way could change it.
    QTest::newRow("plain http to another machine") << 2.0f << 200 << "plain http" << false << "newer";
    QTest::newRow("installed, in a folder it may write") << 2.0f << 200 << "installed" << false << "newer";
}

// The update runs inside the window constructor. Each row sets the newest version and one fault,
// then checks whether the new program was started, what the user was told, what was requested, and
// which files are left beside the program.
void LoginTest::startupUpdate()
{
    QFETCH(float, newest);
    QFETCH(int, httpStatus);
    QFETCH(QString, fault);
    QFETCH(bool, started);
    QFETCH(QString, told);
    service->newestVersion = newest;
    // The new program notes how it was started.
    QFile recorder(ARGS_RECORDER);
    QVERIFY(recorder.open(QIODevice::ReadOnly));
    const QByteArray program = recorder.readAll();
    site->SetPage("/updates/Zevra-mac", program);
    site->pathKnobs["/updates/Zevra-mac"].status = httpStatus;
    // The recorder ends as soon as it has noted its arguments, where a new
    // version would take this program's place: how a start is watched is
    // tst_startup's matter, so the start is not watched here.
    folder->settings()->setValue("Connection/UpdateStartTimeout", 0);
    // The site closes the connection after half of the program has been sent.
    if (fault == "cut")
        site->cutAfter = program.size() / 2;
    if (fault == "silent") {
        site->silent = true;
        // The site never answers, and the 300 ms update timeout ends the wait.
        folder->settings()->setValue("Connection/UpdateTimeout", 300);
    }
    if (fault == "trickle") {
        // Some bytes every 20 ms: never a stall, and whole only after 4 s.
        site->feeds.Set("/updates/Zevra-mac", { 200, {}, QByteArray(2000, 'x'), 0 });
        site->feeds.dripBytes = 10;
        site->feeds.dripIntervalMs = 20;
        // The deadline of 500 ms is far below the time the drip needs to finish, while each 20 ms
        // gap stays short enough not to count as a stall.
        folder->settings()->setValue("Connection/UpdateDeadline", 500);
    }
    if (fault == "too large")
        folder->settings()->setValue("Connection/UpdateMaxBytes", program.size() - 1);
    const char *const farSite = "update.zevra.example";
    if (fault == "plain http") {
        // Its web requests would go through the stand-in site, seen there.
        QNetworkProxyFactory::setApplicationProxyFactory(new ProxyFor(farSite, site->Url().port()));
        folder->settings()->setValue("Connection/WebSite", QString("http://") + farSite);
    }
    // Removes the proxy factory when the function returns, including an early return from a failed
    // QVERIFY, so later tests connect directly.
    const auto noProxy = qScopeGuard([] { QNetworkProxyFactory::setApplicationProxyFactory(nullptr); });
    if (fault == "installed")
        QVERIFY(QDir().mkpath(Tools::instance()->InstalledTranslationsFolder()));
    // Nothing is fetched, and what lies beside the program stays as it was.
    const bool untouched = fault == "plain http" || fault == "installed";
    // The float is widened to double and printed with 'g' and 6 digits, so 2.0f gives
    // "Zevra_new-v2" and 1.991f gives "Zevra_new-v1.991".
    const QString name = "Zevra_new-v" + QString::number(double(newest), 'g', 6);
    const QString file = folder->appDir() + "/" + name;
    // Folders in place of the new file and of its "_old" name make creating the file fail. The
    // "kept" entry keeps the "_old" folder from being empty.
    if (fault == "blocked") {
        QVERIFY(QDir().mkpath(file));
        QVERIFY(QDir().mkpath(file + "_old/kept"));
    } else if (newest > 1.99f) {
        // Files of earlier tries, which are no use to any later one.
        WriteFile(file, "earlier");
        WriteFile(file + "_old", "older");
    }

    ModalAnswerer answerer;
    if (!told.isEmpty())
        answerer.answer("OK");
    std::unique_ptr<Zevra> window;
    // The start runs inside the constructor, so only the constructor runs under the limit.
    // Afterwards the old limit and the old SIGXFSZ handler are put back. The file size limit is
    // half the program's size.
    if (fault == "limited") {
        // Writes past the limit fail (EFBIG) instead of ending the process.
        struct rlimit old;
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
        struct rlimit limited = old;
        limited.rlim_cur = rlim_t(program.size() / 2);
        const sighandler_t oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        window = std::make_unique<Zevra>();
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::signal(SIGXFSZ, oldHandler);
    } else {
        window = std::make_unique<Zevra>();
    }
    // The start goes on unless the new version was started.
    QCOMPARE(window->isEnabled(), !started);
    QCOMPARE(Global::ProgramState.startupAborted, started);
    QCOMPARE(answerer.seen.size(), told.isEmpty() ? 0 : 1);
    if (told == "failed")
        QVERIFY2(
            answerer.seen.first().text.contains("could not be downloaded"), qPrintable(answerer.seen.first().text));
    if (told == "newer")
        QVERIFY2(answerer.seen.first().text.contains("Zevra 2 is available"), qPrintable(answerer.seen.first().text));
    // No request may name farSite, and the untouched rows may not request any update path at all.
    for (const QByteArray &line : qAsConst(site->requestLines))
        QVERIFY2(!line.contains(farSite) && !(untouched && line.contains("/updates/")), line.constData());
    // Where nothing is fetched, the leftover file keeps its content. Elsewhere, a regular file
    // under the new name exists only when the update was started; the leftovers of earlier tries
    // are gone.
    if (untouched)
        QCOMPARE(ReadFile(file), QByteArray("earlier")); // left as it was
    else
        QCOMPARE(QFileInfo(file).isFile(), started);
    if (started) {
        // The whole program was written, and its mode is the process's new-file mode plus the
        // execute bits for everyone.
        QCOMPARE(QFileInfo(file).size(), qint64(program.size()));
        // Executable, and readable as any file its user makes.
        QCOMPARE(UnixMode(file), NewFileMode() | 0111);
        // Started to take this program's place.
        QFile arguments(file + ".args");
        // The recorder writes its arguments asynchronously, so the test waits up to 10 s for a
        // non-empty file. It expects the word update and this program's path, one per line.
        QVERIFY(QTest::qWaitFor([&] { return arguments.size() > 0; }, 10000));
        QVERIFY(arguments.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(arguments.readAll()), "update\n" + CrashHandler::instance()->ProgramPath() + "\n");
    }
    // Nothing half-written is left behind under any name, nor what earlier
    // tries left. (The started program's notes are the only other file.)
    QStringList expected;
    // The started rows leave the new program and its argument notes. The untouched and blocked
    // rows leave the two planted entries. The listing is compared only when newest > 1.99, the
    // rows where entries were planted.
    if (started)
        expected = QStringList { name, name + ".args" };
    if (untouched || fault == "blocked")
        expected = QStringList { name, name + "_old" };
    if (newest > 1.99f)
        QCOMPARE(
            QDir(folder->appDir()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name), expected);

    // A newer version this copy cannot install is told of once.
    if (told == "newer" && fault != "limited") {
        window.reset();
        ResetProgramState();
        Global::UserAccount.hardwareHash = TestMachineHash;
        answerer.answer("OK");
        window = std::make_unique<Zevra>();
        QVERIFY(window->isEnabled());
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.pending(), 1);
    }
}

// QTEST_MAIN creates the application object and runs every private slot of LoginTest in order,
// with init() and cleanup() around each.
QTEST_MAIN(LoginTest)
#include "tst_login.moc"
