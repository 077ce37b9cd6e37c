// Adding and removing many downloads in the real main window, offscreen,
// against the stand-in: 2,000 hashcodes pasted into the add-download dialog
// and handed over with Download, one refresh of the dialog's size lines with
// those codes and 10,000 queued tasks in three folders, and the Delete of
// the 2,000 new tasks. The queue file's writes are counted by inotify.
// Usage: bench_adding [codes, default 2000] [queued, default 10000]
#include "WindowBench.h"
#include "core/Tools.h"
#include "dialogs/AddDownloadDialog.h"
#include "mainwindow/WindowWorld.h"
#include "mainwindow/Zevra.h"
#include "support/WriteCounter.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"
#include "widgets/MyComboEdit.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSettings>
#include <QTextEdit>

#include <cstdio>

namespace {
double Ms(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

AddDownloadDialog *OpenDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<AddDownloadDialog *>(widget))
            return dialog;
    }
    return nullptr;
}
} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Zevra"));
    const int count = CountArgument(argc, argv, 1, 2000);
    const int queuedCount = CountArgument(argc, argv, 2, 10000);

    WindowWorld world;
    if (!StartWindow(world))
        return 1;
    Zevra *window = world.window.get();
    // No transfer may start while measuring: everything is queued.
    window->AddDownloadTask(WindowWorld::Code("running.bin"), world.Path("Downloads"), false);
    world.data->settings()->setValue(
        QStringLiteral("Questions/%1").arg(qHash(QStringLiteral("Confirm deletion"), 0)), true);
    WriteCounter writes(Tools::instance()->GetSettingsFile(QStringLiteral("tasks.bin")));

    QStringList codes;
    for (int i = 0; i < count; ++i)
        codes << WindowWorld::Code(QStringLiteral("file %1.avi").arg(i), 1000 + i);
    const QString text = codes.join(QLatin1Char('\n'));

    window->ui.actionDodaj_plik->trigger();
    AddDownloadDialog *dialog = OpenDialog();
    QElapsedTimer timer;
    timer.start();
    dialog->findChild<QTextEdit *>(QStringLiteral("textEdit"))->setPlainText(text);
    dialog->findChild<MyComboEdit *>(QStringLiteral("lineEdit"))->setEditText(world.Path("pasted"));
    QCoreApplication::processEvents(); // the one size refresh of the paste
    dialog->findChild<QPushButton *>(QStringLiteral("downloadButton"))->click();
    const double pasteMs = Ms(timer);
    const int pasteWrites = writes.Take();
    const int added = world.Downloads().size() - 1;

    // Queued tasks in three folders, for the size refresh to weigh.
    window->ui.actionDodaj_plik->trigger();
    dialog = OpenDialog();
    const QStringList folders = { world.Path("q1"), world.Path("q2"), world.Path("q3/not yet") };
    QDir().mkpath(world.Path("q1"));
    QDir().mkpath(world.Path("q2"));
    QList<Task *> extra;
    for (int i = 0; i < queuedCount; ++i) {
        auto *task = new Task(window);
        task->SetHashcode(codes.at(i % count));
        task->SetFolder(folders.at(i % 3));
        task->status = Task::Queued;
        task->PrepareRow(world.DownloadList(), Task::ActiveRow, QIcon(), false);
        Tasks::instance()->tasks << task;
        extra << task;
    }
    dialog->findChild<QTextEdit *>(QStringLiteral("textEdit"))->setPlainText(text);
    QCoreApplication::processEvents();
    timer.restart();
    QMetaObject::invokeMethod(dialog, "updateSizeInfoLabel");
    const double refreshMs = Ms(timer);
    dialog->close();
    for (Task *task : qAsConst(extra)) {
        Tasks::instance()->tasks.removeAll(task);
        delete task->activeRow;
        delete task;
    }
    writes.Take();

    // Delete of the pasted tasks, answered by the remembered question.
    world.DownloadList()->clearSelection();
    for (Task *task : world.Downloads()) {
        if (task->folder() == world.Path("pasted"))
            task->activeRow->setSelected(true);
    }
    timer.restart();
    window->ui.actionUsun->trigger();
    const double deleteMs = Ms(timer);
    QCoreApplication::sendPostedEvents();
    const int deleteWrites = writes.Take();
    const int left = world.Downloads().size() - 1;

    std::printf("%-40s %12s\n", "measure", "value");
    std::printf("%-40s %12d\n", "codes pasted", count);
    std::printf("%-40s %12d\n", "tasks added", added);
    std::printf("%-40s %12.1f\n", "paste and Download, ms (target < 2000)", pasteMs);
    std::printf("%-40s %12d\n", "queue writes of the Download", pasteWrites);
    std::printf("%-40s %12d\n", "queued tasks for the refresh", queuedCount);
    std::printf("%-40s %12.1f\n", "one size refresh, ms (target < 50)", refreshMs);
    std::printf("%-40s %12.1f\n", "Delete, ms (target < 1000)", deleteMs);
    std::printf("%-40s %12d\n", "queue writes of the Delete", deleteWrites);
    std::printf("%-40s %12d\n", "tasks left after the Delete", left);
    QJsonObject json;
    json["codes"] = count;
    json["paste_2000_ms"] = pasteMs;
    json["size_refresh_ms"] = refreshMs;
    json["delete_2000_ms"] = deleteMs;
    json["queue_writes"] = pasteWrites;
    json["delete_queue_writes"] = deleteWrites;
    std::printf("BENCH adding %s\n", QJsonDocument(json).toJson(QJsonDocument::Compact).constData());
    return 0;
}
