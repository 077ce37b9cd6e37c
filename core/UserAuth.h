#ifndef USERAUTH_H
#define USERAUTH_H

#include <QByteArray>
#include <QObject>
#include <QString>

// One login at the service, and the credentials it is made with: stored
// between runs as a text enciphered for this machine only.
class UserAuth : public QObject
{
    Q_OBJECT

public:
    UserAuth(const QString &login, const QString &password);
    // From a stored-credential text, which also becomes the process's own.
    explicit UserAuth(const QString &storedData);
    // From the process's stored-credential text.
    UserAuth();

    // The stored-credential text of `login` and `password`.
    QString Encrypt();
    // Sets `login` and `password` from a stored-credential text; both are
    // empty when the text is empty or not one this machine wrote.
    void Decrypt(const QString &text);
    QString GetHardwareID();

    // The guid of a web login with the stored credentials, or an empty text.
    static QString GenerateCookie();
    // Scrambles (or unscrambles) blocks of eight bytes by transposing their
    // bits, for the password of the web login form.
    static QByteArray my_crypt(const QByteArray &data, bool encrypt, quint8 seed);

    QString login;
    QString password;
    QByteArray hardwareHash;

private:
    void TakeHardwareHash();
    QByteArray StoredDataKey() const;
};

#endif // USERAUTH_H
