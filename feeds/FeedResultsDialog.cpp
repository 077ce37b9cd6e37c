/*
 * Lists the codes an RSS check found, one row per code of every feed, so the user can pick which
 * to download. Each row keeps in column 0 a pointer to its Hashcode inside the controller's found
 * lists, so checking a row changes that Hashcode's selected flag, which Download() reads.
 * FillList() builds the rows once. The row boxes, the header box and Recount() then keep the
 * flags, the selection label and the header's three-way state in step.
 */
#include "FeedResultsDialog.h"

#include "core/DesktopTools.h"
#include "core/Tools.h"
#include "dialogs/ShowHashcode.h"
#include "feeds/RssController.h"
#include "transfer/Hashcode.h"
#include "widgets/KeyEventFilter.h"
#include "widgets/MyHeaderView.h"
#include "widgets/MyHoverMenu.h"
#include "widgets/MyListWidget.h"
#include "widgets/MyListWidgetItem.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Rows hold the address of a Hashcode in an RssItem's found list, so those lists must stay
// unchanged while the dialog is open; a null item gives null.
Hashcode *HashcodeOf(const QTreeWidgetItem *item)
{
    return item ? item->data(0, Qt::UserRole).value<Hashcode *>() : nullptr;
}
} // namespace

FeedResultsDialog::FeedResultsDialog(RssController *controller, int keptCount, QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , m_controller(controller)
    , m_list(new MyListWidget)
    , m_status(new QLabel)
    , m_selection(new QLabel)
    , m_download(new QPushButton(tr("Download selected")))
{
    // Registered by name so that the QVariant in each row's user role can carry a Hashcode
    // pointer.
    qRegisterMetaType<Hashcode *>("Hashcode *");
    setWindowTitle(tr("Feeds"));
    setWindowIcon(QIcon(QStringLiteral(":/Zevra/settings_feed")));
    resize(650, 500);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("widg"));
    panel->setStyleSheet(QStringLiteral("#widg { background: palette(base); }"));
    auto *panelLayout = new QVBoxLayout(panel);
    auto *group = new QGroupBox(tr("Feeds"));
    group->setStyleSheet(QStringLiteral("QGroupBox { border: 0; padding-left: 20px; padding-top: 20px; "
                                        "font-size: 15px; } QGroupBox::title { color: #018383; }"));
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->setSpacing(10);
    groupLayout->addWidget(m_status);
    groupLayout->addWidget(m_list);
    panelLayout->addWidget(group);
    outer->addWidget(panel);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(15, 15, 15, 15);
    buttons->setSpacing(10);
    auto *close = new QPushButton(tr("Close"));
    m_download->setStyleSheet(QStringLiteral("padding: 7px 10px;"));
    close->setStyleSheet(QStringLiteral("padding: 7px 10px;"));
    buttons->addWidget(m_selection);
    buttons->addStretch();
    buttons->addWidget(m_download);
    buttons->addWidget(close);
    outer->addLayout(buttons);

    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setDragDropEnabled(false);
    m_list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // One 21-pixel line per code plus one, capped at 20 lines: 5 codes give 126 pixels, 30 codes
    // give 420.
    m_list->setMinimumHeight(21 * qMin(keptCount + 1, 20));
    m_list->setSortingEnabled(false);
    m_list->setHeaderLabels({ QString(), tr("Name"), tr("Size"), tr("Destination folder") });
    m_list->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    m_list->header()->resizeSection(0, 20);
    // The header draws its own box in the narrow column 0, which checks or unchecks every row
    // through HeaderCheckChanged().
    m_list->header()->showCheckBox = true;
    m_list->header()->checkBoxOffset = QPoint(3, 0);

    // Filled before itemChanged is connected, so building the rows does not call RowChanged() once
    // per row.
    FillList();

    auto *keys = new KeyEventFilter(this);
    m_list->installEventFilter(keys);
    connect(keys, &KeyEventFilter::CopyCommand, this, &FeedResultsDialog::CopySelected);
    connect(m_list, &QTreeWidget::itemChanged, this, &FeedResultsDialog::RowChanged);
    connect(m_list->header(), &MyHeaderView::checkBoxStateChanged, this, &FeedResultsDialog::HeaderCheckChanged);
    connect(m_list, &QWidget::customContextMenuRequested, this, &FeedResultsDialog::ShowContextMenu);
    connect(m_download, &QPushButton::clicked, this, [this] {
        // Handed over at once; the dialog goes only afterwards.
        m_controller->Download();
        QMetaObject::invokeMethod(this, &QDialog::accept, Qt::QueuedConnection);
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void FeedResultsDialog::FillList()
{
    Tools *tools = Tools::instance();
    // Setting the check states would emit itemChanged for every row; the counts are made once at
    // the end instead.
    m_list->blockSignals(true);
    for (RssItem &item : m_controller->m_items) {
        for (Hashcode &hashcode : item.found) {
            auto *row = new MyListWidgetItem(m_list);
            row->setData(0, Qt::UserRole, QVariant::fromValue(&hashcode));
            // The hidden text is the sort key: " " sorts above the empty string, so the descending
            // sort puts new, checked codes first while keeping each group in feed order.
            row->setText(0, hashcode.selected ? QStringLiteral(" ") : QString());
            row->setCheckState(0, hashcode.selected ? Qt::Checked : Qt::Unchecked);
            row->setText(1, hashcode.fileName);
            row->setIcon(1, DesktopTools::instance()->GetFileIcon(hashcode.fileName, false));
            row->setData(1, Qt::ForegroundRole, QVariant());
            row->setText(2, tools->ReadableSize(hashcode.fileSize));
            row->setText(3, item.destination);
        }
    }
    // User sorting stays off, so this order holds for the life of the dialog.
    m_list->sortItems(0, Qt::DescendingOrder);
    m_list->blockSignals(false);
    for (int column = 1; column <= 3; ++column)
        m_list->resizeColumnToContents(column);

    Recount();
    bool anyNew = false;
    // A row is checked here only when its Hashcode is selected, that is, not yet in the feed's
    // cache.
    for (const QTreeWidgetItem *row : m_list->getAllItems(false))
        anyNew = anyNew || row->checkState(0) == Qt::Checked;
    if (anyNew) {
        m_status->setText(tr("New files are available!"));
        m_status->setStyleSheet(QStringLiteral("color: green;"));
    } else {
        m_status->setText(tr("No new files available."));
        m_status->setStyleSheet(QStringLiteral("color: gray;"));
    }
}

void FeedResultsDialog::RowChanged(QTreeWidgetItem *item, int column)
{
    if (column != 0)
        return;
    // A partly checked box still counts as selected, though Recount() counts only fully checked
    // rows.
    if (Hashcode *hashcode = HashcodeOf(item))
        hashcode->selected = item->checkState(0) != Qt::Unchecked;
    Recount();
}

void FeedResultsDialog::HeaderCheckChanged(int state)
{
    // The header passes 0, 1 or 2 as set in Recount(); both 1 (all) and 2 (some) check every row,
    // so a click on a partly checked box selects all.
    const Qt::CheckState check = state >= 1 ? Qt::Checked : Qt::Unchecked;
    // Every row at once, counted once afterwards: a list of n rows costs n.
    m_list->blockSignals(true);
    for (QTreeWidgetItem *row : m_list->getAllItems(false)) {
        row->setCheckState(0, check);
        if (Hashcode *hashcode = HashcodeOf(row))
            hashcode->selected = check != Qt::Unchecked;
    }
    m_list->blockSignals(false);
    Recount();
}

void FeedResultsDialog::Recount()
{
    int checked = 0;
    qint64 bytes = 0;
    // Sums the sizes of the checked rows only; a row without a Hashcode is counted but adds no
    // bytes.
    const QList<QTreeWidgetItem *> rows = m_list->getAllItems(false);
    for (const QTreeWidgetItem *row : rows) {
        if (row->checkState(0) != Qt::Checked)
            continue;
        ++checked;
        if (const Hashcode *hashcode = HashcodeOf(row))
            bytes += hashcode->fileSize;
    }
    m_selection->setText(tr("Selected files: %1 (%2)").arg(checked).arg(Tools::instance()->ReadableSize(bytes)));
    MyHeaderView *header = m_list->header();
    // 0 when none, 1 when all and 2 when some are checked: 3 of 5 rows give 2. An empty list gives
    // 0, because checked == 0 is tested first.
    header->checkState = checked == 0 ? 0 : checked == rows.size() ? 1 : 2;
    // The header box is drawn from checkState, so the viewport must be repainted to show the new
    // state.
    header->viewport()->update();
}

void FeedResultsDialog::CopySelected()
{
    QString text;
    // Copies the highlighted rows, not the checked ones, each followed by CRLF; with nothing
    // highlighted the clipboard gets an empty string.
    for (const QTreeWidgetItem *row : m_list->selectedItems()) {
        if (const Hashcode *hashcode = HashcodeOf(row))
            text += Hashcode::Readable(hashcode->text) + QLatin1String("\r\n");
    }
    DesktopTools::instance()->CopyToClipboard(text);
}

void FeedResultsDialog::ShowContextMenu(const QPoint &position)
{
    // Made anew for each request and deleted when it closes, so menus do not pile up under the
    // list.
    auto *menu = new MyHoverMenu(m_list);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto *show = new QAction(QIcon(QStringLiteral(":/Zevra/showHC")), tr("Show hashcode"), menu);
    show->setProperty("hover", QStringLiteral("showHC"));
    menu->addAction(show);
    connect(menu, &QMenu::hovered, menu, &MyHoverMenu::handleActionHovered);
    connect(show, &QAction::triggered, this, [this] {
        // Children of this dialog: they close with it, before the results
        // they show are checked again.
        for (const QTreeWidgetItem *row : m_list->selectedItems()) {
            if (Hashcode *hashcode = HashcodeOf(row)) {
                auto *dialog = new ShowHashcode(this, hashcode, false);
                dialog->setAttribute(Qt::WA_DeleteOnClose);
                dialog->show();
            }
        }
    });
    menu->popup(m_list->mapToGlobal(QPoint(position.x() + 4, position.y() + 17)));
}
