// The window's side of the settings dialog: one appearance element at a
// time, the texts of the widgets built in code, and the tool bar buttons
// the account may use.
#include "Zevra.h"

#include "core/Global.h"
#include "core/ServiceConfig.h"
#include "settings/Settings.h"
#include "widgets/ChartToolBar.h"
#include "widgets/MyToolButton.h"
#include "widgets/MyToolSeparator.h"
#include "widgets/QtWin.h"

#include <QBoxLayout>
#include <QWidgetAction>

namespace {
// The width a chart bar takes when it moves.
constexpr int ChartBarWidth = 100;

bool Flag(quint32 flags, quint32 flag)
{
    return (flags & flag) != 0;
}
} // namespace

void Zevra::on_actionUstawienia_triggered()
{
    // A second trigger while settingsDialog is set does nothing, so only one settings dialog
    // exists at a time.
    if (settingsDialog)
        return;
    settingsDialog = new Settings(this, false);
    // These connections need both chart bars to exist already, which BuildChartBars ensures during
    // SetupWidgets; the dialog then shows and hides them directly.
    connect(settingsDialog, &Settings::showDlGraph, downloadChartBar, &QWidget::show);
    connect(settingsDialog, &Settings::hideDlGraph, downloadChartBar, &QWidget::hide);
    connect(settingsDialog, &Settings::showUlGraph, uploadChartBar, &QWidget::show);
    connect(settingsDialog, &Settings::hideUlGraph, uploadChartBar, &QWidget::hide);
    // The dialog reports one changed appearance element at a time, with a parameter whose meaning
    // updateAppearance picks by element.
    connect(settingsDialog, &Settings::updateAppearance, this, &Zevra::updateAppearance);
    connect(settingsDialog, SIGNAL(updateMainStatusBar()), this, SLOT(UpdateStatusBar()));
    // Among what it announces so are the speed limits.
    connect(settingsDialog, &Settings::updateMainStatusBar, this, &Zevra::ApplySpeedLimits);
    // With WA_DeleteOnClose the dialog frees itself when closed; show() returns at once, so the
    // window stays usable while it is open.
    settingsDialog->setAttribute(Qt::WA_DeleteOnClose);
    settingsDialog->show();
}

// Moves bar between the window's tool bar areas and the tab strip's box layout. An index of -1
// appends: with three widgets in the strip it inserts at 3. A bar already where asked is left in
// place, and a strip without a box layout leaves the call doing nothing.
void Zevra::MoveToolBar(QToolBar *bar, bool intoTabStrip, int index)
{
    auto *strip = qobject_cast<QBoxLayout *>(tabStrip->layout());
    if (!strip)
        return;
    // Taking a widget out of one parent and into another can change whether it is shown, so the
    // earlier state is kept here and set again at the end.
    const bool shown = !bar->isHidden();
    const bool inStrip = strip->indexOf(bar) >= 0;
    if (intoTabStrip && !inStrip) {
        // A docked bar must leave the window's tool bar areas before the layout takes it.
        if (toolBarArea(bar) != Qt::NoToolBarArea)
            removeToolBar(bar);
        strip->insertWidget(index < 0 ? strip->count() : index, bar, 0, Qt::AlignBottom);
    } else if (!intoTabStrip && inStrip) {
        strip->removeWidget(bar);
        // Leaving the strip, the bar always docks in the top area, whatever area it had before.
        addToolBar(Qt::TopToolBarArea, bar);
    }
    bar->setVisible(shown);
}

// param is a switch (non-zero means on) for most elements, a height in pixels for
// SkinSpeedChartHeight, and unused where only a repaint is needed.
void Zevra::updateAppearance(Settings::SkinElement el, int param)
{
    switch (el) {
    case Settings::SkinListItems:
        for (MyListWidget *list : { ui.DownloadList, ui.DownloadedList, ui.UploadList, ui.UploadedList })
            list->viewport()->update();
        break;
    case Settings::SkinStatusBar: statusToolBar.update(); break;
    case Settings::SkinMainWindowTransparency:
        // Without desktop composition the request is dropped, leaving transparentLook and the
        // translucency attribute as they were.
        if (!QtWin::isCompositionEnabled())
            break;
        // Margins of -1 spread the frame over the whole client area; zeros take it back to the
        // border.
        if (param != 0)
            QtWin::extendFrameIntoClientArea(this, -1, -1, -1, -1);
        else
            QtWin::extendFrameIntoClientArea(this, 0, 0, 0, 0);
        // transparentLook makes paintEvent clear the background before the normal painting.
        transparentLook = param != 0;
        setAttribute(Qt::WA_TranslucentBackground, param != 0);
        setWindowOpacity(1.0);
        update();
        break;
    case Settings::SkinBigMenu: ui.toolBar->setVisible(param != 0); break;
    case Settings::SkinSmallMenu: smallMenu.setVisible(param != 0); break;
    // Draggable means docked, so param 0 puts the small menu into the strip at index 0, its first
    // place, as BuildMenus does at start.
    case Settings::SkinSmallMenuDrag: MoveToolBar(&smallMenu, param == 0, 0); break;
    case Settings::SkinTabs:
        activeTabs.update();
        finishedTabs.update();
        break;
    case Settings::SkinSpeedChartHeight:
        downloadChartBar->setFixedHeight(param);
        uploadChartBar->setFixedHeight(param);
        break;
    case Settings::SkinDownloadChartNearTabs:
    case Settings::SkinUploadChartNearTabs: {
        ChartToolBar *bar = el == Settings::SkinDownloadChartNearTabs ? downloadChartBar : uploadChartBar;
        // Near the tabs the chart lets mouse events through, as BuildChartBars sets at start;
        // docked again it takes them.
        bar->setAttribute(Qt::WA_TransparentForMouseEvents, param != 0);
        bar->resize(ChartBarWidth, bar->height());
        MoveToolBar(bar, param != 0, -1);
        break;
    }
    default: break;
    }
}

