/*
 * Writes a shell script into a temporary folder. Each time it is started, the script logs one
 * record and then prints a separate output file. calls() reads the log back into records. The
 * script, log and output file all live in m_dir and vanish with the object. setOutput may change
 * the output between starts, because the script reads the output file each time it runs.
 */
#include "ProcessRecorder.h"

#include <QFile>
#include <QTest>

namespace {
// Must match byte for byte what the script's last printf writes, or calls() finds no records.
const char EndMarker[] = "\x1e--end--\x1e\n";
}

ProcessRecorder::ProcessRecorder(const QByteArray &output, int exitCode, bool readInput)
{
    setOutput(output);
    // A record: each argument followed by \036, then \037, then the input
    // read, then the end marker.
    const QByteArray dir = QFile::encodeName(m_dir.path());
    QByteArray text = "#!/bin/sh\n"
                      "log='"
        + dir
        + "/log'\n"
          "for a in \"$@\"; do printf '%s\\036' \"$a\" >> \"$log\"; done\n"
          "printf '\\037' >> \"$log\"\n";
    // Without readInput the script never reads standard input, so each record's input is empty.
    if (readInput)
        text += "cat >> \"$log\"\n";
    // The exit code is fixed into the script when it is written; only the output file can change
    // later.
    text += "printf '\\036--end--\\036\\n' >> \"$log\"\n"
            "cat '"
        + dir
        + "/output'\n"
          "exit "
        + QByteArray::number(exitCode) + "\n";
    QFile script(program());
    script.open(QIODevice::WriteOnly);
    script.write(text);
    script.close();
    // Owner-only read, write and execute lets the script be started directly through its #! line.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString ProcessRecorder::program() const
{
    return m_dir.path() + QStringLiteral("/recorder");
}

void ProcessRecorder::setOutput(const QByteArray &output)
{
    QFile file(m_dir.path() + QStringLiteral("/output"));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(output);
}

QList<ProcessRecorder::Call> ProcessRecorder::calls() const
{
    QFile file(m_dir.path() + QStringLiteral("/log"));
    QList<Call> result;
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const QByteArray log = file.readAll();
    const QByteArray endMarker = QByteArray(EndMarker);
    int start = 0;
    // Only records closed by a marker count, so a run still writing its record is left out until
    // its marker lands.
    for (int end = log.indexOf(endMarker); end >= 0; end = log.indexOf(endMarker, start)) {
        const QByteArray record = log.mid(start, end - start);
        const int split = record.indexOf('\x1f');
        Call call;
        // Arguments come before the first \x1f, e.g. "a" and "b" give "a\x1eb\x1e", split into
        // "a", "b" and an empty tail that is dropped; no arguments give a single empty piece,
        // dropped too.
        QList<QByteArray> arguments = record.left(split).split('\x1e');
        arguments.removeLast(); // every argument ends with the separator
        for (const QByteArray &argument : qAsConst(arguments))
            call.arguments << QString::fromLocal8Bit(argument);
        call.input = record.mid(split + 1);
        result << call;
        start = end + endMarker.size();
    }
    return result;
}

bool ProcessRecorder::waitForCalls(int count, int timeoutMs) const
{
    // qWaitFor runs the event loop between reads, so the started process can be reaped while
    // waiting.
    return QTest::qWaitFor([&] { return calls().size() >= count; }, timeoutMs);
}
