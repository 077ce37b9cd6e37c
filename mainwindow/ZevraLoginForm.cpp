// The login form of an anonymous session with its prompt and links, the
// login's outcome in words, the account-dependent parts of the window, and
// the ads.
#include "Zevra.h"

#include "core/Clock.h"
#include "core/DesktopTools.h"
#include "core/Global.h"
#include "core/Logging.h"
#include "core/ServiceConfig.h"
#include "core/SettingKeys.h"
#include "core/Tools.h"
#include "core/UserAuth.h"
#include "core/ZevraHostPacket.h"
#include "dialogs/AdToolBar.h"
#include "dialogs/AdsPopup.h"
#include "transfer/Tasks.h"
#include "widgets/Animator.h"
#include "widgets/KeyEventFilter.h"
#include "widgets/MyHeaderButton.h"
#include "widgets/MyHoverLabel.h"
#include "widgets/MyLineEdit.h"
#include "widgets/TransparentToolBar.h"
#include "widgets/Win7Label.h"

#include <QApplication>
#include <QBoxLayout>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>

#include <climits>

namespace {
// How long every slide lasts, in milliseconds; Slide gives each animation it starts this duration.
constexpr int SlideTime = 500;
// How far the prompt slides in over the form, in pixels.
constexpr int SlideDistance = 21;
// Milliseconds before a hidden prompt closes. This is shorter than SlideTime, so the prompt is
// deleted while its slide out still runs, and that slide goes with it.
constexpr int PromptCloseDelay = 300;
// The full size of the links panel under the form. showExtLoginForm grows the panel from zero
// height to this size, and treats a panel already at this size as open.
const QSize LinksSize(180, 20);
// The object name that marks the remember-password prompt. loginSlot uses it to find an open
// prompt among the window's direct children, and hidePrompt uses it to tell the prompt from any
// other parent.
const char PromptName[] = "loginPrompt";

// True when any bit of flag is set in flags. For example, flags 0x5 with flag 0x4 gives true, and
// with flag 0x2 gives false.
bool Flag(quint32 flags, quint32 flag)
{
    return (flags & flag) != 0;
}

// Starts a slide that belongs to the widget it moves: the prompt closes
// before its slide out has ended, and a login replaces the form while the
// form may still be sliding. A slide ends with its widget instead of going
// on without a target.
Animator *Slide(QWidget *target, const QByteArray &property, const QVariant &from, const QVariant &to)
{
    // The animator is parented to its target, so deleting the target deletes the animation with
    // it.
    auto *animation = new Animator(target, property, target);
    animation->setDuration(SlideTime);
    animation->setEasingCurve(QEasingCurve::OutQuart);
    animation->setStartValue(from);
    animation->setEndValue(to);
    // DeleteWhenStopped frees the animation once it stops, so callers may start slides without
    // keeping or deleting them.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

// This is modal: it returns only once the user has closed the message box.
void Inform(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::information(parent, title, text);
}
} // namespace

void Zevra::prepareAnonymousWidgets()
{
    const Account &account = Global::UserAccount;
    if (Flag(account.accountFlags, Account::NoAccountPages)) {
        // When both halves of the form already exist, they are only shown again and the method
        // returns here, so the ads below are neither rebuilt nor reloaded on this path.
        if (loginForm && extLoginForm) {
            loginForm->show();
            extLoginForm->show();
            return;
        }
        BuildLoginForm();
    }

    const AdFactoryStruct &ads = Global::AdFactory;
    const bool premium = Flag(account.accountFlags, Account::Premium);
    if (!premium) {
        // A fresh timer and pop-up replace those of an earlier call, so repeated calls do not
        // leave a second timer firing LoadAds.
        if (adsTimer)
            adsTimer->deleteLater();
        if (adsPopup)
            adsPopup->deleteLater();
        adsTimer = new QTimer(this);
        connect(adsTimer, &QTimer::timeout, this, &Zevra::LoadAds);
        adsPopup = new AdsPopup(nullptr);
        if (ads.popupInterval > 0)
            adsTimer->start(int(qMin(qint64(ads.popupInterval) * 60000, qint64(INT_MAX))));
        if (ads.popupAtStart)
            adsPopup->setAd(ads.popupAd);
    }
    // The banner bar is made once, and only for a non-premium account whose tool bar ad has a
    // nonzero id.
    if (!adToolBar && !premium && ads.toolbarAd.id != 0) {
        adToolBar = new AdToolBar(nullptr);
        adToolBar->setStyleSheet(QStringLiteral("QToolBar { border: 0; }"));
        // On a line of its own above the status bar: beside it, the banner
        // would push the status bar's controls out of sight.
        if (toolBarArea(&statusToolBar) == Qt::BottomToolBarArea) {
            insertToolBar(&statusToolBar, adToolBar);
            insertToolBarBreak(&statusToolBar);
        } else {
            addToolBar(Qt::BottomToolBarArea, adToolBar);
        }
    }
    // The bar shows itself once its ad has arrived.
    if (adToolBar)
        adToolBar->hide();
    // LoadAds runs from the event loop once this call is done. Since it is not fired by adsTimer,
    // it takes the branch that fills the tool bar.
    QTimer::singleShot(0, this, &Zevra::LoadAds);
}

void Zevra::BuildLoginForm()
{
    // A half left behind by a close goes with the rest.
    if (loginForm)
        loginForm->close();
    // Both halves carry WA_DeleteOnClose, so closing them here deletes them before the new ones
    // replace the pointers.
    if (extLoginForm)
        extLoginForm->close();

    // The form lives in the tab strip. It is 24 pixels high, which fits the strip's row.
    loginForm = new TransparentToolBar(this);
    loginForm->setAttribute(Qt::WA_DeleteOnClose);
    loginForm->setObjectName(QStringLiteral("loginForm"));
    loginForm->setStyleSheet(QStringLiteral("margin-left: 5px;"));
    loginForm->setFixedHeight(24);

    const QString editStyle
        = QStringLiteral("QLineEdit { border: 1px solid gray; border-radius: 3px; margin: 0 3px 0 0; }");
    const QString editTip = tr("Use login and password from ") + ServiceConfig::WebSite().host();
    // Each edit opens the links panel on focus in, starts closing it on focus out, and submits on
    // Return. The object names are how Login, SetLoginFormEnabled and hideExtLoginForm find the
    // edits again.
    const auto makeEdit = [&](const char *name, const QString &placeholder) {
        auto *edit = new MyLineEdit(loginForm);
        edit->setObjectName(QLatin1String(name));
        edit->setPlaceholderText(placeholder);
        edit->setFixedWidth(70);
        edit->setStyleSheet(editStyle);
        edit->setToolTip(editTip);
        connect(edit, &MyLineEdit::focusIn, this, &Zevra::showExtLoginForm);
        connect(edit, &MyLineEdit::focusOut, this, &Zevra::hideExtLoginForm);
        connect(edit, &QLineEdit::returnPressed, this, &Zevra::loginSlot);
        return edit;
    };
    MyLineEdit *loginEdit = makeEdit("loginEdit", tr("Login"));
    MyLineEdit *passEdit = makeEdit("passEdit", tr("Password"));
    passEdit->setEchoMode(QLineEdit::Password);
    auto *submit = new MyHeaderButton(loginForm);
    submit->setText(QStringLiteral(">"));
    submit->setFixedHeight(18);
    connect(submit, &QAbstractButton::clicked, this, &Zevra::loginSlot);
    loginForm->addWidget(loginEdit);
    loginForm->addWidget(passEdit);
    loginForm->addWidget(submit);
    loginForm->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Maximum);
    // With the small menu dragged elsewhere, the form takes the strip's first slot, otherwise its
    // second. It is placed only when the strip's layout is a box layout.
    const bool smallMenuElsewhere = SettingKeys::DraggableSmallMenu.value().toBool();
    if (auto *strip = qobject_cast<QBoxLayout *>(tabStrip->layout()))
        strip->insertWidget(smallMenuElsewhere ? 0 : 1, loginForm, 0, Qt::AlignBottom);
    loginForm->show();

