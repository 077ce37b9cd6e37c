#include "ExceptionHandler.h"

#include "core/Logging.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace {
const int HandledSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP };
const int SignalCount = int(sizeof HandledSignals / sizeof HandledSignals[0]);
const size_t AltStackSize = 256 * 1024;
// How much of the crashing thread's stack goes into the dump.
const size_t StackCopyLimit = 256 * 1024;
const size_t PageSize = 4096;

struct sigaction g_previous[SignalCount];
std::atomic<ExceptionHandler *> g_handler { nullptr };
// The thread handling a crash; a second crash waits for it to end the process.
std::atomic<long> g_handlingThread { 0 };

long CurrentThreadId()
{
    return long(syscall(SYS_gettid));
}

bool WriteSectionHeader(int fd, quint32 tag, quint64 length)
{
    const quint32 head[2] = { tag, 0 };
    return ExceptionHandler::WriteAll(fd, head, sizeof head) && ExceptionHandler::WriteAll(fd, &length, sizeof length);
}

// For sections whose length is known only once written: the header is
// rewritten in place when the section is done.
bool FinishSection(int fd, off_t headerAt, quint32 tag)
{
    const off_t end = lseek(fd, 0, SEEK_CUR);
    if (end < 0 || lseek(fd, headerAt, SEEK_SET) < 0)
        return false;
    const bool ok = WriteSectionHeader(fd, tag, quint64(end - headerAt) - 16);
    return lseek(fd, end, SEEK_SET) == end && ok;
}

quintptr StackPointer(const void *context)
{
    const auto *uc = static_cast<const ucontext_t *>(context);
#if defined(__x86_64__)
    return quintptr(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__i386__)
    return quintptr(uc->uc_mcontext.gregs[REG_ESP]);
#elif defined(__aarch64__)
    return quintptr(uc->uc_mcontext.sp);
#elif defined(__arm__)
    return quintptr(uc->uc_mcontext.arm_sp);
#else
    Q_UNUSED(uc)
    return 0;
#endif
}

// The stack from the stack pointer upward, a page at a time: the kernel
// refuses (EFAULT) to read past the end of the mapping instead of faulting.
// After a stack overflow the stack pointer lies in the guard page below the
// stack: unreadable pages before the first readable one are written as
// zeros, so that the stack above them keeps its place in the section.
bool WriteStack(int fd, quintptr sp)
{
    static const char zeros[PageSize] = {};
    const off_t headerAt = lseek(fd, 0, SEEK_CUR);
    if (headerAt < 0 || !WriteSectionHeader(fd, ExceptionHandler::StackSection, 0))
        return false;
    const quint64 start = sp;
    if (!ExceptionHandler::WriteAll(fd, &start, sizeof start))
        return false;
    quintptr at = sp;
    bool readSome = false;
    while (sp != 0 && at - sp < StackCopyLimit) {
        const quintptr pageEnd = (at / PageSize + 1) * PageSize;
        const long written = syscall(SYS_write, fd, reinterpret_cast<const void *>(at), pageEnd - at);
        if (written > 0) {
            readSome = true;
            at += quintptr(written);
            continue;
        }
        // Unreadable after what was read: the end of the stack.
        if (readSome || !ExceptionHandler::WriteAll(fd, zeros, pageEnd - at))
            break;
        at = pageEnd;
    }
    return FinishSection(fd, headerAt, ExceptionHandler::StackSection);
}

bool WriteMaps(int fd)
{
    const off_t headerAt = lseek(fd, 0, SEEK_CUR);
    if (headerAt < 0 || !WriteSectionHeader(fd, ExceptionHandler::MapsSection, 0))
        return false;
    const int maps = int(syscall(SYS_openat, AT_FDCWD, "/proc/self/maps", O_RDONLY | O_CLOEXEC));
    if (maps >= 0) {
        char buffer[4096];
        for (;;) {
            const long got = syscall(SYS_read, maps, buffer, sizeof buffer);
            if (got <= 0 || !ExceptionHandler::WriteAll(fd, buffer, size_t(got)))
                break;
        }
        syscall(SYS_close, maps);
    }
    return FinishSection(fd, headerAt, ExceptionHandler::MapsSection);
}

