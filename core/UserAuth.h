#pragma once

#include "core/ZevraHostClient.h"

#include <QByteArray>
#include <QList>
#include <QNetworkInterface>
#include <QObject>
#include <QString>

// One login at the host server, and the credentials it is made with: stored
// between runs as a text enciphered for this machine only. The outcome comes
// with loginStatus; the object must live until then.
class UserAuth : public QObject
{
    Q_OBJECT

public:
    UserAuth(const QString &login, const QString &password);
    // From a stored-credential text, which also becomes the process's own.
    explicit UserAuth(const QString &storedData);
    // From the process's stored-credential text.
    UserAuth();
    // Cancels a login still waiting for its answer.
    ~UserAuth() override;

    // Sends the login; MissingCredentials is reported before it returns.
    void Login();
    // Reads the answer into the account, the ads and the file-server list.
    void handleLoginResponse(ZevraHostPacket &resp);

    // The stored-credential text of `login` and `password`.
    QString Encrypt();
    // Sets `login` and `password` from a stored-credential text; both are
    // empty when the text is empty or not one this machine wrote.
    void Decrypt(const QString &text);
    // What the hardware id looks at of one network interface.
    struct Interface
    {
        QString name;
        QString humanReadableName;
        QString hardwareAddress;
        QNetworkInterface::InterfaceFlags flags;
        bool valid = false;
        bool hasAddresses = false;
    };
    QString GetHardwareID();
    // The id of a machine with these interfaces, in the order listed.
    static QString HardwareID(const QList<Interface> &interfaces);

    // The guid of a web login with the stored credentials, or an empty text.
    static QString GenerateCookie();
    // Scrambles (or unscrambles) blocks of eight bytes by transposing their
    // bits, for the password of the web login form.
    static QByteArray my_crypt(const QByteArray &data, bool encrypt, quint8 seed);

    QString login;
    QString password;
    QByteArray hardwareHash;
    ZevraHostClient::LoginStatus status = ZevraHostClient::UnknownError;
    bool silent = false; // no message box
    // How long a message box waits for the user before it closes itself, in
    // ms; 0 waits for the answer.
    int messageTimeout = 0;

public slots:
    // The first connection to the host server failed on every port.
    void handleLoginError();
    // The login's answer did not come in time: reported as a connection
    // error, and a late answer is dropped.
    void handleLoginTimeout();

signals:
    void loginStatus(ZevraHostClient::LoginStatus status);

private:
    // Reports the outcome once the client's reading pass is over.
    void Finish(const QString &message);
    void ReportConnectionError(QAbstractSocket::SocketError error, const QString &errorString);
    void TakeHardwareHash();
    QByteArray StoredDataKey() const;

    bool m_requested = false;
};
