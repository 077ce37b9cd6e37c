// A program that installs the crash handler, logs a line, sets "Login" and
// then crashes as its first argument says: "null" (a write through a null
// pointer), "abort", "fatal" (qFatal) or "overflow" (a stack overflow on a
// second thread). The second argument is the program the crash handler
// starts as the reporter.
//
// Not a Qt Test program: Qt Test installs its own crash handler. Under the
// address sanitizer the sanitizer must leave the crash signals to ours, and
// the alternate signal stacks too.
#include "crash/CrashHandler.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

extern "C" const char *__asan_default_options()
{
    return "handle_segv=0:handle_sigbus=0:handle_abort=0:handle_sigill=0:handle_sigfpe=0:detect_leaks=0:"
           "use_sigaltstack=0";
}

namespace {
// Read at run time, so that no optimiser can prove the store below undefined
// and drop it.
int *volatile g_nowhere = nullptr;
volatile int g_depthLimit = 0;

// The sanitizer would stop at the null store before the processor faults.
__attribute__((no_sanitize("undefined"), noinline)) void WriteThroughNull()
{
    *static_cast<volatile int *>(g_nowhere) = 1;
}

// A frame the optimiser can neither drop nor turn into a loop.
__attribute__((noinline)) int Recurse(int depth)
{
    volatile char frame[1024];
    frame[0] = char(depth);
    if (g_depthLimit != 0 && depth >= g_depthLimit)
        return frame[0];
    return Recurse(depth + 1) + frame[0];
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
    if (how == "null") {
        WriteThroughNull();
    } else if (how == "overflow") {
        std::unique_ptr<QThread> thread(QThread::create([] { Recurse(0); }));
        thread->start();
        thread->wait();
    } else if (how == "abort") {
        abort();
    } else if (how == "fatal") {
        qFatal("helper fatal %d", 7);
    }
    return 4;
}
