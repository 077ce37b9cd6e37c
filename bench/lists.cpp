// Transfer-list benchmark: 10,000 rows of tasks (running, queued and
// finished) built as the queue loader builds them, one full sort by size,
// by remaining time and by progress, the main window's 100 ms refresh of
// 50 running rows while the list is sorted, one paint of the visible rows,
// and the memory a row takes. Then the same three sorts of 10,000 and of
// 100,000 rows in lists of their own, to see how sorting grows: n log n
// makes the larger about 12.5 times the smaller.
// Usage: bench_lists [rows, default 10000] [refresh passes, default 50]
#include "BenchSetup.h"
#include "core/Tools.h"
#include "standin/HashcodeMaker.h"
#include "transfer/Task.h"
#include "widgets/ItemProgressBar.h"
#include "widgets/MyListWidget.h"
#include "widgets/MyListWidgetItem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <malloc.h>

namespace {
enum Column { Name, Size, Done, Speed, Progress, Status, Remaining };

size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

double Ms(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// One row as the task's row builder fills it, with the values the main
// window's poll writes for a running transfer.
void FillRow(MyListWidgetItem *row, Task *task, qint64 size, qint64 done)
{
    Tools *tools = Tools::instance();
    const auto kind = [row](int column, MyListWidgetItem::ItemType type) {
        row->setData(column, Qt::UserRole + 1, QVariant::fromValue(type));
    };
    row->setText(Name, task->hashcode().fileName);
    row->setData(Name, Qt::UserRole, QVariant::fromValue(task));
    row->setText(Size, tools->ReadableSize(size));
    kind(Size, MyListWidgetItem::SizeItem);
    row->setText(Done, tools->ReadableSize(done));
    kind(Done, MyListWidgetItem::SizeItem);
    row->setText(
        Speed, tools->ReadableSize(task->status == Task::Transferring ? 150 * 1024 : 0) + QStringLiteral("/s"));
    kind(Speed, MyListWidgetItem::SizeItem);
    ItemProgressBar bar;
    bar.percent = quint8(done * 100 / size);
    bar.finished = task->status == Task::Done;
    row->setData(Progress, Qt::DisplayRole, QVariant::fromValue(bar));
    kind(Progress, MyListWidgetItem::ProgressItem);
    row->setText(Status, task->status == Task::Queued ? QStringLiteral("Queued") : QStringLiteral("Downloading..."));
    kind(Remaining, MyListWidgetItem::RemainingItem);
    if (task->status == Task::Transferring)
        row->setText(Remaining,
            tools->ReadableSize(size - done) + QStringLiteral(" (") + tools->ReadableTime((size - done) / (150 * 1024))
                + QLatin1Char(')'));
    else
        row->setText(Remaining, tools->ReadableSize(size - done));
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Tasks of the list's mix: 40 % running, 40 % queued, 20 % finished.
struct Sample
{
    std::vector<Task *> tasks;
    std::vector<qint64> sizes;
    std::vector<qint64> done;
};

Sample MakeTasks(QObject *owner, int count, QRandomGenerator &random)
{
    Sample sample;
    sample.tasks.reserve(count);
    for (int i = 0; i < count; ++i) {
        auto *task = new Task(owner);
        const int mix = i % 10;
        task->status = mix < 4 ? Task::Transferring : mix < 8 ? Task::Queued : Task::Done;
        task->SetHashcode(
            HashcodeMaker::ForFile(QStringLiteral("file-%1.bin").arg(random.bounded(1000000)), 0, 1).Text());
        const qint64 size = 1024 + qint64(random.bounded(1 << 30)) * (1 + random.bounded(4));
        sample.sizes.push_back(size);
        sample.done.push_back(task->status == Task::Done ? size
                : task->status == Task::Queued           ? 0
                                                         : qint64(random.generateDouble() * double(size)));
        sample.tasks.push_back(task);
    }
    return sample;
}

// Building: sorting off while the rows go in, as the queue loader does.
void BuildRows(MyListWidget &list, const Sample &sample)
{
    list.setSortingEnabled(false);
    for (size_t i = 0; i < sample.tasks.size(); ++i) {
        auto *row = new MyListWidgetItem(&list);
        FillRow(row, sample.tasks[i], sample.sizes[i], sample.done[i]);
        sample.tasks[i]->activeRow = row;
    }
}

// One full sort by size, by remaining time and by progress, in CPU ms;
// each starts from values not yet parsed.
double SortAll(MyListWidget &list)
{
    const double cpu = ThreadCpuSeconds();
    for (int column : { Size, Remaining, Progress })
        list.sortItems(column, Qt::AscendingOrder);
    return (ThreadCpuSeconds() - cpu) * 1000;
}

// A list of rows of its own, with their tasks.
struct SortList
{
    SortList(int count, QRandomGenerator &random)
        : sample(MakeTasks(&owner, count, random))
    {
        list.setHeaderLabels({ "Name", "Size", "Downloaded", "Speed", "Progress", "Status", "Remaining" });
        BuildRows(list, sample);
    }
    QObject owner;
    Sample sample;
    MyListWidget list;
};
} // namespace

int main(int argc, char **argv)
{
    // The settings store lives in a folder of its own, never the user's.
    QTemporaryDir home;
    UseThrowAwayDataFolder(home);
    QApplication app(argc, argv);
    OpenThrowAwaySettings(home);
    Tools *tools = Tools::instance();

    const int rowCount = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    const int passes = argc > 2 ? QByteArray(argv[2]).toInt() : 50;
    QRandomGenerator random(20261212);

    QObject owner;
    Sample sample = MakeTasks(&owner, rowCount, random);
    const std::vector<Task *> &tasks = sample.tasks;
    const std::vector<qint64> &sizes = sample.sizes;
    std::vector<qint64> &done = sample.done;

    MyListWidget list;
    list.setHeaderLabels({ "Name", "Size", "Downloaded", "Speed", "Progress", "Status", "Remaining" });
    list.resize(900, 600);
    list.show();
    QCoreApplication::processEvents();

    const size_t heapBefore = HeapInUse();
    QElapsedTimer timer;
    timer.start();
    BuildRows(list, sample);
    const double buildMs = Ms(timer);
    const double bytesPerRow = double(HeapInUse() - heapBefore) / rowCount;

    // One full sort per column kind; each starts from values not yet parsed.
    const auto sortBy = [&](int column) {
        QElapsedTimer clock;
        clock.start();
        list.sortItems(column, Qt::AscendingOrder);
        return Ms(clock);
    };
    const double sortSizeMs = sortBy(Size);
    const double sortRemainingMs = sortBy(Remaining);
    const double sortProgressMs = sortBy(Progress);
    const double sortSizeAgainMs = sortBy(Size);

    // The 100 ms poll: downloaded size and progress of 50 running rows,
    // with the list sorted by the downloaded size, so rows move.
    list.sortItems(Done, Qt::AscendingOrder);
    list.setSortingEnabled(true);
    std::vector<int> running;
    for (int i = 0; i < rowCount && running.size() < 50; ++i) {
        if (tasks[i]->status == Task::Transferring)
            running.push_back(i);
    }
    std::vector<double> refresh;
    for (int pass = 0; pass < passes; ++pass) {
        QElapsedTimer clock;
        clock.start();
        for (int i : running) {
            done[i] = qMin(sizes[i], done[i] + 150 * 1024 * (1 + random.bounded(20)));
            QTreeWidgetItem *row = tasks[i]->activeRow;
            row->setText(Done, tools->ReadableSize(done[i]));
            ItemProgressBar bar;
            bar.percent = quint8(done[i] * 100 / sizes[i]);
            row->setData(Progress, Qt::DisplayRole, QVariant::fromValue(bar));
        }
        refresh.push_back(Ms(clock));
        QCoreApplication::processEvents();
    }
    const double refreshMs = Median(refresh);
    const double refreshWorstMs = *std::max_element(refresh.begin(), refresh.end());

    // One paint of the visible rows, as after each poll.
    std::vector<double> paints;
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer clock;
        clock.start();
        list.viewport()->grab();
        paints.push_back(Ms(clock));
    }
    const double paintMs = Median(paints);

    // How sorting grows: the three sorts of each list in turn, five times,
    // and for each the quickest round, which a busy machine disturbed least.
    double sort10k = 0;
    double sort100k = 0;
    {
        SortList small(10000, random);
        SortList large(100000, random);
        for (int round = 0; round < 5; ++round) {
            const double smallMs = SortAll(small.list);
            const double largeMs = SortAll(large.list);
            sort10k = round == 0 ? smallMs : qMin(sort10k, smallMs);
            sort100k = round == 0 ? largeMs : qMin(sort100k, largeMs);
        }
    }
    const double sortGrowth = sort10k > 0 ? sort100k / sort10k : 0;

    std::printf("%-34s %10s %8s\n", "measure", "value", "target");
    std::printf("%-34s %10d %8s\n", "rows (40% running, 40% queued)", rowCount, "");
    std::printf("%-34s %10.1f %8s\n", "build, ms", buildMs, "");
    std::printf("%-34s %10.1f %8s\n", "sort by size, ms", sortSizeMs, "< 150");
    std::printf("%-34s %10.1f %8s\n", "sort by remaining time, ms", sortRemainingMs, "< 150");
    std::printf("%-34s %10.1f %8s\n", "sort by progress, ms", sortProgressMs, "< 150");
    std::printf("%-34s %10.1f %8s\n", "sort by size again, ms", sortSizeAgainMs, "< 150");
    std::printf("%-34s %10.2f %8s\n", "refresh of 50 rows, median ms", refreshMs, "< 5");
    std::printf("%-34s %10.2f %8s\n", "refresh of 50 rows, worst ms", refreshWorstMs, "");
    std::printf("%-34s %10.2f %8s\n", "paint of the visible rows, ms", paintMs, "");
    std::printf("%-34s %10.0f %8s\n", "heap per row, bytes", bytesPerRow, "< 2048");
    std::printf("%-34s %10.1f %8s\n", "3 sorts of 10,000 rows, CPU ms", sort10k, "");
    std::printf("%-34s %10.1f %8s\n", "3 sorts of 100,000 rows, CPU ms", sort100k, "");
    std::printf("%-34s %10.1f %8s\n", "100,000 against 10,000", sortGrowth, "<= 15");

    QJsonObject machine;
    machine.insert(QStringLiteral("rows"), rowCount);
    machine.insert(QStringLiteral("build_ms"), qRound(buildMs * 10) / 10.0);
    machine.insert(QStringLiteral("sort_size_ms"), qRound(sortSizeMs * 10) / 10.0);
    machine.insert(QStringLiteral("sort_remaining_ms"), qRound(sortRemainingMs * 10) / 10.0);
    machine.insert(QStringLiteral("sort_progress_ms"), qRound(sortProgressMs * 10) / 10.0);
    machine.insert(QStringLiteral("sort_size_again_ms"), qRound(sortSizeAgainMs * 10) / 10.0);
    machine.insert(QStringLiteral("refresh_ms"), qRound(refreshMs * 100) / 100.0);
    machine.insert(QStringLiteral("refresh_worst_ms"), qRound(refreshWorstMs * 100) / 100.0);
    machine.insert(QStringLiteral("paint_ms"), qRound(paintMs * 100) / 100.0);
    machine.insert(QStringLiteral("bytes_per_row"), qRound(bytesPerRow));
    machine.insert(QStringLiteral("sort_100k_vs_10k"), qRound(sortGrowth * 100) / 100.0);
    std::printf("BENCH lists %s\n", QJsonDocument(machine).toJson(QJsonDocument::Compact).constData());
    return 0;
}
