#pragma once

#include "widgets/MyDragDropData.h"

#include <QPixmap>
#include <QRecursiveMutex>
#include <QSet>
#include <QTreeWidget>
#include <QUrl>

#include <functional>
#include <vector>

class MyHeaderView;
class MyListWidgetItem;
class ProgressDelegate;
class QRubberBand;
class Task;

// The list of every transfer list and of the settings, feed and moderator
// lists: top-level rows only, each a MyListWidgetItem whose column 0 may
// carry its Task*. Adds a rubber band from the empty area, dragging of the
// selected rows with a picture of them, a drop placeholder row, reordering
// within the list and files dropped from outside.
class MyListWidget : public QTreeWidget
{
    Q_OBJECT

public:
    // Every row is this high; the style sheet fixes it.
    static constexpr int RowHeight = 21;

    explicit MyListWidget(QWidget *parent = nullptr);

    MyHeaderView *header() const;
    ProgressDelegate *progressDelegate() const;

    // These take the list's mutex: task code inserts, removes and queries
    // rows through them.
    QList<QTreeWidgetItem *> getAllItems(bool lock) const;
    QList<Task *> getSelectedTasks() const;
    QList<Task *> getAllTasks() const;
    QTreeWidgetItem *takeItem(int row);
    void setSortingEnabled(bool enable);
    // Readies the list for `rows`, rows of it, to be deleted one by one:
    // when one of them is selected, the selection is cleared, and the
    // current row, when it is one of them, moves to the nearest row that
    // stays, above it first, where it would end once they were gone. A row
    // deleted while selected or current has the view lay out every row
    // anew, and deleting many would cost the square of their number.
    void ReadyForRemoval(const QSet<const QTreeWidgetItem *> &rows);

    // Runs `change`, which writes into many rows of `lists`, with their
    // views and watchers told once afterwards, in `roles` (empty: in any),
    // and a sorted list sorted once, as a whole. A column written in many
    // rows is told as a whole: told cell by cell, each cell would cost an
    // update, a measure of its column and, in the sort column, a search for
    // its new place, and finding a row in a list of many can cost a search
    // of the list too. A column written in a few rows only is told of those
    // cells, so that a column of figures is not measured anew for them.
    // `change` may write cells only: rows that come or go while the views
    // hear nothing would leave them out of step with the list.
    static void ChangeAllRows(const QList<MyListWidget *> &lists, const std::function<void()> &change,
        const QVector<int> &roles = QVector<int>());
    // Whether a ChangeAllRows runs, on any list: only then need a row tell
    // its list of a cell written, with CellWritten.
    static bool ChangingRows() { return rowsChanging > 0; }
    void CellWritten(const QTreeWidgetItem *row, int column);
    // Deletes `rows`, rows of this list, in one go: each run of neighbouring
    // rows is taken out at once, where row by row each would tell the views
    // and move the rows below it.
    void DeleteRows(QList<QTreeWidgetItem *> rows);

    void setDragDropEnabled(bool on);
    void selectRow(int row);

    // The number of the full sort of the rows that runs now, 0 outside one.
    // No task changes while it runs, so a row may keep what it read of its
    // task for that long.
    quint64 RunningSort() const { return runningSort; }
    // Within a full sort, before its comparisons read the rows: reads once
    // what each row's task says for the sort.
    void PrepareSort() const;
    // Whether every row in the running full sort is a MyListWidgetItem,
    // once PrepareSort has run: then a comparison takes the other row as
    // one without reading its type, which in a large list is a read from
    // memory each time.
    bool OwnRowsOnly() const { return ownRowsOnly; }
    // Whether PrepareSort has placed every row of a sort of the whole list
    // (MyListWidgetItem::PlaceRows): then a comparison compares places.
    bool RowsPlaced() const { return rowsPlaced; }

    bool allowReorder = false; // rows dragged from this list may be dropped back to reorder
    bool acceptFiles = false; // URLs dropped from outside are reported by filesDropped

signals:
    void taskDropped(MyDragDropData data);
    void filesDropped(QList<QUrl> urls);

public slots:
    void removeRow(int row);
    void insertTopLevelItem(int row, QTreeWidgetItem *item);
    void resetGrabbedItem();
    void dragScroll();
    void scheduleDragScroll();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Reads for the running sort what `item` and the rows below it need.
    void StartSort(QTreeWidgetItem *item, int column) const;

    // Tells the views of the cells written within a ChangeAllRows.
    void TellWritten(const QVector<int> &roles);

    // The ChangeAllRows that run, and the cells written in this list within
    // them, by column: the rows written, up to FewCells writes, beyond which
    // the column is told as a whole.
    static inline int rowsChanging = 0;
    static constexpr int FewCells = 32;
    struct WrittenColumn
    {
        int writes = 0;
        std::vector<const QTreeWidgetItem *> rows;
    };
    std::vector<WrittenColumn> written;

    quint64 runningSort = 0;
    // The running sort is of all rows, not of one row placed after a change:
    // only there may rows be placed ahead of the comparisons.
    bool wholeListSort = false;
    mutable bool sortPrepared = false;
    mutable bool ownRowsOnly = false;
    mutable bool rowsPlaced = false;
    // Counted over all lists: a row moved to another list must not take a
    // sort of that list for one it has seen.
    static inline quint64 sortsRun = 0;

    // The drag picture shows at most this many rows, and only rows in view:
    // selecting thousands of rows must not build a picture of all of them.
    static constexpr int MaxPictureRows = 20;
    static constexpr int ScrollZone = 41;
    static constexpr int ScrollDelayMs = 50;
    static constexpr int TargetNextRowBelow = 10;

    bool StartDrag(const QPoint &cursor);
    QPixmap GrabSelectedRows() const;
    void RemovePlaceholder();
    void Reorder(const QList<QTreeWidgetItem *> &items);

    mutable QRecursiveMutex mutex;
    QPoint pressPosition;
    QPoint dragPosition;
    const QTreeWidgetItem *lastDropTarget = nullptr; // only compared, never followed
    MyListWidgetItem *dropPlaceholder = nullptr;
    QPixmap dragPixmap;
    MyHeaderView *headerView;
    ProgressDelegate *delegate;
    bool dragScrollScheduled = false;
    QRubberBand *rubberBand;
};
