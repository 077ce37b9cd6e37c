#pragma once

#include "crash/CustomCrashField.h"

#include <QByteArray>
#include <QString>

// What the crashed program wrote into the ".details" file beside its dump:
// the byte count N of the block and "\n", the block (the custom fields and
// the message log), then the active window's native id, the start time in
// seconds since 1970, the process id and the crashing thread's id, each a
// decimal number followed by "\n".
struct CrashDetails
{
    // The file's text made no sense (missing lines, an impossible count, a
    // number that is not one): nothing of it is used.
    bool present = false;
    CustomCrashFields fields;
    QString log;
    qint64 windowId = 0;
    quint64 startTime = 0;
    qint64 processId = 0;
    qint64 threadId = 0;

    static CrashDetails Parse(const QByteArray &bytes);
    // Larger files were not written by the crash handler, whose log is capped.
    static const qint64 MaxFileSize = 16 * 1024 * 1024;
};
