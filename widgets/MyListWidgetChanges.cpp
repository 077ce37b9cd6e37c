// Changes of many rows of a transfer list at once: cells written in bulk,
// told to the views once, and rows deleted in runs.
#include "MyListWidget.h"

#include <QMutexLocker>
#include <QSignalBlocker>

#include <algorithm>
#include <utility>
#include <vector>

void MyListWidget::ChangeAllRows(
    const QList<MyListWidget *> &lists, const std::function<void()> &change, const QVector<int> &roles)
{
    // Unsorted while the views hear nothing, and until they have heard of
    // the change: told of every row at once, a sorted list would look for
    // the place of each row in turn.
    QList<MyListWidget *> sorted;
    for (MyListWidget *list : lists) {
        if (!list)
            continue;
        list->written.assign(size_t(list->columnCount()), WrittenColumn());
        if (list->isSortingEnabled()) {
            list->setSortingEnabled(false);
            sorted << list;
        }
    }
    {
        std::vector<QSignalBlocker> blockers;
        for (MyListWidget *list : lists) {
            if (list)
                blockers.emplace_back(list->model());
        }
        ++rowsChanging;
        change();
        --rowsChanging;
    }
    for (MyListWidget *list : lists) {
        if (list)
            list->TellWritten(roles);
    }
    for (MyListWidget *list : qAsConst(sorted))
        list->setSortingEnabled(true);
}

void MyListWidget::CellWritten(const QTreeWidgetItem *row, int column)
{
    if (column < 0 || size_t(column) >= written.size())
        return;
    WrittenColumn &cells = written[size_t(column)];
    if (++cells.writes <= FewCells)
        cells.rows.push_back(row);
    else if (!cells.rows.empty())
        cells.rows = {};
}

void MyListWidget::TellWritten(const QVector<int> &roles)
{
    QAbstractItemModel *rows = model();
    const int rowCount = rows->rowCount();
    const int columns = int(written.size());
    const auto many = [this](int column) { return written[size_t(column)].writes > FewCells; };
    // The columns written in many rows are told at once, with the columns
    // between them: a listener that reads what it is told of, as a column
    // fitter measuring figures, walks the rows once for all of them.
    int firstMany = columns;
    int lastMany = -1;
    for (int column = 0; column < columns; ++column) {
        if (many(column)) {
            firstMany = qMin(firstMany, column);
            lastMany = column;
        }
    }
    if (lastMany >= 0 && rowCount > 0)
        emit rows->dataChanged(rows->index(0, firstMany), rows->index(rowCount - 1, lastMany), roles);
    std::vector<std::pair<const QTreeWidgetItem *, int>> few;
    for (int column = 0; column < columns; ++column) {
        if (column >= firstMany && column <= lastMany)
            continue;
        for (const QTreeWidgetItem *row : written[size_t(column)].rows)
            few.emplace_back(row, column);
    }
    // By row: a row whose place is not known is searched for in the list,
    // once for all the cells it had written. A cell written in several
    // roles is told of once.
    std::sort(few.begin(), few.end());
    few.erase(std::unique(few.begin(), few.end()), few.end());
    const QTreeWidgetItem *found = nullptr;
    QModelIndex place;
    for (const auto &[row, column] : few) {
        if (row != found) {
            found = row;
            place = indexFromItem(row);
        }
        if (place.isValid()) {
            const QModelIndex cell = place.siblingAtColumn(column);
            emit rows->dataChanged(cell, cell, roles);
        }
    }
    written.clear();
    scheduleDelayedItemsLayout();
}

void MyListWidget::DeleteRows(QList<QTreeWidgetItem *> rows)
{
    QMutexLocker locker(&mutex);
    // Looked up among the rows ordered in memory, which takes no table of
    // its own to make and free.
    std::sort(rows.begin(), rows.end());
    const auto going
        = [&rows](const QTreeWidgetItem *row) { return std::binary_search(rows.cbegin(), rows.cend(), row); };
    // From the bottom up: the rows above a run keep their numbers.
    for (int last = topLevelItemCount() - 1; last >= 0;) {
        if (!going(topLevelItem(last))) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && going(topLevelItem(first - 1)))
            --first;
        model()->removeRows(first, last - first + 1);
        last = first - 1;
    }
}

void MyListWidget::ReadyForRemoval(const QSet<const QTreeWidgetItem *> &rows)
{
    QMutexLocker locker(&mutex);
    // Only the rows that go leaving the selection would cut it into pieces
    // between them, and each row deleted moves every piece: the selection
    // goes as a whole.
    if (std::any_of(rows.cbegin(), rows.cend(), [](const QTreeWidgetItem *row) { return row->isSelected(); }))
        clearSelection();

    const QModelIndex current = currentIndex();
    const auto going = [this, &rows](int row) { return rows.contains(topLevelItem(row)); };
    if (!current.isValid() || !going(current.row()))
        return;
    const int count = topLevelItemCount();
    int next = current.row() - 1;
    while (next >= 0 && going(next))
        --next;
    if (next < 0) {
        next = current.row() + 1;
        while (next < count && going(next))
            ++next;
    }
    selectionModel()->setCurrentIndex(
        next < count ? model()->index(next, current.column()) : QModelIndex(), QItemSelectionModel::NoUpdate);
}