    // The links panel floats over the window instead of sitting in the strip. It starts hidden
    // with zero height until showExtLoginForm slides it open under the form.
    extLoginForm = new MyHeaderButton(this);
    extLoginForm->setAttribute(Qt::WA_DeleteOnClose);
    extLoginForm->panel = true;
    extLoginForm->setFocusPolicy(Qt::NoFocus);
    extLoginForm->hide();
    extLoginForm->resize(LinksSize.width(), 0);
    auto *links = new QHBoxLayout(extLoginForm);
    links->setContentsMargins(3, 3, 3, 3);
    links->setSpacing(0);
    // Each link's target is the service's web page for the given path, handed to the hover label
    // as a string.
    const auto makeLink = [this](const QString &text, const char *path) {
        auto *link = new MyHoverLabel(text, extLoginForm, ServiceConfig::WebPage(QLatin1String(path)).toString());
        link->setCursor(Qt::PointingHandCursor);
        link->setStyleSheet(QStringLiteral("font-size: 10px; margin: 0 1px;"));
        return link;
    };
    links->addWidget(makeLink(tr("Remind password"), "/lost_password.html"));
    links->addStretch();
    links->addWidget(makeLink(tr("Sign up"), "/signup.html"));
}

void Zevra::LoadAds()
{
    // The ads timer brings the pop-up back; a direct call fills the tool bar.
    if (sender() && sender() == adsTimer) {
        if (adsPopup && !adsPopup->isVisible())
            adsPopup->setAd(Global::AdFactory.popupAd);
        return;
    }
    if (adToolBar)
        adToolBar->setAd(Global::AdFactory.toolbarAd);
}

