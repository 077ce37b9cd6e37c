/*
 * Tests the account dialog against m_site, with a FakeMainWindow that parents every dialog opened
 * through open(). Each test fills Global::UserAccount or the settings first, then opens an
 * AccountInfo that deletes itself when closed. A click on a page button goes through a web login
 * to m_site, which keeps each login form in loginForms, and the opened page is collected by
 * m_urls. Log-out is checked both for what it removes from the settings and for its call to
 * UpdateAccountStatus, which must come only after the click has returned.
 */
#include "core/Global.h"
#include "core/ServiceConfig.h"
#include "dialogs/AccountInfo.h"
#include "standin/StandinWebSite.h"
#include "support/ProgramState.h"
#include "support/Screenshot.h"
#include "support/TestDataFolder.h"
#include "support/UrlCapture.h"
#include "transfer/Servers.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

namespace {
// Stands for the main window: records when its account status is updated.
class FakeMainWindow : public QWidget
{
    Q_OBJECT

public:
    // The silent argument of each call, in order.
    QList<bool> updates;
    // Set by the test only around the log-out click.
    bool insideLogout = false;
    // Becomes true if any update arrives while insideLogout is set, that is, during the click
    // itself.
    bool calledInsideLogout = false;

public slots:
    void UpdateAccountStatus(bool silent)
    {
        // Once true, it stays true for later calls.
        calledInsideLogout = calledInsideLogout || insideLogout;
        updates << silent;
    }
};
} // namespace

// The account dialog: what it shows, the pages it opens, the log-out.
class TestAccountInfo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsTheAccount_data();
    void showsTheAccount();
    void buttonsOpenSignedInPages_data();
    void buttonsOpenSignedInPages();
    void waitingForTheWebLoginHoldsTheDialog();
    void logoutForgetsOnlyTheStoredLogin();

private:
    AccountInfo *open();

    std::unique_ptr<TestDataFolder> m_data;
    std::unique_ptr<StandinWebSite> m_site;
    std::unique_ptr<UrlCapture> m_urls;
    std::unique_ptr<FakeMainWindow> m_window;
};

void TestAccountInfo::init()
{
    m_data = std::make_unique<TestDataFolder>();
    m_site = std::make_unique<StandinWebSite>();
    QVERIFY(m_site->Listen() != 0);
    // With this account, the page buttons' web login succeeds unless a test changes the login
    // answer.
    m_site->AddAccount(ServiceConfig::AnonymousLogin(), ServiceConfig::AnonymousPassword());
    m_data->settings()->setValue(QStringLiteral("Connection/WebSite"), m_site->Url().toString());
    m_urls = std::make_unique<UrlCapture>();
    ResetProgramState();
    // The free account's tooltip reports this as "Download speed: 100 KB/s".
    Servers::instance()->freeDownloadLimit = 100;
    m_window = std::make_unique<FakeMainWindow>();
}

void TestAccountInfo::cleanup()
{
    m_window.reset(); // and the dialogs it parents
    m_urls.reset();
    m_site.reset();
    m_data.reset();
}

AccountInfo *TestAccountInfo::open()
{
    // Parented to the fake window, so cleanup removes it even if a test never closes it.
    // WA_DeleteOnClose lets tests watch it vanish through a QPointer.
    auto *dialog = new AccountInfo(m_window.get());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}

