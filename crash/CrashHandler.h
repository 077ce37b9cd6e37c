#pragma once

#include "crash/CrashMessageLog.h"
#include "crash/CustomCrashField.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <memory>

class ExceptionHandler;

// The crash handler of the normal program: the custom fields and the log of
// Qt messages that a crash report carries, and the exception handler that
// turns a crash into a dump, a ".details" file beside it and a start of the
// program in crash mode ("crash" and the dump path).
//
// Everything the crash path writes is prepared before the crash: the fields
// are serialised whenever they change and the log is kept in its serialised
// form, both published for the crash path to read without a lock.
class CrashHandler
{
public:
    static CrashHandler *instance();

    // Installs the exception handler; true when it is installed.
    bool Init();
    // Removes it; true when one was installed.
    bool Deinit();
    // The out-of-process dump server is never started, so only its name is
    // kept.
    bool OOPInit();
    void OOPDeinit();
    QString getPipeName() const;

    // The program the crash path starts in crash mode, and the crash
    // reporter restarts: the running program unless named here. After a
    // self-update the file has another name than Qt remembers, so start-up
    // names it here; tests name a recorder.
    void SetProgramPath(const QString &path);
    QString ProgramPath() const;

    void SetCustomField(const QString &key, const QByteArray &value, CustomCrashField::FieldType type);
    CustomCrashField Field(const QString &key) const;
    // Removes every custom field, as before the first was set.
    void ClearCustomFields();
    QString Log() const;
    // The serialised block as the ".details" file carries it: the fields,
    // then the log without its last line end.
    QByteArray Rendered() const;
    void renderCustomFields();

    // Puts qtMessagesCatcher in place, keeping the handler it replaces:
    // every message still reaches that one too.
    static void InstallMessageHandler();
    static void UninstallMessageHandler();
    static void qtMessagesCatcher(QtMsgType type, const QMessageLogContext &context, const QString &message);

    static bool MinidumpCallback(const char *dumpDir, const char *minidumpId, void *context, bool succeeded);
    // Writes the ".details" file beside `dumpPath` and starts the reporter.
    // Async-signal-safe.
    bool launchReporter();

private:
    CrashHandler();
    ~CrashHandler();
    Q_DISABLE_COPY(CrashHandler)
    bool WriteDetails() const;

    // Set only inside the crash callback, pointing at its own buffer.
    const char *dumpPath = nullptr;
    char exePath[4096] = {};
    qint64 pid = 0;
    Qt::HANDLE threadId = nullptr;
    quint64 startTime = 0;
    std::unique_ptr<ExceptionHandler> handler;
    bool oopInitialized = false;
    bool useOSCrashReporter = false;

    // Guards the fields, the log and the block; the crash path takes no lock.
    mutable QMutex mutex;
    CustomCrashFields fields;
    CrashMessageLog log;
    // The serialised fields, in two slots: the published one is never
    // changed while the other is rewritten.
    QByteArray renderedFields[2];
    std::atomic<int> publishedFields { 0 };
    // The native id of the active window, cached on the GUI thread: at crash
    // time no widget may be asked.
    std::atomic<qint64> activeWindow { 0 };
};