void Zevra::loginSlot()
{
    // Without a form there is nothing to confirm, and a second submit while a prompt is open does
    // not stack another prompt.
    if (!loginForm || findChild<QWidget *>(QLatin1String(PromptName), Qt::FindDirectChildrenOnly))
        return;
    auto *prompt = new QWidget(this);
    prompt->setObjectName(QLatin1String(PromptName));
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QHBoxLayout(prompt);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(new Win7Label(tr("Remember password?"), prompt));
    // Each button is 12 pixels wider than its text. For example, a text 20 pixels wide gives a
    // 32-pixel button.
    const auto makeButton = [prompt, layout](const QString &text) {
        auto *button = new MyHeaderButton(prompt);
        button->setText(text);
        button->setFixedHeight(17);
        button->setFixedWidth(button->fontMetrics().horizontalAdvance(text) + 12);
        layout->addWidget(button);
        return button;
    };
    MyHeaderButton *yes = makeButton(tr("Yes"));
    MyHeaderButton *no = makeButton(tr("No"));
    // The key filter sits on Yes, which takes the focus below, so an accept key clicks Yes and a
    // reject key clicks No.
    auto *keys = new KeyEventFilter(yes);
    yes->installEventFilter(keys);
    connect(keys, &KeyEventFilter::AcceptCommand, yes, &QAbstractButton::click);
    connect(keys, &KeyEventFilter::RejectCommand, no, &QAbstractButton::click);
    // Each answer first starts hiding the prompt, which works only because the sender is the
    // button. It then logs in with remember set to true for Yes or false for No.
    connect(yes, &QAbstractButton::clicked, this, &Zevra::hidePrompt);
    connect(yes, &QAbstractButton::clicked, this, [this] { Login(true); });
    connect(no, &QAbstractButton::clicked, this, &Zevra::hidePrompt);
    connect(no, &QAbstractButton::clicked, this, [this] { Login(false); });

    prompt->show();
    prompt->adjustSize();
    yes->setFocus();
    // The prompt's place is the form's top-left in window coordinates, 4 pixels lower. It slides
    // down from SlideDistance above that point while the form slides down by the same distance, so
    // the prompt takes the form's place.
    const QPoint at = loginForm->mapTo(this, QPoint(0, 0)) + QPoint(0, 4);
    const int x = loginForm->x();
    Animator *in = Slide(prompt, "pos", at - QPoint(0, SlideDistance), at);
    // The window repaints on every step of the prompt's slide.
    connect(in, &QVariantAnimation::valueChanged, this, [this] { update(); });
    Slide(loginForm, "pos", QPoint(x, 0), QPoint(x, SlideDistance));
}

void Zevra::hidePrompt()
{
    // This works only as a slot of a prompt button, whose parent must be the prompt carrying
    // PromptName; any other sender is ignored.
    auto *button = qobject_cast<QWidget *>(sender());
    QWidget *prompt = button ? button->parentWidget() : nullptr;
    if (!prompt || prompt->objectName() != QLatin1String(PromptName))
        return;
    // These reverse loginSlot's slides: the prompt rises by SlideDistance, and the form returns to
    // y 0.
    Slide(prompt, "pos", prompt->pos(), prompt->pos() - QPoint(0, SlideDistance));
    if (loginForm) {
        const int x = loginForm->x();
        Slide(loginForm, "pos", QPoint(x, SlideDistance), QPoint(x, 0));
    }
    // Using the prompt as the timer's context means no close is attempted if the prompt is already
    // gone.
    QTimer::singleShot(PromptCloseDelay, prompt, &QWidget::close);
}

