// What the speed chart's step and paint cost, and what the tray popup's
// repaint costs with many transfers in the lists.
#include "BenchSetup.h"
#include "core/DesktopTools.h"
#include "core/Tools.h"
#include "standin/HashcodeMaker.h"
#include "transfer/Task.h"
#include "widgets/MyListWidget.h"
#include "widgets/PerformanceChart.h"
#include "widgets/QuickInfo.h"
#include "widgets/QuickInfoOwner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Kept as a base of its own and listed before QuickInfoOwner, so the two lists are built before
// the owner part and destroyed after it.
struct Lists
{
    MyListWidget downloads;
    MyListWidget uploads;
};

class Owner : public Lists, public QuickInfoOwner
{
public:
    // The accessors are const but hand out writable lists, hence the const_cast on the members.
    MyListWidget *activeDownloadList() const override { return const_cast<MyListWidget *>(&downloads); }
    MyListWidget *activeUploadList() const override { return const_cast<MyListWidget *>(&uploads); }
};

// Runs `work` `count` times in a row and returns the average wall time of one run in microseconds;
// `count` must be positive, as the total is divided by it.
double MicrosecondsPer(int count, const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i)
        work();
    return clock.nsecsElapsed() / 1000.0 / count;
}

} // namespace

int main(int argc, char **argv)
{
    // Never the user's own settings: a throw-away data folder.
    QTemporaryDir home;
    UseThrowAwayDataFolder(home);
    QApplication app(argc, argv);
    // Written before any widget is built, into settings that only this run reads.
    OpenThrowAwaySettings(home)->setValue(QStringLiteral("Notify/CloseTimer"), false);
    QJsonObject machine;

    std::printf("%-34s %12s %10s\n", "what", "us each", "samples");
    {
        // The chart's size, 205 by 45, is what the printed label names.
        PerformanceChart chart(nullptr, 205, 45, false);
        chart.setStyle(PerformanceChart::readChartStyle(PerformanceChart::getDefaultStyles().at(4)));
        chart.show();
        // Painting into an image times the paint work alone, with no screen in between.
        QImage target(chart.size(), QImage::Format_ARGB32_Premultiplied);
        // Each of the 5000 steps adds a random sample from 0 to 1999 and repaints; the sample
        // count printed after shows how many the chart kept.
        const double painted = MicrosecondsPer(5000, [&] {
            chart.addSample(int(QRandomGenerator::global()->bounded(2000)));
            chart.QWidget::render(&target);
        });
        std::printf("%-34s %12.1f %10d\n", "chart step + paint (205 x 45)", painted, int(chart.samples.size()));
        // Rounded to one decimal: 12.34 us becomes 123, then 12.3.
        machine.insert(QStringLiteral("chart_step_paint_us"), qRound(painted * 10) / 10.0);
        machine.insert(QStringLiteral("chart_samples_painted"), chart.samples.size());

        chart.hide();
        // Hidden, only the step is timed; samples run from 1 to 2000, and two decimals are kept:
        // 0.1234 becomes 0.12.
        const double hidden
            = MicrosecondsPer(100000, [&] { chart.addSample(1 + int(QRandomGenerator::global()->bounded(2000))); });
        std::printf("%-34s %12.2f %10d\n", "chart step, hidden", hidden, int(chart.samples.size()));
        machine.insert(QStringLiteral("chart_step_hidden_us"), qRound(hidden * 100) / 100.0);
        machine.insert(QStringLiteral("chart_samples_hidden_after_100000"), chart.samples.size());
    }

    // The tasks of all three rounds stay owned by this object until main returns.
    QObject taskParent;
    for (int count : { 10, 100, 1000 }) {
        Owner owner;
        for (int i = 0; i < count; ++i) {
            auto task = new Task(&taskParent);
            task->id = i + 1;
            // Every seventh name, from i = 0, ends in mkv and the rest in zip; each file claims 1
            // GiB.
            task->SetHashcode(HashcodeMaker::ForFile(
                QStringLiteral("file %1.%2").arg(i).arg(i % 7 ? QStringLiteral("zip") : QStringLiteral("mkv")), 1 << 30,
                1)
                                  .Text());
            // Done bytes grow by 1 MiB and the speed by 1000 per task.
            task->doneBytes = quint64(i) << 20;
            task->lastSpeed = 1000.0f * i;
            task->status = Task::Transferring;
            // Every third task, from i = 0, is an upload in the upload list: with 10 tasks, 4
            // uploads and 6 downloads.
            task->SetUpload(i % 3 == 0);
            task->PrepareRow(i % 3 ? &owner.downloads : &owner.uploads, Task::ActiveRow, QIcon(), false);
        }
        // The popup is built only after every row exists, and its height per round is recorded.
        owner.quickInfo = new QuickInfo(&owner);
        owner.quickInfo->show();
        QImage target(owner.quickInfo->size(), QImage::Format_ARGB32_Premultiplied);
        const double repaint = MicrosecondsPer(50, [&] {
            owner.quickInfo->updateTasks();
            owner.quickInfo->QWidget::render(&target);
        });
        const QString what = QStringLiteral("popup measure + paint, %1 tasks").arg(count);
        std::printf("%-34s %12.1f %10s\n", qPrintable(what), repaint, "");
        machine.insert(QStringLiteral("popup_%1_tasks_us").arg(count), qRound(repaint));
        machine.insert(QStringLiteral("popup_%1_tasks_height").arg(count), owner.quickInfo->height());
    }

    // A new type each time: icons are kept per type, the first lookup is measured.
    int type = 0;
    const double icon = MicrosecondsPer(
        200, [&type] { DesktopTools::instance()->GetFileIcon(QStringLiteral("a.zip%1").arg(type++), false); });
    const double cached
        = MicrosecondsPer(200, [] { DesktopTools::instance()->GetFileIcon(QStringLiteral("a.zip"), false); });
    std::printf("%-34s %12.1f %10s\n", "file icon lookup, uncached", icon, "");
    std::printf("%-34s %12.1f %10s\n", "file icon lookup, cached", cached, "");
    machine.insert(QStringLiteral("file_icon_uncached_us"), qRound(icon));
    machine.insert(QStringLiteral("file_icon_cached_us"), qRound(cached));

    // One compact JSON line, so the results can be read from a single "BENCH charts" line.
    std::printf("BENCH charts %s\n", QJsonDocument(machine).toJson(QJsonDocument::Compact).constData());
    return 0;
}
