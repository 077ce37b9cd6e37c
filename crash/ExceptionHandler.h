#pragma once

#include <QString>

#include <csignal>

// Turns a crash of this process into a dump file in a chosen folder.
//
// While an object exists, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT and SIGTRAP
// run on an alternate stack (the constructor's thread gets one from the
// constructor, every other thread its own as it starts, so that a stack
// overflow anywhere is reported) and write "<id>.dmp" into the folder (created
// new, owner-only): the signal, the fault address, the registers, the
// crashing thread's stack from its stack pointer up and the memory map. Then
// the callback runs on the crashing thread with the folder, the id and whether
// the dump was written whole. When it returns true the process ends at once
// with the signal number as exit status; when it returns false the handlers
// that were installed before are put back and the signal goes on to them.
//
// Everything the crash path needs is prepared by the constructor: on a crash
// only async-signal-safe calls are made, and the callback must keep to them.
class ExceptionHandler
{
public:
    using MinidumpCallback = bool (*)(const char *dumpDir, const char *minidumpId, void *context, bool succeeded);

    // One handler at a time: a second object installs nothing.
    ExceptionHandler(const QString &dumpDir, MinidumpCallback callback, void *context);
    ~ExceptionHandler();

    bool IsInstalled() const { return m_installed; }

    // Writes the whole buffer, safe inside a signal handler: a raw system
    // call, since the sanitizers' wrappers of write() check the buffer.
    static bool WriteAll(int fd, const void *data, size_t size);

    // Layout of a dump file, native byte order: the magic, a quint32 version,
    // then sections of { quint32 tag, quint32 zero, quint64 length, bytes }.
    static constexpr char Magic[9] = "ZEVRADMP";
    enum Section : quint32 {
        CrashSection = 1, // qint32 signal, qint32 code, quint64 fault address, qint64 pid, qint64 thread id
        ContextSection = 2, // the ucontext_t the signal handler received (registers)
        StackSection = 3, // quint64 start address, then the stack's bytes upward
        MapsSection = 4, // the text of /proc/self/maps
    };

private:
    Q_DISABLE_COPY(ExceptionHandler)
    static void HandleSignal(int signal, siginfo_t *info, void *context);
    bool WriteDump(int signal, const siginfo_t *info, const void *context) const;
    void RestorePrevious() const;

    bool m_installed = false;
    MinidumpCallback m_callback;
    void *m_context;
    char m_dumpDir[4096] = {};
    char m_dumpId[40] = {};
    char m_dumpPath[4200] = {};
    void *m_altStack = nullptr;
    stack_t m_oldAltStack {};
};
