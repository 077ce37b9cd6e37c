// A program that installs the crash handler, logs a line, sets "Login" and
// then crashes as its first argument says: "null" (a write through a null
// pointer), "abort" or "fatal" (qFatal). The second argument is the program
// the crash handler starts as the reporter.
//
// Not a Qt Test program: Qt Test installs its own crash handler. Under the
// address sanitizer the sanitizer must leave the crash signals to ours.
#include "crash/CrashHandler.h"

#include <QCoreApplication>

#include <cstdlib>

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
    CrashHandler *handler = CrashHandler::instance();
    if (!handler->Init())
        return 3;
    handler->SetProgramPath(QString::fromLocal8Bit(argv[2]));
    CrashHandler::InstallMessageHandler();
    qWarning("helper is about to crash");
    handler->SetCustomField(QStringLiteral("Login"), "tester", CustomCrashField::ReportField);

    const QByteArray how = argv[1];
    if (how == "null")
        WriteThroughNull(nullptr);
    else if (how == "abort")
        abort();
    else if (how == "fatal")
        qFatal("helper fatal %d", 7);
    return 4;
}
