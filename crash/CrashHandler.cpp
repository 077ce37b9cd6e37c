#include "CrashHandler.h"

#include "core/Clock.h"
#include "core/Logging.h"
#include "crash/ExceptionHandler.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSettings>
#include <QThread>
#include <QWindow>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
std::atomic<QtMessageHandler> g_previousMessageHandler { nullptr };
// Descriptors the reporter must not inherit, closed one by one where the
// system cannot close a range; prepared before any crash.
int g_descriptorLimit = 1024;

// Async-signal-safe text building into a fixed buffer.
struct FixedText
{
    char text[4096];
    size_t length = 0;

    FixedText() { text[0] = 0; }
    bool Add(const char *part)
    {
        const size_t size = strlen(part);
        if (length + size >= sizeof text)
            return false;
        memcpy(text + length, part, size + 1);
        length += size;
        return true;
    }
};

// A decimal number and "\n" into `out` (at least 24 bytes); its length.
size_t FormatLine(char *out, quint64 magnitude, bool negative)
{
    char digits[24];
    size_t count = 0;
    do {
        digits[count++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    size_t length = 0;
    if (negative)
        out[length++] = '-';
    while (count)
        out[length++] = digits[--count];
    out[length++] = '\n';
    return length;
}

size_t FormatSigned(char *out, qint64 value)
{
    return FormatLine(out, value < 0 ? quint64(0) - quint64(value) : quint64(value), value < 0);
}

void CloseInheritedDescriptors()
{
#ifdef SYS_close_range
    if (syscall(SYS_close_range, 3u, ~0u, 0u) == 0)
        return;
#endif
    for (int fd = 3; fd < g_descriptorLimit; ++fd)
        syscall(SYS_close, fd);
}
} // namespace

CrashHandler *CrashHandler::instance()
{
    // Unlike the program's other singletons (core/Singleton.h), this one is
    // destroyed at exit, on purpose: its destructor takes the process-wide
    // signal and message handlers out again. Made early at start-up, it is
    // destroyed after the statics made later, whose destructors' messages it
    // still records.
    static CrashHandler handler;
    return &handler;
}

CrashHandler::CrashHandler()
{
    renderCustomFields();
}

CrashHandler::~CrashHandler()
{
    // A message from another static destructor must not reach a log that is
    // gone.
    UninstallMessageHandler();
    Deinit();
}

bool CrashHandler::Init()
{
    if (handler)
        return true;
    OOPInit();

    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        g_descriptorLimit = int(qMin<rlim_t>(limit.rlim_cur, 65536));

    startTime = quint64(Clock::NowMs() / 1000);
    if (ProgramPath() == QCoreApplication::applicationFilePath())
        SetProgramPath(QCoreApplication::applicationFilePath());

    // Read once: the crash path reads no settings.
    QSettings preferences(
        QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Zevra"), QStringLiteral("Zevra"));
    if (preferences.contains(QStringLiteral("OSCrashReporter")))
        useOSCrashReporter = preferences.value(QStringLiteral("OSCrashReporter")).toBool();

    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        const auto cache = [this](QWindow *window) { activeWindow.store(window ? qint64(window->winId()) : 0); };
        cache(QGuiApplication::focusWindow());
        QObject::connect(app, &QGuiApplication::focusWindowChanged, app, cache);
    }

    handler = std::make_unique<ExceptionHandler>(QDir::tempPath(), &CrashHandler::MinidumpCallback, this);
    if (!handler->IsInstalled()) {
        qCWarning(lcCrash) << "The crash handler could not be installed; crashes will not be reported";
        handler.reset();
        return false;
    }
    return true;
}

bool CrashHandler::Deinit()
{
    if (!handler)
        return false;
    handler.reset();
    OOPDeinit();
    return true;
}

bool CrashHandler::OOPInit()
{
    getPipeName();
    oopInitialized = true;
    return true;
}

void CrashHandler::OOPDeinit()
{
    oopInitialized = false;
}

QString CrashHandler::getPipeName() const
{
    static const QString childCrashNotifyPipe
        = QStringLiteral("ZevraCrashServer.%1i").arg(QCoreApplication::applicationPid());
    return childCrashNotifyPipe;
}

void CrashHandler::SetProgramPath(const QString &path)
{
    const QByteArray native = QFile::encodeName(QDir::toNativeSeparators(path));
    if (native.isEmpty() || size_t(native.size()) >= sizeof exePath) {
        qCWarning(lcCrash) << "The program path cannot be used for the crash reporter";
        return;
    }
    QMutexLocker lock(&mutex);
    memset(exePath, 0, sizeof exePath);
    memcpy(exePath, native.constData(), size_t(native.size()));
}

QString CrashHandler::ProgramPath() const
{
    QMutexLocker lock(&mutex);
    return exePath[0] ? QFile::decodeName(exePath) : QCoreApplication::applicationFilePath();
}

void CrashHandler::SetCustomField(const QString &key, const QByteArray &value, CustomCrashField::FieldType type)
{
    QMutexLocker lock(&mutex);
    fields.insert(key, CustomCrashField { value, type, true });
    renderCustomFields();
}

CustomCrashField CrashHandler::Field(const QString &key) const
{
    QMutexLocker lock(&mutex);
    return fields.value(key);
}

void CrashHandler::ClearCustomFields()
{
    QMutexLocker lock(&mutex);
    fields.clear();
    renderCustomFields();
}

QString CrashHandler::Log() const
{
    QMutexLocker lock(&mutex);
    return log.Text();
}

// Called with the mutex held (or from the constructor).
void CrashHandler::renderCustomFields()
{
    const int next = 1 - publishedFields.load();
    renderedFields[next].clear();
    QDataStream stream(&renderedFields[next], QIODevice::WriteOnly);
    stream << fields;
    publishedFields.store(next);
}

QByteArray CrashHandler::Rendered() const
{
    QMutexLocker lock(&mutex);
    QByteArray block = renderedFields[publishedFields.load()];
    QString text = log.Text();
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    QDataStream stream(&block, QIODevice::WriteOnly | QIODevice::Append);
    stream << text;
    return block;
}

void CrashHandler::InstallMessageHandler()
{
    instance();
    const QtMessageHandler previous = qInstallMessageHandler(&CrashHandler::qtMessagesCatcher);
    if (previous != &CrashHandler::qtMessagesCatcher)
        g_previousMessageHandler.store(previous);
}

void CrashHandler::UninstallMessageHandler()
{
    const QtMessageHandler previous = g_previousMessageHandler.exchange(nullptr);
    const QtMessageHandler current = qInstallMessageHandler(previous);
    // Someone else's handler stays.
    if (current != &CrashHandler::qtMessagesCatcher)
        qInstallMessageHandler(current);
}

void CrashHandler::qtMessagesCatcher(QtMsgType type, const QMessageLogContext &context, const QString &raw)
{
    // Qt's own warnings quote whole addresses: a guid or a feed's cookies
    // must reach neither the log a report carries nor the console. Outside
    // text quoted in a message must not make a line of its own there, nor
    // send the terminal its escapes.
    const QString message = EscapeControls(MaskSecrets(raw));
    const char *prefix = nullptr;
    switch (type) {
    case QtDebugMsg: prefix = "qDebug: %1"; break;
    case QtWarningMsg: prefix = "qWarning: %1"; break;
    case QtCriticalMsg: prefix = "qCritical: %1"; break;
    case QtFatalMsg: prefix = "qFatal: %1"; break;
    default: break;
    }
    if (prefix) {
        QString text = message;
        if (context.category && strcmp(context.category, "default") != 0)
            text = QLatin1String(context.category) + QLatin1String(": ") + message;
        const QString line = QStringLiteral("[%1] %2\r\n")
                                 .arg(Clock::Now().toUTC().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")),
                                     QLatin1String(prefix).arg(text));
        CrashHandler *handler = instance();
        QMutexLocker lock(&handler->mutex);
        handler->log.Append(line);
    }
    if (const QtMessageHandler previous = g_previousMessageHandler.load())
        previous(type, context, message);
}

bool CrashHandler::MinidumpCallback(const char *dumpDir, const char *minidumpId, void *context, bool succeeded)
{
    auto *self = static_cast<CrashHandler *>(context);
    if (!self || !self->handler)
        return true;
    FixedText path;
    if (path.Add(dumpDir) && path.Add("/") && path.Add(minidumpId) && path.Add(".dmp")) {
        self->dumpPath = path.text;
        self->pid = qint64(getpid());
        self->threadId = QThread::currentThreadId();
        self->launchReporter();
        self->dumpPath = nullptr;
    }
    return self->useOSCrashReporter ? false : succeeded;
}

bool CrashHandler::WriteDetails() const
{
    FixedText details;
    if (!details.Add(dumpPath) || !details.Add(".details"))
        return false;
    // Created new: a file or link planted under this name is not followed.
    const int fd = int(syscall(
        SYS_openat, AT_FDCWD, details.text, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (fd < 0)
        return false;

    const QByteArray &fieldsBlock = renderedFields[publishedFields.load()];
    CrashMessageLog::View text = log.Published();
    // The log goes without its last line end, as a QString would be written.
    static const char CrLf[] = { 0, '\r', 0, '\n' };
    if (text.size >= 4 && memcmp(text.data + text.size - 4, CrLf, 4) == 0)
        text.size -= 4;
    const quint32 textLength = text.size;
    const unsigned char lengthBytes[4]
        = { quint8(textLength >> 24), quint8(textLength >> 16), quint8(textLength >> 8), quint8(textLength) };

    char line[32];
    bool ok
        = ExceptionHandler::WriteAll(fd, line, FormatLine(line, quint64(fieldsBlock.size()) + 4 + textLength, false))
        && ExceptionHandler::WriteAll(fd, fieldsBlock.constData(), size_t(fieldsBlock.size()))
        && ExceptionHandler::WriteAll(fd, lengthBytes, 4) && ExceptionHandler::WriteAll(fd, text.data, text.size);
    ok = ok && ExceptionHandler::WriteAll(fd, line, FormatSigned(line, activeWindow.load()));
    ok = ok && ExceptionHandler::WriteAll(fd, line, FormatLine(line, startTime, false));
    ok = ok && ExceptionHandler::WriteAll(fd, line, FormatSigned(line, pid));
    ok = ok && ExceptionHandler::WriteAll(fd, line, FormatSigned(line, qint64(quintptr(threadId))));
    syscall(SYS_close, fd);
    return ok;
}

bool CrashHandler::launchReporter()
{
    if (!dumpPath || !exePath[0])
        return false;
    // Without details the reporter still reports the dump.
    WriteDetails();

#ifdef SYS_fork
    const pid_t child = pid_t(syscall(SYS_fork));
#else
    const pid_t child = fork();
#endif
    if (child < 0)
        return false;
    if (child > 0)
        return true;
    // The child only starts the reporter: it calls nothing that may wait for
    // a lock the crashed process held (the raw fork above ran no fork
    // handlers either).
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    CloseInheritedDescriptors();
    char crash[] = "crash";
    char *const arguments[] = { const_cast<char *>(exePath), crash, const_cast<char *>(dumpPath), nullptr };
    execv(exePath, arguments);
    _exit(127);
}
