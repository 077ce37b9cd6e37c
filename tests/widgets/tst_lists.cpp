// The transfer list: sorting by kind and the queue rules, header clicks,
// dragging rows (start, placeholder, reorder, other lists, files, leave,
// rows gone during the drag), the rubber band, and what a list looks like.
#include "core/Tools.h"
#include "support/ProgramState.h"
#include "support/Screenshot.h"
#include "support/ShownCell.h"
#include "support/TestDataFolder.h"
#include "transfer/Task.h"
#include "widgets/ColumnFitter.h"
#include "widgets/ItemProgressBar.h"
#include "widgets/MyDragDropMimeData.h"
#include "widgets/MyHeaderView.h"
#include "widgets/MyListWidget.h"
#include "widgets/MyListWidgetItem.h"

#include <QApplication>
#include <QDrag>
#include <QElapsedTimer>
#include <QMimeData>
#include <QRubberBand>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(Task::TaskStatus)

namespace {
const int NameColumn = 0;
const int SizeColumn = 1;

// One row of a test list: a name, an optional task in a given state, and a
// value in column 1 of the given sort kind.
struct Row
{
    QString name;
    int status = -1; // -1: the row has no task
    QString value;
};

// The cells that `spy` of a model's dataChanged heard of, as "rows:columns",
// in the order of their texts.
QStringList Told(const QSignalSpy &spy)
{
    QStringList told;
    for (const QList<QVariant> &signal : spy) {
        const auto from = signal.at(0).value<QModelIndex>();
        const auto to = signal.at(1).value<QModelIndex>();
        told << QStringLiteral("%1-%2:%3-%4").arg(from.row()).arg(to.row()).arg(from.column()).arg(to.column());
    }
    told.sort();
    return told;
}

QStringList Names(const MyListWidget &list)
{
    QStringList names;
    for (QTreeWidgetItem *item : list.getAllItems(true))
        names << item->text(0);
    return names;
}

QList<int> SelectedRows(const MyListWidget &list)
{
    QList<int> rows;
    for (QTreeWidgetItem *item : list.selectedItems())
        rows << list.indexOfTopLevelItem(item);
    std::sort(rows.begin(), rows.end());
    return rows;
}

void Send(QWidget *target, QEvent *event)
{
    QCoreApplication::sendEvent(target, event);
}

void MouseMove(QWidget *target, const QPoint &pos, Qt::MouseButtons buttons)
{
    QMouseEvent move(QEvent::MouseMove, pos, target->mapToGlobal(pos), Qt::NoButton, buttons, Qt::NoModifier);
    Send(target, &move);
}
} // namespace

Q_DECLARE_METATYPE(Row)

class ListsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rowsAreOneHeight();
    void greyColumnsKeepTheirOwnColour();
    void tasksOfRows();
    void compareByKind_data();
    void compareByKind();
    void queueRules_data();
    void queueRules();
    void changedValueSortsAnew_data();
    void changedValueSortsAnew();
    void changedQueueStateSortsAnew();
    void sortOnClickOnly();
    void fullSortWithAForeignRow();
    void fullSortKeepsTies_data();
    void fullSortKeepsTies();
    void fullSortByText_data();
    void fullSortByText();
    void changeAllRows_data();
    void changeAllRows();
    void changeOfManyRowsToldByColumn_data();
    void changeOfManyRowsToldByColumn();
    void figuresFollowAChangeOfRows_data();
    void figuresFollowAChangeOfRows();
    void namesFitTheirWidest();
    void dragRowsInTheirList_data();
    void dragRowsInTheirList();
    void rowsFromAnotherList();
    void droppedFiles_data();
    void droppedFiles();
    void dragLeaveRemovesPlaceholder();
    void dragStartCapsPicture();
    void dragNeedsTaskUnderCursor_data();
    void dragNeedsTaskUnderCursor();
    void leavingUpwardStartsNoItemDrag();
    void rubberBandFromEmptyArea();
    void placeholderIsDrawn();
    void autoScrollIsThrottled();
    void screenshot();

private:
    MyListWidget *MakeList(const QList<Row> &rows, bool show = true);
    MyListWidgetItem *AddRow(MyListWidget *list, const Row &row, MyListWidgetItem::ItemType kind);
    // Gives column 1 of `row` a value of the sort kind written as a text: a
    // progress as "<percent>" or "<percent> done", a date as ISO.
    static void SetValue(MyListWidgetItem *row, int kind, const QString &text);
    MyListWidget *QueuedList(int count);
    MyDragDropMimeData *DragOf(MyListWidget *list);
    QPoint RowPoint(MyListWidget *list, int row, int offset = 5);

    std::unique_ptr<TestDataFolder> m_data;
    std::unique_ptr<QObject> m_owner; // parent of the tasks
    std::vector<std::unique_ptr<MyListWidget>> m_lists;
};

void ListsTest::init()
{
    m_data.reset(new TestDataFolder);
    ResetProgramState();
    m_owner.reset(new QObject);
}

void ListsTest::cleanup()
{
    m_lists.clear();
    m_owner.reset();
    m_data.reset();
}

MyListWidgetItem *ListsTest::AddRow(MyListWidget *list, const Row &row, MyListWidgetItem::ItemType kind)
{
    auto *item = new MyListWidgetItem(list);
    item->setText(0, row.name);
    if (row.status >= 0) {
        auto *task = new Task(m_owner.get());
        task->status = Task::TaskStatus(row.status);
        item->setData(0, Qt::UserRole, QVariant::fromValue(task));
    }
    item->setData(SizeColumn, Qt::UserRole + 1, QVariant::fromValue(kind));
    item->setText(SizeColumn, row.value);
    return item;
}

MyListWidget *ListsTest::MakeList(const QList<Row> &rows, bool show)
{
    m_lists.emplace_back(new MyListWidget);
    MyListWidget *list = m_lists.back().get();
    list->setHeaderLabels({ "Name", "Size", "Status" });
    list->setSortingEnabled(false);
    for (const Row &row : rows)
        AddRow(list, row, MyListWidgetItem::SizeItem);
    if (show) {
        list->resize(400, 300);
        list->show();
        if (!QTest::qWaitForWindowExposed(list))
            QTest::qFail("list not shown", __FILE__, __LINE__);
    }
    return list;
}

// Ten queued transfers "t0".."t9" in a sorted list that may be reordered.
MyListWidget *ListsTest::QueuedList(int count)
{
    QList<Row> rows;
    for (int i = 0; i < count; ++i)
        rows << Row { QStringLiteral("t%1").arg(i), Task::Queued, QStringLiteral("%1 KB").arg(i) };
    MyListWidget *list = MakeList(rows);
    list->allowReorder = true;
    list->setSortingEnabled(true);
    return list;
}

