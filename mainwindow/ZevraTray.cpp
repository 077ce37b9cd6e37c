// The tray icon and its messages, the tray popup, the after-transfer
// warning, and what each pair of transfer lists is given at start.
#include "Zevra.h"

#include "core/DesktopTools.h"
#include "core/Global.h"
#include "core/SettingKeys.h"
#include "core/Tools.h"
#include "dialogs/ShutdownWarning.h"
#include "mainwindow/SystemTray.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"
#include "widgets/MyHeaderView.h"
#include "widgets/MyListWidget.h"
#include "widgets/QuickInfo.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QSettings>
#include <QStyle>

#include <algorithm>
#include <iterator>

namespace {
// How long a balloon stays, in ms.
constexpr int BalloonTime = 10000;
const int ActiveColumnWidths[] = { 240, 70, 70, 70, 100, 110, 130 };
const int FinishedColumnWidths[] = { 400, 70, 80, 80, 115, 400 };

// What a cell takes beside its text: the margins, and an icon.
int CellMargins(const QTreeWidget *list)
{
    return 4 * list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 8;
}

int IconWidth(const QTreeWidget *list)
{
    return list->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, list);
}

// Wide enough for the status texts a list shows most, in the language in
// use, beside their icon. In a window of `windowWidth`, the window's first
// width, it takes all the room the other columns leave beside a typical
// figure of the Remaining column, so that a failure shows why it failed;
// what does not fit shows in the tooltip.
int StatusColumnWidth(const QTreeWidget *list, int windowWidth)
{
    const QFontMetrics metrics(list->font());
    int widest = 0;
    for (const QString &text : Task::CommonStatusTexts())
        widest = qMax(widest, metrics.horizontalAdvance(text));
    int others = 0;
    for (int column = 0; column < Task::RemainingColumn; ++column) {
        if (column != Task::StatusColumn)
            others += ActiveColumnWidths[column];
    }
    Tools *tools = Tools::instance();
    const QString remaining = tools->ReadableSize(Q_INT64_C(99) * 1024 * 1024) + QStringLiteral(" (")
        + tools->ReadableTime(9 * 60 + 59) + QLatin1Char(')');
    const int room
        = windowWidth - 2 * list->frameWidth() - others - metrics.horizontalAdvance(remaining) - CellMargins(list);
    return std::max({ ActiveColumnWidths[Task::StatusColumn], widest + IconWidth(list) + CellMargins(list), room });
}
} // namespace

MyListWidget *Zevra::activeDownloadList() const
{
    return ui.DownloadList;
}

MyListWidget *Zevra::activeUploadList() const
{
    return ui.UploadList;
}

void Zevra::ShowQuickInfo(bool show)
{
    QList<QPointer<QWidget>> &restyled = DesktopTools::instance()->widgets;
    if (show) {
        if (quickInfo)
            return;
        quickInfo = new QuickInfo(this);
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
    auto *warning = new ShutdownWarning(action, this);
    warning->setAttribute(Qt::WA_DeleteOnClose);
    warning->show();
}

void Zevra::SetupLists(MyListWidget *active, MyListWidget *finished)
{
    if (active == ui.UploadList) {
        active->acceptFiles = true;
        connect(active, &MyListWidget::filesDropped, this, &Zevra::processDroppedFiles);
    }
    connect(finished, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateStatusBar(FullUpdate); });

    const QString style = QStringLiteral("QTreeWidget { outline: none; border: 1px solid #828790; border-top: 0; } "
                                         "QTreeWidget::item { height: 21px; }");
    active->setStyleSheet(style);
    finished->setStyleSheet(style);
    active->allowReorder = true;
    // Rows dragged to a new place change the order the queue starts them in.
    connect(active, &MyListWidget::taskDropped, this, [] { Tasks::instance()->Save(false); });
    active->installEventFilter(&keyFilter);
    finished->installEventFilter(&keyFilter);

    // Widths the user left, restored with the layout, stay.
    if (!active->property("headerStateRestored").toBool()) {
        for (int column = 0; column < int(std::size(ActiveColumnWidths)); ++column)
            active->setColumnWidth(column, ActiveColumnWidths[column]);
        active->setColumnWidth(Task::StatusColumn, StatusColumnWidth(active, firstWidth));
    }
    if (!finished->property("headerStateRestored").toBool()) {
        for (int column = 0; column < int(std::size(FinishedColumnWidths)); ++column)
            finished->setColumnWidth(column, FinishedColumnWidths[column]);
    }
    finished->setDragDropEnabled(false);

    DesktopTools::instance()->widgets << active->header() << finished->header() << active << finished;
}
