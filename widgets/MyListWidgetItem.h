#pragma once

#include "widgets/ItemProgressBar.h"

#include <QDateTime>
#include <QMetaType>
#include <QTreeWidgetItem>

class Task;

// A row of a MyListWidget. Column 0 may hold the row's Task* under
// Qt::UserRole; each column may hold its sort kind under Qt::UserRole + 1.
// The comparison keeps queued tasks below the others in either order and
// sorts sizes, times, progress and dates by their values.
class MyListWidgetItem : public QTreeWidgetItem
{
public:
    enum ItemType { TextItem = 0, SizeItem = 1, RemainingItem = 2, DurationItem = 3, ProgressItem = 4, DateItem = 5 };

    explicit MyListWidgetItem(QTreeWidget *parent);
    explicit MyListWidgetItem(int type = 0);

    // Greys the text of columns 1 to 5; the row height itself is fixed by
    // the list's style, so the argument is not used.
    void setDefaultHeight(int height);

    bool operator<(const QTreeWidgetItem &other) const override;
    void setData(int column, int role, const QVariant &value) override;

    // The task a row shows, or null for rows that are not transfers.
    static Task *TaskOf(const QTreeWidgetItem *item);
    static ItemType KindOf(const QTreeWidgetItem *item, int column);

private:
    // What a column sorts by: its kind and its value, parsed from the text
    // where it is one.
    struct SortKey
    {
        int column = -1; // the column it was read from; -1: none
        ItemType kind = TextItem;
        qint64 size = 0; // SizeItem, RemainingItem
        qint64 seconds = 0; // DurationItem, RemainingItem
        ItemProgressBar bar; // ProgressItem
        QDateTime date; // DateItem
    };
    static SortKey ReadKey(const QTreeWidgetItem *item, int column, ItemType kind);
    // The key of the sort column, read once and kept in the row until the
    // column changes: a sort of n rows compares each row about log2(n)
    // times, and reading its cells each time would touch far more memory
    // than the comparison does, which makes large lists sort slowly.
    const SortKey &KeyOf(int column) const;
    // The column rule between two keys of one kind other than TextItem.
    static bool Less(const SortKey &left, const SortKey &right);

    // Whether the row's task is queued; within full sort `sort` (not 0),
    // as that sort first read it: reading the task at every comparison
    // would make large lists sort slowly too.
    bool Queued(quint64 sort) const;

    mutable SortKey sortKey;
    mutable quint64 queuedSort = 0;
    mutable bool queued = false;
    // Column 0's task, kept as it is written: every comparison asks for it.
    Task *task = nullptr;
};
Q_DECLARE_METATYPE(MyListWidgetItem::ItemType)
// A row carried in an object's property, such as a provider working for it.
Q_DECLARE_METATYPE(QTreeWidgetItem *)