void Append(char *buffer, size_t capacity, const char *text)
{
    const size_t used = strnlen(buffer, capacity);
    const size_t length = strnlen(text, capacity);
    if (used + length < capacity)
        memcpy(buffer + used, text, length + 1);
}

// The alternate stacks of the threads started after the program's own start
// (see pthread_create below), given back when their thread ends.
pthread_key_t g_threadAltStack;
pthread_once_t g_threadAltStackOnce = PTHREAD_ONCE_INIT;

void ReleaseThreadAltStack(void *memory)
{
    stack_t current {};
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory) {
        stack_t off {};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    }
    munmap(memory, AltStackSize);
}

void CreateThreadAltStackKey()
{
    pthread_key_create(&g_threadAltStack, &ReleaseThreadAltStack);
}

// Gives the calling thread an alternate signal stack unless it has one
// already (the sanitizers give their threads one).
void EnsureThreadAltStack()
{
    stack_t current {};
    if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE))
        return;
    void *memory = mmap(nullptr, AltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        qCWarning(lcCrash) << "No alternate signal stack for a new thread:" << strerror(errno);
        return;
    }
    stack_t stack {};
    stack.ss_sp = memory;
    stack.ss_size = AltStackSize;
    if (sigaltstack(&stack, nullptr) != 0) {
        qCWarning(lcCrash) << "No alternate signal stack for a new thread:" << strerror(errno);
        munmap(memory, AltStackSize);
        return;
    }
    pthread_once(&g_threadAltStackOnce, &CreateThreadAltStackKey);
    pthread_setspecific(g_threadAltStack, memory);
}

struct ThreadStart
{
    void *(*routine)(void *);
    void *argument;
};

void *StartWithAltStack(void *start)
{
    const ThreadStart what = *static_cast<ThreadStart *>(start);
    delete static_cast<ThreadStart *>(start);
    EnsureThreadAltStack();
    return what.routine(what.argument);
}
} // namespace

extern "C" int __interceptor_pthread_create(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *)
    __attribute__((weak));

// An alternate signal stack belongs to one thread, and a stack overflow on a
// thread without one ends the process before the crash handler can run. Every
// thread the program starts, Qt's and the libraries' included, starts through
// here and gets its own stack first.
extern "C" int pthread_create(
    pthread_t *thread, const pthread_attr_t *attributes, void *(*routine)(void *), void *argument) noexcept
{
    using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    // A sanitizer linked into the program defines pthread_create weakly,
    // so this definition hides it: hand on to it, or it would never learn
    // of the thread (nor scan its stack for leaks).
    static const Create next = __interceptor_pthread_create
        ? &__interceptor_pthread_create
        : reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (!next)
        return EAGAIN;
    auto *start = new (std::nothrow) ThreadStart { routine, argument };
    if (!start)
        return EAGAIN;
    const int result = next(thread, attributes, &StartWithAltStack, start);
    if (result != 0)
        delete start;
    return result;
}

