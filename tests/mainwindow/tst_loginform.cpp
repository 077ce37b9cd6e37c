// The login form of an anonymous session: what each login outcome tells,
// the "Remember password?" prompt and the stored credentials, logging the
// other sessions out, a lost answer, and the window after an account
// change: the form, the ads and the anonymous log-in again.
#include "WindowFixture.h"

#include "core/Global.h"
#include "core/ServiceConfig.h"
#include "core/Tools.h"
#include "core/UserAuth.h"
#include "dialogs/AdToolBar.h"
#include "dialogs/AdsPopup.h"
#include "mainwindow/Zevra.h"
#include "support/ModalAnswerer.h"
#include "support/ProgramState.h"
#include "support/Screenshot.h"
#include "widgets/MyHeaderButton.h"
#include "widgets/MyLineEdit.h"
#include "widgets/TransparentToolBar.h"

#include <QAbstractAnimation>
#include <QDataStream>
#include <QFile>
#include <QSettings>
#include <QTest>

namespace {
QLineEdit *Edit(Zevra &window, const char *name)
{
    // Returns null when the window has no login form. Callers that dereference the result must run
    // only while the form exists. The name is looked up among all of the form's descendants.
    return window.loginForm ? window.loginForm->findChild<QLineEdit *>(QLatin1String(name)) : nullptr;
}

// Requires a login form. It counts as free only when both edits and the first MyHeaderButton found
// in it are enabled. The tests treat this as the sign that a login attempt has ended, since the
// form is disabled while one is pending (see lostAnswerFreesTheForm).
bool FormEnabled(Zevra &window)
{
    return Edit(window, "loginEdit")->isEnabled() && Edit(window, "passEdit")->isEnabled()
        && window.loginForm->findChild<MyHeaderButton *>()->isEnabled();
}

QWidget *Prompt(Zevra &window)
{
    // Only the window's direct children are searched, so a widget named loginPrompt nested deeper
    // is not found. The result is null while no prompt is up.
    return window.findChild<QWidget *>("loginPrompt", Qt::FindDirectChildrenOnly);
}

QPushButton *PromptButton(Zevra &window, const QString &text)
{
    // Needs a prompt to be up, since Prompt's result is dereferenced. A button matches only on its
    // exact text, such as "Yes" or "No"; null when none matches.
    const QList<MyHeaderButton *> buttons = Prompt(window)->findChildren<MyHeaderButton *>();
    for (MyHeaderButton *button : buttons) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Counts, while it exists, Qt's warnings of an animation whose target is
// gone.
struct TargetlessAnimations
{
    TargetlessAnimations()
    {
        // The static count is reset here, so each instance counts from zero. Two instances alive
        // at once would share the same count and the same saved handler.
        count = 0;
        previous = qInstallMessageHandler(&Handle);
    }
    // Puts back the handler that was installed before this one.
    ~TargetlessAnimations() { qInstallMessageHandler(previous); }
    // Static because qInstallMessageHandler takes a plain function pointer, so all state lives in
    // the static members.
    static void Handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (message.contains(QLatin1String("Changing state of an animation without target")))
            ++count;
        // Each message is passed on to the earlier handler, so the test output still shows it.
        if (previous)
            previous(type, context, message);
    }
    static inline int count = 0;
    static inline QtMessageHandler previous = nullptr;
};
} // namespace

// Each test runs against a fresh fixture and window from init, which cleanup destroys.
class LoginFormTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void outcomes_data();
    void outcomes();
    void refusedPortShowsTheLoginsMessageOnly();
    void returnBringsThePrompt();
    void rememberedOrNot_data();
    void rememberedOrNot();
    void tooManySessions_data();
    void tooManySessions();
    void lostAnswerFreesTheForm();
    void premiumRemovesFormAndAds();
    void secondPreparationOnlyShows();
    void reloginWithNothingStoredIsAnonymous();
    void screenshot();

