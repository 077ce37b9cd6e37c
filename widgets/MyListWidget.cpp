#include "MyListWidget.h"

#include "transfer/Task.h"
#include "widgets/MyDragDropMimeData.h"
#include "widgets/MyHeaderView.h"
#include "widgets/MyListWidgetItem.h"
#include "widgets/ProgressDelegate.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMap>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QRubberBand>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <typeinfo>
#include <vector>

MyListWidget::MyListWidget(QWidget *parent)
    : QTreeWidget(parent)
    , headerView(new MyHeaderView(Qt::Horizontal, this))
    , delegate(new ProgressDelegate(this))
    , rubberBand(new QRubberBand(QRubberBand::Rectangle, viewport()))
{
    qRegisterMetaType<MyDragDropData>("MyDragDropData");
    setDragDropEnabled(true);
    setDropIndicatorShown(false);
    setDragDropOverwriteMode(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHeader(headerView);
    setUniformRowHeights(true);
    setRootIsDecorated(false);
    headerView->setHighlightSections(false);
    headerView->setStretchLastSection(true);
    headerView->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setItemDelegate(delegate);
    setSortingEnabled(true);
    setAutoScroll(true);
    setAutoScrollMargin(42);
    setStyleSheet(QStringLiteral("QTreeWidget { outline: none; } QTreeWidget::item { height: 21px; }"));

    // A full sort is announced before its first comparison; a row placed
    // alone after a change of its value is compared before any signal.
    connect(model(), &QAbstractItemModel::layoutAboutToBeChanged, this,
        [this](const QList<QPersistentModelIndex> &parents, QAbstractItemModel::LayoutChangeHint hint) {
            if (hint != QAbstractItemModel::VerticalSortHint)
                return;
            runningSort = ++sortsRun;
            // A row placed alone names its parent.
            wholeListSort = parents.isEmpty();
            sortPrepared = false;
        });
    connect(model(), &QAbstractItemModel::layoutChanged, this, [this] {
        runningSort = 0;
        wholeListSort = false;
        sortPrepared = false;
        ownRowsOnly = false;
        rowsPlaced = false;
    });
}

void MyListWidget::PrepareSort() const
{
    // At the first comparison, not at the announcement: a row placed alone
    // is announced as a sort too, with no comparison after it, and a walk of
    // every row for each would make updates of large lists slow.
    if (sortPrepared)
        return;
    sortPrepared = true;
    // The rows are read in the order they lie in memory, which is about the
    // order they and their cells and tasks were made in: after a sort the
    // list's order is scattered over memory, and a large list read in it
    // waits on memory at nearly every row.
    const int count = topLevelItemCount();
    QVector<QTreeWidgetItem *> inList(count);
    for (int i = 0; i < count; ++i)
        inList[i] = topLevelItem(i);
    std::vector<QTreeWidgetItem *> inMemory(inList.cbegin(), inList.cend());
    std::sort(inMemory.begin(), inMemory.end(), std::less<>());
    // Queued rows ordered among themselves by a Control-click make no plain
    // order of the rows; there the rows are not placed ahead.
    const bool place = wholeListSort && !headerView->controlClickSort;
    const int column = place ? sortColumn() : -1;
    ownRowsOnly = true;
    bool flat = true; // places are worked out for the rows of one level
    for (QTreeWidgetItem *row : inMemory) {
        StartSort(row, column);
        flat = flat && row->childCount() == 0;
    }
    rowsPlaced
        = place && ownRowsOnly && flat && MyListWidgetItem::PlaceRows(inList, column, headerView->sortIndicatorOrder());
}

void MyListWidget::StartSort(QTreeWidgetItem *item, int column) const
{
    if (typeid(*item) == typeid(MyListWidgetItem))
        static_cast<MyListWidgetItem *>(item)->StartSort(column);
    else
        ownRowsOnly = false;
    // The lists hold no child rows, but a sort would order them too.
    for (int i = 0; i < item->childCount(); ++i)
        StartSort(item->child(i), -1);
}

MyHeaderView *MyListWidget::header() const
{
    return headerView;
}

ProgressDelegate *MyListWidget::progressDelegate() const
{
    return delegate;
}

QList<QTreeWidgetItem *> MyListWidget::getAllItems(bool lock) const
{
    if (lock)
        mutex.lock();
    QList<QTreeWidgetItem *> items;
    const int count = model()->rowCount();
    items.reserve(count);
    for (int row = 0; row < count; ++row)
        items << topLevelItem(row);
    if (lock)
        mutex.unlock();
    return items;
}

QList<Task *> MyListWidget::getSelectedTasks() const
{
    QMutexLocker locker(&mutex);
    // Read row by row from the selection's ranges, in the order
    // selectedItems() gives: that makes an index of every selected cell and
    // looks each row up in a set, which takes most of a tick with 100,000
    // rows selected. A row is in the selection once any of its cells is.
    QList<Task *> tasks;
    std::vector<bool> seen(static_cast<size_t>(topLevelItemCount()), false);
    const QItemSelection selection = selectionModel()->selection();
    for (const QItemSelectionRange &range : selection) {
        // The lists hold top-level rows only.
        if (range.parent().isValid())
            continue;
        for (int row = range.top(); row <= range.bottom(); ++row) {
            if (seen[size_t(row)] || isRowHidden(row, QModelIndex()))
                continue;
            seen[size_t(row)] = true;
            if (Task *task = MyListWidgetItem::TaskOf(topLevelItem(row)))
                tasks << task;
        }
    }
    return tasks;
}

QList<Task *> MyListWidget::getAllTasks() const
{
    QMutexLocker locker(&mutex);
    QList<Task *> tasks;
    const int count = topLevelItemCount();
    for (int row = 0; row < count; ++row) {
        if (Task *task = MyListWidgetItem::TaskOf(topLevelItem(row)))
            tasks << task;
    }
    return tasks;
}

void MyListWidget::removeRow(int row)
{
    QMutexLocker locker(&mutex);
    model()->removeRows(row, 1);
}

QTreeWidgetItem *MyListWidget::takeItem(int row)
{
    QMutexLocker locker(&mutex);
    return takeTopLevelItem(row);
}

void MyListWidget::insertTopLevelItem(int row, QTreeWidgetItem *item)
{
    QMutexLocker locker(&mutex);
    QTreeWidget::insertTopLevelItem(row, item);
}

void MyListWidget::setSortingEnabled(bool enable)
{
    QMutexLocker locker(&mutex);
    QTreeView::setSortingEnabled(enable);
}

void MyListWidget::setDragDropEnabled(bool on)
{
    setDragEnabled(on);
    viewport()->setAcceptDrops(on);
    setAcceptDrops(on);
    setDragDropMode(on ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
}

void MyListWidget::selectRow(int row)
{
    const QItemSelection range(model()->index(row, 0), model()->index(row, model()->columnCount() - 1));
    selectionModel()->select(range, QItemSelectionModel::Select);
}

void MyListWidget::resetGrabbedItem()
{
    dragPixmap = QPixmap();
}

void MyListWidget::dragScroll()
{
    dragScrollScheduled = false;
    doAutoScroll();
}

void MyListWidget::scheduleDragScroll()
{
    if (dragScrollScheduled)
        return;
    dragScrollScheduled = true;
    QTimer::singleShot(ScrollDelayMs, this, &MyListWidget::dragScroll);
}

void MyListWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !rubberBand->isHidden()) {
        QTreeWidget::mousePressEvent(event);
        return;
    }
    if (!itemAt(event->pos()))
        clearSelection();
    pressPosition = event->pos();
    dragPosition = pressPosition;
    dragPixmap = QPixmap();
    if (event->pos().y() >= model()->rowCount() * RowHeight || !dragEnabled()) {
        rubberBand->setGeometry(QRect(pressPosition, QSize()));
        rubberBand->show();
    }
    QTreeWidget::mousePressEvent(event);
}

