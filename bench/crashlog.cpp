// The cost of one Qt message in the crash handler's log, by how much the log
// already holds: the log is appended to and capped, so a message should cost
// the same whether the log is empty or full. For comparison, the cost of
// keeping the whole log as one text re-serialised at every message.
#include "crash/CrashHandler.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {
const int MessageLength = 100;

void Discard(QtMsgType, const QMessageLogContext &, const QString &) { }

// Microseconds per message while the log grows from `from` to `from + count` messages.
double HandlerCost(int count)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i)
        qDebug("%0*d", MessageLength, i);
    return double(timer.nsecsElapsed()) / 1000.0 / count;
}

double NaiveCost(QString &log, int count)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        log += QStringLiteral("[2026-01-01 00:00:00.000] qDebug: %1\r\n").arg(i, MessageLength, 10, QLatin1Char('0'));
        QByteArray block;
        QDataStream stream(&block, QIODevice::WriteOnly);
        stream << log;
    }
    return double(timer.nsecsElapsed()) / 1000.0 / count;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(Discard);
    CrashHandler::InstallMessageHandler();

    // Each step adds messages; the log holds about 280 bytes (UTF-16) of
    // each, so the last steps run with the log at its 1 MB cap.
    const int steps[] = { 1000, 1000, 2000, 4000, 8000, 16000 };
    QString naiveLog;
    int total = 0;
    QJsonObject machine;
    std::printf("%-18s %18s %18s\n", "messages logged", "capped log, us", "whole log, us");
    for (int step : steps) {
        const double capped = HandlerCost(step);
        // The naive form becomes too slow to run past a few thousand.
        const double naive = total < 8000 ? NaiveCost(naiveLog, step) : -1;
        total += step;
        if (naive >= 0)
            std::printf("%-18d %18.2f %18.2f\n", total, capped, naive);
        else
            std::printf("%-18d %18.2f %18s\n", total, capped, "-");
        machine.insert(QStringLiteral("us_per_message_at_%1").arg(total), capped);
    }
    machine.insert(QStringLiteral("log_chars"), CrashHandler::instance()->Log().size());
    std::printf("log now holds %d characters\n", int(CrashHandler::instance()->Log().size()));
    CrashHandler::UninstallMessageHandler();
    std::printf("BENCH crashlog %s\n", QJsonDocument(machine).toJson(QJsonDocument::Compact).constData());
    return 0;
}
