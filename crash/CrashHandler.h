#pragma once

#include "crash/CustomCrashField.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <QtGlobal>

// The process-wide crash handler: the custom fields and the message log that
// a crash report carries. No exception handler is installed yet, so a crash
// writes no dump.
class CrashHandler
{
public:
    static CrashHandler *instance();

    // Installs the exception handler; false while there is none to install.
    bool Init();
    void SetCustomField(const QString &key, const QByteArray &value, CustomCrashField::FieldType type);
    CustomCrashField Field(const QString &key) const;
    QString Log() const;

    // The Qt message handler: appends each message to the log.
    static void qtMessagesCatcher(QtMsgType type, const QMessageLogContext &context, const QString &message);

private:
    CrashHandler() = default;
    Q_DISABLE_COPY(CrashHandler)

    mutable QMutex m_mutex;
    QHash<QString, CustomCrashField> fields;
    QString log;
};
