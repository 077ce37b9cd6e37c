// The window's two polling ticks, the status bar's texts and controls, and
// the switches between the four list tabs.
#include "Zevra.h"

#include "core/Clock.h"
#include "core/Global.h"
#include "core/ServiceConfig.h"
#include "core/SettingKeys.h"
#include "core/Tools.h"
#include "mainwindow/SystemTray.h"
#include "transfer/RateController.h"
#include "transfer/Servers.h"
#include "transfer/Tasks.h"
#include "widgets/ChartToolBar.h"
#include "widgets/ItemProgressBar.h"
#include "widgets/MyListWidget.h"
#include "widgets/Win7Label.h"

#include <QLabel>
#include <QMutexLocker>
#include <QSettings>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTimer>

namespace {
// The status labels, in the order the assembly makes them.
enum StatusLabel { SpeedLabel, RemainingLabel, FilesLabel, AccountLabel, LimitLabel, StatusLabelCount };
// The largest speed limit the box offers, in KB/s.
constexpr int MaxSpeedLimit = 102400;
// A line edit draws its text this far inside its edges, with room for its
// cursor.
constexpr int LineEditMargins = 2 * 2 + 2;
// Below this a limit is taken as a typing step, not as a limit.
constexpr int SmallestSpeedLimit = 11;
const char LimitStyleNormal[] = "QSpinBox { font-weight: normal; }";
const char LimitStyleSet[] = "QSpinBox { color: red; font-weight: bold; }";

const SettingKey &SpeedLimitKey(bool upload)
{
    return upload ? SettingKeys::UploadSpeedLimit : SettingKeys::DownloadSpeedLimit;
}

const SettingKey &ShutdownEnabledKey(bool upload)
{
    return upload ? SettingKeys::UploadShutdownEnabled : SettingKeys::DownloadShutdownEnabled;
}

bool Flag(quint32 flags, quint32 flag)
{
    return (flags & flag) != 0;
}

// The smaller of two limits in KB/s, where 0 stands for none.
int Lowered(int limit, int other)
{
    return other > 0 && (limit == 0 || limit > other) ? other : limit;
}

// Rewriting a cell with what it holds would still repaint and re-sort the
// list; an idle tick must leave the rows alone.
void SetCellText(QTreeWidgetItem *row, int column, const QString &text)
{
    if (row->text(column) != text)
        row->setText(column, text);
}

void SetProgress(QTreeWidgetItem *row, quint8 percent)
{
    const QVariant current = row->data(Task::ProgressColumn, Qt::DisplayRole);
    if (current.userType() == qMetaTypeId<ItemProgressBar>()) {
        const ItemProgressBar bar = current.value<ItemProgressBar>();
        if (bar.percent == percent && !bar.finished)
            return;
    }
    ItemProgressBar bar;
    bar.percent = percent;
    row->setData(Task::ProgressColumn, Qt::DisplayRole, QVariant::fromValue(bar));
}

// The speed and the bytes left of the running transfers of a direction, as
// their rows show them: the last speed tick's speeds, the bytes done now.
struct RunningFigures
{
    double speed = 0;
    qint64 remaining = 0;
};

RunningFigures Running(bool upload)
{
    RunningFigures figures;
    for (const Task *task : qAsConst(Tasks::instance()->transferring)) {
        if (task->isUpload() != upload)
            continue;
        figures.speed += qMax(0.0, double(task->lastSpeed));
        if (task->activeRow)
            figures.remaining += qMax<qint64>(0, task->hashcode().fileSize - qint64(task->doneBytes));
    }
    return figures;
}

// A status text that gives way to its shorter forms in a narrow bar.
void SetShortenable(QLabel *label, const QString &text, const QStringList &shortForms)
{
    static_cast<Win7Label *>(label)->SetText(text, shortForms);
}

void SetStyle(QWidget &widget, const char *style)
{
    const QString text = QLatin1String(style);
    if (widget.styleSheet() != text)
        widget.setStyleSheet(text);
}
} // namespace

QString Zevra::VersionText()
{
    QString version = QString::number(double(ZevraHostPacket::ProgramVersion), 'g', 6);
    if (!version.contains(QLatin1Char('.')))
        version += QLatin1String(".0");
    return QStringLiteral("Zevra v") + version;
}

bool Zevra::uploadPageShown() const
{
    const int page = ui.tabWidget->currentIndex();
    return page == MyTabBar::UploadTab || page == MyTabBar::UploadedTab;
}

