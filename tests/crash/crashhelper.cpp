// A program that installs the crash handler, logs a line, sets "Login" and
// then crashes as its first argument says: "null" (a write through a null
// pointer), "abort" or "fatal" (qFatal). The second argument is the program
// the crash handler starts as the reporter.
//
// Not a Qt Test program: Qt Test installs its own crash handler. Under the
// address sanitizer the sanitizer must leave the crash signals to ours.
#include "crash/CrashHandler.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

extern "C" const char *__asan_default_options()
{
    return "handle_segv=0:handle_sigbus=0:handle_abort=0:handle_sigill=0:handle_sigfpe=0:detect_leaks=0";
}

namespace {
// The sanitizer would stop at the null store before the processor faults.
__attribute__((no_sanitize("undefined"), noinline)) void WriteThroughNull(int *volatile pointer)
{
    *pointer = 1;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    if (qstrcmp(argv[1], "crash") == 0) {
        QFile status(QStringLiteral("/proc/self/status"));
        QFile record(QFile::decodeName(argv[2]) + QStringLiteral(".started"));
        if (!status.open(QIODevice::ReadOnly) || !record.open(QIODevice::WriteOnly))
            return 6;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("SigBlk:"))
                record.write(line + '\n');
        }
        if (::fcntl(42, F_GETFD) != -1)
            record.write("fd42\n");
        return 0;
    }
    CrashHandler *handler = CrashHandler::instance();
    if (!handler->Init())
        return 3;
    handler->SetProgramPath(QString::fromLocal8Bit(argv[2]));
    CrashHandler::InstallMessageHandler();
    qWarning("helper is about to crash");
    handler->SetCustomField(QStringLiteral("Login"), "tester", CustomCrashField::ReportField);

    // A descriptor the reporter must not inherit.
    const int open = ::open("/dev/null", O_RDONLY);
    if (open < 0 || ::dup2(open, 42) != 42)
        return 5;

    const QByteArray how = argv[1];
    if (how == "null")
        WriteThroughNull(nullptr);
    else if (how == "abort")
        abort();
    else if (how == "fatal")
        qFatal("helper fatal %d", 7);
    return 4;
}
