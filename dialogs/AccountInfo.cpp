/*
 * Fills the account dialog from Global::UserAccount and turns its buttons into account actions.
 * Each web-page button goes through OpenAccountPage. It gets a login guid while the buttons are
 * disabled and the dialog is held open, then opens the page with the guid in its query. Log-out
 * clears the in-memory and stored user data and asks the parent window, by a queued call, to
 * refresh the account status.
 */
#include "AccountInfo.h"

#include "core/Global.h"
#include "core/Logging.h"
#include "core/ServiceConfig.h"
#include "core/SettingKeys.h"
#include "core/Tools.h"
#include "core/UserAuth.h"
#include "transfer/Servers.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QRegularExpression>
#include <QSettings>
#include <QUrl>

AccountInfo::AccountInfo(QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    ui.setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/Zevra/menu_account_info")));

    const Account &account = Global::UserAccount;
    // The Premium bit decides both the type label and whether the free-account tooltip is added.
    const bool premium = account.accountFlags & Account::Premium;
    ui.groupBox_3->setTitle(account.login + tr(" - account details"));
    ui.label->setText(tr("E-mail: %1").arg(account.email));
    ui.label_8->setText(premium ? tr("Premium") : tr("Free"));
    ui.label_10->setText(account.expiryDate.toString(tr("yyyy-MM-dd")));

    // The number large, the unit after it at the normal size.
    QString transfer = Tools::instance()->ReadableSize(account.transfer);
    // The last space and the one or two characters after it, the unit, go behind a closing span:
    // "1.50 GB" becomes "1.50 </span> GB". With the span opened on the next line, only the number
    // is large.
    transfer.replace(QRegularExpression(QStringLiteral("\\s(..?)$")), QStringLiteral(" </span> \\1"));
    ui.label_4->setText(QStringLiteral("<span style=\"font-size: 16px;\">") + transfer);
    ui.label_4->setToolTip(tr("When you run out of transfer, download speed will be limited. For premium accounts "
                              "bought for defined time, transfer renews daily at 00:00."));
    // %n with the count picks the translated singular or plural form of "points".
    ui.label_6->setText(tr("<span style=\"font-size: 16px;\">%n </span> points", "", account.points));

    if (!premium) {
        const QUrl payments = ServiceConfig::WebPage(QStringLiteral("/payments.html"));
        ui.label_8->setToolTip(
            tr("Your account is free and therefore has some limitations: <ul><li>Download speed: %1 KB/s</li>"
               "<li>Only one file downloaded simultaneously</li><li>Delays between files</li><li>Ads</li></ul>"
               "In order to get rid of all those limitations, visit %2 and buy premium account.")
                .arg(Servers::instance()->freeDownloadLimit)
                .arg(QStringLiteral("<a href=\"%1\">%2</a>")
                         .arg(payments.toString(QUrl::FullyEncoded).toHtmlEscaped(), payments.host().toHtmlEscaped())));
    }
}

void AccountInfo::reject()
{
    // While a web login runs, Escape (reject) and closing the window (closeEvent) are both
    // ignored, so the dialog cannot close under the nested event loop.
    if (!m_waitingForWebLogin)
        QDialog::reject();
}

void AccountInfo::closeEvent(QCloseEvent *event)
{
    if (m_waitingForWebLogin)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void AccountInfo::OpenAccountPage(const QString &path)
{
    const QList<QPushButton *> buttons { ui.buyTransfer, ui.handOverTransfer, ui.handOverPoints, ui.redeemPoints,
        ui.logoutButton, ui.pushButton_2 };
    // With every action button disabled, no second login and no log-out can start while the first
    // login waits.
    for (QPushButton *button : buttons)
        button->setEnabled(false);
    m_waitingForWebLogin = true;
    const QString guid = UserAuth::GenerateCookie();
    m_waitingForWebLogin = false;
    for (QPushButton *button : buttons)
        button->setEnabled(true);

    // The guid signs the browser in, so the page goes over the configured
    // site, https unless the settings say otherwise. A failed web login
    // still opens the page, where the user can sign in by hand.
    if (guid.isEmpty())
        qCWarning(lcDialogs) << "The web login failed; the account page opens without it";
    QUrl page = ServiceConfig::WebPage(path);
    // The guid is percent-encoded into the query, so an empty guid still gives a page address
    // whose query is just "guid=".
    page.setQuery(QStringLiteral("guid=") + QString::fromLatin1(QUrl::toPercentEncoding(guid)), QUrl::StrictMode);
    if (!QDesktopServices::openUrl(page))
        qCWarning(lcDialogs) << "Cannot open the account page" << path;
}

void AccountInfo::on_buyTransfer_clicked()
{
    OpenAccountPage(QStringLiteral("/payments.html"));
}

void AccountInfo::on_handOverTransfer_clicked()
{
    OpenAccountPage(QStringLiteral("/give_transfer.html"));
}

void AccountInfo::on_handOverPoints_clicked()
{
    OpenAccountPage(QStringLiteral("/give_points.html"));
}

void AccountInfo::on_redeemPoints_clicked()
{
    OpenAccountPage(QStringLiteral("/redeem_points.html"));
}

void AccountInfo::on_logoutButton_clicked()
{
    // Both the in-memory and the stored user data are cleared before the parent is told.
    Global::InternalUserData = QString();
    SettingKeys::UserData.remove();
    // Queued: the main window logs in anonymously there, which must not
    // happen inside this slot.
    if (!parent()
        || !QMetaObject::invokeMethod(parent(), "UpdateAccountStatus", Qt::QueuedConnection, Q_ARG(bool, true)))
        qCWarning(lcDialogs) << "Logged out, but no window updates the account status";
    // The dialog closes whether or not the parent could be told.
    close();
}
