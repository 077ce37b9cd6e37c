#pragma once

#include <QMetaType>
#include <QString>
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
    // The value a size, time or remaining cell sorts by, parsed from its
    // text once and kept until the text changes: a sort of n rows compares
    // each row about log2(n) times.
    struct SortKey
    {
        int column = -1;
        QString text;
        qint64 size = 0;
        qint64 seconds = 0;
    };
    const SortKey &KeyOf(int column, ItemType kind) const;

    mutable SortKey sortKey;
    // Column 0's task, kept as it is written: every comparison asks for it.
    Task *task = nullptr;
};
Q_DECLARE_METATYPE(MyListWidgetItem::ItemType)
// A row carried in an object's property, such as a provider working for it.
Q_DECLARE_METATYPE(QTreeWidgetItem *)
