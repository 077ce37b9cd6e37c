#include "ZFSProvider.h"

#include <QMetaObject>

ZFSProvider::ZFSProvider(Task *task, bool)
    : AbstractProvider(task)
{ }

void ZFSProvider::DeleteFile(const QString &, const QString &, QString, DeleteType, qulonglong) { }

void ZFSProvider::Connect(Server &)
{
    QMetaObject::invokeMethod(this, &ZFSProvider::disconnected, Qt::QueuedConnection);
}