private:
    // Fills the form and logs in; false when the outcome did not come.
    bool LogInFromForm(const QString &login, const QString &password, bool remember = false);

    std::unique_ptr<WindowFixture> world;
    // Reset before world in cleanup, because the window was opened from that fixture.
    std::unique_ptr<Zevra> window;
};

void LoginFormTest::init()
{
    world = std::make_unique<WindowFixture>();
    window = world->Open();
    // Every test starts from an anonymous session, in which the form exists.
    QVERIFY(window->loginForm);
}

void LoginFormTest::cleanup()
{
    window.reset();
    world.reset();
}

// The wait lasts 5000 ms. It ends either when the form is gone, which happens after a named login
// succeeds, or when the form is enabled again after any other outcome.
bool LoginFormTest::LogInFromForm(const QString &login, const QString &password, bool remember)
{
    Edit(*window, "loginEdit")->setText(login);
    Edit(*window, "passEdit")->setText(password);
    // Login takes the remember choice directly, without the prompt that Return brings.
    window->Login(remember);
    // The outcome is in once the form is free again.
    return QTest::qWaitFor([this] { return !window->loginForm || FormEnabled(*window); }, 5000);
}

void LoginFormTest::outcomes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("account"); // "premium", "expired", "free" or "anonymous"
    QTest::addColumn<QString>("title"); // empty: no box
    QTest::addColumn<QString>("text"); // what the box's text starts with
    // The premium row expects the expiry date shown as tomorrow, in yyyy-MM-dd form.
    const QString tomorrow = QDate::currentDate().addDays(1).toString("yyyy-MM-dd");
    QTest::newRow("0 unknown error") << 0 << "free"
                                     << "Unknown error"
                                     << "Unknown error occurred.";
    QTest::newRow("1 premium") << 1 << "premium"
                               << "Logged in successfully"
                               << "Logged in successfully. Premium account expires after <b style=\"color: "
                                  "green;\">"
            + tomorrow + "</b>.";
    // An expired premium account is told its transfer left instead: 5000000000 bytes, in
    // ReadableSize's wording.
    QTest::newRow("1 premium, expired") << 1 << "expired"
                                        << "Logged in successfully"
                                        << "Logged in successfully. You have <b style=\"color: green;\">"
            + Tools::instance()->ReadableSize(5000000000LL) + "</b> transfer left.";
    QTest::newRow("1 free") << 1 << "free"
                            << "Logged in successfully"
                            << "Logged in successfully as free account.";
    // An empty title means that no box is expected at all.
    QTest::newRow("1 anonymous") << 1 << "anonymous"
                                 << ""
                                 << "";
    QTest::newRow("3 missing credentials") << 3 << "free"
                                           << "Enter login and password"
                                           << "Both fields must be filled!";
    QTest::newRow("4 unknown user") << 4 << "free"
                                    << "Incorrect login"
                                    << "Username not found in our database.";
    QTest::newRow("5 wrong password") << 5 << "free"
                                      << "Incorrect login or password"
                                      << "Login and password doesn't match.";
    QTest::newRow("6 maintenance") << 6 << "free"
                                   << "Server unavailable"
                                   << "Zevra's servers are being maintenanced.";
    // outcomes answers this box with "No", so no logout request is sent; tooManySessions covers
    // both answers.
    QTest::newRow("7 too many sessions") << 7 << "free"
                                         << "Too many users on this account."
                                         << "Maximum number of users logged in simultaneously";
}