MyDragDropMimeData *ListsTest::DragOf(MyListWidget *list)
{
    MyDragDropData data;
    for (Task *task : list->getSelectedTasks())
        data.tasks << task;
    data.items = list->selectedItems();
    for (const QTreeWidgetItem *item : qAsConst(data.items))
        data.itemTasks << MyListWidgetItem::TaskOf(item);
    data.source = list;
    data.pixmap = QPixmap(list->width(), MyListWidget::RowHeight);
    data.pixmap.fill(Qt::red);
    return new MyDragDropMimeData(data);
}

QPoint ListsTest::RowPoint(MyListWidget *list, int row, int offset)
{
    return QPoint(5, list->visualItemRect(list->topLevelItem(row)).top() + offset);
}

void ListsTest::rowsAreOneHeight()
{
    MyListWidget *list = QueuedList(3);
    for (int row = 0; row < 3; ++row)
        QCOMPARE(list->visualItemRect(list->topLevelItem(row)).height(), MyListWidget::RowHeight);
}

void ListsTest::greyColumnsKeepTheirOwnColour()
{
    // Columns 1 to 5 are grey; a colour set on one replaces the grey, and
    // clearing it leaves the palette's.
    MyListWidget *list = QueuedList(1);
    QTreeWidgetItem *row = list->topLevelItem(0);
    const auto colour = [row](int column) { return row->data(column, Qt::ForegroundRole); };
    const QColor grey(0, 0, 0, 150);
    QCOMPARE(list->model()->index(0, 1).data(Qt::ForegroundRole).value<QColor>(), grey);
    QVERIFY(!colour(0).isValid());
    for (int column = 1; column <= 5; ++column)
        QCOMPARE(colour(column).value<QColor>(), grey);
    QVERIFY(!colour(6).isValid());

    row->setData(2, Qt::ForegroundRole, QColor(Qt::red));
    row->setData(3, Qt::ForegroundRole, QVariant());
    QCOMPARE(colour(2).value<QColor>(), QColor(Qt::red));
    QVERIFY(!colour(3).isValid());
    QCOMPARE(colour(4).value<QColor>(), grey);
}

void ListsTest::tasksOfRows()
{
    MyListWidget *list = MakeList({ { "a", Task::Queued, "" }, { "plain", -1, "" }, { "b", Task::Paused, "" } }, false);
    auto *foreign = new QTreeWidgetItem(list);
    foreign->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<QObject *>(m_owner.get())));
    QCOMPARE(list->getAllTasks().size(), 2);
    QCOMPARE(list->getAllTasks().at(1)->status, Task::Paused);

    list->selectRow(2);
    list->selectRow(1);
    list->selectRow(3);
    QCOMPARE(list->getSelectedTasks().size(), 1);
    QCOMPARE(list->getSelectedTasks().first()->status, Task::Paused);
    QCOMPARE(list->getAllItems(false).size(), 4);

    // The selected tasks come in the order selectedItems() gives their rows,
    // each once however many of its cells are selected, and none of a
    // hidden row.
    MyListWidget *many = MakeList({ { "c0", Task::Queued, "" }, { "c1", Task::Queued, "" }, { "c2", Task::Paused, "" },
                                      { "c3", Task::Queued, "" } },
        false);
    QItemSelectionModel *selection = many->selectionModel();
    const auto select = [many, selection](int row, int column, QItemSelectionModel::SelectionFlags how) {
        selection->select(many->model()->index(row, column), QItemSelectionModel::Select | how);
    };
    select(3, 0, QItemSelectionModel::Rows);
    select(0, 0, QItemSelectionModel::Rows);
    select(3, 2, QItemSelectionModel::NoUpdate);
    select(2, 1, QItemSelectionModel::NoUpdate);
    select(1, 0, QItemSelectionModel::Rows);
    many->setRowHidden(1, QModelIndex(), true);
    QStringList names;
    for (const Task *task : many->getSelectedTasks()) {
        for (int row = 0; row < many->topLevelItemCount(); ++row) {
            if (MyListWidgetItem::TaskOf(many->topLevelItem(row)) == task)
                names << many->topLevelItem(row)->text(0);
        }
    }
    QStringList rows;
    for (const QTreeWidgetItem *item : many->selectedItems())
        rows << item->text(0);
    QCOMPARE(names, rows);
    QCOMPARE(names.size(), 3);
    QVERIFY(!names.contains("c1"));
}

void ListsTest::compareByKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("less");

    const int size = MyListWidgetItem::SizeItem;
    QTest::newRow("size 1022 < 1023 KB") << size << "1,022.00 KB"
                                         << "1,023.00 KB" << true;
    QTest::newRow("size 1023 KB < 1 MB") << size << "1,023.00 KB"
                                         << "1.00 MB" << true;
    QTest::newRow("size 1 MB > 1023 KB") << size << "1.00 MB"
                                         << "1,023.00 KB" << false;
    QTest::newRow("size TB above GB") << size << "1.00 TB"
                                      << "900.00 GB" << false;
    QTest::newRow("size GB below TB") << size << "900.00 GB"
                                      << "1.00 TB" << true;
    QTest::newRow("speed texts") << size << "9.00 KB/s"
                                 << "10.00 KB/s" << true;

    const int duration = MyListWidgetItem::DurationItem;
    QTest::newRow("duration 59s < 1m:5s") << duration << "59s"
                                          << "1m:5s" << true;
    QTest::newRow("duration 1d > 23h") << duration << "1d"
                                       << "23h:59m" << false;

    const int remaining = MyListWidgetItem::RemainingItem;
    QTest::newRow("remaining by time") << remaining << "90.00 MB (1m)"
                                       << "5.00 MB (2m)" << true;
    QTest::newRow("remaining time beats no time") << remaining << "1.00 KB (5s)"
                                                  << "1.00 GB" << false;
    QTest::newRow("remaining no time below time") << remaining << "1.00 GB"
                                                  << "1.00 KB (5s)" << true;
    QTest::newRow("remaining by size without times") << remaining << "2.00 MB"
                                                     << "1,023.00 KB" << false;
    // Sizes compare in full: their low 32 bits would put 2 GB below 1 GB.
    QTest::newRow("remaining sizes past 2 GiB") << remaining << "2.00 GB"
                                                << "1.00 GB" << false;

    const int progress = MyListWidgetItem::ProgressItem;
    QTest::newRow("progress 50 < 60") << progress << "50"
                                      << "60" << true;
    QTest::newRow("progress finished after all") << progress << "10 done"
                                                 << "99" << false;
    QTest::newRow("progress unfinished before finished") << progress << "99"
                                                         << "10 done" << true;
    QTest::newRow("progress both finished") << progress << "100 done"
                                            << "100 done" << false;

    const int date = MyListWidgetItem::DateItem;
    QTest::newRow("date earlier") << date << "2020-01-01"
                                  << "2021-06-30" << true;
    QTest::newRow("date null first") << date << ""
                                     << "2020-01-01" << true;

    QTest::newRow("text") << int(MyListWidgetItem::TextItem) << "apple"
                          << "banana" << true;
    QTest::newRow("kind outside 0-5 is text") << 9 << "10.00 KB"
                                              << "9.00 KB" << true;
}

