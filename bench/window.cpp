// Main-window benchmark: the real window, logged in at the stand-in host
// server in this process, with 10,000 tasks over its four lists (50
// running and advanced between ticks; the rest queued, paused, failed or
// done) and the active lists sorted by progress. It times the 100 ms tick
// (sizes, progress, tray hover) and the 2000 ms tick (speeds, limits,
// charts, status bar, title) with the window shown and with it in the tray,
// then, with nothing running, checks that a tick changes no cell, sample or
// text and counts the timers other than the two ticks that fire in 10 s.
// Then it fills the lists up to 100,000 idle tasks and times the 2000 ms
// tick with nothing running, and the 100 ms tick with a downloads list of
// that many rows all selected while one download runs. Last, the window in a process of its own with
// 2,000 queued tasks answers a zero-length timer posted every 10 ms, idle
// and while a download and an upload run at full speed through the
// stand-in (BusyWindow).
// Usage: bench_window [tasks, default 10000] [ticks, default 200]
//                     [idle tasks, default 100000] [busy megabytes, default 512]
//                     [busy queued tasks, default 2000]
#include "BenchSetup.h"
#include "BusyWindow.h"
#include "SelectionTick.h"
#include "core/Global.h"
#include "core/UserAuth.h"
#include "core/ZevraHostClient.h"
#include "mainwindow/SystemTray.h"
#include "mainwindow/Zevra.h"
#include "standin/HashcodeMaker.h"
#include "standin/StandinHostServer.h"
#include "standin/StandinLoginService.h"
#include "transfer/Tasks.h"
#include "widgets/ItemProgressBar.h"
#include "widgets/MyListWidget.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimerEvent>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
double Ms(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double Worst(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// A desktop with a tray, so that minimising goes there.
class BenchTray : public SystemTray
{
public:
    bool Available() const override { return true; }
};

// Counts the timer events of every object but the two ticks.
class TimerCounter : public QObject
{
public:
    TimerCounter(const QTimer *a, const QTimer *b)
        : a(a)
        , b(b)
    { }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Timer && watched != a && watched != b) {
            ++others;
            names << QString::fromLatin1(watched->metaObject()->className());
        }
        return false;
    }
    const QTimer *a;
    const QTimer *b;
    int others = 0;
    QStringList names;
};

