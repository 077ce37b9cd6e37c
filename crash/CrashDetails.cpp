/*
 * Parses a crash .details file: a decimal byte-count line, that many bytes of streamed custom
 * fields and log, then four decimal lines. A bad count, a missing line or a non-number logs a
 * warning and returns details with present left false; a cut-short block only empties the fields
 * and the log.
 */
#include "CrashDetails.h"

#include "core/Logging.h"

#include <QDataStream>
#include <QList>

namespace {
// Accepts 1 to 20 digits; a leading '-' is allowed only when negatives are and a digit follows, so
// "-" alone fails.
bool IsDecimal(const QByteArray &text, bool mayBeNegative)
{
    if (text.isEmpty() || text.size() > 20)
        return false;
    for (int i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (!(c >= '0' && c <= '9') && !(mayBeNegative && i == 0 && c == '-' && text.size() > 1))
            return false;
    }
    return true;
}
} // namespace

CrashDetails CrashDetails::Parse(const QByteArray &bytes)
{
    CrashDetails details;
    const int firstEnd = bytes.indexOf('\n');
    const QByteArray countText = bytes.left(firstEnd);
    if (firstEnd < 0 || !IsDecimal(countText, false)) {
        qCWarning(lcCrash) << "The crash details have no block size";
        return details;
    }
    bool ok = false;
    const qint64 count = countText.toLongLong(&ok);
    // Example: 10 bytes starting with "3\n" leave 8 bytes after the count line, so any count up to
    // 8 passes.
    if (!ok || count > bytes.size() - firstEnd - 1) {
        qCWarning(lcCrash) << "The crash details' block size is larger than the file";
        return details;
    }
    const QByteArray block = bytes.mid(firstEnd + 1, int(count));
    const QByteArray rest = bytes.mid(firstEnd + 1 + int(count));
    const QList<QByteArray> lines = rest.split('\n');
    // Four numbers, each ending in "\n".
    if (lines.size() < 5) {
        qCWarning(lcCrash) << "The crash details miss lines after the block";
        return details;
    }
    if (!IsDecimal(lines.at(0), true) || !IsDecimal(lines.at(1), false) || !IsDecimal(lines.at(2), true)
        || !IsDecimal(lines.at(3), true)) {
        qCWarning(lcCrash) << "The crash details hold a number that is not one";
        return details;
    }
    bool windowOk = false, startOk = false, pidOk = false, threadOk = false;
    details.windowId = lines.at(0).toLongLong(&windowOk);
    details.startTime = lines.at(1).toULongLong(&startOk);
    details.processId = lines.at(2).toLongLong(&pidOk);
    details.threadId = lines.at(3).toLongLong(&threadOk);
    if (!windowOk || !startOk || !pidOk || !threadOk) {
        qCWarning(lcCrash) << "The crash details hold a number out of range";
        // Twenty digits can still overflow 64 bits; the partly filled details are then dropped for
        // empty ones.
        return CrashDetails();
    }

    QDataStream stream(block);
    stream >> details.fields >> details.log;
    // A failed stream keeps the four numbers and still marks the details present.
    if (stream.status() != QDataStream::Ok) {
        qCWarning(lcCrash) << "The crash details' block is cut short";
        details.fields.clear();
        details.log.clear();
    }
    details.present = true;
    return details;
}