void Zevra::showExtLoginForm()
{
    // A panel already at full size stays as it is, so moving the focus from one edit to the other
    // does not restart its slide.
    if (!loginForm || !extLoginForm || extLoginForm->size() == LinksSize)
        return;
    // The panel sits 13 pixels left of the form's top-left and 22 pixels below it, under the
    // edits.
    extLoginForm->move(loginForm->mapTo(this, QPoint(0, 0)) + QPoint(-13, 22));
    extLoginForm->show();
    extLoginForm->raise();
    Slide(extLoginForm, "size", extLoginForm->size(), LinksSize);
}

void Zevra::hideExtLoginForm()
{
    if (!loginForm || !extLoginForm)
        return;
    // The widget that takes the focus is known only once the edit's focus
    // change is over.
    if (qobject_cast<MyLineEdit *>(sender())) {
        // The call is deferred to the event loop; there sender() is no edit, so the second pass
        // reads the new focus widget.
        QTimer::singleShot(0, this, &Zevra::hideExtLoginForm);
        return;
    }
    const QWidget *focus = QApplication::focusWidget();
    // The focus moving between the login and password edits keeps the panel open.
    if (focus
        && (focus->objectName() == QLatin1String("loginEdit") || focus->objectName() == QLatin1String("passEdit")))
        return;
    // The panel shrinks to zero height rather than being hidden, which is the state
    // showExtLoginForm grows it back from.
    Slide(extLoginForm, "size", LinksSize, QSize(LinksSize.width(), 0));
}

void Zevra::SetLoginFormEnabled(bool enabled)
{
    if (!loginForm)
        return;
    // The edits are found by object name and the submit button as the form's MyHeaderButton child;
    // any that is missing is skipped.
    for (const char *name : { "loginEdit", "passEdit" }) {
        if (auto *edit = loginForm->findChild<QWidget *>(QLatin1String(name)))
            edit->setEnabled(enabled);
    }
    if (auto *submit = loginForm->findChild<MyHeaderButton *>())
        submit->setEnabled(enabled);
}

void Zevra::Login(bool remember)
{
    if (!loginForm)
        return;
    const auto *loginEdit = loginForm->findChild<QLineEdit *>(QStringLiteral("loginEdit"));
    const auto *passEdit = loginForm->findChild<QLineEdit *>(QStringLiteral("passEdit"));
    if (!loginEdit || !passEdit)
        return;
    // The form stays disabled until handleLogin re-enables it, whatever the outcome.
    SetLoginFormEnabled(false);
    auto *auth = new UserAuth(loginEdit->text(), passEdit->text());
    // The choice travels as a dynamic property of the UserAuth object, and handleLogin reads it
    // back.
    auth->setProperty("remember", remember);
    StartLogin(auth);
}

void Zevra::StartLogin(UserAuth *auth)
{
    connect(auth, &UserAuth::loginStatus, this, &Zevra::handleLogin);
    // No longer than the start-up waits: then the attempt ends as a lost
    // connection, its request cancelled, and the form is free again.
    auto *wait = new QTimer(auth);
    wait->setSingleShot(true);
    connect(wait, &QTimer::timeout, auth, &UserAuth::handleLoginTimeout);
    connect(auth, &UserAuth::loginStatus, wait, &QTimer::stop);
    wait->start(ServiceConfig::LoginTimeout());
    auth->Login();
}

