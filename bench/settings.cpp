// How long the settings dialog takes to open and close, with an empty feed
// list and with many feeds.
#include "settings/Settings.h"
#include "BenchSetup.h"
#include "feeds/RssController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>

namespace {
// Milliseconds for one opening (built and shown) and its close.
double OpenAndClose()
{
    QElapsedTimer clock;
    clock.start();
    auto *dialog = new Settings(nullptr, false);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    QCoreApplication::processEvents();
    dialog->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return clock.nsecsElapsed() / 1e6;
}

double Median(int count)
{
    QList<double> times;
    for (int i = 0; i < count; ++i)
        times << OpenAndClose();
    std::sort(times.begin(), times.end());
    return times.at(count / 2);
}
} // namespace

int main(int argc, char **argv)
{
    // Never the user's own settings or crontab: a throw-away data folder and
    // a crontab program that lists an empty table.
    QTemporaryDir home;
    UseThrowAwayDataFolder(home);
    QApplication app(argc, argv);
    OpenThrowAwaySettings(home)->setValue(QStringLiteral("Feed/CrontabProgram"), QStringLiteral("/bin/true"));
    QJsonObject machine;

    std::printf("%-34s %12s\n", "what", "ms");
    const double first = OpenAndClose();
    std::printf("%-34s %12.1f\n", "first opening, no feeds", first);
    machine.insert(QStringLiteral("first_open_ms"), qRound(first * 10) / 10.0);
    const double again = Median(9);
    std::printf("%-34s %12.1f\n", "later opening, no feeds (median)", again);
    machine.insert(QStringLiteral("open_ms"), qRound(again * 10) / 10.0);

    {
        RssController feeds;
        for (int i = 0; i < 200; ++i)
            feeds.Add(QStringLiteral("https://example.com/feed-%1.html").arg(i), home.path(), QString(),
                QStringLiteral("*.*"));
        feeds.Save();
    }
    const double many = Median(9);
    std::printf("%-34s %12.1f\n", "opening, 200 feeds (median)", many);
    machine.insert(QStringLiteral("open_200_feeds_ms"), qRound(many * 10) / 10.0);

    std::printf("BENCH settings %s\n", QJsonDocument(machine).toJson(QJsonDocument::Compact).constData());
    return 0;
}
