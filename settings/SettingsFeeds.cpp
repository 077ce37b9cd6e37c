// Settings: the Feeds page (feed list, editors, check now) and the feed
// check schedule with the start-with-system entry.
#include "Settings.h"

#include "core/Clock.h"
#include "core/DesktopTools.h"
#include "core/SettingKeys.h"
#include "core/Tools.h"
#include "feeds/FeedCheckGuard.h"
#include "feeds/QtSystemTaskScheduler.h"
#include "settings/FeedSchedule.h"
#include "widgets/MyHeaderView.h"
#include "widgets/MyHoverMenu.h"
#include "widgets/MyListWidget.h"
#include "widgets/MyListWidgetItem.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QSettings>

namespace {
// The task names used for adding and removing scheduler entries. Each entry is removed under the
// same name it was added with.
const QString ProgramEntry = QStringLiteral("Zevra");
const QString BootEntry = QStringLiteral("Zevra feed check (boot)");

QString ProgramPath()
{
    return QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
}

bool IsNewEntryRow(const QTreeWidgetItem *item)
{
    // Only the trailing placeholder row sets UserRole in column 0. Feed rows have no such data,
    // which reads as false.
    return item && item->data(0, Qt::UserRole).toBool();
}

// The row the editors show: the first selected one, or -1.
int SelectedRow(const MyListWidget *list)
{
    const QList<QTreeWidgetItem *> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->indexOfTopLevelItem(selected.first());
}

Trigger BootTrigger()
{
    // The start time is taken when the entry is added.
    Trigger trigger;
    trigger.type = Trigger::AtBoot;
    trigger.start = Clock::Now();
    return trigger;
}
} // namespace

void Settings::fillFeedList()
{
    MyListWidget *list = ui.rssList;
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    MyHeaderView *header = list->header();
    header->setHighlightSections(false);
    header->setStretchLastSection(true);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->resizeSection(0, 20);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSortingEnabled(false);
    // Signals stay blocked during the fill, so the inserted rows fire no itemChanged or selection
    // slots.
    list->blockSignals(true);
    list->setDragDropEnabled(false);
    header->showCheckBox = true;
    header->checkBoxOffset = QPoint(3, 0);
    connect(list, &QTreeWidget::itemChanged, this, &Settings::rssListItemChanged);
    connect(header, &MyHeaderView::checkBoxStateChanged, this, &Settings::rssHeaderCheckBoxStateChanged);
    connect(list, &QTreeWidget::itemSelectionChanged, this, &Settings::rssListSelectionChanged);
    int activeFeeds = 0;
    for (int i = 0; i < rss.m_items.size(); ++i) {
        insertNewFeedItem(i, rss.m_items.at(i));
        if (rss.m_items.at(i).active)
            ++activeFeeds;
    }
    // The header has three states: 0 for none checked, 1 for all, 2 for some. Example: 3 feeds
    // with 2 active gives 2. With no feeds, activeFeeds is 0, which gives 0.
    header->checkState = activeFeeds == 0 ? 0 : activeFeeds == rss.m_items.size() ? 1 : 2;
    header->viewport()->update();
    // The placeholder row always sits after the last feed. Typing into the editors while it is
    // selected creates a new feed.
    auto *newEntry = new MyListWidgetItem();
    newEntry->setData(0, Qt::UserRole, true);
    QFont italic = newEntry->font(1);
    italic.setItalic(true);
    newEntry->setFont(1, italic);
    newEntry->setTextAlignment(1, Qt::AlignHCenter | Qt::AlignVCenter);
    newEntry->setForeground(1, QColor(Qt::gray));
    list->addTopLevelItem(newEntry);
    list->blockSignals(false);
    // This runs after signals are unblocked, so the selection slot fills the editors. With no
    // feeds, row 0 is the placeholder and the editors are reset.
    list->selectRow(0);
}

