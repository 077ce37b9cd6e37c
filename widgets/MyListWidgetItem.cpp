#include "MyListWidgetItem.h"

#include "core/Tools.h"
#include "transfer/Task.h"
#include "widgets/ItemProgressBar.h"
#include "widgets/MyHeaderView.h"
#include "widgets/MyListWidget.h"

#include <QRegularExpression>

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
    // One shared value: a colour is too big to sit inside a QVariant, and
    // every row would otherwise hold five copies of it.
    static const QVariant grey = QColor(0, 0, 0, 150);
    for (int column = 1; column <= 5; ++column)
        setData(column, Qt::ForegroundRole, grey);
}

void MyListWidgetItem::setData(int column, int role, const QVariant &value)
{
    // Before the change is made: a list that sorts itself places the row
    // from within it.
    if (column == sortKey.column)
        sortKey.column = -1;
    if (column == 0 && role == Qt::UserRole)
        task = value.isValid() ? qobject_cast<Task *>(value.value<QObject *>()) : nullptr;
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
    const QVariant value = item->data(column, Qt::UserRole + 1);
    const int kind = value.userType() == qMetaTypeId<ItemType>() ? int(value.value<ItemType>()) : value.toInt();
    return kind >= TextItem && kind <= DateItem ? ItemType(kind) : TextItem;
}

MyListWidgetItem::SortKey MyListWidgetItem::ReadKey(const QTreeWidgetItem *item, int column, ItemType kind)
{
    Tools *tools = Tools::instance();
    SortKey key;
    key.column = column;
    key.kind = kind;
    switch (kind) {
    case SizeItem: key.size = tools->FromReadableSize(item->text(column)); break;
    case DurationItem: key.seconds = tools->FromReadableTime(item->text(column)); break;
    case RemainingItem: {
        // "<size left> (<time left>)", the time missing while it is unknown.
        static const QRegularExpression pattern(
            QStringLiteral("(.*)\\s*\\((.*)\\)"), QRegularExpression::InvertedGreedinessOption);
        const QString text = item->text(column);
        const QRegularExpressionMatch match = pattern.match(text);
        if (match.hasMatch()) {
            key.size = tools->FromReadableSize(match.captured(1));
            key.seconds = tools->FromReadableTime(match.captured(2));
        } else {
            key.size = tools->FromReadableSize(text);
        }
        break;
    }
    case ProgressItem: key.bar = item->data(column, Qt::DisplayRole).value<ItemProgressBar>(); break;
    case DateItem: key.date = item->data(column, Qt::UserRole).toDateTime(); break;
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

bool MyListWidgetItem::Queued(quint64 sort) const
{
    if (sort == 0)
        return task->status == Task::Queued;
    if (queuedSort != sort) {
        queuedSort = sort;
        queued = task->status == Task::Queued;
    }
    return queued;
}

bool MyListWidgetItem::operator<(const QTreeWidgetItem &other) const
{
    const QTreeWidget *tree = treeWidget();
    if (!tree)
        return QTreeWidgetItem::operator<(other);

    const auto *list = qobject_cast<const MyListWidget *>(tree);
    const quint64 sort = list ? list->RunningSort() : 0;
    const bool ascending = tree->header()->sortIndicatorOrder() == Qt::AscendingOrder;
    const auto *header = list ? list->header() : qobject_cast<const MyHeaderView *>(tree->header());
    const bool controlClick = header && header->controlClickSort;
    const auto *row = dynamic_cast<const MyListWidgetItem *>(&other);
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
        read = ReadKey(&other, column, left.kind);
        right = &read;
    }
    return Less(left, *right);
}

bool MyListWidgetItem::Less(const SortKey &left, const SortKey &right)
{
    switch (left.kind) {
    case SizeItem: return left.size < right.size;
    case DurationItem: return left.seconds < right.seconds;
    case RemainingItem:
        if (left.seconds != 0 && right.seconds != 0)
            return left.seconds < right.seconds;
        if (left.seconds == 0 && right.seconds == 0)
            return left.size < right.size;
        return left.seconds == 0;
    case ProgressItem:
        if (left.bar.finished)
            return false;
        if (right.bar.finished)
            return true;
        return left.bar.percent < right.bar.percent;
    case DateItem: return left.date < right.date;
    case TextItem: break;
    }
    return false;
}
