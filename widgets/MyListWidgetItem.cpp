#include "MyListWidgetItem.h"

#include "core/Tools.h"
#include "transfer/Task.h"
#include "widgets/ItemProgressBar.h"
#include "widgets/MyHeaderView.h"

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
    QTreeWidgetItem::setData(column, role, value);
    if (column == 0 && role == Qt::UserRole)
        task = value.isValid() ? qobject_cast<Task *>(value.value<QObject *>()) : nullptr;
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

const MyListWidgetItem::SortKey &MyListWidgetItem::KeyOf(int column, ItemType kind) const
{
    const QString text = data(column, Qt::DisplayRole).toString();
    if (sortKey.column == column && sortKey.text == text)
        return sortKey;

    Tools *tools = Tools::instance();
    sortKey.column = column;
    sortKey.text = text;
    sortKey.size = 0;
    sortKey.seconds = 0;
    switch (kind) {
    case SizeItem: sortKey.size = tools->FromReadableSize(text); break;
    case DurationItem: sortKey.seconds = tools->FromReadableTime(text); break;
    case RemainingItem: {
        // "<size left> (<time left>)", the time missing while it is unknown.
        static const QRegularExpression pattern(
            QStringLiteral("(.*)\\s*\\((.*)\\)"), QRegularExpression::InvertedGreedinessOption);
        const QRegularExpressionMatch match = pattern.match(text);
        if (match.hasMatch()) {
            sortKey.size = tools->FromReadableSize(match.captured(1));
            sortKey.seconds = tools->FromReadableTime(match.captured(2));
        } else {
            sortKey.size = tools->FromReadableSize(text);
        }
        break;
    }
    default: break;
    }
    return sortKey;
}

bool MyListWidgetItem::operator<(const QTreeWidgetItem &other) const
{
    const QTreeWidget *tree = treeWidget();
    if (!tree)
        return QTreeWidgetItem::operator<(other);

    const Task *a = task;
    const Task *b = TaskOf(&other);
    const bool ascending = tree->header()->sortIndicatorOrder() == Qt::AscendingOrder;
    const auto *header = qobject_cast<const MyHeaderView *>(tree->header());
    const bool controlClick = header && header->controlClickSort;

    // Queued tasks stay below the others in both orders, and keep their
    // queue order unless a Control-click sorts them among themselves.
    if (a && !b)
        return ascending && a->status != Task::Queued;
    if (!a && b)
        return !ascending && b->status != Task::Queued;
    if (a && b) {
        const bool aQueued = a->status == Task::Queued;
        const bool bQueued = b->status == Task::Queued;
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
    const ItemType kind = KindOf(this, column);
    const auto *right = dynamic_cast<const MyListWidgetItem *>(&other);
    switch (kind) {
    case SizeItem:
    case DurationItem:
    case RemainingItem: {
        if (!right)
            break;
        const SortKey &left = KeyOf(column, kind);
        const SortKey &rightKey = right->KeyOf(column, kind);
        if (kind == SizeItem)
            return left.size < rightKey.size;
        if (kind == DurationItem)
            return left.seconds < rightKey.seconds;
        if (left.seconds != 0 && rightKey.seconds != 0)
            return left.seconds < rightKey.seconds;
        if (left.seconds == 0 && rightKey.seconds == 0)
            return left.size < rightKey.size;
        return left.seconds == 0;
    }
    case ProgressItem: {
        const ItemProgressBar left = data(column, Qt::DisplayRole).value<ItemProgressBar>();
        const ItemProgressBar rightBar = other.data(column, Qt::DisplayRole).value<ItemProgressBar>();
        if (left.finished)
            return false;
        if (rightBar.finished)
            return true;
        return left.percent < rightBar.percent;
    }
    case DateItem: return data(column, Qt::UserRole).toDateTime() < other.data(column, Qt::UserRole).toDateTime();
    default: break;
    }
    return QTreeWidgetItem::operator<(other);
}