QVector<Settings::Binding> Settings::feedBindings() const
{
    return {
        { ui.checkHourly, &SettingKeys::FeedCheckHourly },
        { ui.rssHoursInterval, &SettingKeys::FeedHoursInterval },
        { ui.checkDaily, &SettingKeys::FeedCheckDaily },
        { ui.checkDays, &SettingKeys::FeedCheckDays },
        { ui.checkTime, &SettingKeys::FeedCheckTime },
        { ui.rssCheckWhenIdle, &SettingKeys::FeedCheckOnSystemIdle },
        { ui.rssDownloadAutomatically, &SettingKeys::FeedDownloadAutomatically },
        { ui.rssCheckWithProgramStart, &SettingKeys::FeedCheckWithProgramStart },
    };
}

void Settings::insertNewFeedItem(int row, const RssItem &item)
{
    // Inserting at a row index, rather than appending, keeps the placeholder last. The cleared
    // foreground drops any grey styling.
    auto *feedRow = new MyListWidgetItem();
    feedRow->setCheckState(0, item.active ? Qt::Checked : Qt::Unchecked);
    feedRow->setText(1, item.source);
    feedRow->setForeground(1, QBrush());
    ui.rssList->insertTopLevelItem(row, feedRow);
}

void Settings::addFeedFromEditors(QWidget *focus, bool active)
{
    // The new feed's row equals the old feed count, which is the placeholder's position, so the
    // placeholder moves down by one. The new feed takes all four editors' current values, not only
    // the one just edited.
    const int row = rss.m_items.size();
    RssItem &item
        = rss.Add(ui.rssSource->text(), ui.rssDestination->currentText(), ui.rssPassword->text(), ui.rssFilter->text());
    item.active = active;
    insertNewFeedItem(row, item);
    updateFeedsHeaderCheckBox();
    ui.rssList->clearSelection();
    // Selecting the new row makes the next keystrokes edit this feed instead of adding another
    // one. Focus is then put back on the editor that was typed into.
    ui.rssList->selectRow(row);
    if (focus)
        focus->setFocus();
}

void Settings::updateFeedsHeaderCheckBox()
{
    int checked = 0;
    // Taking the smaller of the two counts leaves the placeholder out. Example: 2 feeds and 3 rows
    // counts rows 0 and 1 only.
    const int feeds = qMin(rss.m_items.size(), ui.rssList->topLevelItemCount());
    for (int row = 0; row < feeds; ++row) {
        if (ui.rssList->topLevelItem(row)->checkState(0) == Qt::Checked)
            ++checked;
    }
    MyHeaderView *header = ui.rssList->header();
    header->checkState = checked == 0 ? 0 : checked == feeds ? 1 : 2;
    header->viewport()->update();
}

void Settings::removeFeed(int index)
{
    MyListWidget *list = ui.rssList;
    // With signals blocked, the model and the list change together and no slot runs in between.
    list->blockSignals(true);
    rss.RemoveAt(index);
    list->removeRow(index);
    list->blockSignals(false);
    updateFeedsHeaderCheckBox();
    // The same index now holds the next feed, or the placeholder if the last feed was removed.
    list->selectRow(index);
    // The editors follow once the list has settled.
    QMetaObject::invokeMethod(list, &QTreeWidget::itemSelectionChanged, Qt::QueuedConnection);
}

void Settings::rssListItemChanged(QTreeWidgetItem *item, int column)
{
    const int row = ui.rssList->indexOfTopLevelItem(item);
    // Only the check column of real feed rows counts. Other columns, the placeholder and rows
    // beyond the feed list are ignored.
    if (column != 0 || IsNewEntryRow(item) || row < 0 || row >= rss.m_items.size())
        return;
    const bool active = item->checkState(0) == Qt::Checked;
    rss.m_items[row].active = active;
    if (SelectedRow(ui.rssList) == row)
        ui.rssItemGroupBox->setChecked(active);
    updateFeedsHeaderCheckBox();
}

