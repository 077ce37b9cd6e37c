#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class StandinHostServer;
struct StandinHostRequest;

// The host server's answer to a login: accounts with their status, premium
// or free, the file-server list, the ads and the newest program version.
class StandinLoginService : public QObject
{
    Q_OBJECT

public:
    struct AccountRecord
    {
        QString password;
        qint8 status = 1; // the answer to the right password: 1, or a refusal such as 6 or 7
        qint32 id = 1;
        QDate expiryDate;
        qint64 transfer = 0;
        qint32 points = 0;
        quint8 accountFlags = 0; // 0x02: premium
        quint8 permissionFlags = 0x03;
        qint64 moderatorValue = 0;
        qint64 maxUploadSize = 0;
        QString email;
    };
    struct FileServer
    {
        qint32 id = 0;
        QString address; // "host:port,port"
        QString spaceQuery;
        bool uploadEnabled = true;
        bool downloadEnabled = true;
        qint32 uploadLimit = 0;
        qint32 downloadLimit = 0;
        qint64 freeSpace = 0;
    };
    struct AdRecord
    {
        QString url;
        qint16 id = 0;
        qint16 width = 0;
        qint16 height = 0;
        qint8 type = 0;
    };
    struct LoginRecord
    {
        QString login;
        QString password;
        QByteArray hardwareHash;
        qint32 accountId = 0;
    };

    // Answers the login requests that reach `server`.
    explicit StandinLoginService(StandinHostServer *server);

    void AddAccount(const QString &login, const AccountRecord &account);
    // The login answer's server block for these servers, their address and
    // free-space query sealed.
    static QByteArray ServerBlock(const QList<FileServer> &servers);

    // The answer's fields after the request id, for this status and account
    // under the current knobs.
    QByteArray AnswerFields(qint8 status, const AccountRecord &account) const;

    float newestVersion = 1.99f;
    qint8 answerVersion = 3; // 0 to 2 send the expiry date in the older, 4-byte form
    qint8 forcedStatus = -1; // when set, every login gets this status
    QString message;
    QList<FileServer> fileServers;
    qint32 freeDownloadLimit = 0;
    qint32 freeUploadLimit = 0;
    AdRecord toolbarAd;
    AdRecord popupAd;
    qint32 popupInterval = 0;
    bool popupAtStart = false;
    int cutAnswer = 0; // so many bytes are left off the end of each answer

    QList<LoginRecord> logins;

signals:
    // A login has been answered; the knobs may change for the next one.
    void loginAnswered();

private:
    void Answer(const StandinHostRequest &request);

    StandinHostServer *m_server;
    QHash<QString, AccountRecord> m_accounts;
};