bool ExceptionHandler::WriteAll(int fd, const void *data, size_t size)
{
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const long written = syscall(SYS_write, fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

ExceptionHandler::ExceptionHandler(const QString &dumpDir, MinidumpCallback callback, void *context)
    : m_callback(callback)
    , m_context(context)
{
    const QByteArray dir = QFile::encodeName(QDir::cleanPath(dumpDir));
    const QByteArray id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    if (dir.isEmpty() || size_t(dir.size()) + 64 >= sizeof m_dumpDir) {
        qCWarning(lcCrash) << "No crash dumps: the dump folder's path is too long or empty";
        return;
    }
    memcpy(m_dumpDir, dir.constData(), size_t(dir.size()));
    memcpy(m_dumpId, id.constData(), size_t(id.size()));
    Append(m_dumpPath, sizeof m_dumpPath, m_dumpDir);
    Append(m_dumpPath, sizeof m_dumpPath, "/");
    Append(m_dumpPath, sizeof m_dumpPath, m_dumpId);
    Append(m_dumpPath, sizeof m_dumpPath, ".dmp");

    ExceptionHandler *none = nullptr;
    if (!g_handler.compare_exchange_strong(none, this)) {
        qCWarning(lcCrash) << "A crash handler is installed already";
        return;
    }

    // A stack overflow leaves no room on the thread's own stack.
    m_altStack = mmap(nullptr, AltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m_altStack != MAP_FAILED) {
        stack_t stack {};
        stack.ss_sp = m_altStack;
        stack.ss_size = AltStackSize;
        if (sigaltstack(&stack, &m_oldAltStack) != 0)
            qCWarning(lcCrash) << "No alternate signal stack:" << strerror(errno);
    } else {
        m_altStack = nullptr;
        qCWarning(lcCrash) << "No alternate signal stack:" << strerror(errno);
    }

    struct sigaction action;
    memset(&action, 0, sizeof action);
    sigemptyset(&action.sa_mask);
    for (int signal : HandledSignals)
        sigaddset(&action.sa_mask, signal);
    action.sa_sigaction = &ExceptionHandler::HandleSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (int i = 0; i < SignalCount; ++i) {
        if (sigaction(HandledSignals[i], &action, &g_previous[i]) != 0)
            qCWarning(lcCrash) << "Cannot handle signal" << HandledSignals[i] << strerror(errno);
    }
    m_installed = true;
}

ExceptionHandler::~ExceptionHandler()
{
    if (!m_installed)
        return;
    RestorePrevious();
    if (m_altStack) {
        stack_t current {};
        // Only give the stack back when it is this thread's: another thread
        // (the one that installed it) may still run on it.
        if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == m_altStack
            && sigaltstack(&m_oldAltStack, nullptr) == 0)
            munmap(m_altStack, AltStackSize);
    }
    g_handler.store(nullptr);
}

void ExceptionHandler::RestorePrevious() const
{
    for (int i = 0; i < SignalCount; ++i)
        sigaction(HandledSignals[i], &g_previous[i], nullptr);
}

void ExceptionHandler::HandleSignal(int signal, siginfo_t *info, void *context)
{
    ExceptionHandler *handler = g_handler.load();
    const long self = CurrentThreadId();
    long idle = 0;
    if (!g_handlingThread.compare_exchange_strong(idle, self)) {
        if (idle == self || !handler) {
            // The crash path itself crashed: let the old handlers have it.
            if (handler)
                handler->RestorePrevious();
            return;
        }
        // Another thread is reporting and will end the process.
        for (;;)
            pause();
    }
    if (!handler)
        return;

    const bool written = handler->WriteDump(signal, info, context);
    if (handler->m_callback(handler->m_dumpDir, handler->m_dumpId, handler->m_context, written))
        _exit(signal);

    handler->RestorePrevious();
    // A signal that was sent rather than caused by the faulting instruction
    // does not come back when the handler returns: send it again.
    if (info->si_code <= 0 || signal == SIGABRT)
        syscall(SYS_tgkill, getpid(), self, signal);
}

bool ExceptionHandler::WriteDump(int signal, const siginfo_t *info, const void *context) const
{
    const int fd = int(syscall(
        SYS_openat, AT_FDCWD, m_dumpPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (fd < 0)
        return false;

    const quint32 version = 1;
    struct
    {
        qint32 signal;
        qint32 code;
        quint64 faultAddress;
        qint64 pid;
        qint64 threadId;
    } crash { signal, info->si_code, quint64(quintptr(info->si_addr)), qint64(getpid()), qint64(CurrentThreadId()) };

    bool ok = WriteAll(fd, Magic, 8) && WriteAll(fd, &version, sizeof version)
        && WriteSectionHeader(fd, CrashSection, sizeof crash) && WriteAll(fd, &crash, sizeof crash)
        && WriteSectionHeader(fd, ContextSection, sizeof(ucontext_t)) && WriteAll(fd, context, sizeof(ucontext_t));
    ok = ok && WriteStack(fd, StackPointer(context));
    ok = ok && WriteMaps(fd);
    ok = syscall(SYS_close, fd) == 0 && ok;
    return ok;
}