void TestAccountInfo::showsTheAccount_data()
{
    QTest::addColumn<bool>("premium");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QDate>("expiry");
    QTest::addColumn<qint64>("transfer");
    QTest::addColumn<int>("points");
    QTest::addColumn<QString>("expiryText");
    QTest::addColumn<QString>("transferText");

    // 5 × 1024³ bytes show as "5.00 GB" and the expiry in ISO form. An invalid date gives empty
    // text.
    QTest::newRow("premium") << true << "ann@example.org" << QDate(2027, 3, 9) << qint64(5) * 1024 * 1024 * 1024 << 120
                             << "2027-03-09"
                             << "<span style=\"font-size: 16px;\">5.00 </span> GB";
    QTest::newRow("free, no transfer") << false << "bob@example.org" << QDate() << qint64(0) << 1 << QString()
                                       << "<span style=\"font-size: 16px;\">0.00 </span> B";
    // Markup in the e-mail must show as characters, not formatting.
    QTest::newRow("markup in the e-mail") << false << "<b>eve</b>@example.org" << QDate() << qint64(1536) << 0
                                          << QString() << "<span style=\"font-size: 16px;\">1.50 </span> KB";
}

void TestAccountInfo::showsTheAccount()
{
    QFETCH(bool, premium);
    QFETCH(QString, email);
    QFETCH(QDate, expiry);
    QFETCH(qint64, transfer);
    QFETCH(int, points);
    QFETCH(QString, expiryText);
    QFETCH(QString, transferText);
    Account &account = Global::UserAccount;
    account.login = QStringLiteral("ann");
    account.email = email;
    account.accountFlags = premium ? quint32(Account::Premium) : 0u;
    account.expiryDate = expiry;
    account.transfer = transfer;
    account.points = points;

    AccountInfo *dialog = open();
    // The data tag becomes the file name; for example, "free, no transfer" gives
    // "account-info-free-no-transfer".
    SaveScreenshot(dialog,
        QStringLiteral("account-info-%1")
            .arg(QString::fromLatin1(QTest::currentDataTag())
                     .replace(QLatin1Char(' '), QLatin1Char('-'))
                     .remove(QLatin1Char(','))));
    // The title is built from the login.
    QCOMPARE(
        dialog->findChild<QGroupBox *>(QStringLiteral("groupBox_3"))->title(), QStringLiteral("ann - account details"));
    auto *mail = dialog->findChild<QLabel *>(QStringLiteral("label"));
    QCOMPARE(mail->text(), QStringLiteral("E-mail: ") + email);
    // The plain-text format is what keeps markup in the e-mail from being rendered.
    QCOMPARE(mail->textFormat(), Qt::PlainText);
    auto *type = dialog->findChild<QLabel *>(QStringLiteral("label_8"));
    QCOMPARE(type->text(), premium ? QStringLiteral("Premium") : QStringLiteral("Free"));
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("label_10"))->text(), expiryText);
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("label_4"))->text(), transferText);
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("label_6"))->text(),
        QStringLiteral("<span style=\"font-size: 16px;\">%1 </span> points").arg(points));
    // Premium accounts have no tooltip. Free ones name the speed limit and link to the payments
    // page under m_site's host.
    if (premium) {
        QCOMPARE(type->toolTip(), QString());
    } else {
        QVERIFY(type->toolTip().contains(QLatin1String("Download speed: 100 KB/s")));
        QVERIFY(type->toolTip().contains(
            QStringLiteral("<a href=\"%1/payments.html\">127.0.0.1</a>").arg(m_site->Url().toString())));
    }
}

void TestAccountInfo::buttonsOpenSignedInPages_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("loginWorks");

    // Every button is tried with a working web login and with a refused one.
    const QList<QPair<QString, QString>> buttons { { "buyTransfer", "/payments.html" },
        { "handOverTransfer", "/give_transfer.html" }, { "handOverPoints", "/give_points.html" },
        { "redeemPoints", "/redeem_points.html" } };
    for (const auto &button : buttons) {
        QTest::addRow("%s with guid", qPrintable(button.first)) << button.first << button.second << true;
        QTest::addRow("%s without", qPrintable(button.first)) << button.first << button.second << false;
    }
}