void Settings::rssHeaderCheckBoxStateChanged(int state)
{
    // States 1 and 2 both check every feed. Each setCheckState fires itemChanged, which updates
    // the feed and the header one row at a time.
    for (int row = 0; row < ui.rssList->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = ui.rssList->topLevelItem(row);
        if (!IsNewEntryRow(item))
            item->setCheckState(0, state >= 1 ? Qt::Checked : Qt::Unchecked);
    }
}

void Settings::rssListSelectionChanged()
{
    const int row = SelectedRow(ui.rssList);
    if (row < 0)
        return;
    if (row < rss.m_items.size()) {
        // A copy: the editor slots below write into the list as they go.
        const RssItem item = rss.m_items.at(row);
        ui.rssSource->setText(item.source);
        ui.rssDestination->setEditText(item.destination);
        ui.rssPassword->setText(item.password);
        ui.rssFilter->setText(item.filter);
        ui.rssItemGroupBox->setChecked(item.active);
        return;
    }
    // Blocking these editors keeps the clearing from creating a feed. The destination is neither
    // cleared nor blocked, so a new feed starts with the destination last shown.
    const QSignalBlocker source(ui.rssSource);
    const QSignalBlocker password(ui.rssPassword);
    const QSignalBlocker filter(ui.rssFilter);
    ui.rssSource->clear();
    ui.rssPassword->clear();
    ui.rssFilter->setText(QStringLiteral("*.*"));
}

void Settings::on_rssSource_textChanged(const QString &text)
{
    const int row = SelectedRow(ui.rssList);
    if (!loaded || row < 0)
        return;
    // A selected feed row is edited in place. The placeholder row instead turns the first
    // keystroke into a new feed.
    if (row < rss.m_items.size()) {
        rss.m_items[row].source = text;
        ui.rssList->topLevelItem(row)->setText(1, text);
    } else {
        addFeedFromEditors(ui.rssSource, true);
    }
}

void Settings::on_rssDestination_editTextChanged(const QString &text)
{
    const int row = SelectedRow(ui.rssList);
    if (!loaded || row < 0)
        return;
    if (row < rss.m_items.size())
        rss.m_items[row].destination = text;
    else
        addFeedFromEditors(ui.rssDestination, true);
}

void Settings::on_rssPassword_textChanged(const QString &text)
{
    const int row = SelectedRow(ui.rssList);
    if (!loaded || row < 0)
        return;
    if (row < rss.m_items.size())
        rss.m_items[row].password = text;
    else
        addFeedFromEditors(ui.rssPassword, true);
}

void Settings::on_rssFilter_textChanged(const QString &text)
{
    const int row = SelectedRow(ui.rssList);
    if (!loaded || row < 0)
        return;
    if (row < rss.m_items.size())
        rss.m_items[row].filter = text;
    else
        addFeedFromEditors(ui.rssFilter, true);
}

void Settings::on_rssItemGroupBox_toggled(bool on)
{
    const int row = SelectedRow(ui.rssList);
    if (!loaded || row < 0)
        return;
    // The row's check box is kept in step with the group box. On the placeholder, toggling creates
    // a feed whose active state is the new value.
    if (row < rss.m_items.size()) {
        rss.m_items[row].active = on;
        ui.rssList->topLevelItem(row)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    } else {
        addFeedFromEditors(nullptr, on);
    }
}