void Zevra::WakeSizeTick()
{
    // The speed tick runs from the window's assembly until it closes.
    if (speedTimer.isActive() && !sizeTimer.isActive())
        sizeTimer.start();
}

void Zevra::UpdateSizes()
{
    // With no transfer moving data and no tray icon to watch, ten ticks a
    // second would wake the program for nothing: the tick rests until
    // WakeSizeTick.
    if (Tasks::instance()->transferring.isEmpty() && (trayIconRect.isNull() || Global::ProgramState.quitting)) {
        sizeTimer.stop();
        return;
    }
    if (!minimized) {
        Tools *tools = Tools::instance();
        const QList<Task *> running = Tasks::instance()->transferring;
        for (Task *task : running) {
            if (!task->activeRow)
                continue;
            const qint64 size = qMax<qint64>(task->hashcode().fileSize, 1);
            const qint64 percent = qint64(task->doneBytes) * 100 / size;
            SetProgress(task->activeRow, quint8(qBound<qint64>(0, percent, 100)));
            SetCellText(task->activeRow, Task::DoneColumn, tools->ReadableSize(qint64(task->doneBytes)));
            // The bytes left move with the bytes done; their time by the
            // last speed tick's rate.
            SetCellText(task->activeRow, Task::RemainingColumn,
                Task::RemainingText(task->hashcode().fileSize - qint64(task->doneBytes), task->lastSpeed));
        }
        // The status bar's sums move with the rows.
        ShowQueueFigures();
    }

    if (trayIconRect.isNull() || Global::ProgramState.quitting)
        return;
    if (!trayIconRect.contains(SystemTray::instance()->CursorPosition())) {
        hoverPending = false;
        if (popupByHover) {
            ShowQuickInfo(false);
            popupByHover = false;
        }
    } else if (!hoverPending) {
        QTimer::singleShot(ServiceConfig::TrayHoverDelay(), this, &Zevra::ShowHoveredQI);
        hoverPending = true;
    }
}

void Zevra::UpdateSpeeds()
{
    Tools *tools = Tools::instance();
    double dlSpeed = 0;
    double ulSpeed = 0;
    qint64 dlRemaining = 0;
    qint64 ulRemaining = 0;
    bool dlRunning = false;
    bool ulRunning = false;
    // A minimised window shows its rows only through the tray popup.
    const bool writeCells = !minimized || quickInfoShown;
    QList<Task *> stalled;

    const QList<Task *> running = Tasks::instance()->transferring;
    for (Task *task : running) {
        const bool upload = task->isUpload();
        // -1 says the transfer made no progress for a while: it moved nothing.
        const float measured = task->speed();
        const double speed = measured < 0 ? 0.0 : double(measured);
        (upload ? ulSpeed : dlSpeed) += speed;
        (upload ? ulRunning : dlRunning) = true;

        if (writeCells && task->activeRow) {
            const qint64 remaining = qMax<qint64>(0, task->hashcode().fileSize - qint64(task->doneBytes));
            (upload ? ulRemaining : dlRemaining) += remaining;
            SetCellText(task->activeRow, Task::SpeedColumn,
                measured < 0 ? QString() : tools->ReadableSize(qint64(speed)) + tr("/s"));
            // By the rate of the last tick, as the status bar's total: the
            // average since the start knows nothing of a limit set since.
            SetCellText(task->activeRow, Task::RemainingColumn, Task::RemainingText(remaining, speed));
        }
        if (measured < 0)
            stalled.append(task);
    }

    // Once per tick, the smallest of the limits that apply to what runs.
    if (dlRunning)
        ApplySpeedLimit(false);
    if (ulRunning)
        ApplySpeedLimit(true);

    // Outside the loop: a pause may save the queue.
    for (Task *task : qAsConst(stalled)) {
        task->SetActive(false);
        task->status = Task::Reconnecting;
        task->Pause(Task::PauseReconnect);
    }

    downloadChart.addSample(qRound(dlSpeed / 1024));
    uploadChart.addSample(qRound(ulSpeed / 1024));

    if (uploadPageShown())
        UpdateStatusBar(SpeedUpdate, float(ulSpeed), qulonglong(ulRemaining));
    else
        UpdateStatusBar(SpeedUpdate, float(dlSpeed), qulonglong(dlRemaining));

    QString prefix;
    if (SettingKeys::TitleSpeedInfo.value().toBool()) {
        if (dlSpeed > 0) {
            prefix = tr("[D: %1/s").arg(tools->ReadableSize(qint64(dlSpeed)));
            if (ulSpeed > 0)
                prefix += tr(" | U: %1/s").arg(tools->ReadableSize(qint64(ulSpeed)));
            prefix += tr("] ");
        } else if (ulSpeed > 0) {
            prefix = tr("[U: %1/s").arg(tools->ReadableSize(qint64(ulSpeed))) + tr("] ");
        }
    }
    setWindowTitle(prefix + VersionText() + QStringLiteral(" beta"));

    statusToolBar.update();

    if (minimized && trayIcon.isVisible() && SettingKeys::MinimizeToTray.value().toBool()
        && SettingKeys::ShowStatusWhenHovered.value().toBool()) {
        trayIconRect = SystemTray::instance()->IconGeometry(trayIcon);
        if (!trayIconRect.isNull())
            WakeSizeTick();
    } else {
        trayIconRect = QRect();
    }
}