void TestAccountInfo::buttonsOpenSignedInPages()
{
    QFETCH(QString, button);
    QFETCH(QString, path);
    QFETCH(bool, loginWorks);
    // A 200 page saying the login failed counts as refused.
    if (!loginWorks)
        m_site->SetLoginAnswer(200, "<html><body>Wrong login or password</body></html>");

    AccountInfo *dialog = open();
    dialog->findChild<QPushButton *>(button)->click();
    // Each click posts exactly one login form.
    QCOMPARE(m_site->loginForms.size(), 1);
    QCOMPARE(m_urls->urls.size(), 1);
    const QUrl page = m_urls->urls.first();
    // The page lies on m_site at the button's path; the query is removed before comparing.
    QCOMPARE(page.adjusted(QUrl::RemoveQuery), QUrl(m_site->Url().toString() + path));
    const QString guid = QUrlQuery(page).queryItemValue(QStringLiteral("guid"));
    // guid is the only query item. It has 64 characters after a good login and is present but
    // empty after a refused one.
    QCOMPARE(QUrlQuery(page).queryItems().size(), 1);
    if (loginWorks)
        QCOMPARE(guid.size(), 64);
    else
        QCOMPARE(guid, QString());
}

void TestAccountInfo::waitingForTheWebLoginHoldsTheDialog()
{
    // The site never answers, so the login waits out the 500 ms time-out.
    m_site->silent = true;
    m_data->settings()->setValue(QStringLiteral("Connection/WebLoginTimeout"), 500);
    QPointer<AccountInfo> dialog = open();
    bool checked = false;
    // Fires 100 ms in, while the click below is still waiting. The buttons are disabled, and both
    // close() and Escape are ignored.
    QTimer::singleShot(100, this, [&] {
        checked = true;
        QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("redeemPoints"))->isEnabled());
        QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("logoutButton"))->isEnabled());
        dialog->close();
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isVisible());
    });
    dialog->findChild<QPushButton *>(QStringLiteral("redeemPoints"))->click();
    // The timer must have run inside the click, which shows the click waited.
    QVERIFY(checked);
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->findChild<QPushButton *>(QStringLiteral("redeemPoints"))->isEnabled());
    // The page is still opened once after the wait ends.
    QCOMPARE(m_urls->urls.size(), 1);
    // Afterwards it closes as usual.
    dialog->close();
    // WA_DeleteOnClose deletes the dialog, which clears the QPointer.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 5000);
}

void TestAccountInfo::logoutForgetsOnlyTheStoredLogin()
{
    QSettings *settings = m_data->settings();
    // A stored login, plus two unrelated settings that must survive log-out.
    settings->setValue(QStringLiteral("Main/UserData"), QStringLiteral("c3RvcmVk"));
    settings->setValue(QStringLiteral("Main/ShowSplashScreen"), false);
    settings->setValue(QStringLiteral("Connection/Proxy/Port"), 8118);
    Global::InternalUserData = QStringLiteral("c3RvcmVk");

    QPointer<AccountInfo> dialog = open();
    // The flag brackets the click, so any update made during it is caught.
    m_window->insideLogout = true;
    dialog->findChild<QPushButton *>(QStringLiteral("logoutButton"))->click();
    m_window->insideLogout = false;

    QVERIFY(!settings->contains(QStringLiteral("Main/UserData")));
    QVERIFY(Global::InternalUserData.isEmpty());
    QCOMPARE(settings->value(QStringLiteral("Main/ShowSplashScreen")), QVariant(false));
    QCOMPARE(settings->value(QStringLiteral("Connection/Proxy/Port")).toInt(), 8118);
    // Right after the click, no update has arrived yet.
    QVERIFY(m_window->updates.isEmpty());
    // Exactly one update arrives later, with silent set to true.
    QTRY_COMPARE_WITH_TIMEOUT(m_window->updates, QList<bool> { true }, 5000);
    QVERIFY(!m_window->calledInsideLogout);
    // After log-out the dialog closes and deletes itself.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 5000);
}

QTEST_MAIN(TestAccountInfo)
#include "tst_accountinfo.moc"
