/*
 * Reads memory figures in kB from lines of /proc/self/status and resets the kernel's peak through
 * /proc/self/clear_refs.
 */
#include "PeakMemory.h"

#include <QFile>
#include <QRegularExpression>

namespace {
// The figure of the line `name` of the process's status, in bytes.
qint64 StatusFigure(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression line(QLatin1String(name) + QStringLiteral(":\\s*(\\d+) kB"));
    const QRegularExpressionMatch figure = line.match(QString::fromLatin1(status.readAll()));
    // The "kB" figures are scaled by 1024, e.g. "VmHWM:   20480 kB" gives 20971520 bytes; a
    // missing line or unreadable file gives -1.
    return figure.hasMatch() ? figure.captured(1).toLongLong() * 1024 : -1;
}
} // namespace

qint64 PeakMemory()
{
    return StatusFigure("VmHWM");
}

qint64 ResidentMemory()
{
    return StatusFigure("VmRSS");
}

bool ResetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // "5" is the value clear_refs takes to reset the peak resident size; a refused open or short
    // write gives false.
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}