void LoginFormTest::outcomes()
{
    QFETCH(int, status);
    QFETCH(QString, account);
    QFETCH(QString, title);
    QFETCH(QString, text);
    // A free account gets the flags 0x01; every other kind gets 0x02, as passed to
    // WindowFixture::Record.
    quint8 flags = account == "free" ? 0x01 : 0x02;
    StandinLoginService::AccountRecord record = WindowFixture::Record("secret", flags);
    if (account == "expired")
        record.expiryDate = QDate::currentDate().addDays(-1);
    world->service->AddAccount("jan", record);
    if (status != 1 && status != 3)
        world->service->forcedStatus = qint8(status);
    ModalAnswerer answerer;
    // An answer is set up only when a box is expected; otherwise answerer.seen must stay empty.
    if (!title.isEmpty())
        answerer.answer(status == 7 ? "No" : "OK");

    const bool anonymous = account == "anonymous";
    QVERIFY(LogInFromForm(anonymous ? ServiceConfig::AnonymousLogin() : "jan",
        status == 3     ? QString()
            : anonymous ? ServiceConfig::AnonymousPassword()
                        : "secret"));
    // A short wait lets a box that follows the freed form still appear before the count is
    // checked.
    QTest::qWait(50);

    QCOMPARE(answerer.seen.size(), title.isEmpty() ? 0 : 1);
    if (!title.isEmpty()) {
        QCOMPARE(answerer.seen.first().title, title);
        QVERIFY2(answerer.seen.first().text.contains(text), qPrintable(answerer.seen.first().text));
    }
    // A login leaves the form only for a named account.
    QCOMPARE(bool(window->loginForm), status != 1 || anonymous);
    if (window->loginForm)
        QVERIFY(FormEnabled(*window));
}

void LoginFormTest::refusedPortShowsTheLoginsMessageOnly()
{
    world->folder.settings()->setValue("Connection/LoginTimeout", 1500);
    // The login service's port is read from the settings, then refused, and the open connections
    // are closed, so the login cannot reach the service.
    const quint16 port = quint16(world->folder.settings()->value("Connection/LSPort").toInt());
    world->host->Refuse(port);
    world->host->CloseConnections();
    ModalAnswerer answerer;
    // Two answers are queued, but only one box may appear; the spare one keeps a second box from
    // blocking the test.
    answerer.answer("OK");
    answerer.answer("OK");

    QVERIFY(LogInFromForm("jan", "secret"));
    QTest::qWait(100);

    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().title, QString("Zevra server"));
    QVERIFY(FormEnabled(*window));
    // A failed login stores no credentials.
    QVERIFY(!world->folder.settings()->contains("Main/UserData"));
}

void LoginFormTest::returnBringsThePrompt()
{
    QVERIFY(!Prompt(*window));
    window->show();
    QTest::keyClick(Edit(*window, "passEdit"), Qt::Key_Return);
    // Return in the password edit brings the remember prompt rather than logging in at once.
    QVERIFY(Prompt(*window));
    QVERIFY(PromptButton(*window, "Yes"));
    QVERIFY(PromptButton(*window, "No"));
    // A second Return while it is up brings no second one.
    QTest::keyClick(Edit(*window, "loginEdit"), Qt::Key_Return);
    // Counted with findChildren, because Prompt returns only the first match and would hide a
    // duplicate.
    QCOMPARE(window->findChildren<QWidget *>("loginPrompt", Qt::FindDirectChildrenOnly).size(), 1);
}

void LoginFormTest::rememberedOrNot_data()
{
    QTest::addColumn<QString>("answer"); // a button, or "Escape"
    QTest::addColumn<bool>("stored");
    QTest::newRow("Yes") << "Yes" << true;
    QTest::newRow("No") << "No" << false;
    QTest::newRow("Escape") << "Escape" << false;
}

