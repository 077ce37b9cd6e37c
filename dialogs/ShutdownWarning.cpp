#include "ShutdownWarning.h"

#include "core/Global.h"
#include "core/Logging.h"
#include "core/SettingKeys.h"
#include "core/Tools.h"
#include "dialogs/QtShutdownManager.h"
#include "transfer/Tasks.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLayout>
#include <QSettings>
#include <QTimer>

ShutdownWarning::ShutdownWarning(int action, QWidget *parent)
    : QDialog(parent)
    , action(action)
{
    ui.setupUi(this);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint
        | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_QuitOnClose, false);

    switch (ShutdownAction(action)) {
    case ShutdownAction::Shutdown: actionText = tr("Computer will be <b>shut down</b>"); break;
    case ShutdownAction::Exit: actionText = tr("<b>Zevra</b> will be <b>closed</b>"); break;
    case ShutdownAction::Restart: actionText = tr("Computer will be <b>restarted</b>"); break;
    case ShutdownAction::Hibernate: actionText = tr("Computer will be <b>hibernated</b>"); break;
    case ShutdownAction::Suspend: actionText = tr("Computer will be <b>suspended</b>"); break;
    case ShutdownAction::Logout: actionText = tr("User will be <b>logged off</b>"); break;
    default: break;
    }

    updateText();
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &ShutdownWarning::updateText);
    timer->start(1000);

    ui.label_3->setText(tr("File transfer has been finished. %1").arg(actionText));
    // The form's fixed height fits its texts in the fonts it was drawn with;
    // a larger system font must not cut the action's phrase off.
    const int needed = layout()->heightForWidth(width());
    if (needed > height())
        setFixedHeight(needed);
}

void ShutdownWarning::DoIt()
{
    // A power-off or a log-out may end this process before the main window
    // gets to close, so the queue and the settings are written first.
    Global::ProgramState.shutdownActionRunning = true;
    Tasks::instance()->Save(true);
    Tools::instance()->Settings()->sync();

    switch (ShutdownAction(action)) {
    case ShutdownAction::Shutdown: QtShutdownManager::Shutdown(); break;
    case ShutdownAction::Restart: QtShutdownManager::Restart(); break;
    case ShutdownAction::Hibernate: QtShutdownManager::Hibernate(); break;
    case ShutdownAction::Suspend: QtShutdownManager::Suspend(); break;
    case ShutdownAction::Logout: QtShutdownManager::Logout(); break;
    default: break; // only the program closes
    }

    // The window that opened the warning ends the program when it closes;
    // sitting in the tray it is hidden, and closing every window passes a
    // hidden one by, so it is closed on its own first.
    if (QWidget *owner = parentWidget())
        owner->window()->close();
    QApplication::closeAllWindows();
}

void ShutdownWarning::reject()
{
    // Esc hides the dialog without a close event; the countdown must not go
    // on behind it.
    timer->stop();
    QDialog::reject();
}

void ShutdownWarning::closeEvent(QCloseEvent *event)
{
    timer->stop();
    QDialog::closeEvent(event);
}

void ShutdownWarning::updateText()
{
    if (seconds == 1) {
        seconds = 0;
        DoIt();
    } else if (seconds > 0) {
        --seconds;
        ui.secondsLabel->setText(
            tr("Remaining: <span style=\"font-size: 20px;\">%1</span> s").arg(QString::number(seconds)));
    }
}

void ShutdownWarning::on_abort_clicked()
{
    close();
}

void ShutdownWarning::on_apply_clicked()
{
    DoIt();
}
