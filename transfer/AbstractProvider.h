#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include "transfer/PieceCipher.h"

struct Server;
class QFile;
class Task;

// The file operations of one task against one file server: connect,
// download, upload, delete, ask for a size. Also the key material with
// which the task's file data is enciphered.
class AbstractProvider : public QObject
{
    Q_OBJECT

public:
    enum Error {
        ConnectionError = 0,
        FileNotFound = 1,
        FileIncomplete = 2,
        RemoteOpenError = 3,
        LocalOpenError = 4,
        TransferError = 5,
        UnknownError = 6,
        // The task's hashcode carries key material that no file data can be
        // enciphered with: every try would fail alike.
        DamagedHashcode = 7
    };
    Q_ENUM(Error)
    enum DeleteType { DeleteByKey = 1, DeleteUnfinished = 2, DeleteByModerator = 3 };
    Q_ENUM(DeleteType)

    explicit AbstractProvider(Task *task);
    ~AbstractProvider() override;

    virtual void Disconnect(bool force) = 0;
    virtual void DownloadFile(const QString &remote, const QString &local) = 0;
    virtual void UploadFile(const QString &local, const QString &remote) = 0;
    virtual void DeleteFile(const QString &remoteName, const QString &fileName, QString key,
        AbstractProvider::DeleteType type, qulonglong value)
        = 0;
    virtual void GetFileSize(const QString &name) = 0;
    virtual void Connect(Server &server) = 0;

    // Prepares the key of the task's file data once, then connects to the
    // task's file server.
    void Connect();
    bool isKeyCorrect();
    void PrepareKey(int pathModifier, int keyModifier);
    // Whether a connection, or the wait for one, is under way: a task
    // counted as running needs this or a timer of its own to move on.
    virtual bool Busy() const { return false; }

    QByteArray dataKey;
    QByteArray dataIv;
    bool keyReady = false;
    bool encrypted = false;
    PieceCipher cipher;
    Task *task;
    QFile *file = nullptr;
    bool isConnected = false;
    bool stopRequested = false;
    QString errorDetail;
    // The cause alone, where errorDetail also says where it came (the
    // folder of a local file); the receiver of the error clears it.
    QString errorCause;
    // All the text of a failure that the general text of its error would
    // only bury, told in the provider's own words; the receiver clears it.
    QString errorText;
    // The cause as the program wrote it before translation (see Said), and
    // the folder of a local fault: the failure is worded again from them in
    // the language in use. The receiver clears them.
    QString errorSource;
    QString errorFolder;

    // A cause in the program's own words, in the language in use; its
    // source is kept in errorSource.
    QString Said(const char *source);

signals:
    void connected();
    void disconnected();
    void finished(bool dataSent = true);
    void stopped();
    void error(AbstractProvider::Error error);

public slots:
    virtual void requestStop();

private:
    // The last nine digits of the remote name, as text.
    QString PathModifierDigits() const;
};
