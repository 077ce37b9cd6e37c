#include "MyListWidgetItem.h"

#include "core/Tools.h"
#include "transfer/Task.h"
#include "widgets/ItemProgressBar.h"
#include "widgets/MyHeaderView.h"
#include "widgets/MyListWidget.h"

#include <QCollator>
#include <QColor>
#include <QMutex>
#include <QRegularExpression>

#include <algorithm>
#include <new>
#include <typeinfo>
#include <vector>

namespace {
// Columns 1 to 5.
const quint8 GreyColumns = 0x3e;

// Freed rows wait for the next ones; blocks are kept for the program's life.
struct RowPool
{
    static constexpr int RowsPerBlock = 1024;
    static constexpr size_t CacheLine = 64;
    // Each row starts a cache line: then the item's own members and the
    // row's place in a sort, which is all a sort's comparison reads, lie in
    // one line, and a row's own members in the next.
    static constexpr size_t Slot = (sizeof(MyListWidgetItem) + CacheLine - 1) / CacheLine * CacheLine;
    QBasicMutex mutex;
    void *freeRows = nullptr; // each free row holds the next one's address
};
RowPool rowPool;
} // namespace

void *MyListWidgetItem::operator new(size_t size)
{
    if (size != sizeof(MyListWidgetItem))
        return ::operator new(size);
    QMutexLocker locker(&rowPool.mutex);
    if (!rowPool.freeRows) {
        char *block = static_cast<char *>(
            ::operator new(RowPool::Slot *RowPool::RowsPerBlock, std::align_val_t(RowPool::CacheLine)));
        for (int i = RowPool::RowsPerBlock - 1; i >= 0; --i) {
            void *row = block + size_t(i) * RowPool::Slot;
            *static_cast<void **>(row) = rowPool.freeRows;
            rowPool.freeRows = row;
        }
    }
    void *row = rowPool.freeRows;
    rowPool.freeRows = *static_cast<void **>(row);
    return row;
}

void MyListWidgetItem::operator delete(void *row, size_t size)
{
    if (size != sizeof(MyListWidgetItem)) {
        ::operator delete(row);
        return;
    }
    QMutexLocker locker(&rowPool.mutex);
    *static_cast<void **>(row) = rowPool.freeRows;
    rowPool.freeRows = row;
}

MyListWidgetItem::MyListWidgetItem(QTreeWidget *parent)
    : QTreeWidgetItem(parent)
{
    setDefaultHeight(21);
}

MyListWidgetItem::MyListWidgetItem(int type)
    : QTreeWidgetItem(type)
{
    setDefaultHeight(21);
}

void MyListWidgetItem::setDefaultHeight(int)
{
    greyColumns = GreyColumns;
}

void MyListWidgetItem::ShowTextAsToolTip(int column)
{
    if (column >= 0 && column < 8)
        textTipColumns |= quint8(1u << column);
}

QVariant MyListWidgetItem::data(int column, int role) const
{
    if (role == Qt::ToolTipRole && column >= 0 && column < 8 && (textTipColumns & (1u << column)))
        return QTreeWidgetItem::data(column, Qt::DisplayRole);
    if (role == Qt::ForegroundRole && column < 8 && (greyColumns & (1u << column))) {
        static const QVariant grey = QColor(0, 0, 0, 150);
        return grey;
    }
    if (role == SortKindRole && column >= 0 && column < 8) {
        if (const quint32 kind = (sortKinds >> (4 * column)) & 0xf)
            return int(kind - 1);
    }
    return QTreeWidgetItem::data(column, role);
}

void MyListWidgetItem::setData(int column, int role, const QVariant &value)
{
    if (MyListWidget::ChangingRows()) {
        // A value written again changes nothing, as the row itself decides:
        // the list is not told of it, and a change of many rows tells,
        // measures and sorts only what moved.
        if (role != Qt::ForegroundRole && role != SortKindRole && QTreeWidgetItem::data(column, role) == value)
            return;
        if (auto *list = qobject_cast<MyListWidget *>(treeWidget()))
            list->CellWritten(this, column);
    }
    // Before the change is made: a list that sorts itself places the row
    // from within it.
    if (column == sortKey.column)
        sortKey.column = -1;
    if (role == Qt::ForegroundRole && column < 8)
        greyColumns &= quint8(~(1u << column));
    if (column == 0 && role == Qt::UserRole)
        task = value.isValid() ? qobject_cast<Task *>(value.value<QObject *>()) : nullptr;
    if (role == SortKindRole && column >= 0 && column < 8) {
        const int type = value.userType();
        const int kind = type == qMetaTypeId<ItemType>() ? int(value.value<ItemType>())
            : type == QMetaType::Int                     ? value.toInt()
                                                         : -1;
        sortKinds &= ~(0xfu << (4 * column));
        if (kind >= TextItem && kind <= DateItem) {
            sortKinds |= quint32(kind + 1) << (4 * column);
            // A list that sorts itself places the row anew.
            if (treeWidget())
                emitDataChanged();
            return;
        }
    }
    QTreeWidgetItem::setData(column, role, value);
}