void LoginFormTest::rememberedOrNot()
{
    QFETCH(QString, answer);
    QFETCH(bool, stored);
    const TargetlessAnimations targetless;
    world->service->AddAccount("jan", WindowFixture::Record("secret", 0x02));
    QSettings *settings = world->folder.settings();
    // Seeded beforehand, so the "No" and "Escape" rows prove that an earlier stored login is
    // removed, not just left unwritten.
    settings->setValue("Main/UserData", "left by an earlier login");
    ModalAnswerer answerer;
    answerer.answer("OK");
    window->show();
    Edit(*window, "loginEdit")->setText("jan");
    Edit(*window, "passEdit")->setText("secret");
    QTest::keyClick(Edit(*window, "passEdit"), Qt::Key_Return);
    QVERIFY(Prompt(*window));
    if (answer == "Escape")
        QTest::keyClick(PromptButton(*window, "Yes"), Qt::Key_Escape);
    else
        PromptButton(*window, answer)->click();

    QTRY_VERIFY_WITH_TIMEOUT(!window->loginForm, 5000);
    QCOMPARE(Global::UserAccount.login, QString("jan"));
    QCOMPARE(settings->contains("Main/UserData"), stored);
    if (stored)
        QCOMPARE(settings->value("Main/UserData").toString(), UserAuth("jan", "secret").Encrypt());
    // Synced so the file on disk is complete before its raw bytes are searched for the plain
    // password.
    settings->sync();
    QFile file(settings->fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("secret"));
    QTRY_VERIFY_WITH_TIMEOUT(!Prompt(*window), 2000);
    // The prompt's slides have ended, none of them on a form that is gone.
    QTRY_VERIFY_WITH_TIMEOUT(window->findChildren<QAbstractAnimation *>().isEmpty(), 3000);
    QCOMPARE(targetless.count, 0);
}

void LoginFormTest::tooManySessions_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("sent");
    QTest::newRow("Yes") << "Yes" << true;
    QTest::newRow("No") << "No" << false;
}

void LoginFormTest::tooManySessions()
{
    QFETCH(QString, answer);
    QFETCH(bool, sent);
    // Status 7 is forced whatever the account, so no account is added.
    world->service->forcedStatus = 7;
    ModalAnswerer answerer;
    answerer.answer(answer);

    QVERIFY(LogInFromForm("jan", "secret"));
    QTest::qWait(200);

    QList<QByteArray> logouts;
    for (const StandinHostRequest &request : qAsConst(world->host->requests)) {
        if (request.command == 2)
            logouts << request.body;
    }
    QCOMPARE(logouts.size(), sent ? 1 : 0);
    if (sent) {
        QDataStream in(logouts.first());
        // The stream version is set before reading the hash out of the body.
        in.setVersion(QDataStream::Qt_5_0);
        QByteArray hash;
        in >> hash;
        // The body decodes to a byte array equal to TestMachineHash, 16 bytes long.
        QCOMPARE(hash, TestMachineHash);
        QCOMPARE(hash.size(), 16);
    }
    QVERIFY(FormEnabled(*window));
}

void LoginFormTest::lostAnswerFreesTheForm()
{
    world->folder.settings()->setValue("Connection/LoginTimeout", 500);
    // One answer from the host is dropped, so the 500 timeout must free the form.
    world->host->dropAnswers = 1;
    ModalAnswerer answerer;
    answerer.answer("OK");
    Edit(*window, "loginEdit")->setText("jan");
    Edit(*window, "passEdit")->setText("secret");
    window->Login(false);
    // The form is disabled as soon as Login is called.
    QVERIFY(!FormEnabled(*window));

    QTRY_VERIFY_WITH_TIMEOUT(FormEnabled(*window), 5000);
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().title, QString("Zevra server"));
    // UserAuth objects may outlive the timeout for a moment, so an empty list is accepted at once
    // or after qWaitFor's wait.
    QVERIFY(window->findChildren<UserAuth *>().isEmpty()
        || QTest::qWaitFor([this] { return window->findChildren<UserAuth *>().isEmpty(); }));
}

