// How the window ends: the saved layout, the closing question, the queue
// saved on the way out, the forced log-out, minimising to the tray, and
// what the window owns.
#include "Zevra.h"

#include "core/DesktopTools.h"
#include "core/Global.h"
#include "core/Logging.h"
#include "core/ServiceConfig.h"
#include "core/SettingKeys.h"
#include "core/Tools.h"
#include "dialogs/AdToolBar.h"
#include "dialogs/AdsPopup.h"
#include "mainwindow/SystemTray.h"
#include "settings/Settings.h"
#include "transfer/Tasks.h"
#include "widgets/MyHeaderView.h"
#include "widgets/MyListWidget.h"
#include "widgets/QuickInfo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QSettings>

QString Zevra::PackState(const QByteArray &state)
{
    // Qt's saved states hold long runs of zero bytes, which Base64 writes
    // as runs of "A"; the bar is not in Base64's alphabet.
    return QString::fromLatin1(state.toBase64()).replace(QLatin1String("AAAA"), QLatin1String("|"));
}

QByteArray Zevra::UnpackState(const QString &text)
{
    return QByteArray::fromBase64(QString(text).replace(QLatin1Char('|'), QLatin1String("AAAA")).toLatin1());
}

void Zevra::closeEvent(QCloseEvent *event)
{
    QSettings *settings = Tools::instance()->Settings();
    // A start that ended early never built the layout it would save.
    if (windowReady) {
        SettingKeys::MainToolBarsState.setValue(PackState(saveState(0)));
        SettingKeys::WindowGeometryState.setValue(PackState(saveGeometry()));
        if (property("dontSaveStates").toInt() == 0) {
            SettingKeys::DownloadListState.setValue(PackState(ui.DownloadList->header()->saveState()));
            SettingKeys::UploadListState.setValue(PackState(ui.UploadList->header()->saveState()));
            SettingKeys::DownloadedListState.setValue(PackState(ui.DownloadedList->header()->saveState()));
            SettingKeys::UploadedListState.setValue(PackState(ui.UploadedList->header()->saveState()));
        }
        settings->sync();
    }

    if (!Global::ProgramState.startupAborted) {
        if (SettingKeys::AskBeforeClose.value().toBool() && !Global::ProgramState.shutdownActionRunning
            && !closingUnasked
            && !DesktopTools::instance()->Question(
                tr("Closing"), tr("Do you really want to close the application?"), false, true, 1)) {
            event->ignore();
            return;
        }
        speedTimer.stop();
        sizeTimer.stop();
        Global::ProgramState.quitting = true;
        Tasks::instance()->Save(true);
    }
    speedTimer.stop();
    sizeTimer.stop();
    QCoreApplication::quit();
}

void Zevra::userLoggedOut()
{
    // A second push while the message is up finds the program quitting.
    if (Global::ProgramState.quitting)
        return;
    Global::ProgramState.quitting = true;
    Tasks::instance()->Save(true);
    qCWarning(lcWindow) << "Logged out by the host server: the account logged in elsewhere";
    QMessageBox::critical(this, tr("Error!"),
        tr("Somebody just logged in to this account from another computer and this instance can't stay running "
           "and application will be closed.\nMake sure nobody knows your password. If this problem will keep "
           "occuring contact us at ")
            + ServiceConfig::SupportEmail());
    // The queue is saved: the close must neither ask nor save it again.
    Global::ProgramState.startupAborted = true;
    QApplication::closeAllWindows();
}

void Zevra::CloseOnSignal(int signalNumber)
{
    if (Global::ProgramState.quitting)
        return;
    qCInfo(lcWindow) << "Ending on signal" << signalNumber << "as a close of the window";
    closingUnasked = true;
    close();
}

void Zevra::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange) {
        minimized = isMinimized();
        // Without a tray the window stays in reach, minimised.
        if (minimized && SystemTray::instance()->Available() && SettingKeys::MinimizeToTray.value().toBool()) {
            emit signalPlaceToTray();
            event->ignore();
            return;
        }
    } else if (event->type() == QEvent::LanguageChange && windowReady) {
        ui.retranslateUi(this);
        SetTexts();
        // The rows as well, rather than as each changes next.
        Tasks::instance()->ShowInLanguage();
        UpdateStatusBar(FullUpdate);
    }
    QMainWindow::changeEvent(event);
}

void Zevra::paintEvent(QPaintEvent *event)
{
    if (transparentLook) {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillRect(event->rect(), QColor(0, 0, 0, 0));
    }
    QMainWindow::paintEvent(event);
}

Zevra::~Zevra()
{
    // Through the guarded pointers: each may be gone already, the popup
    // closed by itself, the ads removed at a premium login. The settings
    // dialog goes first, while the window it talks to is whole.
    delete settingsDialog;
    delete quickInfo;
    delete adsPopup;
    delete adToolBar;
    // A label in the status bar belongs to its entry there, which takes it
    // along; deleting the label alone would leave the bar a dangling entry.
    for (QLabel *label : qAsConst(statusLabels)) {
        QAction *entry = nullptr;
        const QList<QAction *> entries = statusToolBar.actions();
        for (QAction *candidate : entries) {
            if (statusToolBar.widgetForAction(candidate) == label)
                entry = candidate;
        }
        if (entry) {
            statusToolBar.removeAction(entry);
            delete entry;
        } else {
            delete label;
        }
    }
    statusLabels.clear();
    // The lists die with the window; the collection outlives it.
    Tasks::instance()->tables.clear();
}
