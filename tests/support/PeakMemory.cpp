#include "PeakMemory.h"

#include <QFile>
#include <QRegularExpression>

qint64 PeakMemory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression peakLine(QStringLiteral("VmHWM:\\s*(\\d+) kB"));
    const QRegularExpressionMatch peak = peakLine.match(QString::fromLatin1(status.readAll()));
    return peak.hasMatch() ? peak.captured(1).toLongLong() * 1024 : -1;
}

bool ResetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}