void MyListWidget::mouseReleaseEvent(QMouseEvent *event)
{
    rubberBand->hide();
    viewport()->update();
    QTreeWidget::mouseReleaseEvent(event);
}

void MyListWidget::mouseMoveEvent(QMouseEvent *event)
{
    const bool leftHeld = event->buttons() & Qt::LeftButton;
    bool dragged = false;
    if (leftHeld && rubberBand->isHidden() && dragEnabled()
        && (event->pos() - pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
        QPointer<MyListWidget> self(this);
        dragged = StartDrag(event->pos());
        // The drag runs its own event loop, in which the window may close.
        if (!self)
            return;
    }
    if (!dragged && leftHeld)
        QTreeWidget::mouseMoveEvent(event);

    rubberBand->setGeometry(QRect(pressPosition, event->pos()).normalized());
    if (event->pos().y() >= model()->rowCount() * RowHeight && dragEnabled())
        clearSelection();
}

void MyListWidget::startDrag(Qt::DropActions)
{
    // The item view's own drag would carry the rows as model data, and a
    // move it ends would delete rows that their tasks still point at. The
    // list drags its rows only as StartDrag does.
}

bool MyListWidget::StartDrag(const QPoint &cursor)
{
    MyDragDropData data;
    const QList<Task *> tasks = getSelectedTasks();
    if (tasks.isEmpty() || !itemAt(cursor))
        return false;
    data.tasks.reserve(tasks.size());
    for (Task *task : tasks)
        data.tasks << task;
    data.items = selectedItems();
    for (const QTreeWidgetItem *item : qAsConst(data.items))
        data.itemTasks << MyListWidgetItem::TaskOf(item);
    data.source = this;

    dragPixmap = GrabSelectedRows();
    dragPosition = cursor;
    data.pixmap = dragPixmap;

    auto *drag = new QDrag(this);
    drag->setMimeData(new MyDragDropMimeData(data));
    drag->setHotSpot(cursor);
    drag->exec(Qt::MoveAction);
    return true;
}

QPixmap MyListWidget::GrabSelectedRows() const
{
    QList<int> tops;
    const int viewHeight = viewport()->height();
    for (QTreeWidgetItem *item = itemAt(5, 0); item && tops.size() < MaxPictureRows; item = itemBelow(item)) {
        const QRect rect = visualItemRect(item);
        if (rect.top() >= viewHeight)
            break;
        if (item->isSelected())
            tops << rect.top();
    }
    if (tops.isEmpty())
        return QPixmap();

    QPixmap picture(width(), tops.size() * RowHeight);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    for (int i = 0; i < tops.size(); ++i)
        painter.drawPixmap(0, i * RowHeight, viewport()->grab(QRect(0, tops.at(i), width(), RowHeight)));
    return picture;
}

void MyListWidget::dragEnterEvent(QDragEnterEvent *event)
{
    dragPixmap = QPixmap();
    if (qobject_cast<const MyDragDropMimeData *>(event->mimeData()) || (acceptFiles && event->mimeData()->hasUrls()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MyListWidget::dragLeaveEvent(QDragLeaveEvent *event)
{
    dragPixmap = QPixmap();
    RemovePlaceholder();
    viewport()->update();
    event->accept();
}

void MyListWidget::dragMoveEvent(QDragMoveEvent *event)
{
    if (!dragEnabled()) {
        viewport()->update();
        return;
    }

    const auto *rows = qobject_cast<const MyDragDropMimeData *>(event->mimeData());
    const bool fromHere = event->source() == this || (rows && rows->data.source == this);
    // The dragged rows float under the cursor, within their own list too.
    if (rows && dragPixmap.isNull())
        dragPixmap = rows->data.pixmap;
    // Rows from another list are always taken, and rebuild the placeholder
    // at every move; this list's own rows only where it may be reordered.
    const bool force = rows && !fromHere;
    if (!force && !allowReorder)
        return;
    if (event->mimeData()->hasUrls()) {
        if (acceptFiles)
            event->acceptProposedAction();
        return;
    }
    event->acceptProposedAction();

    dragPosition = event->pos();
    if (dragPosition.y() <= ScrollZone || dragPosition.y() >= viewport()->height() - ScrollZone)
        scheduleDragScroll();

    QTreeWidgetItem *target = itemAt(5, dragPosition.y());
    if (target && dragPosition.y() - visualItemRect(target).top() > TargetNextRowBelow)
        target = itemBelow(target);

    // Without a placeholder the target is new, whatever the last drag
    // ended on: the first move of a drag always shows where rows land.
    if ((target == lastDropTarget && !force && dropPlaceholder) || (target && target == dropPlaceholder)) {
        lastDropTarget = target;
        viewport()->update();
        return;
    }

    RemovePlaceholder();
    const int row = target ? indexOfTopLevelItem(target) : model()->rowCount();
    dropPlaceholder = new MyListWidgetItem(0);
    insertTopLevelItem(row, dropPlaceholder);
    lastDropTarget = target;
    viewport()->update();
}

void MyListWidget::dropEvent(QDropEvent *event)
{
    if (!dragEnabled())
        return;
    setAutoScroll(false);
    dragPixmap = QPixmap();

    const auto *rows = qobject_cast<const MyDragDropMimeData *>(event->mimeData());
    if (!rows) {
        if (acceptFiles && event->mimeData()->hasUrls()) {
            event->acceptProposedAction();
            emit filesDropped(event->mimeData()->urls());
        } else {
            event->ignore();
        }
    } else {
        // Transfers went on during the drag: keep only the tasks that still
        // exist, and the rows that are still in their list showing the task
        // they showed when the drag began.
        MyDragDropData dropped = rows->data;
        dropped.dropPosition = event->pos();
        dropped.tasks.removeAll(QPointer<Task>());
        const QList<QTreeWidgetItem *> sourceRows
            = dropped.source ? dropped.source->getAllItems(true) : QList<QTreeWidgetItem *>();
        const QSet<const QTreeWidgetItem *> present(sourceRows.cbegin(), sourceRows.cend());
        QList<QTreeWidgetItem *> kept;
        QList<QPointer<Task>> keptTasks;
        for (int i = 0; i < dropped.items.size() && i < dropped.itemTasks.size(); ++i) {
            QTreeWidgetItem *item = dropped.items.at(i);
            const QPointer<Task> &task = dropped.itemTasks.at(i);
            if (present.contains(item) && item != dropPlaceholder && task && MyListWidgetItem::TaskOf(item) == task) {
                kept << item;
                keptTasks << task;
            }
        }
        dropped.items = kept;
        dropped.itemTasks = keptTasks;

        if (dropped.source == this && allowReorder && dropPlaceholder)
            Reorder(dropped.items);
        event->acceptProposedAction();
        emit taskDropped(dropped);
    }

    RemovePlaceholder();
    setAutoScroll(true);
    QTimer::singleShot(0, this, &MyListWidget::resetGrabbedItem);
}

void MyListWidget::RemovePlaceholder()
{
    if (!dropPlaceholder)
        return;
    const int row = indexOfTopLevelItem(dropPlaceholder);
    dropPlaceholder = nullptr;
    if (row >= 0)
        removeRow(row);
}

void MyListWidget::Reorder(const QList<QTreeWidgetItem *> &items)
{
    // The dragged rows end as one block at the placeholder, in their
    // top-to-bottom order: rows above it close up behind the block, rows
    // below it follow the part of the block already placed.
    const int dropRow = indexOfTopLevelItem(dropPlaceholder);
    RemovePlaceholder();

    QMap<int, QTreeWidgetItem *> byRow;
    for (QTreeWidgetItem *item : items)
        byRow.insert(indexOfTopLevelItem(item), item);
    clearSelection();

    int placedBelow = 0;
    for (auto it = byRow.cbegin(); it != byRow.cend(); ++it) {
        QTreeWidgetItem *item = takeItem(indexOfTopLevelItem(it.value()));
        int row = it.key() < dropRow ? dropRow - 1 : dropRow + placedBelow++;
        row = qMin(row, topLevelItemCount());
        insertTopLevelItem(row, item);
        selectRow(row);
    }
}

void MyListWidget::paintEvent(QPaintEvent *event)
{
    delegate->BeginPaint();
    QTreeWidget::paintEvent(event);
    if (dropPlaceholder) {
        const QRect rect = visualItemRect(dropPlaceholder);
        QPainter painter(viewport());
        painter.setPen(QPen(QBrush(Qt::black, Qt::Dense4Pattern), 1));
        painter.drawLine(0, rect.top() + 1, width(), rect.top() + 1);
        painter.drawLine(0, rect.bottom(), width(), rect.bottom());
        painter.setPen(QPen(Qt::gray, 1));
        painter.drawText(QRect(0, rect.top(), width(), rect.height()), Qt::AlignCenter, tr("--Drop elements here--"));
        if (!dragPixmap.isNull()) {
            painter.setOpacity(0.5);
            painter.drawPixmap(0, dragPosition.y() - 10, dragPixmap);
        }
    }
    event->accept();
}
