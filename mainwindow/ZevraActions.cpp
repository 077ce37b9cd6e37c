// Zevra: the actions on the selected transfers, the window-level actions,
// double clicks, keys and the context menus of the four lists.
#include "Zevra.h"

#include "core/DesktopTools.h"
#include "core/Global.h"
#include "core/Logging.h"
#include "core/ServiceConfig.h"
#include "core/Tools.h"
#include "dialogs/AccountInfo.h"
#include "dialogs/AddDownloadDialog.h"
#include "dialogs/ModPanel.h"
#include "dialogs/ShowHashcode.h"
#include "transfer/Tasks.h"
#include "widgets/MyHoverMenu.h"
#include "widgets/MyListWidget.h"
#include "widgets/QuickInfo.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QTextDocument>
#include <QTreeWidgetItem>
#include <QVector>

#include <algorithm>
#include <functional>

namespace {
// The bulk delete question names at most so many files: a taller box would
// push its buttons off the screen.
const int MaxNamesAsked = 20;

// A question text with file names shown as they are, never as markup.
QString AsQuestion(const QString &plain)
{
    return Qt::convertFromPlainText(plain, Qt::WhiteSpaceNormal);
}

// Many rows are about to go one by one: each list readies for them at once.
void ReadyForRemoval(const QList<QTreeWidgetItem *> &rows)
{
    QHash<MyListWidget *, QSet<const QTreeWidgetItem *>> byList;
    for (const QTreeWidgetItem *row : rows) {
        if (auto *list = qobject_cast<MyListWidget *>(row->treeWidget()))
            byList[list].insert(row);
    }
    for (auto list = byList.cbegin(); list != byList.cend(); ++list)
        list.key()->ReadyForRemoval(list.value());
}

// Runs `change`, which writes into `count` rows of `list`. Where they are a
// good part of the list, it is told of them once, and sorted once, after all
// of them (MyListWidget::ChangeAllRows): row by row, each would cost an
// update, and in a sorted list a search for its place. A few rows are told
// one by one, which costs less than a look at every row of a long list.
void ChangeRows(MyListWidget *list, int count, const std::function<void()> &change)
{
    if (count * 4 >= list->topLevelItemCount())
        MyListWidget::ChangeAllRows({ list }, change);
    else
        change();
}

bool Resumable(const Task *task)
{
    return task->status == Task::Queued || task->status == Task::Paused || task->status == Task::Failed
        || task->status == Task::Reconnecting;
}
} // namespace

MyListWidget *Zevra::GetVisibleList(bool activeOnly)
{
    if (ui.tab->isVisibleTo(this))
        return ui.DownloadList;
    if (ui.tab_2->isVisibleTo(this))
        return ui.UploadList;
    if (ui.Downloaded_tab->isVisibleTo(this))
        return activeOnly ? nullptr : ui.DownloadedList;
    if (ui.Uploaded_tab->isVisibleTo(this))
        return activeOnly ? nullptr : ui.UploadedList;
    return ui.DownloadList;
}