void Settings::on_rssList_customContextMenuRequested(QPoint pos)
{
    // The row at the click's height, whichever column was clicked.
    QTreeWidgetItem *item = ui.rssList->itemAt(QPoint(0, pos.y()));
    const int row = ui.rssList->indexOfTopLevelItem(item);
    if (!item || IsNewEntryRow(item) || row < 0 || row >= rss.m_items.size())
        return;

    auto *menu = new MyHoverMenu(ui.rssList);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu, &QMenu::hovered, menu, &MyHoverMenu::handleActionHovered);
    auto *remove = new QAction(QIcon(QStringLiteral(":/Zevra/menu_delete_hover")), tr("Delete"), menu);
    remove->setProperty("hover", QStringLiteral("menu_delete"));
    auto *browse = new QAction(QIcon(QStringLiteral(":/Zevra/open_in_browser")), tr("Open in browser"), menu);
    auto *folder = new QAction(QIcon(QStringLiteral(":/Zevra/folder")), tr("Open target directory"), menu);
    folder->setProperty("hover", QStringLiteral("folder"));
    menu->addAction(remove);
    menu->addAction(browse);
    menu->addAction(folder);
    // The menu runs no loop of its own: the row is looked up again when an
    // action is chosen, as the list may have changed meanwhile.
    QTreeWidgetItem *const target = item;
    const auto feedOf = [this, target]() -> int {
        // The index is -1 once the row is gone or no longer within the feed list.
        const int index = ui.rssList->indexOfTopLevelItem(target);
        return index >= 0 && index < rss.m_items.size() ? index : -1;
    };
    connect(remove, &QAction::triggered, this, [this, feedOf] {
        const int index = feedOf();
        // Removal is refused while a nested loop, such as a running check, is active.
        if (index >= 0 && nestedLoops == 0)
            removeFeed(index);
    });
    connect(browse, &QAction::triggered, this, [this, feedOf] {
        const int index = feedOf();
        if (index >= 0)
            QDesktopServices::openUrl(QUrl(rss.m_items.at(index).source, QUrl::TolerantMode));
    });
    connect(folder, &QAction::triggered, this, [this, feedOf] {
        const int index = feedOf();
        if (index >= 0)
            DesktopTools::instance()->OpenDir(rss.m_items.at(index).destination);
    });
    // The menu is shown slightly below and to the right of the click.
    menu->popup(ui.rssList->mapToGlobal(QPoint(pos.x() + 4, pos.y() + 17)));
}

void Settings::rssListKeyPress(QObject *obj, QKeyEvent *ev)
{
    // Delete is ignored for other objects and while a nested loop runs, the same guard the menu's
    // Delete uses.
    if (obj != ui.rssList || ev->key() != Qt::Key_Delete || nestedLoops > 0)
        return;
    const int row = SelectedRow(ui.rssList);
    // The placeholder and an empty selection give rows outside the feed list, and nothing is
    // removed.
    if (row >= 0 && row < rss.m_items.size())
        removeFeed(row);
}

void Settings::on_rssCheckNow_clicked()
{
    const QString text = ui.rssCheckNow->text();
    ui.rssCheckNow->setText(tr("Checking..."));
    checkingFeeds = true;
    updateCheckNowButton();
    // The check waits for pages and for its results dialog in nested loops,
    // in which the program may quit and delete the dialog.
    const QPointer<Settings> self(this);
    beginNestedLoop();
    rss.Check(false);
    // If the dialog was deleted during the check, this returns at once, without touching the
    // button or ending the nested loop.
    if (!self)
        return;
    ui.rssCheckNow->setText(text);
    checkingFeeds = false;
    updateCheckNowButton();
    endNestedLoop();
}

void Settings::updateCheckNowButton()
{
    // Any check in the process, this dialog's own included, holds the button.
    ui.rssCheckNow->setEnabled(!checkingFeeds && !FeedCheckGuard::instance()->running());
}

void Settings::on_rssDestinationBrowse_clicked()
{
    const QPointer<Settings> self(this);
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Select directory for files from this feed"),
        ui.rssDestination->currentText(), QFileDialog::ShowDirsOnly);
    // A cancelled dialog returns an empty string and changes nothing. The new text goes through
    // the destination slot like typed text.
    if (self && !folder.isEmpty())
        ui.rssDestination->setEditText(Tools::instance()->FixPath(folder));
}