void ListsTest::compareByKind()
{
    QFETCH(int, kind);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, less);

    MyListWidget *list = MakeList({}, false);
    MyListWidgetItem *rows[2] = { AddRow(list, { "a", -1, a }, MyListWidgetItem::TextItem),
        AddRow(list, { "b", -1, b }, MyListWidgetItem::TextItem) };
    for (int i = 0; i < 2; ++i) {
        rows[i]->setData(SizeColumn, Qt::UserRole + 1, kind);
        SetValue(rows[i], kind, i == 0 ? a : b);
    }
    list->header()->setSortIndicator(SizeColumn, Qt::AscendingOrder);
    QCOMPARE(*rows[0] < *rows[1], less);
    // Asked twice, from the values kept since the first answer.
    QCOMPARE(*rows[0] < *rows[1], less);
}

void ListsTest::SetValue(MyListWidgetItem *row, int kind, const QString &text)
{
    if (kind == MyListWidgetItem::ProgressItem) {
        ItemProgressBar bar;
        bar.percent = quint8(text.section(' ', 0, 0).toInt());
        bar.finished = text.endsWith("done");
        row->setData(SizeColumn, Qt::DisplayRole, QVariant::fromValue(bar));
    } else if (kind == MyListWidgetItem::DateItem) {
        row->setData(SizeColumn, Qt::UserRole, QDateTime::fromString(text, Qt::ISODate));
    } else {
        row->setText(SizeColumn, text);
    }
}

void ListsTest::changedValueSortsAnew_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("values"); // of rows a, b and c
    QTest::addColumn<QString>("value"); // the new value of row a

    QTest::newRow("size") << int(MyListWidgetItem::SizeItem) << QStringList { "1.00 KB", "2.00 KB", "3.00 KB" }
                          << "2.50 KB";
    QTest::newRow("duration") << int(MyListWidgetItem::DurationItem) << QStringList { "1m", "2m", "3m" } << "2m:30s";
    QTest::newRow("remaining") << int(MyListWidgetItem::RemainingItem)
                               << QStringList { "1.00 MB (1m)", "1.00 MB (2m)", "1.00 MB (3m)" } << "5.00 KB (2m:30s)";
    QTest::newRow("progress") << int(MyListWidgetItem::ProgressItem) << QStringList { "10", "20", "30" } << "25";
    QTest::newRow("date") << int(MyListWidgetItem::DateItem) << QStringList { "2020-01-01", "2021-01-01", "2022-01-01" }
                          << "2021-06-30";
}

// A row keeps the value it sorts by between comparisons; a new value must
// place it anew, at once in a list that sorts itself and in a later sort.
void ListsTest::changedValueSortsAnew()
{
    QFETCH(int, kind);
    QFETCH(QStringList, values);
    QFETCH(QString, value);

    MyListWidget *list = MakeList({}, false);
    QList<MyListWidgetItem *> rows;
    for (const char *name : { "a", "b", "c" }) {
        rows << AddRow(list, { name, -1, QString() }, MyListWidgetItem::ItemType(kind));
        SetValue(rows.last(), kind, values.at(rows.size() - 1));
    }
    list->header()->setSortIndicator(SizeColumn, Qt::AscendingOrder);
    list->setSortingEnabled(true);
    QCOMPARE(Names(*list), QStringList({ "a", "b", "c" }));

    SetValue(rows.first(), kind, value);
    QCOMPARE(Names(*list), QStringList({ "b", "a", "c" }));
    list->sortItems(SizeColumn, Qt::DescendingOrder);
    QCOMPARE(Names(*list), QStringList({ "c", "a", "b" }));
}

// A sort may keep what it read of the tasks while it runs; the next sort
// reads them anew.
void ListsTest::changedQueueStateSortsAnew()
{
    MyListWidget *list = MakeList({ { "q1", Task::Queued, "1.00 KB" }, { "r2", Task::Transferring, "2.00 KB" },
                                      { "r3", Task::Transferring, "3.00 KB" } },
        false);
    list->sortItems(SizeColumn, Qt::AscendingOrder);
    QCOMPARE(Names(*list), QStringList({ "r2", "r3", "q1" }));

    const auto taskOf = [list](int row) { return MyListWidgetItem::TaskOf(list->topLevelItem(row)); };
    taskOf(2)->status = Task::Transferring;
    taskOf(1)->status = Task::Queued;
    list->sortItems(SizeColumn, Qt::AscendingOrder);
    QCOMPARE(Names(*list), QStringList({ "q1", "r2", "r3" }));
}

void ListsTest::queueRules_data()
{
    QTest::addColumn<QStringList>("start");
    QTest::addColumn<int>("order"); // the order the header click asks for
    QTest::addColumn<bool>("control");
    QTest::addColumn<QStringList>("expected");

    // r* are running, q* queued; the digit is the size in MB. The list is
    // first sorted the other way by an ordinary sort, then clicked.
    const QStringList start = { "q2", "r3", "q1", "r1", "q5" };
    QTest::newRow("ascending") << start << int(Qt::AscendingOrder) << false
                               << QStringList { "r1", "r3", "q2", "q1", "q5" };
    QTest::newRow("descending") << start << int(Qt::DescendingOrder) << false
                                << QStringList { "r3", "r1", "q2", "q1", "q5" };
    QTest::newRow("control ascending") << start << int(Qt::AscendingOrder) << true
                                       << QStringList { "r3", "r1", "q1", "q2", "q5" };
    QTest::newRow("control descending") << start << int(Qt::DescendingOrder) << true
                                        << QStringList { "r1", "r3", "q5", "q2", "q1" };
}