void LoginFormTest::premiumRemovesFormAndAds()
{
    StandinLoginService::AdRecord ad;
    ad.url = world->site->Url().toString() + "/ad.png";
    ad.id = 9;
    world->service->toolbarAd = ad;
    world->service->popupAd = ad;
    world->service->popupInterval = 1;
    // The ads are set on the service before the window is reopened, so this window receives them.
    window.reset();
    window = world->Open();
    QVERIFY(window->adToolBar);
    QVERIFY(window->adsPopup);
    QVERIFY(window->adsTimer && window->adsTimer->isActive());
    // With popupInterval set to 1, the timer's interval is expected to be 60000.
    QCOMPARE(window->adsTimer->interval(), 60000);

    world->service->AddAccount("jan", WindowFixture::Record("secret", 0x02));
    world->service->toolbarAd = {};
    // The service's ads are emptied before the premium login.
    world->service->popupAd = {};
    ModalAnswerer answerer;
    answerer.answer("OK");
    QVERIFY(LogInFromForm("jan", "secret"));
    // The form and the ads may go away some time after the login returns, hence the retry.
    QTRY_VERIFY_WITH_TIMEOUT(!window->adToolBar && !window->adsPopup && !window->adsTimer, 2000);
    QVERIFY(!window->loginForm);
    QVERIFY(!window->extLoginForm);
    // Also checked by object name, not only through the window's pointer.
    QTRY_VERIFY(!window->findChild<TransparentToolBar *>("loginForm"));
}

void LoginFormTest::secondPreparationOnlyShows()
{
    // QPointer guards make a deleted object show up as a changed or null pointer in the
    // comparisons below.
    QPointer<TransparentToolBar> form = window->loginForm;
    QPointer<AdsPopup> ads = window->adsPopup;
    QPointer<QTimer> timer = window->adsTimer;
    window->loginForm->hide();
    // A second call on a hidden form must reuse the same form, popup and timer, and only show the
    // form again.
    window->prepareAnonymousWidgets();
    QCOMPARE(window->loginForm, form.data());
    QVERIFY(!window->loginForm->isHidden());
    QCOMPARE(window->adsPopup.data(), ads.data());
    QCOMPARE(window->adsTimer.data(), timer.data());
    QCOMPARE(window->findChildren<TransparentToolBar *>("loginForm").size(), 1);
}

void LoginFormTest::reloginWithNothingStoredIsAnonymous()
{
    // With a login stored under flags 0x02, the reopened window has no anonymous form.
    world->StoreLogin(0x02);
    window.reset();
    window = world->Open();
    QVERIFY(!window->loginForm);
    // The account dialog's log-out empties the stored login, then asks.
    Global::InternalUserData.clear();
    world->service->logins.clear();
    // Queued, so it runs from the event loop; the test then waits for the form to come back.
    QMetaObject::invokeMethod(window.get(), "UpdateAccountStatus", Qt::QueuedConnection, Q_ARG(bool, true));

    QTRY_VERIFY_WITH_TIMEOUT(window->loginForm, 5000);
    // Exactly one login reaches the service, with the anonymous name, and nothing is stored.
    QCOMPARE(world->service->logins.size(), 1);
    QCOMPARE(world->service->logins.first().login, ServiceConfig::AnonymousLogin());
    QVERIFY(!world->folder.settings()->contains("Main/UserData"));
}

void LoginFormTest::screenshot()
{
    // Fixed size, so the screenshot and the 180 by 20 ext form are the same on every run.
    window->resize(1280, 551);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    Edit(*window, "loginEdit")->setText("jan");
    Edit(*window, "passEdit")->setText("secret");
    QTest::keyClick(Edit(*window, "passEdit"), Qt::Key_Return);
    // The prompt took the focus, which folds the links away; open them again.
    QTest::qWait(600);
    QMetaObject::invokeMethod(window.get(), "showExtLoginForm");
    // The waits give the prompt's and the links' slides time to finish before the checks and the
    // picture.
    QTest::qWait(600);
    QVERIFY(Prompt(*window));
    QVERIFY(window->extLoginForm->isVisible());
    QCOMPARE(window->extLoginForm->size(), QSize(180, 20));
    QVERIFY(!SaveScreenshot(window.get(), "window-anonymous-login").isEmpty());
}

QTEST_MAIN(LoginFormTest)
#include "tst_loginform.moc"
