#pragma once

#include "widgets/ItemProgressBar.h"

#include <QDateTime>
#include <QMetaType>
#include <QTreeWidgetItem>

#include <vector>

class Task;

// A row of a MyListWidget. Column 0 may hold the row's Task* under
// Qt::UserRole; each column may hold its sort kind under SortKindRole.
// The comparison keeps queued tasks below the others in either order and
// sorts sizes, times, progress and dates by their values.
class MyListWidgetItem : public QTreeWidgetItem
{
public:
    enum ItemType { TextItem = 0, SizeItem = 1, RemainingItem = 2, DurationItem = 3, ProgressItem = 4, DateItem = 5 };
    // A part of a cell's text (a QString) that the cell shows whole when it
    // is too narrow for all of the text: the list's delegate shortens the
    // rest around it (FittedText).
    static constexpr int KeepWholeRole = Qt::UserRole + 2;
    // A part of the text after that one (a QString, a folder) that gives
    // way first, in its middle.
    static constexpr int ShortenFirstRole = Qt::UserRole + 3;
    // What the text begins with (a QString): what follows it, a countdown,
    // stays whole too.
    static constexpr int KeepAfterRole = Qt::UserRole + 4;
    // A column's ItemType, as an int or an ItemType.
    static constexpr int SortKindRole = Qt::UserRole + 1;

    explicit MyListWidgetItem(QTreeWidget *parent);
    explicit MyListWidgetItem(int type = 0);

    // Greys the text of columns 1 to 5; the row height itself is fixed by
    // the list's style, so the argument is not used.
    void setDefaultHeight(int height);
    // Gives `column` (0 to 7) its whole text, whatever it becomes, as its
    // tooltip, for a column that may be too narrow for it: one bit instead
    // of a tooltip written with every text.
    void ShowTextAsToolTip(int column);

    // Rows come from blocks of their own, side by side: a sort reads every
    // row many times, and rows spread among the cells' data would take
    // far more cache lines and pages than the rows themselves.
    static void *operator new(size_t size);
    static void operator delete(void *row, size_t size);

    // A full sort of its list starts: what the row's task says for it is
    // read now, once, and where `column` is not -1, the key the row sorts
    // by if it needs one.
    void StartSort(int column) const;
    // Where each of `rows`, every row of a list in its order, each of this
    // class, ends in the full sort by `column` that starts: worked out from
    // the rows' keys in an array of their own, so that the sort's
    // comparisons read only the rows' places. False, and nothing is placed,
    // where the comparison is no plain order of the rows (rows with and
    // without tasks, column kinds that differ, text columns): the sort then
    // compares the rows as they are.
    static bool PlaceRows(const QVector<QTreeWidgetItem *> &rows, int column, Qt::SortOrder order);

    bool operator<(const QTreeWidgetItem &other) const override;
    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant &value) override;

    // The task a row shows, or null for rows that are not transfers.
    static Task *TaskOf(const QTreeWidgetItem *item);
    static ItemType KindOf(const QTreeWidgetItem *item, int column);

private:
    // What a column sorts by: its kind and its value, parsed from the text
    // where it is one, as a rank and a value compared in that order, so that
    // a comparison reads two numbers.
    struct SortKey
    {
        qint64 value = 0;
        qint16 column = -1; // the column it was read from; -1: none
        qint8 kind = TextItem;
        qint8 rank = 0;
    };
    static SortKey ReadKey(const QTreeWidgetItem *item, int column, ItemType kind);
    // The key of the sort column, read once and kept in the row until the
    // column changes: a sort of n rows compares each row about log2(n)
    // times, and reading its cells each time would touch far more memory
    // than the comparison does, which makes large lists sort slowly.
    const SortKey &KeyOf(int column) const;
    // Orders `keyed`, the rows of a sort by the text column `column`, by
    // their texts; false, with nothing ordered, where a row shows another
    // value than a text there.
    template<typename Keyed>
    static bool SortByText(std::vector<Keyed> *keyed, int column, Qt::SortOrder order);
    static bool Less(const SortKey &left, const SortKey &right)
    {
        return left.rank != right.rank ? left.rank < right.rank : left.value < right.value;
    }

    // Whether the row's task is queued; within a full sort (`sort` not 0),
    // as the sort's start read it: reading the task at every comparison
    // would make large lists sort slowly too.
    bool Queued(quint64 sort) const { return sort != 0 ? queued : TaskQueued(); }
    bool TaskQueued() const;

    // The row's place in the running full sort, once PlaceRows has worked
    // it out; compared as a number in either order. The first member: it
    // fills the end of the item's own last cache line, which the call of
    // the comparison reads anyway, so that a placed comparison reads one
    // line of each row.
    mutable quint32 sortPlace = 0;
    // What a comparison reads lies together, in as few cache lines as the
    // row allows: a large list does not fit in the cache.
    // Column 0's task, kept as it is written: every comparison asks for it.
    Task *task = nullptr;
    mutable SortKey sortKey;
    mutable bool queued = false;
    // The columns shown grey until a colour of their own is set: one bit
    // each instead of a colour written into five cells of every row.
    quint8 greyColumns = 0;
    // The columns whose tooltip is their text, one bit each.
    quint8 textTipColumns = 0;
    // The sort kinds of columns 0 to 7, four bits each, the kind plus one
    // (0: none set): a row of a transfer list sets five, and each held as
    // cell data of its own would cost the row an allocation per column.
    quint32 sortKinds = 0;
};
Q_DECLARE_METATYPE(MyListWidgetItem::ItemType)
// A row carried in an object's property, such as a provider working for it.
Q_DECLARE_METATYPE(QTreeWidgetItem *)