void Zevra::handleLogin(ZevraHostClient::LoginStatus status)
{
    // Only a UserAuth's signal is handled; that object is deleted at the end.
    auto *auth = qobject_cast<UserAuth *>(sender());
    if (!auth)
        return;
    const Account &account = Global::UserAccount;
    bool refresh = false;
    switch (status) {
    case ZevraHostClient::UnknownError:
        Inform(this, tr("Unknown error"), tr("Unknown error occurred. Try again in few minutes."));
        break;
    case ZevraHostClient::LoggedIn: {
        // A NoAccountPages account gets no message. Otherwise a free account is told its limits
        // and where to buy premium, a premium account with an expiry date of today or later sees
        // that date, and any other sees its transfer left.
        if (!Flag(account.accountFlags, Account::NoAccountPages)) {
            QString text;
            if (!Flag(account.accountFlags, Account::Premium))
                text = tr("Logged in successfully as free account. Free account has bandwidth limit and you can "
                          "download only one file at once. <br />If you want to download files with no limits, buy "
                          "premium account at ")
                    + QStringLiteral("<a href=\"%1\">%2</a>")
                          .arg(ServiceConfig::WebSite().toString(), ServiceConfig::WebSite().host())
                    + QStringLiteral(" <br /> ");
            else if (account.expiryDate.isValid() && account.expiryDate >= Clock::Now().date())
                text = tr("Logged in successfully. Premium account expires after <b style=\"color: "
                          "green;\">%1</b>.<br />Happy file-sharing!")
                           .arg(account.expiryDate.toString(tr("yyyy-MM-dd")));
            else
                text = tr("Logged in successfully. You have <b style=\"color: green;\">%1</b> transfer left.<br "
                          "/>Happy file-sharing!")
                           .arg(Tools::instance()->ReadableSize(account.transfer));
            Inform(this, tr("Logged in successfully"), text);
        }
        // The encrypted credentials are always kept in memory. They are written to the settings
        // only when the user chose to remember them; otherwise the stored ones are removed.
        Global::InternalUserData = auth->Encrypt();
        if (auth->property("remember").toBool())
            SettingKeys::UserData.setValue(Global::InternalUserData);
        else
            SettingKeys::UserData.remove();
        refresh = true;
        break;
    }
    case ZevraHostClient::ConnectionError:
        // The login has told the user itself.
        break;
    case ZevraHostClient::MissingCredentials:
        Inform(this, tr("Enter login and password"), tr("Both fields must be filled!"));
        break;
    case ZevraHostClient::UnknownUser:
        Inform(this, tr("Incorrect login"), tr("Username not found in our database."));
        break;
    case ZevraHostClient::WrongPassword:
        Inform(this, tr("Incorrect login or password"), tr("Login and password doesn't match."));
        break;
    case ZevraHostClient::Maintenance:
        Inform(this, tr("Server unavailable"),
            tr("Zevra's servers are being maintenanced. They will be online as soon as possible. Please be "
               "patient."));
        break;
    case ZevraHostClient::TooManySessions:
        // On a yes, the service is asked to log out the account's other sessions, identified by
        // this machine's hardware hash, with an empty callback.
        if (DesktopTools::instance()->Question(tr("Too many users on this account."),
                tr("Maximum number of users logged in simultaneously to this account has been exceed. In order "
                   "to login from this computer, all other users has to be logged out. Do you want to do that?"),
                false, true, 0)) {
            ZevraHostPacket packet(ZevraHostPacket::LogoutOtherSessionsCommand);
            packet << account.hardwareHash;
            ZevraHostClient::instance()->Request(this, packet, ZevraHostClient::CallbackFunc());
        }
        break;
    default: break;
    }
    // The form is re-enabled after every status, including errors.
    SetLoginFormEnabled(true);
    if (refresh)
        UpdateAccountStatus(false);
    // deleteLater, because this slot is still running inside auth's own signal.
    auth->deleteLater();
}

void Zevra::UpdateAccountStatus(bool relogin)
{
    const Account &account = Global::UserAccount;
    // For a relogin, a UserAuth built without arguments is tried first, and the anonymous login
    // replaces it when its login or password is empty. The result reaches handleLogin, which calls
    // this method again with false after a successful login.
    if (relogin) {
        auto *auth = new UserAuth();
        if (auth->login.isEmpty() || auth->password.isEmpty()) {
            delete auth;
            auth = new UserAuth(ServiceConfig::AnonymousLogin(), ServiceConfig::AnonymousPassword());
        }
        StartLogin(auth);
        return;
    }

    // The buttons, the login form and ads, and the texts are refreshed for the new account before
    // transfers restart.
    correctToolbarButtons();
    prepareAnonymousWidgets();
    SetTexts();
    // Running transfers take up the new account's limits.
    Tasks::instance()->RestartAll();
    // An account without NoAccountPages loses the form. The pointers are cleared so that the
    // form's slots and later calls see no form.
    if (!Flag(account.accountFlags, Account::NoAccountPages)) {
        if (loginForm)
            loginForm->close();
        if (extLoginForm)
            extLoginForm->close();
        loginForm = nullptr;
        extLoginForm = nullptr;
    }
    // A premium account loses the ads timer, the pop-up and the banner bar.
    if (Flag(account.accountFlags, Account::Premium)) {
        delete adsTimer;
        if (adsPopup)
            adsPopup->close();
        delete adsPopup;
        delete adToolBar;
    }
}