void Zevra::ApplySpeedLimits()
{
    ApplySpeedLimit(false);
    ApplySpeedLimit(true);
}

void Zevra::ApplySpeedLimit(bool upload)
{
    Servers *servers = Servers::instance();
    int limit = SpeedLimitKey(upload).value().toInt();
    limit = Lowered(limit, upload ? servers->freeUploadLimit : servers->freeDownloadLimit);
    for (const Task *task : qAsConst(Tasks::instance()->transferring)) {
        if (task->isUpload() == upload) {
            const Server server = servers->GetServerById(task->hashcode().serverId);
            limit = Lowered(limit, upload ? server.uploadLimit : server.downloadLimit);
        }
    }
    RateController *rates = RateController::instance();
    if (upload)
        rates->setUploadLimit(RateController::BytesPerSecond(limit));
    else
        rates->setDownloadLimit(RateController::BytesPerSecond(limit));
}

void Zevra::UpdateStatusBar(Zevra::StatusBarUpdateMode mode, float transferSpeed, qulonglong remaining)
{
    if (mode == SpeedUpdate && statusToolBar.isHidden())
        return;
    if (statusLabels.size() < StatusLabelCount)
        return;
    const bool upload = uploadPageShown();
    updateLimitSpinBox();

    if (mode == FullUpdate) {
        ShowStoredControls(upload);
        // The figures of the rows as they stand, rather than none until the
        // next speed tick.
        const RunningFigures running = Running(upload);
        transferSpeed = float(running.speed);
        remaining = qulonglong(running.remaining);
    }
    ShowAccountStatus();
    remaining = ShowFileFigures(upload, remaining);
    if (transferSpeed >= 0) {
        Tools *tools = Tools::instance();
        const QString speed = tools->ReadableSize(qint64(transferSpeed)) + tr("/s");
        SetShortenable(statusLabels.at(SpeedLabel),
            tr("%1 speed: %2/s")
                .arg(upload ? tr("Upload") : tr("Download"), tools->ReadableSize(qint64(transferSpeed))),
            { tr("Speed: %1").arg(speed), speed });
        const QString left = Task::RemainingText(qint64(remaining), double(transferSpeed));
        SetShortenable(statusLabels.at(RemainingLabel), tr("Remaining: ") + left,
            { tr("Left: %1").arg(left), tr("Left: %1").arg(tools->ReadableSize(qint64(remaining))) });
    }
}

void Zevra::ShowQueueFigures()
{
    const RunningFigures running = Running(uploadPageShown());
    UpdateStatusBar(SpeedUpdate, float(running.speed), qulonglong(running.remaining));
}

void Zevra::ShowStoredControls(bool upload)
{
    const int files = (upload ? SettingKeys::UploadShutdownFiles : SettingKeys::DownloadShutdownFiles).value().toInt();
    const int action
        = (upload ? SettingKeys::UploadShutdownAction : SettingKeys::DownloadShutdownAction).value().toInt();
    const QString filesText = files >= 2 ? tr("%1 files").arg(files) : files == 1 ? tr("1 file") : tr("all files");
    QString actionText;
    switch (ShutdownAction(action)) {
    case ShutdownAction::Shutdown: actionText = tr("shutdown computer."); break;
    case ShutdownAction::Exit: actionText = tr("close Zevra."); break;
    case ShutdownAction::Restart: actionText = tr("restart computer."); break;
    case ShutdownAction::Hibernate: actionText = tr("hibernate computer."); break;
    case ShutdownAction::Suspend: actionText = tr("suspend computer."); break;
    case ShutdownAction::Logout: actionText = tr("log off."); break;
    default: break;
    }
    const QString direction = upload ? tr("upload", "shutdown") : tr("download", "shutdown");
    const QString tip = tr("After %1 %2 %3").arg(direction, filesText, actionText);
    if (shutdownButton.toolTip() != tip)
        shutdownButton.setToolTip(tip);
    {
        // Showing the stored state is no toggle by the user: it must
        // neither store anything nor restart a count.
        const QSignalBlocker shutdownBlocker(shutdownButton);
        const QSignalBlocker clipboardBlocker(clipboardButton);
        shutdownButton.setChecked(ShutdownEnabledKey(upload).value().toBool());
        clipboardButton.setChecked(SettingKeys::LookForHashcodeInClipboard.value().toBool());
    }
    SetShortenable(statusLabels.at(LimitLabel), tr("%1 speed limit:").arg(upload ? tr("Upload") : tr("Download")),
        { tr("Limit:") });
}

