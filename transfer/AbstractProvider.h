#pragma once

#include <QObject>
#include <QString>

struct Server;
class Task;

// The file operations of one task against one file server.
class AbstractProvider : public QObject
{
    Q_OBJECT

public:
    enum DeleteType { DeleteByKey = 1, DeleteUnfinished = 2, DeleteByModerator = 3 };

    explicit AbstractProvider(Task *task);

    virtual void DeleteFile(
        const QString &remoteName, const QString &fileName, QString key, DeleteType type, qulonglong value)
        = 0;
    virtual void Connect(Server &server) = 0;

signals:
    void connected();
    void disconnected();

protected:
    Task *task;
};
