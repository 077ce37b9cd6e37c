// The 100 ms tick with a long downloads list all selected.
#include "SelectionTick.h"
#include "BenchSetup.h"

#include "mainwindow/Zevra.h"
#include "standin/HashcodeMaker.h"
#include "transfer/Tasks.h"
#include "widgets/MyListWidget.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>

#include <algorithm>
#include <vector>

namespace {
// Sorts a copy and takes the middle element; for an even count this is the upper middle, e.g. {1,
// 3, 5, 7} gives 5, and an empty list gives 0.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Each number gives a distinct file name and a size of 1 MiB plus that number, so each queued task
// gets a hashcode of its own.
Task *AddQueued(Zevra &window, const QString &folder, int number, int id)
{
    auto *task = new Task(&window);
    task->SetHashcode(
        HashcodeMaker::ForFile(QStringLiteral("selected %1.bin").arg(number), 1024 * 1024 + number, 1).Text());
    task->SetFolder(folder);
    task->status = Task::Queued;
    task->SetDate(QDateTime::currentDateTime());
    task->PrepareRow(window.ui.DownloadList, Task::ActiveRow, QIcon(), false);
    task->id = id;
    Tasks::instance()->tasks.append(task);
    return task;
}

// Whether the files label names as many selected files as the list has.
bool LabelExact(Zevra &window)
{
    // The trailing space keeps a count of 20 from matching a label that starts "Selected files:
    // 200".
    const QString count = QString::number(window.ui.DownloadList->getSelectedTasks().size());
    return window.statusLabels.value(2)->text().startsWith(
        QStringLiteral("Selected files: ") + count + QLatin1Char(' '));
}
} // namespace

SelectionTickFigures MeasureSelectionTick(Zevra &window, const QString &folder, int rows, int ticks)
{
    MyListWidget *list = window.ui.DownloadList;
    window.activeTabs.setCurrentTab(MyTabBar::DownloadTab);
    // Sorting stays off while rows are inserted and is switched back on once they are all in.
    list->setSortingEnabled(false);
    QList<Task *> added;
    int id = Tasks::instance()->maxId();
    // Counting starts at the rows already listed, so only the rows missing up to `rows` are added.
    for (int number = list->topLevelItemCount(); number < rows; ++number)
        added << AddQueued(window, folder, number, id++);
    list->setSortingEnabled(true);
    QCoreApplication::processEvents();
    // The first added task is made the running download whose progress each tick reports.
    Task *running = added.value(0);
    running->status = Task::Transferring;
    running->SetActive(true);
    list->selectAll();
    QCoreApplication::processEvents();

    SelectionTickFigures figures;
    figures.rows = list->topLevelItemCount();
    // One untimed tick runs before the measured ones.
    window.UpdateSizes();
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int i = 0; i < ticks; ++i) {
        // Progress grows on every tick, so each tick has a change to show.
        running->doneBytes += 1024;
        const double cpuBefore = ThreadCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        window.UpdateSizes();
        wall.push_back(clock.nsecsElapsed() / 1e6);
        cpu.push_back((ThreadCpuSeconds() - cpuBefore) * 1000);
    }
    figures.tickMs = Median(wall);
    figures.tickCpuMs = Median(cpu);

    // Selected tasks change one after another: each tick counts anew, and
    // shows what the selection is now.
    std::vector<double> changed;
    figures.exact = LabelExact(window);
    // Starting at 1 leaves the running task alone, and the loop stops at whichever is fewer,
    // `ticks` or the remaining added tasks.
    for (int i = 1; i <= qMin(ticks, added.size() - 1); ++i) {
        added.at(i)->status = Task::Paused;
        QElapsedTimer clock;
        clock.start();
        window.UpdateSizes();
        changed.push_back(clock.nsecsElapsed() / 1e6);
    }
    // Removing a selected row checks that the label's count follows the selection as it shrinks.
    added.last()->DeleteWholeRow(Task::BothRows, true);
    window.UpdateSizes();
    figures.exact = figures.exact && LabelExact(window);
    figures.changedTickMs = Median(changed);
    // The running task is stopped and the selection cleared.
    running->SetActive(false);
    running->status = Task::Paused;
    list->clearSelection();
    return figures;
}