void Zevra::ShowAccountStatus()
{
    const Account &account = Global::UserAccount;
    const QString transferText = tr("Transfer left: <b style=\"color: %1;\">%2</b>")
                                     .arg(account.transfer > 0 ? QStringLiteral("green") : QStringLiteral("red"),
                                         Tools::instance()->ReadableSize(account.transfer));
    const QString pointsText = Flag(account.accountFlags, Account::NoAccountPages)
        ? QString()
        : tr("Collected points: <b style=\"color: green;\">%1</b>").arg(account.points);
    const QString expiryText = account.expiryDate.isNull() || account.expiryDate < Clock::Now().date()
        ? QString()
        : tr("Premium account expires: <b style=\"color: green;\">%1</b><br />")
              .arg(account.expiryDate.toString(QStringLiteral("yyyy-MM-dd")));
    QString accountText = transferText;
    QString accountTip = transferText + QStringLiteral("<br />") + expiryText + pointsText;
    if (Flag(account.accountFlags, Account::TransferExhausted)) {
        if (!Flag(account.accountFlags, Account::Premium)) {
            accountText = tr("Free account");
            accountTip = pointsText;
        } else {
            accountText = tr("Limited account");
        }
    }
    QLabel *accountLabel = statusLabels.at(AccountLabel);
    accountLabel->setText(accountText);
    if (accountLabel->toolTip() != accountTip)
        accountLabel->setToolTip(accountTip);
}

qulonglong Zevra::ShowFileFigures(bool upload, qulonglong remaining)
{
    // The files of the shown list: the selected ones, else the queue, or
    // all that finished. Each comes in a shorter form for a narrow bar.
    MyListWidget *list;
    QString prefix;
    QString shortForm;
    QString shortest;
    bool finished = true;
    const int page = ui.tabWidget->currentIndex();
    if (page == MyTabBar::UploadedTab) {
        list = ui.UploadedList;
        prefix = tr("Uploaded: ");
        shortest = tr("Uploaded: %1");
    } else if (page == MyTabBar::DownloadedTab) {
        list = ui.DownloadedList;
        prefix = tr("Downloaded: ");
        shortest = tr("Downloaded: %1");
    } else {
        list = upload ? ui.UploadList : ui.DownloadList;
        prefix = tr("Files in queue: ");
        shortForm = tr("Queued: %1 (%2)");
        shortest = tr("Queued: %1");
        finished = false;
    }
    FileFigures figures = SelectedFigures(list);
    if (figures.count > 0) {
        prefix = tr("Selected files: ");
        shortForm = tr("Selected: %1 (%2)");
        shortest = tr("Selected: %1");
    } else {
        QMutexLocker lock(&Tasks::instance()->mutex);
        figures = UnselectedFigures(upload, finished);
    }
    // The running transfers are counted already.
    remaining = finished ? 0 : remaining + figures.remainingIdle;
    const QString count = QString::number(figures.count);
    const QString total = Tools::instance()->ReadableSize(figures.total);
    QStringList shortForms;
    if (!shortForm.isEmpty())
        shortForms << shortForm.arg(count, total);
    shortForms << shortest.arg(count);
    SetShortenable(
        statusLabels.at(FilesLabel), prefix + count + QStringLiteral(" (") + total + QLatin1Char(')'), shortForms);
    return remaining;
}