// Everything a tick may write, to tell whether an idle one wrote anything.
QStringList Snapshot(Zevra &window)
{
    QStringList texts { window.windowTitle(), QString::number(window.downloadChart.samples.size()),
        QString::number(window.uploadChart.samples.size()) };
    for (QLabel *label : qAsConst(window.statusLabels))
        texts << label->text() << label->toolTip();
    for (Task *task : qAsConst(Tasks::instance()->tasks)) {
        if (!task->activeRow)
            continue;
        for (int column : { Task::DoneColumn, Task::SpeedColumn, Task::RemainingColumn })
            texts << task->activeRow->text(column);
        texts << QString::number(
            task->activeRow->data(Task::ProgressColumn, Qt::DisplayRole).value<ItemProgressBar>().percent);
    }
    return texts;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && std::strcmp(argv[1], WindowProcess::WindowArgument) == 0)
        return RunBusyWindow(argc, argv);

    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QSettings *settings = OpenThrowAwaySettings(home);
    const int taskCount = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    const int ticks = argc > 2 ? QByteArray(argv[2]).toInt() : 200;
    const int idleTaskCount = argc > 3 ? QByteArray(argv[3]).toInt() : 100000;
    const int busyMegabytes = argc > 4 ? QByteArray(argv[4]).toInt() : 512;
    const int busyQueued = argc > 5 ? QByteArray(argv[5]).toInt() : 2000;
    QRandomGenerator random(20261213);

    StandinHostServer host;
    const quint16 port = host.Listen();
    auto *service = new StandinLoginService(&host);
    StandinLoginService::AccountRecord account;
    account.password = QStringLiteral("bench-password");
    account.accountFlags = 0x02;
    account.permissionFlags = 0x03;
    account.expiryDate = QDate::currentDate().addYears(1);
    account.transfer = 1LL << 40;
    service->AddAccount(QStringLiteral("bench"), account);
    StandinLoginService::FileServer server;
    server.id = 1;
    server.address = QStringLiteral("127.0.0.1:1");
    server.spaceQuery = QStringLiteral("127.0.0.1:1");
    server.downloadLimit = 5000;
    service->fileServers = { server };
    settings->setValue(QStringLiteral("Connection/HostName"), QStringLiteral("127.0.0.1"));
    settings->setValue(QStringLiteral("Connection/HostFallbackPorts"), QString());
    settings->setValue(QStringLiteral("Connection/TunnelPort"), 0);
    settings->setValue(QStringLiteral("Connection/LSPort"), port);
    settings->setValue(QStringLiteral("Main/ShowSplashScreen"), false);
    // Nobody is there to answer the closing question.
    settings->setValue(QStringLiteral("Main/AskBeforeClose"), false);
    settings->setValue(QStringLiteral("Main/BrowserIntegration"), false);
    settings->setValue(QStringLiteral("Feed/CheckWithProgramStart"), false);
    settings->setValue(QStringLiteral("Notify/ShowWhenHovered"), true);
    settings->setValue(QStringLiteral("Main/UserData"), UserAuth(QStringLiteral("bench"), account.password).Encrypt());
    BenchTray tray;
    SystemTray::Replace(&tray);

    Zevra window;
    if (!window.isEnabled()) {
        std::fprintf(stderr, "the window's start failed\n");
        return 1;
    }
    window.resize(1280, 720);
    window.show();
    // The ticks are called by hand below.
    window.speedTimer.stop();
    window.sizeTimer.stop();

    Tasks *tasks = Tasks::instance();
    MyListWidget *lists[]
        = { window.ui.DownloadList, window.ui.UploadList, window.ui.DownloadedList, window.ui.UploadedList };
    const Task::TaskStatus waiting[] = { Task::Queued, Task::Paused, Task::Failed };
    std::vector<Task *> running;
    // Task i of the mix: the first 50 running, a third of the others done.
    const auto addTask = [&](int i) {
        auto *task = new Task(&window);
        const bool upload = i % 4 == 1;
        const qint64 size = 1024 * 1024 + qint64(random.bounded(1 << 30));
        task->SetHashcode(HashcodeMaker::ForFile(QStringLiteral("file %1.bin").arg(i), size, 1).Text());
        task->SetUpload(upload);
        task->SetFolder(home.path());
        const bool isRunning = i < 50;
        const bool done = !isRunning && i % 3 == 0;
        task->status = isRunning ? Task::Transferring : done ? Task::Done : waiting[i % 3 == 1 ? 0 : (i / 3) % 3];
        task->SetActive(isRunning);
        task->doneBytes = done ? quint64(size) : isRunning ? quint64(random.bounded(int(size / 2))) + 1 : 0;
        task->SetDate(QDateTime::currentDateTime());
        MyListWidget *list = lists[(done ? 2 : 0) + (upload ? 1 : 0)];
        task->PrepareRow(list, done ? Task::FinishedRow : Task::ActiveRow, QIcon(), false);
        task->id = i + 1;
        tasks->tasks.append(task);
        if (isRunning)
            running.push_back(task);
    };
    // Rows go in unsorted, as the queue loader puts them; then the active
    // lists are sorted by progress.
    const auto addTasks = [&](int from, int to) {
        for (MyListWidget *list : lists)
            list->setSortingEnabled(false);
        for (int i = from; i < to; ++i)
            addTask(i);
        for (MyListWidget *list : { window.ui.DownloadList, window.ui.UploadList }) {
            list->setSortingEnabled(true);
            list->sortByColumn(Task::ProgressColumn, Qt::DescendingOrder);
        }
        QCoreApplication::processEvents();
    };
    addTasks(0, taskCount);

    const auto advance = [&] {
        const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
        for (Task *task : running) {
            const quint64 step = quint64(random.bounded(200 * 1024, 900 * 1024));
            task->lastDoneBytes = task->doneBytes;
            task->doneBytes = qMin(task->doneBytes + step, quint64(task->hashcode().fileSize));
            task->lastSampleTime = now - 1;
            task->lastStallCheck = now;
        }
    };
    struct Times
    {
        std::vector<double> tick100, tick2000;
    };
    const auto measure = [&](bool withEvents) {
        Times times;
        // A first pass of each tick, not counted: first uses of the text
        // helpers and translations.
        window.UpdateSizes();
        window.UpdateSpeeds();
        QCoreApplication::processEvents();
        for (int i = 0; i < ticks; ++i) {
            advance();
            QElapsedTimer clock;
            clock.start();
            window.UpdateSizes();
            times.tick100.push_back(Ms(clock));
            if (i % 20 == 0) {
                clock.restart();
                window.UpdateSpeeds();
                times.tick2000.push_back(Ms(clock));
            }
            // Repaints and re-sorts run between ticks, as in the program.
            if (withEvents)
                QCoreApplication::processEvents();
        }
        return times;
    };

    const Times shown = measure(true);
    window.setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    const bool inTray = window.trayIcon.isVisible() && window.isHidden();
    const Times trayed = measure(true);
    window.iconActivated(QSystemTrayIcon::DoubleClick);
    QCoreApplication::processEvents();

    // Nothing running: once the charts have gone idle, a tick writes nothing.
    for (Task *task : running) {
        task->status = Task::Paused;
        task->SetActive(false);
    }
    for (int i = 0; i < 14; ++i)
        window.UpdateSpeeds();
    QCoreApplication::processEvents();
    const QStringList before = Snapshot(window);
    Times idle;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer clock;
        clock.start();
        window.UpdateSizes();
        idle.tick100.push_back(Ms(clock));
        clock.restart();
        window.UpdateSpeeds();
        idle.tick2000.push_back(Ms(clock));
    }
    QCoreApplication::processEvents();
    const QStringList after = Snapshot(window);
    int idleChanges = 0;
    for (int i = 0; i < qMin(before.size(), after.size()); ++i)
        idleChanges += before.at(i) != after.at(i);
    idleChanges += qAbs(before.size() - after.size());

    // Ten seconds of the real event loop with both ticks running.
    TimerCounter counter(&window.speedTimer, &window.sizeTimer);
    app.installEventFilter(&counter);
    window.speedTimer.start(2000);
    window.sizeTimer.start(100);
    int tickEvents = 0;
    QObject::connect(&window.sizeTimer, &QTimer::timeout, [&tickEvents] { ++tickEvents; });
    QObject::connect(&window.speedTimer, &QTimer::timeout, [&tickEvents] { ++tickEvents; });
    QEventLoop loop;
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    app.removeEventFilter(&counter);
    // The quitting timer of this loop is the bench's own.
    const int otherTimers = qMax(0, counter.others - 1);
    counter.names.removeOne(QStringLiteral("QSingleShotTimer"));

    // Many more idle tasks: the 2000 ms tick with nothing running, in CPU
    // time, which a busy machine does not inflate.
    addTasks(taskCount, qMax(taskCount, idleTaskCount));
    window.UpdateSpeeds();
    std::vector<double> idleMany;
    for (int i = 0; i < 20; ++i) {
        const double cpu = ThreadCpuSeconds();
        window.UpdateSpeeds();
        idleMany.push_back((ThreadCpuSeconds() - cpu) * 1000);
    }
    const double tickIdleMany = Median(idleMany);
    const SelectionTickFigures selection = MeasureSelectionTick(window, home.path(), idleTaskCount, 50);

    std::printf(
        "%-22s %12s %12s %12s %12s %10s\n", "case", "100ms med", "100ms worst", "2000ms med", "2000ms worst", "target");
    const auto row = [](const char *name, const Times &t, const char *target) {
        std::printf("%-22s %12.3f %12.3f %12.3f %12.3f %10s\n", name, Median(t.tick100), Worst(t.tick100),
            Median(t.tick2000), Worst(t.tick2000), target);
    };
    row("shown", shown, "<5 / <20");
    row(inTray ? "in the tray" : "minimised", trayed, "< shown");
    row("nothing running", idle, "");
    std::printf("2000 ms tick with %d idle tasks: %.3f CPU ms (target <= 5)\n", int(Tasks::instance()->tasks.size()),
        tickIdleMany);
    std::printf("100 ms tick with all %d rows of the downloads list selected and one running: %.3f ms, %.3f CPU ms "
                "(target < 5); after a selected task changed %.3f ms; files label exact: %s\n",
        selection.rows, selection.tickMs, selection.tickCpuMs, selection.changedTickMs, selection.exact ? "yes" : "no");
    std::printf("tasks %d, running %d, idle tick changes %d, other timers in 10 s %d (%s), tick timeouts %d\n",
        taskCount, int(running.size()), idleChanges, otherTimers, qPrintable(counter.names.join(QLatin1Char(','))),
        tickEvents);

    window.close();
    SystemTray::Replace(nullptr);
    ZevraHostClient::ResetInstance();

    AnswerFigures answer;
    if (!MeasureBusyWindow(busyMegabytes, busyQueued, &answer))
        return 1;
    std::printf("\nanswer to a timer posted every 10 ms: idle p99 %.1f ms; while transferring p50 %.1f, p99 %.1f, "
                "max %.1f ms over %d timers (target p99 <= 30)\n",
        answer.idleP99Ms, answer.busyP50Ms, answer.busyP99Ms, answer.busyMaxMs, answer.busySamples);
    std::printf(
        "%-10s %6s %10s %10s  %s\n", "total ms", "count", "longest", "CPU ms", "slowest events while transferring");
    for (const QString &line : qAsConst(answer.slowest).mid(0, 12)) {
        const QStringList words = line.split(QLatin1Char(' '));
        std::printf("%-10s %6s %10s %10s  %s\n", qPrintable(words.value(0)), qPrintable(words.value(1)),
            qPrintable(words.value(2)), qPrintable(words.value(3)), qPrintable(words.mid(4).join(QLatin1Char(' '))));
    }

    const auto rounded = [](double value) { return qRound(value * 100) / 100.0; };
    QJsonObject machine;
    machine.insert(QStringLiteral("tasks"), taskCount);
    machine.insert(QStringLiteral("tick100_median_ms"), Median(shown.tick100));
    machine.insert(QStringLiteral("tick100_worst_ms"), Worst(shown.tick100));
    machine.insert(QStringLiteral("tick2000_median_ms"), Median(shown.tick2000));
    machine.insert(QStringLiteral("tick2000_worst_ms"), Worst(shown.tick2000));
    machine.insert(QStringLiteral("tray_tick100_median_ms"), Median(trayed.tick100));
    machine.insert(QStringLiteral("tray_tick2000_median_ms"), Median(trayed.tick2000));
    machine.insert(QStringLiteral("idle_tick100_median_ms"), Median(idle.tick100));
    machine.insert(QStringLiteral("idle_tick2000_median_ms"), Median(idle.tick2000));
    machine.insert(QStringLiteral("idle_changes"), idleChanges);
    machine.insert(QStringLiteral("idle_other_timers"), otherTimers);
    machine.insert(QStringLiteral("tick_idle_100k_ms"), qRound(tickIdleMany * 1000) / 1000.0);
    machine.insert(QStringLiteral("tick100_selected_100k_ms"), qRound(selection.tickMs * 1000) / 1000.0);
    machine.insert(QStringLiteral("tick100_selected_100k_cpu_ms"), qRound(selection.tickCpuMs * 1000) / 1000.0);
    machine.insert(QStringLiteral("tick100_selected_100k_changed_ms"), rounded(selection.changedTickMs));
    machine.insert(QStringLiteral("selected_label_exact"), selection.exact);
    machine.insert(QStringLiteral("idle_p99_ms"), rounded(answer.idleP99Ms));
    machine.insert(QStringLiteral("busy_p50_ms"), rounded(answer.busyP50Ms));
    machine.insert(QStringLiteral("busy_p99_ms"), rounded(answer.busyP99Ms));
    machine.insert(QStringLiteral("busy_max_ms"), rounded(answer.busyMaxMs));
    std::printf("BENCH window %s\n", QJsonDocument(machine).toJson(QJsonDocument::Compact).constData());
    return 0;
}