void ListsTest::queueRules()
{
    QFETCH(QStringList, start);
    QFETCH(int, order);
    QFETCH(bool, control);
    QFETCH(QStringList, expected);

    QList<Row> rows;
    for (const QString &name : start)
        rows << Row { name, name.startsWith('q') ? Task::Queued : Task::Transferring, name.mid(1) + ".00 MB" };
    MyListWidget *list = MakeList(rows);
    MyHeaderView *header = list->header();
    header->setSortIndicator(SizeColumn, order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
    list->setSortingEnabled(true);

    const QPoint section(header->sectionViewportPosition(SizeColumn) + 20, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, control ? Qt::ControlModifier : Qt::NoModifier, section);
    QCOMPARE(int(header->sortIndicatorOrder()), order);
    QCOMPARE(Names(*list), expected);
    QVERIFY(!header->controlClickSort);
}

void ListsTest::sortOnClickOnly()
{
    MyListWidget *list = MakeList({ { "b", -1, "3.00 KB" }, { "c", -1, "1.00 KB" }, { "a", -1, "2.00 KB" } });
    MyHeaderView *header = list->header();
    header->sortOnClickOnly = true;
    const auto click = [&](int section) {
        const QPoint at(header->sectionViewportPosition(section) + 20, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    };

    click(SizeColumn);
    QCOMPARE(Names(*list), QStringList({ "c", "a", "b" }));
    QCOMPARE(header->sortIndicatorSection(), SizeColumn);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    click(SizeColumn);
    QCOMPARE(Names(*list), QStringList({ "b", "a", "c" }));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    click(0);
    QCOMPARE(Names(*list), QStringList({ "a", "b", "c" }));
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    QVERIFY(!list->isSortingEnabled());

    // Changing a value does not re-sort outside a click.
    list->topLevelItem(0)->setText(0, "z");
    QCOMPARE(Names(*list), QStringList({ "z", "b", "c" }));
}

void ListsTest::fullSortWithAForeignRow()
{
    // A row of the plain item class among the list's own: each comparison
    // with it reads it as what it is.
    MyListWidget *list = MakeList({ { "c", -1, "3.00 KB" }, { "a", -1, "1.00 KB" } }, false);
    auto *foreign = new QTreeWidgetItem(list);
    foreign->setText(0, "b");
    foreign->setText(SizeColumn, "2.00 KB");
    list->sortItems(SizeColumn, Qt::AscendingOrder);
    QCOMPARE(Names(*list), QStringList({ "a", "b", "c" }));
    list->sortItems(SizeColumn, Qt::DescendingOrder);
    QCOMPARE(Names(*list), QStringList({ "c", "b", "a" }));
}

void ListsTest::fullSortKeepsTies_data()
{
    QTest::addColumn<bool>("tasks");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("expected");

    // Rows of equal size keep their list order in both directions; queued
    // rows follow the others, in their queue order, in both directions.
    QTest::newRow("tasks ascending") << true << int(Qt::AscendingOrder)
                                     << QStringList { "b1", "b2", "b3", "a1", "a2", "c", "q1", "q2", "q3" };
    QTest::newRow("tasks descending") << true << int(Qt::DescendingOrder)
                                      << QStringList { "c", "a1", "a2", "b1", "b2", "b3", "q1", "q2", "q3" };
    // Without tasks the q rows are rows like the others.
    QTest::newRow("no tasks ascending") << false << int(Qt::AscendingOrder)
                                        << QStringList { "q1", "b1", "b2", "b3", "a1", "a2", "q3", "c", "q2" };
    QTest::newRow("no tasks descending") << false << int(Qt::DescendingOrder)
                                         << QStringList { "q2", "c", "a1", "a2", "q3", "q1", "b1", "b2", "b3" };
}

// A full sort of many rows with equal values: the order of ties and of the
// queue is the list's own, whichever way the rows are sorted and whatever
// order the previous sort left.
void ListsTest::fullSortKeepsTies()
{
    QFETCH(bool, tasks);
    QFETCH(int, order);
    QFETCH(QStringList, expected);

    const auto status = [tasks](bool queued) { return !tasks ? -1 : queued ? Task::Queued : Task::Transferring; };
    const QList<Row> rows = { { "a1", status(false), "2.00 KB" }, { "q1", status(true), "1.00 KB" },
        { "b1", status(false), "1.00 KB" }, { "a2", status(false), "2.00 KB" }, { "q2", status(true), "5.00 KB" },
        { "b2", status(false), "1.00 KB" }, { "c", status(false), "3.00 KB" }, { "q3", status(true), "2.00 KB" },
        { "b3", status(false), "1,024.00 B" } };
    MyListWidget *list = MakeList(rows, false);
    list->sortItems(SizeColumn, Qt::SortOrder(order));
    QCOMPARE(Names(*list), expected);
    // Again, from the order of a sort the other way: ties come out as they
    // went in, so the result is the same.
    list->sortItems(SizeColumn, order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
    list->sortItems(SizeColumn, Qt::SortOrder(order));
    QCOMPARE(Names(*list), expected);
}

void ListsTest::fullSortByText_data()
{
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("expected"); // column 1 of the rows, top to bottom

    // Column 1 names the row. Ties keep their list order, a row without
    // text sorts as an empty one, queued rows follow in their queue order.
    const QList<Row> tasks
        = { { "b", Task::Transferring, "b" }, { "q", Task::Queued, "q2" }, { "a", Task::Paused, "a1" },
              { "", Task::Transferring, "none" }, { "a", Task::Failed, "a2" }, { "a", Task::Queued, "q1" } };
    QTest::newRow("tasks ascending") << tasks << int(Qt::AscendingOrder)
                                     << QStringList { "none", "a1", "a2", "b", "q2", "q1" };
    QTest::newRow("tasks descending") << tasks << int(Qt::DescendingOrder)
                                      << QStringList { "b", "a1", "a2", "none", "q2", "q1" };
    // Without tasks, as a list of plain rows sorts the same texts; cases
    // and accents as the locale orders them.
    const QList<Row> plain = { { "b", -1, "b" }, { "B", -1, "B" }, { "\u00e1", -1, "accent" }, { "a", -1, "a1" },
        { "", -1, "none" }, { "a", -1, "a2" }, { "A", -1, "A" } };
    QTest::newRow("plain ascending") << plain << int(Qt::AscendingOrder) << QStringList();
    QTest::newRow("plain descending") << plain << int(Qt::DescendingOrder) << QStringList();
}

// A full sort by a column of texts places the rows ahead of its
// comparisons, as the rows compare them.
void ListsTest::fullSortByText()
{
    QFETCH(QList<Row>, rows);
    QFETCH(int, order);
    QFETCH(QStringList, expected);

    MyListWidget *list = MakeList(rows, false);
    const auto ids = [](const QTreeWidget &tree) {
        QStringList shown;
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            shown << tree.topLevelItem(i)->text(SizeColumn);
        return shown;
    };
    if (expected.isEmpty()) {
        QTreeWidget plainList;
        plainList.setColumnCount(2);
        for (const Row &row : qAsConst(rows))
            new QTreeWidgetItem(&plainList, { row.name, row.value });
        plainList.sortItems(0, Qt::SortOrder(order));
        expected = ids(plainList);
    }
    list->sortItems(0, Qt::SortOrder(order));
    QCOMPARE(ids(*list), expected);
    // Again, from the order of a sort the other way.
    list->sortItems(0, order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
    list->sortItems(0, Qt::SortOrder(order));
    QCOMPARE(ids(*list), expected);
}

void ListsTest::changeAllRows_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("sorting");
    QTest::addColumn<QStringList>("expected");
    // The cells the views are told of after the change, as "rows:columns".
    QTest::addColumn<QStringList>("told");

    // a 1 KB, b 2 KB, c 3 KB, d 4 KB queued, sorted by size. Two rows
    // written are told of cell by cell.
    const QStringList sizes { "0-0:1-1", "2-2:1-1" };
    QTest::newRow("sizes") << "sizes" << true << QStringList { "c", "b", "a", "d" } << sizes;
    QTest::newRow("queue states") << "queue" << true << QStringList { "b", "c", "a", "d" } << QStringList();
    QTest::newRow("nothing") << "nothing" << true << QStringList { "a", "b", "c", "d" } << QStringList();
    // A cell written as it was is no change to tell of.
    QTest::newRow("sizes as they were") << "same sizes" << true << QStringList { "a", "b", "c", "d" } << QStringList();
    QTest::newRow("unsorted list") << "sizes" << false << QStringList { "a", "b", "c", "d" } << sizes;
}

// Many rows written at once: the list's views hear of it once, and a list
// that sorts itself is in order afterwards, whatever changed the order.
void ListsTest::changeAllRows()
{
    QFETCH(QString, change);
    QFETCH(bool, sorting);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, told);

    MyListWidget *list = MakeList({ { "a", Task::Paused, "1.00 KB" }, { "b", Task::Paused, "2.00 KB" },
                                      { "c", Task::Paused, "3.00 KB" }, { "d", Task::Queued, "4.00 KB" } },
        false);
    list->header()->setSortIndicator(SizeColumn, Qt::AscendingOrder);
    list->setSortingEnabled(sorting);
    QCOMPARE(Names(*list), QStringList({ "a", "b", "c", "d" }));
    const QList<QTreeWidgetItem *> rows = list->getAllItems(true);
    QSignalSpy changed(list->model(), &QAbstractItemModel::dataChanged);

    MyListWidget::ChangeAllRows({ list }, [&] {
        if (change == "sizes") {
            rows.at(0)->setText(SizeColumn, "9.00 KB");
            rows.at(2)->setText(SizeColumn, "0.50 KB");
        } else if (change == "same sizes") {
            rows.at(0)->setText(SizeColumn, "1.00 KB");
            rows.at(2)->setText(SizeColumn, "3.00 KB");
        } else if (change == "queue") {
            MyListWidgetItem::TaskOf(rows.at(0))->status = Task::Queued;
        }
        // Unsorted while it runs: the rows keep their places.
        QCOMPARE(Names(*list), QStringList({ "a", "b", "c", "d" }));
        QCOMPARE(changed.count(), 0);
    });
    QCOMPARE(Names(*list), expected);
    QCOMPARE(list->isSortingEnabled(), sorting);
    QCOMPARE(Told(changed), told);
}

void ListsTest::changeOfManyRowsToldByColumn_data()
{
    QTest::addColumn<QList<int>>("manyColumns"); // written in every row
    QTest::addColumn<QStringList>("told");

    // Column 2 is written in row 5 alone, and told of cell by cell unless
    // it lies between columns told whole.
    QTest::newRow("one column") << QList<int> { 0 } << QStringList { "0-39:0-0", "5-5:2-2" };
    QTest::newRow("the column between told too") << QList<int> { 0, 2 } << QStringList { "0-39:0-2" };
    QTest::newRow("one cell beyond") << QList<int> { 0, 1 } << QStringList { "0-39:0-1", "5-5:2-2" };
}

// The columns written in many rows are told of as one range, with the
// columns between them, so that a column fitter walks the rows once for
// them all; a column written in a few rows only, outside that range, is
// told of those cells, and a column of figures is then not measured anew.
void ListsTest::changeOfManyRowsToldByColumn()
{
    QFETCH(QList<int>, manyColumns);
    QFETCH(QStringList, told);
    QList<Row> rows;
    for (int i = 0; i < 40; ++i)
        rows << Row { QStringLiteral("r%1").arg(i), Task::Paused, QStringLiteral("1.00 KB") };
    MyListWidget *list = MakeList(rows, false);
    QSignalSpy changed(list->model(), &QAbstractItemModel::dataChanged);
    MyListWidget::ChangeAllRows({ list }, [list, &manyColumns] {
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            for (int column : manyColumns)
                list->topLevelItem(i)->setText(column, QStringLiteral("renamed %1").arg(i));
        }
        list->topLevelItem(5)->setText(2, QStringLiteral("Paused"));
    });
    QCOMPARE(Told(changed), told);
}

void ListsTest::figuresFollowAChangeOfRows_data()
{
    QTest::addColumn<QString>("written"); // "all rows", "one row" or "still widest", within a change of rows or not
    QTest::addColumn<bool>("bulk");
    QTest::addColumn<bool>("atOnce"); // the column narrows before the next pass

    // Told of every row, the column is measured anew; told of one, the
    // others are looked at once the pass is over.
    QTest::newRow("all rows told") << "all rows" << true << true;
    QTest::newRow("one row told") << "one row" << false << false;
    QTest::newRow("one row of a change") << "one row" << true << false;
    // Narrower, the widest figure is still the widest: no other row is
    // looked at again.
    QTest::newRow("still the widest") << "still widest" << false << true;
    QTest::newRow("still the widest, in a change") << "still widest" << true << true;
}

// A column of figures narrows to what its rows show once its widest figure
// is written narrower.
void ListsTest::figuresFollowAChangeOfRows()
{
    QFETCH(QString, written);
    QFETCH(bool, bulk);
    QFETCH(bool, atOnce);
    QList<Row> rows { { "a", Task::Paused, "1,023.99 MB" } };
    for (int i = 0; i < 40; ++i)
        rows << Row { QStringLiteral("r%1").arg(i), Task::Paused, QStringLiteral("1.00 KB") };
    MyListWidget *list = MakeList(rows);
    ColumnFitter fitter(list, { SizeColumn });
    const int wide = fitter.Needed(SizeColumn);
    const auto write = [list, &written] {
        list->topLevelItem(0)->setText(SizeColumn, written == "still widest" ? "100.00 MB" : "1.00 B");
        for (int i = 1; written == "all rows" && i < list->topLevelItemCount(); ++i)
            list->topLevelItem(i)->setText(SizeColumn, "2.00 KB");
    };
    if (bulk)
        MyListWidget::ChangeAllRows({ list }, write);
    else
        write();
    // What the column needs now, as a fitter made now measures it.
    const int narrow = ColumnFitter(list, { SizeColumn }).Needed(SizeColumn);
    QVERIFY(narrow < wide);
    QCOMPARE(fitter.Needed(SizeColumn), atOnce ? narrow : wide);
    QTRY_COMPARE(fitter.Needed(SizeColumn), narrow);
}

// A column of names is as wide as its widest name needs to show whole as
// the list draws it, however its letters kern or join, among many names
// that need less; it narrows once that name goes. A narrow list takes from
// the names what the column that stretches needs for its texts.
void ListsTest::namesFitTheirWidest()
{
    const QStringList widest { "AVATAR To Wa.mkv", "Ta Te Yo Vo AV WA.txt", "office-ffi-fl.pdf",
        "\u0627\u0644\u0639\u0631\u0628\u064a\u0629.pdf", "\u65e5\u672c\u8a9e\u306e\u30d5\u30a1\u30a4\u30eb.txt",
        "\u0141\u00f3d\u017a \u017c\u00f3\u0142\u0107.zip" };
    QList<Row> rows;
    for (int i = 0; i < 300; ++i)
        rows << Row { QStringLiteral("f%1.bin").arg(i), -1, "1.00 KB" };
    for (int i = 0; i < widest.size(); ++i)
        rows.insert(i * 50, Row { widest.at(i), -1, "1.00 KB" });
    MyListWidget *list = MakeList(rows);
    list->resize(900, 300);
    QHeaderView *header = list->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    list->setColumnWidth(NameColumn, 40);
    ColumnFitter fitter(list, { SizeColumn });
    const QString status = "Connecting...";
    fitter.FitNames(NameColumn, 2, [status] { return QStringList { status }; });
    const auto cut = [list] {
        QStringList cut;
        for (QTreeWidgetItem *row : list->getAllItems(true)) {
            const QString shown = ShownCell(list, row, NameColumn);
            if (shown != row->text(NameColumn))
                cut << QStringLiteral("%1 in %2 px").arg(shown).arg(list->columnWidth(NameColumn));
        }
        return cut.join(", ");
    };
    QCOMPARE(list->columnWidth(NameColumn), fitter.NamesWidth());
    QVERIFY2(cut().isEmpty(), qPrintable(cut()));

    // Room for the sizes, the status with an icon, and part of the widest
    // name.
    const int needed = QFontMetrics(list->font()).horizontalAdvance(status);
    const int frame = list->width() - header->width();
    const int wide = fitter.NamesWidth();
    list->resize(frame + list->columnWidth(SizeColumn) + needed + 40 + wide / 2, 300);
    QTRY_VERIFY(list->columnWidth(NameColumn) < wide);
    QVERIFY(list->columnWidth(NameColumn) > 40);
    QVERIFY(list->columnWidth(2) > needed);

    list->resize(900, 300);
    for (QTreeWidgetItem *row : list->getAllItems(true)) {
        if (widest.contains(row->text(NameColumn)))
            delete row;
    }
    QTRY_VERIFY(fitter.NamesWidth() < wide);
    QCOMPARE(list->columnWidth(NameColumn), fitter.NamesWidth());
    QVERIFY2(cut().isEmpty(), qPrintable(cut()));
}

void ListsTest::dragRowsInTheirList_data()
{
    QTest::addColumn<QList<int>>("dragged");
    QTest::addColumn<int>("targetRow"); // -1: below the last row
    QTest::addColumn<int>("offset"); // from the target row's top
    QTest::addColumn<bool>("allowReorder");
    QTest::addColumn<bool>("moved"); // a move event before the drop
    QTest::addColumn<int>("removed"); // the row whose transfer goes during the drag, or -1
    QTest::addColumn<bool>("replaced"); // a row for another transfer takes the gone row's place and address
    QTest::addColumn<int>("rowsWhileDragging");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QStringList>("droppedRows"); // that the drop reports, sorted

    const QString unchanged = "t0 t1 t2 t3 t4 t5 t6 t7 t8 t9";
    QTest::newRow("2,3 onto 7") << QList<int> { 2, 3 } << 7 << 5 << true << true << -1 << false << 11
                                << "t0 t1 t4 t5 t6 t2 t3 t7 t8 t9" << QList<int> { 5, 6 } << QStringList { "t2", "t3" };
    QTest::newRow("10 px into 7 is still 7")
        << QList<int> { 2, 3 } << 7 << 10 << true << true << -1 << false << 11 << "t0 t1 t4 t5 t6 t2 t3 t7 t8 t9"
        << QList<int> { 5, 6 } << QStringList { "t2", "t3" };
    QTest::newRow("11 px into 7 is 8") << QList<int> { 2, 3 } << 7 << 11 << true << true << -1 << false << 11
                                       << "t0 t1 t4 t5 t6 t7 t2 t3 t8 t9" << QList<int> { 6, 7 }
                                       << QStringList { "t2", "t3" };
    QTest::newRow("5,6 onto 1") << QList<int> { 5, 6 } << 1 << 5 << true << true << -1 << false << 11
                                << "t0 t5 t6 t1 t2 t3 t4 t7 t8 t9" << QList<int> { 1, 2 } << QStringList { "t5", "t6" };
    QTest::newRow("1 and 5 onto 3") << QList<int> { 5, 1 } << 3 << 5 << true << true << -1 << false << 11
                                    << "t0 t2 t1 t5 t3 t4 t6 t7 t8 t9" << QList<int> { 2, 3 }
                                    << QStringList { "t1", "t5" };
    QTest::newRow("below the last row") << QList<int> { 2, 3 } << -1 << 0 << true << true << -1 << false << 11
                                        << "t0 t1 t4 t5 t6 t7 t8 t9 t2 t3" << QList<int> { 8, 9 }
                                        << QStringList { "t2", "t3" };
    QTest::newRow("onto itself") << QList<int> { 4 } << 4 << 5 << true << true << -1 << false << 11 << unchanged
                                 << QList<int> { 4 } << QStringList { "t4" };
    QTest::newRow("no reorder without permission") << QList<int> { 1 } << 3 << 5 << false << true << -1 << false << 10
                                                   << unchanged << QList<int> { 1 } << QStringList { "t1" };
    QTest::newRow("drop without placeholder moves nothing")
        << QList<int> { 1 } << 3 << 5 << true << false << -1 << false << 10 << unchanged << QList<int> { 1 }
        << QStringList { "t1" };
    QTest::newRow("a dragged row gone during the drag")
        << QList<int> { 2, 3 } << 7 << 5 << true << true << 3 << false << 11 << "t0 t1 t4 t5 t6 t2 t7 t8 t9"
        << QList<int> { 5 } << QStringList { "t2" };
    QTest::newRow("a dragged row's place taken by another transfer")
        << QList<int> { 2, 3 } << 7 << 5 << true << true << 3 << true << 11 << "t0 t1 u3 t4 t5 t6 t2 t7 t8 t9"
        << QList<int> { 6 } << QStringList { "t2" };
}

void ListsTest::dragRowsInTheirList()
{
    QFETCH(QList<int>, dragged);
    QFETCH(int, targetRow);
    QFETCH(int, offset);
    QFETCH(bool, allowReorder);
    QFETCH(bool, moved);
    QFETCH(int, removed);
    QFETCH(bool, replaced);
    QFETCH(int, rowsWhileDragging);
    QFETCH(QString, expected);
    QFETCH(QList<int>, selected);
    QFETCH(QStringList, droppedRows);

    MyListWidget *list = QueuedList(10);
    list->allowReorder = allowReorder;
    for (int row : dragged)
        list->selectRow(row);
    std::unique_ptr<MyDragDropMimeData> mime(DragOf(list));
    QSignalSpy dropped(list, &MyListWidget::taskDropped);
    const QPoint at = targetRow < 0 ? QPoint(5, list->visualItemRect(list->topLevelItem(9)).bottom() + 20)
                                    : RowPoint(list, targetRow, offset);

    QDragEnterEvent enter(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    Send(list->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    if (moved) {
        QDragMoveEvent move(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        Send(list->viewport(), &move);
    }
    QCOMPARE(list->topLevelItemCount(), rowsWhileDragging);
    if (removed >= 0) {
        // The transfer is removed while the user still drags.
        QTreeWidgetItem *gone = list->topLevelItem(removed);
        Task *task = MyListWidgetItem::TaskOf(gone);
        if (replaced) {
            // What a new row made at the freed address looks like to the
            // list: the same item, showing another transfer.
            auto *other = new Task(m_owner.get());
            other->status = Task::Queued;
            gone->setData(0, Qt::UserRole, QVariant::fromValue(other));
            gone->setText(0, QStringLiteral("u%1").arg(removed));
        } else {
            delete gone;
        }
        delete task;
    }
    QDropEvent drop(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    Send(list->viewport(), &drop);

    QCOMPARE(Names(*list).join(' '), expected);
    QCOMPARE(SelectedRows(*list), selected);
    QCOMPARE(dropped.count(), 1);
    const auto data = dropped.first().first().value<MyDragDropData>();
    QCOMPARE(data.dropPosition, at);
    QStringList rows;
    for (QTreeWidgetItem *item : data.items)
        rows << item->text(0);
    rows.sort();
    QCOMPARE(rows, droppedRows);
    QCOMPARE(data.tasks.size(), droppedRows.size());
    QVERIFY(list->hasAutoScroll());

    // Sorting stays on: the re-sort that Qt schedules keeps the queue order.
    QTest::qWait(20);
    QCOMPARE(Names(*list).join(' '), expected);
}

void ListsTest::rowsFromAnotherList()
{
    MyListWidget *source = QueuedList(3);
    MyListWidget *target = QueuedList(4);
    target->allowReorder = false;
    source->selectRow(0);
    std::unique_ptr<MyDragDropMimeData> mime(DragOf(source));
    QSignalSpy dropped(target, &MyListWidget::taskDropped);
    const QPoint at = RowPoint(target, 1);

    QDragEnterEvent enter(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    Send(target->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    Send(target->viewport(), &move);
    QCOMPARE(target->topLevelItemCount(), 5);
    QVERIFY(!MyListWidgetItem::TaskOf(target->topLevelItem(1)));
    QDropEvent drop(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    Send(target->viewport(), &drop);

    QCOMPARE(target->topLevelItemCount(), 4);
    QCOMPARE(source->topLevelItemCount(), 3);
    QCOMPARE(Names(*target).join(' '), QString("t0 t1 t2 t3"));
    QCOMPARE(dropped.count(), 1);
    const auto data = dropped.first().first().value<MyDragDropData>();
    QCOMPARE(data.dropPosition, at);
    QCOMPARE(data.source.data(), source);
    QCOMPARE(data.items, QList<QTreeWidgetItem *> { source->topLevelItem(0) });
    QCOMPARE(data.tasks.size(), 1);
}

void ListsTest::droppedFiles_data()
{
    QTest::addColumn<bool>("acceptFiles");
    QTest::newRow("uploads list") << true;
    QTest::newRow("other list") << false;
}

void ListsTest::droppedFiles()
{
    QFETCH(bool, acceptFiles);

    MyListWidget *list = QueuedList(3);
    list->acceptFiles = acceptFiles;
    QMimeData mime;
    const QList<QUrl> urls = { QUrl::fromLocalFile("/tmp/a b.txt"), QUrl::fromLocalFile("/tmp/c.bin") };
    mime.setUrls(urls);
    QSignalSpy files(list, &MyListWidget::filesDropped);
    QSignalSpy rows(list, &MyListWidget::taskDropped);
    const QPoint at = RowPoint(list, 1);

    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    Send(list->viewport(), &enter);
    QCOMPARE(enter.isAccepted(), acceptFiles);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    Send(list->viewport(), &move);
    QCOMPARE(list->topLevelItemCount(), 3);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    Send(list->viewport(), &drop);

    QCOMPARE(files.count(), acceptFiles ? 1 : 0);
    if (acceptFiles)
        QCOMPARE(files.first().first().value<QList<QUrl>>(), urls);
    QCOMPARE(rows.count(), 0);
}

void ListsTest::dragLeaveRemovesPlaceholder()
{
    MyListWidget *list = QueuedList(5);
    list->selectRow(0);
    std::unique_ptr<MyDragDropMimeData> mime(DragOf(list));
    const QPoint at = RowPoint(list, 3);
    const auto floatingRed = [&] {
        const QImage shot = list->viewport()->grab().toImage();
        const QColor c = shot.pixelColor(300, at.y());
        return c.red() > c.green() + 60;
    };

    QDragEnterEvent enter(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    Send(list->viewport(), &enter);
    QDragMoveEvent move(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    Send(list->viewport(), &move);
    QCOMPARE(list->topLevelItemCount(), 6);
    QVERIFY(floatingRed());

    QDragLeaveEvent leave;
    Send(list->viewport(), &leave);
    QCOMPARE(list->topLevelItemCount(), 5);
    QVERIFY(!floatingRed());
    QCOMPARE(Names(*list).join(' '), QString("t0 t1 t2 t3 t4"));
}

void ListsTest::dragStartCapsPicture()
{
    const int count = 10000;
    MyListWidget *list = MakeList({});
    for (int i = 0; i < count; ++i)
        AddRow(list, { QStringLiteral("t%1").arg(i), Task::Queued, "1 KB" }, MyListWidgetItem::SizeItem);
    list->selectAll();
    const QPoint press = RowPoint(list, 1);
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, press);
    MouseMove(list->viewport(), press + QPoint(40, 0), Qt::LeftButton);

    QDrag *drag = list->findChild<QDrag *>();
    QVERIFY(drag);
    auto *mime = qobject_cast<MyDragDropMimeData *>(drag->mimeData());
    QVERIFY(mime);
    QVERIFY(mime->formats().isEmpty());
    QCOMPARE(mime->data.tasks.size(), count);
    QCOMPARE(mime->data.items.size(), count);
    QCOMPARE(mime->data.source.data(), list);
    QCOMPARE(mime->data.dropPosition, QPoint());
    const int visibleRows = (list->viewport()->height() + MyListWidget::RowHeight - 1) / MyListWidget::RowHeight;
    QCOMPARE(mime->data.pixmap.width(), list->width());
    QCOMPARE(mime->data.pixmap.height(), qMin(visibleRows, 20) * MyListWidget::RowHeight);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, press + QPoint(40, 0));
}

void ListsTest::dragNeedsTaskUnderCursor_data()
{
    QTest::addColumn<int>("status"); // of the selected row; -1 none
    QTest::addColumn<int>("moveToRow"); // -1: the empty area
    QTest::addColumn<bool>("starts");

    QTest::newRow("task under cursor") << int(Task::Queued) << 2 << true;
    QTest::newRow("row without task") << -1 << 2 << false;
    QTest::newRow("cursor below the rows") << int(Task::Queued) << -1 << false;
}

void ListsTest::dragNeedsTaskUnderCursor()
{
    QFETCH(int, status);
    QFETCH(int, moveToRow);
    QFETCH(bool, starts);

    MyListWidget *list = MakeList({ { "a", status, "" }, { "b", status, "" }, { "c", status, "" } });
    list->selectRow(0);
    const QPoint press = RowPoint(list, 0);
    const QPoint to = moveToRow < 0 ? QPoint(5, 4 * MyListWidget::RowHeight + 20) : RowPoint(list, moveToRow);
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, press);
    MouseMove(list->viewport(), to, Qt::LeftButton);
    QCOMPARE(list->findChild<QDrag *>() != nullptr, starts);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, to);
}

void ListsTest::leavingUpwardStartsNoItemDrag()
{
    // A first small step arms the item view's own drag; the cursor then
    // leaves the rows upward, where the list's drag does not start.
    MyListWidget *list = QueuedList(3);
    list->selectRow(0);
    const QPoint press = RowPoint(list, 0);
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, press);
    MouseMove(list->viewport(), press + QPoint(1, 0), Qt::LeftButton);
    const QPoint above(5, -QApplication::startDragDistance() - 5);
    MouseMove(list->viewport(), above, Qt::LeftButton);
    QVERIFY(!list->findChild<QDrag *>());
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, above);
    QCOMPARE(Names(*list).join(' '), QString("t0 t1 t2"));
}

void ListsTest::rubberBandFromEmptyArea()
{
    MyListWidget *list = MakeList({ { "a", Task::Queued, "" }, { "b", Task::Queued, "" }, { "c", Task::Queued, "" } });
    list->selectRow(1);
    auto *band = list->viewport()->findChild<QRubberBand *>();
    QVERIFY(band);
    QVERIFY(band->isHidden());

    const QPoint press(200, 3 * MyListWidget::RowHeight + 30);
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, press);
    QVERIFY(list->selectedItems().isEmpty());
    QVERIFY(!band->isHidden());
    MouseMove(list->viewport(), QPoint(100, 3 * MyListWidget::RowHeight + 5), Qt::LeftButton);
    QVERIFY(list->selectedItems().isEmpty());
    QCOMPARE(band->geometry(), QRect(QPoint(100, 3 * MyListWidget::RowHeight + 5), press));
    QVERIFY(!list->findChild<QDrag *>());
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, press);
    QVERIFY(band->isHidden());
}

void ListsTest::placeholderIsDrawn()
{
    MyListWidget *list = QueuedList(5);
    list->selectRow(0);
    std::unique_ptr<MyDragDropMimeData> mime(DragOf(list));
    mime->data.pixmap = QPixmap(); // no floating rows over the lines
    const QPoint at = RowPoint(list, 3);
    QDragEnterEvent enter(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    Send(list->viewport(), &enter);
    QDragMoveEvent move(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    Send(list->viewport(), &move);

    const QRect rect = list->visualItemRect(list->topLevelItem(3));
    const QImage shot = list->viewport()->grab().toImage();
    SaveScreenshot(shot, "lists-drop-placeholder");
    int black = 0;
    int grey = 0;
    for (int x = 0; x < 40; ++x) {
        black += shot.pixel(x, rect.top() + 1) == qRgb(0, 0, 0);
        black += shot.pixel(x, rect.bottom()) == qRgb(0, 0, 0);
    }
    // The dotted lines are every other pixel.
    QVERIFY2(black >= 30 && black <= 50, qPrintable(QString::number(black)));
    for (int x = rect.width() / 2 - 60; x < rect.width() / 2 + 60; ++x) {
        for (int y = rect.top() + 3; y < rect.bottom() - 1; ++y) {
            const QColor c = shot.pixelColor(x, y);
            grey += c.red() < 200 && qAbs(c.red() - c.green()) < 8 && qAbs(c.green() - c.blue()) < 8;
        }
    }
    QVERIFY(grey > 20); // the grey "--Drop elements here--"
}

void ListsTest::autoScrollIsThrottled()
{
    MyListWidget *list = QueuedList(100);
    list->selectRow(0);
    std::unique_ptr<MyDragDropMimeData> mime(DragOf(list));
    const QPoint nearBottom(50, list->viewport()->height() - 10);
    QCursor::setPos(list->viewport()->mapToGlobal(nearBottom));
    QDragEnterEvent enter(nearBottom, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    Send(list->viewport(), &enter);
    QScrollBar *bar = list->verticalScrollBar();
    QCOMPARE(bar->value(), 0);

    // Moves come much faster than the scroll steps: one step per 50 ms.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30) {
        QDragMoveEvent move(nearBottom, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        Send(list->viewport(), &move);
    }
    QCOMPARE(bar->value(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(bar->value(), 1, 2000);
    QTest::qWait(100);
    QCOMPARE(bar->value(), 1);

    QDragLeaveEvent leave;
    Send(list->viewport(), &leave);
}

void ListsTest::screenshot()
{
    m_data->settings()->setValue("Appearance/SystemListItems", false);
    m_lists.emplace_back(new MyListWidget);
    MyListWidget *list = m_lists.back().get();
    list->setHeaderLabels({ "Name", "Size", "Downloaded", "Speed", "Progress", "Status", "Remaining" });
    list->setSortingEnabled(false);
    const struct
    {
        const char *name;
        Task::TaskStatus status;
        int percent;
        bool finished;
        const char *state;
    } rows[] = { { "holiday.mkv", Task::Transferring, 48, false, "Downloading..." },
        { "report.pdf", Task::Done, 100, true, "Done" }, { "archive.zip", Task::Queued, 0, false, "Queued" },
        { "music.flac", Task::Transferring, 75, false, "Downloading..." } };
    for (const auto &row : rows) {
        auto *item = new MyListWidgetItem(list);
        auto *task = new Task(m_owner.get());
        task->status = row.status;
        item->setData(0, Qt::UserRole, QVariant::fromValue(task));
        item->setText(0, row.name);
        item->setText(1, "700.00 MB");
        item->setText(2, Tools::instance()->ReadableSize(qint64(700) * 1024 * 1024 * row.percent / 100));
        item->setText(3, row.status == Task::Transferring ? "1.20 MB/s" : "0 B/s");
        ItemProgressBar bar;
        bar.percent = quint8(row.percent);
        bar.finished = row.finished;
        item->setData(4, Qt::DisplayRole, QVariant::fromValue(bar));
        item->setText(5, row.state);
    }
    list->setColumnWidth(0, 110);
    list->setColumnWidth(4, 140);
    list->selectRow(3);
    list->resize(760, 140);
    list->show();
    QVERIFY(QTest::qWaitForWindowExposed(list));
    const QString path = SaveScreenshot(list, "lists");
    QVERIFY(QFile::exists(path));
}

QTEST_MAIN(ListsTest)
#include "tst_lists.moc"