QString Zevra::LimitedTransferToolTip()
{
    return tr("You ran out of transfer and download bandwidth has been limited. Transfer renews daily at 00:00, "
              "but you can buy additional transfer packages at ")
        + ServiceConfig::WebSite().host();
}

// Sets the texts of the widgets built in code; changeEvent calls it again after retranslateUi,
// which covers only the designer form.
void Zevra::SetTexts()
{
    ui.toolBar->setWindowTitle(tr("Main menu"));
    smallMenu.setWindowTitle(tr("Small menu"));
    downloadChartBar->setWindowTitle(tr("Download bandwidth chart"));
    uploadChartBar->setWindowTitle(tr("Upload bandwidth chart"));
    statusToolBar.setWindowTitle(tr("Status"));
    limitBox.setSpecialValueText(tr("off"));
    limitBox.setSuffix(tr(" KB/s"));
    // The special text and suffix change the widest text the box shows, so its width is fitted
    // after them.
    FitLimitBox();
    clipboardButton.setToolTip(tr("Look for hashcode in clipboard"));

    const Account &account = Global::UserAccount;
    // The limit tool tip changes only when transfer is exhausted: premium accounts get the renewal
    // text, others the free-account text; otherwise it stays as it was.
    if (Flag(account.accountFlags, Account::TransferExhausted)) {
        limitBox.setToolTip(Flag(account.accountFlags, Account::Premium)
                ? LimitedTransferToolTip()
                : tr("Download bandwidth is limited for free account. If you want to download files with no "
                     "limits, buy premium account at ")
                    + ServiceConfig::WebSite().host());
    }

    // Tab positions follow the rights, as in BuildTabs: with both, Downloads is tab 0 and Uploads
    // tab 1; with upload only, Uploads is tab 0.
    int index = 0;
    if (Flag(account.permissionFlags, Account::MayDownload)) {
        activeTabs.setTabText(index, tr("Downloads"));
        finishedTabs.setTabText(index, tr("Downloaded"));
        ++index;
    }
    if (Flag(account.permissionFlags, Account::MayUpload)) {
        activeTabs.setTabText(index, tr("Uploads"));
        finishedTabs.setTabText(index, tr("Uploaded"));
    }
}

// Removes action from the big tool bar and the first small-menu button bound to it; an action in
// neither leaves both unchanged.
void Zevra::removeToolbarAction(QAction *action)
{
    ui.toolBar->removeAction(action);
    const QList<QAction *> entries = smallMenu.actions();
    for (QAction *entry : entries) {
        // Separators and other widgets give null here and are skipped; only MyToolButtons carry an
        // action.
        const auto *button = dynamic_cast<MyToolButton *>(smallMenu.widgetForAction(entry));
        if (button && button->action == action) {
            // The entry owns its button; a removed one would linger unseen.
            delete entry;
            smallMenu.adjustSize();
            return;
        }
    }
}

// Strips trailing separators from both menus until the last entry is no separator or the menu is
// empty; in the small menu they are found by their MyToolSeparator type.
void Zevra::removeLastToolbarSeparator()
{
    while (!ui.toolBar->actions().isEmpty() && ui.toolBar->actions().constLast()->isSeparator())
        delete ui.toolBar->actions().constLast();
    while (!smallMenu.actions().isEmpty()
        && dynamic_cast<MyToolSeparator *>(smallMenu.widgetForAction(smallMenu.actions().constLast())))
        delete smallMenu.actions().constLast();
}

// Removing the account-dependent buttons first lets this run again without doubling them.
void Zevra::correctToolbarButtons()
{
    removeToolbarAction(ui.actionAccount_Information);
    removeToolbarAction(ui.actionPanel_moderatora);
    removeToolbarAction(ui.actionDodaj_transfer);
    // Clears the separator left behind the removed buttons, so the one added below is the only
    // one.
    removeLastToolbarSeparator();

    const Account &account = Global::UserAccount;
    // NoAccountPages hides the account and add-transfer buttons; the moderator button depends only
    // on the permission.
    const bool anonymous = Flag(account.accountFlags, Account::NoAccountPages);
    const auto add = [this](QAction *action, const char *picture) {
        ui.toolBar->addAction(action);
        smallMenu.addWidget(new MyToolButton(nullptr, QLatin1String(picture), action));
    };
    if (!anonymous)
        add(ui.actionAccount_Information, "menu_account_info");
    // The separator is always added; if nothing follows it, the final call strips it again, as for
    // an anonymous account without moderator rights.
    smallMenu.addWidget(new MyToolSeparator(false));
    ui.toolBar->addSeparator();
    if (!anonymous && Flag(account.accountFlags, Account::TransferExhausted))
        add(ui.actionDodaj_transfer, "menu_add_transfer");
    if (Flag(account.permissionFlags, Account::Moderator))
        add(ui.actionPanel_moderatora, "menu_moderator");
    removeLastToolbarSeparator();
}
