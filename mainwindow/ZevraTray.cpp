// The tray icon and its messages, the tray popup and the after-transfer
// warning.
#include "Zevra.h"

#include "core/DesktopTools.h"
#include "core/Global.h"
#include "core/SettingKeys.h"
#include "dialogs/ShutdownWarning.h"
#include "mainwindow/SystemTray.h"
#include "transfer/Tasks.h"
#include "widgets/MyListWidget.h"
#include "widgets/QuickInfo.h"

#include <QSettings>

namespace {
// How long a balloon stays, in ms.
constexpr int BalloonTime = 10000;
} // namespace

MyListWidget *Zevra::activeDownloadList() const
{
    return ui.DownloadList;
}

MyListWidget *Zevra::activeUploadList() const
{
    return ui.UploadList;
}

// Showing adds the popup to DesktopTools' shared widget list and hiding takes it out again before
// deleting it, so the list never keeps a pointer to a destroyed popup.
void Zevra::ShowQuickInfo(bool show)
{
    QList<QPointer<QWidget>> &restyled = DesktopTools::instance()->widgets;
    if (show) {
        // A second show while a popup exists does nothing, so each popup gets its model
        // connections only once.
        if (quickInfo)
            return;
        quickInfo = new QuickInfo(this);
        // The popup refreshes on any layout change, insertion or removal in either list; it is the
        // receiver, so these connections end when it is deleted.
        for (MyListWidget *list : { ui.DownloadList, ui.UploadList }) {
            const QAbstractItemModel *model = list->model();
            connect(model, &QAbstractItemModel::layoutChanged, quickInfo, &QuickInfo::updateTasks);
            connect(model, &QAbstractItemModel::rowsInserted, quickInfo, &QuickInfo::updateTasks);
            connect(model, &QAbstractItemModel::rowsRemoved, quickInfo, &QuickInfo::updateTasks);
        }
        // Popups that closed by themselves left empty entries behind.
        restyled.removeAll(QPointer<QWidget>());
        restyled.append(quickInfo.data());
        quickInfo->show();
        quickInfoShown = true;
        return;
    }
    if (QuickInfo *popup = quickInfo) {
        // Reset so a later popup is not taken for one opened by hover.
        popupByHover = false;
        restyled.removeAll(QPointer<QWidget>(popup));
        popup->close();
        delete popup;
        quickInfo = nullptr;
    }
    quickInfoShown = false;
}

void Zevra::ShowHoveredQI()
{
    // Acts only while not quitting, with the tray icon visible and the cursor still on it; a popup
    // already shown is left alone.
    if (Global::ProgramState.quitting || !trayIcon.isVisible()
        || !trayIconRect.contains(SystemTray::instance()->CursorPosition()))
        return;
    if (!quickInfoShown) {
        popupByHover = true;
        ShowQuickInfo(true);
    }
}

void Zevra::iconActivated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::DoubleClick:
        trayIcon.hide();
        setWindowState(Qt::WindowActive);
        show();
        break;
    case QSystemTrayIcon::MiddleClick:
        if (SettingKeys::NotifyOnMiddleClick.value().toBool())
            ShowQuickInfo(!quickInfo);
        break;
    default: break;
    }
}

void Zevra::slotPlaceToTray()
{
    trayIcon.show();
    hide();
}

void Zevra::showTrayMessage(const QString &title, const QString &text)
{
    // A shown window tells of its transfers itself.
    if (trayIcon.isVisible())
        SystemTray::instance()->ShowMessage(trayIcon, title, text, BalloonTime);
}

void Zevra::ShutdownActions(int action)
{
    // The warning deletes itself when closed, so no pointer to it is kept and each call makes a
    // new one.
    auto *warning = new ShutdownWarning(action, this);
    warning->setAttribute(Qt::WA_DeleteOnClose);
    warning->show();
}
