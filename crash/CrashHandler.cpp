#include "CrashHandler.h"

#include <QDateTime>

CrashHandler *CrashHandler::instance()
{
    static CrashHandler handler;
    return &handler;
}

bool CrashHandler::Init()
{
    return false;
}

void CrashHandler::SetCustomField(const QString &key, const QByteArray &value, CustomCrashField::FieldType type)
{
    QMutexLocker lock(&m_mutex);
    CustomCrashField &field = fields[key];
    field.value = value;
    field.type = type;
    field.include = true;
}

CustomCrashField CrashHandler::Field(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return fields.value(key);
}

QString CrashHandler::Log() const
{
    QMutexLocker lock(&m_mutex);
    return log;
}

void CrashHandler::qtMessagesCatcher(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    const char *prefix = "qDebug: %1";
    switch (type) {
    case QtWarningMsg: prefix = "qWarning: %1"; break;
    case QtCriticalMsg: prefix = "qCritical: %1"; break;
    case QtFatalMsg: prefix = "qFatal: %1"; break;
    default: break;
    }
    const QString line = QStringLiteral("[%1] %2\r\n")
                             .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")),
                                 QString::fromLatin1(prefix).arg(message));
    CrashHandler *handler = instance();
    QMutexLocker lock(&handler->m_mutex);
    handler->log += line;
}