void Settings::on_rssDownloadAutomatically_stateChanged(int)
{
    if (loaded)
        storeControl(ui.rssDownloadAutomatically);
}

void Settings::on_rssCheckWithProgramStart_stateChanged(int)
{
    if (loaded)
        storeControl(ui.rssCheckWithProgramStart);
}

void Settings::on_rssCheckWhenIdle_stateChanged(int)
{
    // cron knows no idle time: the choice is kept, and no line written.
    if (loaded)
        storeControl(ui.rssCheckWhenIdle);
}

void Settings::on_rssCheckWithSystemStart_stateChanged(int state)
{
    if (!loaded)
        return;
    // Only the boot entry: the hourly one belongs to the schedule.
    const bool ok = state != 0
        ? QtSystemTaskScheduler::AddTask(BootEntry, ProgramPath(), QStringLiteral("check-feed"), BootTrigger())
        : QtSystemTaskScheduler::RemoveTask(BootEntry);
    if (!ok)
        crontabChangeFailed(ui.rssCheckWithSystemStart, state == 0);
}

void Settings::on_systemStart_stateChanged(int state)
{
    if (!loaded)
        return;
    const bool ok = state != 0 ? QtSystemTaskScheduler::AddTask(ProgramEntry, ProgramPath(), QString(), BootTrigger())
                               : QtSystemTaskScheduler::RemoveTask(ProgramEntry);
    if (!ok)
        crontabChangeFailed(ui.systemStart, state == 0);
}

void Settings::crontabChangeFailed(QCheckBox *box, bool checked)
{
    // The box shows what the crontab holds; putting it back is no new
    // change to make.
    {
        // The blocker stops the box's own slot from trying the change again.
        const QSignalBlocker blocker(box);
        box->setChecked(checked);
    }
    QMessageBox::warning(this, tr("System startup"), tr("The system schedule could not be changed."));
}

void Settings::on_checkHourly_stateChanged(int state)
{
    // Storing waits for loaded, but the dependent controls are enabled either way.
    // updateSystemScheduler has its own loaded check.
    if (loaded)
        storeControl(ui.checkHourly);
    ui.rssHoursInterval->setEnabled(state != 0);
    ui.label_21->setEnabled(state != 0);
    updateSystemScheduler();
}

void Settings::on_checkDaily_stateChanged(int state)
{
    if (loaded)
        storeControl(ui.checkDaily);
    ui.checkDays->setEnabled(state != 0);
    ui.checkTime->setEnabled(state != 0);
    ui.label_20->setEnabled(state != 0);
    updateSystemScheduler();
}

void Settings::on_rssHoursInterval_valueChanged(double)
{
    if (!loaded)
        return;
    storeControl(ui.rssHoursInterval);
    updateSystemScheduler();
}

void Settings::on_checkTime_timeChanged(const QTime &)
{
    if (!loaded)
        return;
    storeControl(ui.checkTime);
    updateSystemScheduler();
}

void Settings::on_checkDays_checkedItemsChanged(const QStringList &)
{
    if (!loaded)
        return;
    storeControl(ui.checkDays);
    updateSystemScheduler();
}

void Settings::updateSystemScheduler()
{
    if (!loaded)
        return;
    // The schedule is built from the controls, not from the stored keys. checkDaily fills the
    // weekly field, and days holds one entry per item in the combo's order, true when checked.
    FeedSchedule schedule;
    schedule.hourly = ui.checkHourly->isChecked();
    schedule.weekly = ui.checkDaily->isChecked();
    schedule.hours = ui.rssHoursInterval->value();
    schedule.time = ui.checkTime->time();
    for (int day = 0; day < ui.checkDays->count(); ++day)
        schedule.days << (ui.checkDays->itemCheckState(day) == Qt::Checked);
    // The same program path as the start-with-system entries is passed with the schedule.
    schedule.Queue(ProgramPath());
}