Task *MyListWidgetItem::TaskOf(const QTreeWidgetItem *item)
{
    if (const auto *row = dynamic_cast<const MyListWidgetItem *>(item))
        return row->task;
    if (!item)
        return nullptr;
    const QVariant value = item->data(0, Qt::UserRole);
    return value.isValid() ? qobject_cast<Task *>(value.value<QObject *>()) : nullptr;
}

MyListWidgetItem::ItemType MyListWidgetItem::KindOf(const QTreeWidgetItem *item, int column)
{
    const QVariant value = item->data(column, SortKindRole);
    const int kind = value.userType() == qMetaTypeId<ItemType>() ? int(value.value<ItemType>()) : value.toInt();
    return kind >= TextItem && kind <= DateItem ? ItemType(kind) : TextItem;
}

MyListWidgetItem::SortKey MyListWidgetItem::ReadKey(const QTreeWidgetItem *item, int column, ItemType kind)
{
    Tools *tools = Tools::instance();
    SortKey key;
    key.column = qint16(column);
    key.kind = qint8(kind);
    switch (kind) {
    case SizeItem: key.value = tools->FromReadableSize(item->text(column)); break;
    case DurationItem: key.value = tools->FromReadableTime(item->text(column)); break;
    case RemainingItem: {
        // "<size left> (<time left>)", the time missing while it is unknown.
        // Rows with a time left sort by it, after those without, which sort
        // by size.
        static const QRegularExpression pattern(
            QStringLiteral("(.*)\\s*\\((.*)\\)"), QRegularExpression::InvertedGreedinessOption);
        const QString text = item->text(column);
        const QRegularExpressionMatch match = pattern.match(text);
        const qint64 seconds = match.hasMatch() ? tools->FromReadableTime(match.captured(2)) : 0;
        key.rank = seconds != 0 ? 1 : 0;
        key.value = seconds != 0 ? seconds : tools->FromReadableSize(match.hasMatch() ? match.captured(1) : text);
        break;
    }
    case ProgressItem: {
        // Finished rows after every other, equal among themselves.
        const auto bar = item->data(column, Qt::DisplayRole).value<ItemProgressBar>();
        key.rank = bar.finished ? 1 : 0;
        key.value = bar.finished ? 0 : bar.percent;
        break;
    }
    case DateItem: key.value = item->data(column, Qt::UserRole).toDateTime().toMSecsSinceEpoch(); break;
    case TextItem: break;
    }
    return key;
}

const MyListWidgetItem::SortKey &MyListWidgetItem::KeyOf(int column) const
{
    if (sortKey.column != column)
        sortKey = ReadKey(this, column, KindOf(this, column));
    return sortKey;
}

void MyListWidgetItem::StartSort(int column) const
{
    queued = task && task->status == Task::Queued;
    // Queued rows keep their queue order and are never compared by a key.
    if (column >= 0 && !queued)
        KeyOf(column);
}

bool MyListWidgetItem::PlaceRows(const QVector<QTreeWidgetItem *> &rows, int column, Qt::SortOrder order)
{
    if (rows.isEmpty())
        return false;
    // What each row sorts by, in an array of its own: the sort below moves
    // and compares these, never the rows. Queued rows follow the others in
    // both orders, in their queue order: they need no key.
    struct Keyed
    {
        SortKey key;
        MyListWidgetItem *row;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(rows.size()));
    std::vector<MyListWidgetItem *> queuedRows;
    const bool tasks = static_cast<const MyListWidgetItem *>(rows.first())->task != nullptr;
    int kind = -1;
    for (QTreeWidgetItem *item : rows) {
        auto *row = static_cast<MyListWidgetItem *>(item);
        if ((row->task != nullptr) != tasks)
            return false;
        if (row->queued) {
            queuedRows.push_back(row);
            continue;
        }
        const SortKey &key = row->KeyOf(column);
        if (kind >= 0 && key.kind != kind)
            return false;
        kind = key.kind;
        keyed.push_back({ key, row });
    }
    // Stable, as the list's own sort is: equal keys keep their list order.
    const auto less = [](const Keyed &left, const Keyed &right) { return Less(left.key, right.key); };
    if (kind == TextItem) {
        if (!SortByText(&keyed, column, order))
            return false;
    } else if (order == Qt::AscendingOrder) {
        std::stable_sort(keyed.begin(), keyed.end(), less);
    } else {
        std::stable_sort(
            keyed.begin(), keyed.end(), [&less](const Keyed &left, const Keyed &right) { return less(right, left); });
    }

    // A descending sort keeps the row that compares greater first.
    const quint32 last = quint32(rows.size() - 1);
    quint32 place = 0;
    const auto put = [&](MyListWidgetItem *row) {
        row->sortPlace = order == Qt::AscendingOrder ? place : last - place;
        ++place;
    };
    for (const Keyed &row : keyed)
        put(row.row);
    for (MyListWidgetItem *row : queuedRows)
        put(row);
    return true;
}