void Zevra::updateLimitSpinBox()
{
    const QSignalBlocker blocker(limitBox);
    const Account &account = Global::UserAccount;
    const bool upload = uploadPageShown();
    const int stored = SpeedLimitKey(upload).value().toInt();
    const int freeLimit = Servers::instance()->freeDownloadLimit;
    int maximum = MaxSpeedLimit;
    int value = stored;
    QString tip;
    // A free limit of 0 is none: the account then sets its own as any other.
    if (!upload && Flag(account.accountFlags, Account::TransferExhausted) && freeLimit > 0) {
        maximum = freeLimit;
        value = stored > 0 && stored < maximum ? stored : maximum;
        tip = Flag(account.accountFlags, Account::Premium) ? LimitedTransferToolTip()
                                                           : tr("Free account has download speed limit. If you want "
                                                                "to download files without limits, buy premium "
                                                                "account at ")
                + ServiceConfig::WebSite().host();
    }
    if (limitBox.maximum() != maximum)
        limitBox.setMaximum(maximum);
    if (limitBox.value() != value)
        limitBox.setValue(value);
    if (limitBox.toolTip() != tip)
        limitBox.setToolTip(tip);
    SetStyle(limitBox, value >= SmallestSpeedLimit ? LimitStyleSet : LimitStyleNormal);
}

void Zevra::FitLimitBox()
{
    // A set limit shows in bold: the box holds the widest of its texts so,
    // and keeps its width whatever it shows.
    QFont bold = limitBox.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int text = qMax(metrics.horizontalAdvance(limitBox.specialValueText()),
        metrics.horizontalAdvance(QString::number(MaxSpeedLimit) + limitBox.suffix()));
    QStyleOptionSpinBox option;
    option.initFrom(&limitBox);
    option.buttonSymbols = limitBox.buttonSymbols();
    option.subControls
        = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField | QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    option.frame = limitBox.hasFrame();
    const QSize edit(text + LineEditMargins, limitBox.sizeHint().height());
    limitBox.setFixedWidth(limitBox.style()->sizeFromContents(QStyle::CT_SpinBox, &option, edit, &limitBox).width());
}

void Zevra::statusBarLimitBox_valueChanged(int value)
{
    // On the way to a larger number: nothing is stored or restyled.
    if (value > 0 && value < SmallestSpeedLimit)
        return;
    SetStyle(limitBox, value == 0 ? LimitStyleNormal : LimitStyleSet);
    const bool upload = uploadPageShown();
    const int freeLimit = Servers::instance()->freeDownloadLimit;
    const bool limited = !upload && Flag(Global::UserAccount.accountFlags, Account::TransferExhausted) && freeLimit > 0;
    if (!limited || (value > 0 && value <= freeLimit)) {
        SpeedLimitKey(upload).setValue(value);
        // The running transfers take it now, not at the next speed tick.
        ApplySpeedLimit(upload);
    } else {
        updateLimitSpinBox();
    }
}

void Zevra::statusBarButton_triggered(bool checked)
{
    if (sender() == &shutdownButton) {
        const bool upload = uploadPageShown();
        ShutdownEnabledKey(upload).setValue(checked);
        // The count of files after which the action runs starts anew.
        (upload ? Global::ProgramState.uploadsDone : Global::ProgramState.downloadsDone) = 0;
    } else if (sender() == &clipboardButton) {
        SettingKeys::LookForHashcodeInClipboard.setValue(checked);
    }
}

void Zevra::on_tabWidget_currentChanged(int)
{
    auto *bar = qobject_cast<MyTabBar *>(sender());
    if (bar != &activeTabs && bar != &finishedTabs)
        return;
    const MyTabBar::TabName tab = bar->currentTab();
    if (tab == MyTabBar::NoTab)
        return;
    (bar == &activeTabs ? finishedTabs : activeTabs).setCurrentTab(MyTabBar::NoTab);
    ui.tabWidget->setCurrentIndex(tab);
    SettingKeys::ActiveTab.setValue(int(tab));

    const bool dlAlways = SettingKeys::DownloadSpeedChartAlwaysVisible.value().toBool();
    const bool ulAlways = SettingKeys::UploadSpeedChartAlwaysVisible.value().toBool();
    switch (tab) {
    case MyTabBar::DownloadTab:
        if (!ulAlways)
            uploadChartBar->hide();
        if (SettingKeys::DisplayDownloadSpeedChart.value().toBool())
            downloadChartBar->show();
        break;
    case MyTabBar::UploadTab:
        if (!dlAlways)
            downloadChartBar->hide();
        if (SettingKeys::DisplayUploadSpeedChart.value().toBool())
            uploadChartBar->show();
        break;
    default:
        if (!dlAlways)
            downloadChartBar->hide();
        if (!ulAlways)
            uploadChartBar->hide();
        break;
    }
    UpdateStatusBar(FullUpdate);
}