void Zevra::on_actionDodaj_plik_triggered()
{
    auto *dialog = new AddDownloadDialog(this, QString());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void Zevra::on_actionAccount_Information_triggered()
{
    auto *dialog = new AccountInfo(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->exec();
}

void Zevra::on_actionPanel_moderatora_triggered()
{
    // Its own window: it outlives nothing of the main window's.
    auto *panel = new ModPanel(nullptr, QString());
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->show();
}

void Zevra::on_actionModerate_triggered()
{
    MyListWidget *list = GetVisibleList(false);
    if (!list)
        return;
    QString texts;
    for (const Task *task : list->getSelectedTasks())
        texts += task->hashcode().text + QLatin1Char('\n');
    auto *panel = new ModPanel(this, texts);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->show();
}

void Zevra::on_actionPoka_hashcode_triggered()
{
    MyListWidget *list = GetVisibleList(false);
    if (!list)
        return;
    for (Task *task : list->getSelectedTasks()) {
        auto *dialog = new ShowHashcode(this, &task->hashcode(), false);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
    }
}

void Zevra::on_actionDodaj_transfer_triggered()
{
    // The link gets the guid of a web login, which signs the browser in.
    DesktopTools::instance()->OpenLink(ServiceConfig::WebPage(QStringLiteral("/payments.html")).toString());
}

void Zevra::on_actionInfo_triggered()
{
    ShowQuickInfo(!quickInfo);
}

void Zevra::on_actionZako_cz_triggered()
{
    if (quickInfoShown && quickInfo) {
        quickInfo->close();
        delete quickInfo;
        quickInfoShown = false;
    }
    close();
}

void Zevra::on_actionPrzywr_triggered()
{
    trayIcon.hide();
    setWindowState(Qt::WindowActive);
    show();
}

void Zevra::on_actionOtw_rz_folder_z_danymi_upload_W_triggered()
{
    Tools *tools = Tools::instance();
    DesktopTools::instance()->OpenDir(tools->FixPath(tools->UploadsFolder()));
}

void Zevra::on_actionOtw_rz_folder_pobierania_triggered()
{
    Tools *tools = Tools::instance();
    MyListWidget *list = GetVisibleList(false);
    const QList<Task *> selected = list ? list->getSelectedTasks() : QList<Task *>();
    if (selected.isEmpty()) {
        DesktopTools::instance()->OpenDir(tools->FixPath(tools->DownloadsFolder()));
        return;
    }
    // Many selected files of one folder open it once.
    QSet<QString> opened;
    for (const Task *task : selected) {
        const QString folder = tools->FixPath(task->folder());
        if (!opened.contains(folder)) {
            opened.insert(folder);
            DesktopTools::instance()->OpenDir(folder);
        }
    }
}

void Zevra::on_actionPrzenie_do_kolejki_triggered()
{
    MyListWidget *list = ui.tab->isVisibleTo(this) ? ui.DownloadList : ui.UploadList;
    const QList<Task *> tasks = list->getSelectedTasks();
    const Tasks::Batch batch(Tasks::Batch::SaveAtEnd);
    // The rows are told, and sorted, once, before the queue is written in
    // their order.
    ChangeRows(list, tasks.size(), [&tasks] {
        for (Task *task : tasks)
            task->Queue();
    });
}

void Zevra::on_actionDelAllDone_triggered()
{
    MyListWidget *list = GetVisibleList(true);
    if (!list)
        return;
    QList<Task *> done;
    QList<QTreeWidgetItem *> rows;
    for (Task *task : list->getAllTasks()) {
        if (task->status == Task::Done) {
            done << task;
            rows << task->RowsRemovedBy(0);
        }
    }
    ReadyForRemoval(rows);
    for (Task *task : qAsConst(done))
        task->Remove(0, false);
}

void Zevra::on_actionWstrzymaj_triggered()
{
    MyListWidget *list = GetVisibleList(true);
    if (!list)
        return;
    QList<Task *> tasks = list->getSelectedTasks();
    if (tasks.isEmpty()) {
        for (Task *task : list->getAllTasks()) {
            if (task->status != Task::Queued)
                tasks << task;
        }
    }
    const Tasks::Batch batch(Tasks::Batch::SaveAtEnd);
    ChangeRows(list, tasks.size(), [&tasks] {
        for (Task *task : qAsConst(tasks))
            task->Pause(Task::PauseGraceful);
    });
}

void Zevra::on_actionWznow_triggered()
{
    MyListWidget *list = GetVisibleList(true);
    if (!list)
        return;
    const bool download = list == ui.DownloadList;
    if (!CheckLimit(download))
        return;
    const QList<Task *> selected = list->getSelectedTasks();
    if (selected.isEmpty()) {
        Tasks::instance()->StartNextQueued(!download, true);
        return;
    }
    QString message;
    const int limit = ActiveLimit(download, message);
    bool overLimit = false;
    {
        const Tasks::Batch batch(Tasks::Batch::SaveAtEnd);
        for (Task *task : selected) {
            // Done, Starting, Awaiting and Transferring tasks run already or
            // are over: starting them again would run one transfer twice.
            if (!Resumable(task))
                continue;
            if (Tasks::instance()->GetActiveTasks(download) >= limit) {
                overLimit = true;
                break;
            }
            task->ScheduleStart();
        }
    }
    // Asked once the queue is written: the box waits for the user.
    if (overLimit)
        QMessageBox::information(this, tr("Limit"), message, QMessageBox::Ok);
}

void Zevra::on_actionUsun_triggered()
{
    MyListWidget *list = GetVisibleList(false);
    if (!list)
        return;
    // Tasks may leave while a question is open: each is held by a guard.
    // In one block: a list of many would allocate each guard on its own.
    const QList<Task *> selected = list->getSelectedTasks();
    QVector<QPointer<Task>> tasks;
    tasks.reserve(selected.size());
    for (Task *task : selected)
        tasks << task;
    if (tasks.isEmpty())
        return;
    const bool fromDisk = sender() == ui.actionUsu_z_dysku;
    const bool activeList = list == ui.DownloadList || list == ui.UploadList;
    const QString title = tr("Confirm deletion");
    DesktopTools *desktop = DesktopTools::instance();

    bool askEach = true;
    if (activeList && tasks.size() >= 2) {
        askEach = false;
        // Only the names asked about are gathered; the rest are counted.
        QStringList names;
        int more = 0;
        for (const Task *task : qAsConst(tasks)) {
            if (task->status == Task::Done)
                continue;
            if (names.size() < MaxNamesAsked)
                names << task->hashcode().fileName;
            else
                ++more;
        }
        if (!names.isEmpty()) {
            QString text = names.join(QLatin1String(",\n"));
            if (more > 0)
                text += QLatin1String(",\n") + tr("and %n more", "", more);
            if (!desktop->Question(title,
                    AsQuestion(tr("Do you really want to remove following files:\n%1?").arg(text)), false, true, 0))
                return;
        }
    }

    QVector<QPointer<Task>> confirmed;
    confirmed.reserve(tasks.size());
    for (const QPointer<Task> &task : qAsConst(tasks)) {
        if (!task)
            continue;
        if (askEach && task->status != Task::Done
            && !desktop->Question(title,
                AsQuestion(tr("Do you really want to remove %1?").arg(task->hashcode().fileName)), false, true, 0))
            continue;
        confirmed << task;
    }

    // A finished task leaves the active list only, or both lists from the
    // finished one.
    const auto removal = [activeList](const Task *task) { return task->status != Task::Done ? 1 : activeList ? 0 : 2; };
    QList<QTreeWidgetItem *> rows;
    for (const QPointer<Task> &task : qAsConst(confirmed)) {
        if (task && task->status != Task::Removed)
            rows << task->RowsRemovedBy(removal(task));
    }
    ReadyForRemoval(rows);
    const Tasks::Batch batch(Tasks::Batch::SaveAtEnd);
    // The rows go on the next pass. Until then those of tasks that have yet
    // to stop say so, told once; the others stay as they are.
    const int saying = int(std::count_if(confirmed.cbegin(), confirmed.cend(),
        [](const QPointer<Task> &task) { return task && task->status != Task::Removed && task->StopWaits(); }));
    ChangeRows(list, saying, [&confirmed, &removal, fromDisk] {
        for (const QPointer<Task> &task : qAsConst(confirmed)) {
            if (!task || task->status == Task::Removed)
                continue;
            const int type = removal(task);
            // Only a download's own file is ever deleted: an upload's file
            // is the user's.
            task->Remove(type, type == 1 && fromDisk && !task->isUpload());
        }
    });
}

void Zevra::on_actionZmie_folder_docelowy_triggered()
{
    MyListWidget *list = GetVisibleList(true);
    if (!list)
        return;
    QList<QPointer<Task>> tasks;
    for (Task *task : list->getSelectedTasks()) {
        // An upload's folder is where the user keeps the file.
        if (!task->isUpload())
            tasks << task;
    }
    if (tasks.isEmpty())
        return;
    const QString dir = QFileDialog::getExistingDirectory(
        this, tr("Select destination directory"), tasks.first()->folder(), QFileDialog::ShowDirsOnly);
    if (dir.isEmpty())
        return;
    const QString folder = Tools::instance()->FixPath(dir);
    const Tasks::Batch batch(Tasks::Batch::SaveAtEnd);
    for (const QPointer<Task> &task : qAsConst(tasks)) {
        if (task)
            task->ChangeDownloadFolder(folder);
    }
}

void Zevra::OpenTaskFile(QTreeWidgetItem *item, bool onlyDone)
{
    Task *task = Tasks::GetByCell(item);
    if (!task || (onlyDone && task->status != Task::Done))
        return;
    // The task's own file, as the free-name rule gave it; a name leading
    // out of its folder has none.
    const QString path = task->LocalPath();
    if (!path.isEmpty() && QFileInfo::exists(path))
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void Zevra::on_DownloadList_itemDoubleClicked(QTreeWidgetItem *item)
{
    OpenTaskFile(item, true);
}

void Zevra::on_DownloadedList_itemDoubleClicked(QTreeWidgetItem *item)
{
    OpenTaskFile(item, false);
}

void Zevra::ListKeyPress(QObject *watched, QKeyEvent *event)
{
    auto *list = qobject_cast<MyListWidget *>(watched);
    if (event->key() == Qt::Key_Delete) {
        on_actionUsun_triggered();
    } else if (event->key() == Qt::Key_Escape) {
        if (list)
            list->clearSelection();
    } else if (event->key() == Qt::Key_C && (event->modifiers() & Qt::ControlModifier) && list) {
        QString text;
        for (const Task *task : list->getSelectedTasks())
            text += Hashcode::Readable(task->hashcode().text) + QLatin1String("\r\n");
        DesktopTools::instance()->CopyToClipboard(text);
    }
}

bool Zevra::SelectRowAt(MyListWidget *list, const QPoint &pos)
{
    QTreeWidgetItem *item = list->itemAt(pos);
    if (!item) {
        list->clearSelection();
        return false;
    }
    // The whole row, all columns, joins what is selected.
    item->setSelected(true);
    return true;
}

void Zevra::RunListMenu(
    MyListWidget *list, const QPoint &pos, const std::function<void(MyHoverMenu &, bool)> &fill, bool editsHashcode)
{
    const bool onRow = SelectRowAt(list, pos);
    MyHoverMenu menu(this);
    connect(&menu, &MyHoverMenu::hovered, &menu, &MyHoverMenu::handleActionHovered);
    fill(menu, onRow);
    if (editsHashcode)
        ui.actionPoka_hashcode->setText(tr("Show/edit hashcode"));
    menu.exec(list->mapToGlobal(pos + QPoint(4, 17)));
    if (editsHashcode)
        ui.actionPoka_hashcode->setText(tr("Show hashcode"));
}

void Zevra::on_DownloadList_customContextMenuRequested(QPoint pos)
{
    RunListMenu(ui.DownloadList, pos, [this](MyHoverMenu &menu, bool onRow) {
        const bool moderator = Global::UserAccount.permissionFlags & Account::Moderator;
        if (!onRow) {
            menu.addAction(ui.actionDelAllDone);
            menu.addAction(qCloneAction(ui.actionDodaj_plik));
            menu.addAction(ui.actionOtw_rz_folder_pobierania);
            menu.addAction(qCloneAction(ui.actionUstawienia));
            return;
        }
        const QList<Task *> selected = ui.DownloadList->getSelectedTasks();
        if (!selected.isEmpty() && selected.first()->status == Task::Done) {
            menu.addAction(ui.actionDelAllDone);
            menu.addSeparator();
        }
        menu.addAction(qCloneAction(ui.actionWznow));
        menu.addAction(qCloneAction(ui.actionWstrzymaj));
        menu.addAction(ui.actionPrzenie_do_kolejki);
        auto *deleteMenu = new MyHoverMenu(&menu);
        connect(deleteMenu, &MyHoverMenu::hovered, deleteMenu, &MyHoverMenu::handleActionHovered);
        deleteMenu->setTitle(ui.actionUsun->text());
        deleteMenu->setIcon(QIcon(QStringLiteral(":/Zevra/menu_delete")));
        deleteMenu->menuAction()->setProperty("hover", QStringLiteral("menu_delete"));
        QAction *fromList = qCloneAction(ui.actionUsun);
        fromList->setText(tr("From list"));
        deleteMenu->addAction(fromList);
        deleteMenu->addAction(ui.actionUsu_z_dysku);
        menu.addAction(deleteMenu->menuAction());
        menu.addSeparator();
        menu.addAction(ui.actionPoka_hashcode);
        if (moderator)
            menu.addAction(ui.actionModerate);
        menu.addAction(ui.actionZmie_folder_docelowy);
        menu.addAction(ui.actionOtw_rz_folder_pobierania);
    });
}

void Zevra::on_UploadList_customContextMenuRequested(QPoint pos)
{
    RunListMenu(
        ui.UploadList, pos,
        [this](MyHoverMenu &menu, bool onRow) {
            if (!onRow) {
                menu.addAction(ui.actionDelAllDone);
                menu.addAction(qCloneAction(ui.actionWyslij_plik));
                menu.addAction(qCloneAction(ui.actionUstawienia));
                menu.addAction(ui.actionOtw_rz_folder_z_danymi_upload_W);
                return;
            }
            menu.addAction(qCloneAction(ui.actionWznow));
            menu.addAction(qCloneAction(ui.actionWstrzymaj));
            menu.addAction(ui.actionPrzenie_do_kolejki);
            menu.addAction(qCloneAction(ui.actionUsun));
            menu.addAction(ui.actionPoka_hashcode);
            if (Global::UserAccount.permissionFlags & Account::Moderator)
                menu.addAction(ui.actionModerate);
        },
        true);
}

void Zevra::on_DownloadedList_customContextMenuRequested(QPoint pos)
{
    RunListMenu(ui.DownloadedList, pos, [this](MyHoverMenu &menu, bool onRow) {
        if (onRow) {
            menu.addAction(qCloneAction(ui.actionUsun));
            menu.addAction(ui.actionPoka_hashcode);
            if (Global::UserAccount.permissionFlags & Account::Moderator)
                menu.addAction(ui.actionModerate);
        }
        menu.addAction(ui.actionOtw_rz_folder_pobierania);
    });
}

void Zevra::on_UploadedList_customContextMenuRequested(QPoint pos)
{
    RunListMenu(
        ui.UploadedList, pos,
        [this](MyHoverMenu &menu, bool onRow) {
            if (!onRow) {
                menu.addAction(ui.actionOtw_rz_folder_z_danymi_upload_W);
                return;
            }
            menu.addAction(qCloneAction(ui.actionUsun));
            menu.addAction(ui.actionPoka_hashcode);
            if (Global::UserAccount.permissionFlags & Account::Moderator)
                menu.addAction(ui.actionModerate);
        },
        true);
}