template<typename Keyed>
bool MyListWidgetItem::SortByText(std::vector<Keyed> *keyed, int column, Qt::SortOrder order)
{
    // As the rows compare texts (QTreeWidgetItem::operator<), as the
    // locale orders them, no text as an empty one. A row showing a number
    // there is compared as the rows compare it.
    struct Text
    {
        QString text;
        MyListWidgetItem *row;
    };
    std::vector<Text> texts;
    texts.reserve(keyed->size());
    for (const Keyed &row : *keyed) {
        const QVariant value = row.row->QTreeWidgetItem::data(column, Qt::DisplayRole);
        if (value.isValid() && value.userType() != QMetaType::QString)
            return false;
        texts.push_back({ value.toString(), row.row });
    }
    // The default locale's collator, as QString::localeAwareCompare uses it,
    // made once for the sort: that call looks its thread's own up at every
    // comparison, which costs a third of a long sort. As there, an empty
    // text comes before any other.
    QCollator collator;
    const auto less = [&collator](const Text &left, const Text &right) {
        if (left.text.isEmpty() || right.text.isEmpty())
            return left.text.isEmpty() && !right.text.isEmpty();
        return collator.compare(left.text, right.text) < 0;
    };
    if (order == Qt::AscendingOrder)
        std::stable_sort(texts.begin(), texts.end(), less);
    else
        std::stable_sort(
            texts.begin(), texts.end(), [&less](const Text &left, const Text &right) { return less(right, left); });
    for (size_t i = 0; i < texts.size(); ++i)
        (*keyed)[i].row = texts[i].row;
    return true;
}

bool MyListWidgetItem::TaskQueued() const
{
    return task->status == Task::Queued;
}

bool MyListWidgetItem::operator<(const QTreeWidgetItem &other) const
{
    const QTreeWidget *tree = treeWidget();
    if (!tree)
        return QTreeWidgetItem::operator<(other);

    const auto *list = qobject_cast<const MyListWidget *>(tree);
    const quint64 sort = list ? list->RunningSort() : 0;
    if (sort != 0) {
        list->PrepareSort();
        if (list->RowsPlaced())
            return sortPlace < static_cast<const MyListWidgetItem &>(other).sortPlace;
    }
    const bool ascending = tree->header()->sortIndicatorOrder() == Qt::AscendingOrder;
    const auto *header = list ? list->header() : qobject_cast<const MyHeaderView *>(tree->header());
    const bool controlClick = header && header->controlClickSort;
    // The exact type first: a dynamic cast at every comparison costs more
    // than the rest of it.
    const auto *row = (sort != 0 && list->OwnRowsOnly()) || typeid(other) == typeid(MyListWidgetItem)
        ? static_cast<const MyListWidgetItem *>(&other)
        : dynamic_cast<const MyListWidgetItem *>(&other);
    const Task *a = task;
    const Task *b = row ? row->task : TaskOf(&other);
    const bool aQueued = a && Queued(sort);
    const bool bQueued = b && (row ? row->Queued(sort) : b->status == Task::Queued);

    // Queued tasks stay below the others in both orders, and keep their
    // queue order unless a Control-click sorts them among themselves.
    if (a && !b)
        return ascending && !aQueued;
    if (!a && b)
        return !ascending && !bQueued;
    if (a && b) {
        if (!controlClick) {
            if (aQueued != bQueued)
                return aQueued ? !ascending : ascending;
            if (aQueued)
                return false;
        } else if (!aQueued || !bQueued) {
            return false;
        }
    }

    const int column = tree->sortColumn();
    const SortKey &left = KeyOf(column);
    // Sizes and times are compared only with rows of this class.
    if (left.kind == TextItem || (!row && left.kind != ProgressItem && left.kind != DateItem))
        return QTreeWidgetItem::operator<(other);
    // The other row is read as this one's kind, which it keeps unless its
    // column holds another.
    SortKey read;
    const SortKey *right = row ? &row->KeyOf(column) : nullptr;
    if (!right || right->kind != left.kind) {
        read = ReadKey(&other, column, ItemType(left.kind));
        right = &read;
    }
    return Less(left, *right);
}
