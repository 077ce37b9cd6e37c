#include "BenchSetup.h"

#include "core/Tools.h"
#include "transfer/Tasks.h"
#include "widgets/MyListWidget.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

void UseThrowAwayDataFolder(const QTemporaryDir &home)
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

QSettings *OpenThrowAwaySettings(const QTemporaryDir &home)
{
    QCoreApplication::setApplicationName(QStringLiteral("Zevra"));
    Tools::instance()->SetApplicationDir(home.path());
    return Tools::instance()->Settings(true);
}

BenchTaskLists::BenchTaskLists(QObject *owner)
{
    for (int i = 0; i < 4; ++i)
        lists << new MyListWidget;
    Tasks::instance()->tables = lists;
    Tasks::instance()->Load(owner);
}

BenchTaskLists::~BenchTaskLists()
{
    qDeleteAll(lists);
}
