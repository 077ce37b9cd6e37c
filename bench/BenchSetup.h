#pragma once

#include <QList>

class MyListWidget;
class QObject;
class QSettings;
class QTemporaryDir;

// What the benchmarks set up before they measure.

// Points the data folder at `home` and, unless one is chosen, the platform
// at offscreen. Call before the application object is made: a benchmark
// never reads or writes the user's own files.
void UseThrowAwayDataFolder(const QTemporaryDir &home);

// Names the program and opens its settings store with `home` as the program
// folder, so that "settings.ini" is written there. Call once the
// application object exists.
QSettings *OpenThrowAwaySettings(const QTemporaryDir &home);

// The four task lists a main window has, handed to the task collection, and
// its queue loaded (empty) as a start of the program does.
class BenchTaskLists
{
public:
    explicit BenchTaskLists(QObject *owner);
    ~BenchTaskLists();
    Q_DISABLE_COPY(BenchTaskLists)

    QList<MyListWidget *> lists;
};
