#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

// A parsed hashcode "<-h...->": the file's name, size, server and access
// data, and the key material of its file data, carried enciphered in the text.
class Hashcode : public QObject
{
    Q_OBJECT

public:
    static constexpr int FileKeySize = 32;
    static constexpr int FileIvSize = 16;

    explicit Hashcode(QObject *parent = nullptr);
    explicit Hashcode(const QString &text);
    // Copies are built from the other's text, not field by field.
    Hashcode(const Hashcode &other);
    Hashcode &operator=(const Hashcode &other);

    bool Decrypt(QString text);
    // Empty, with `text` kept, when the remote name has fewer than nine
    // digits or when rewriting would cut a hashcode from its file's key.
    QString Encrypt();

    static QStringList Match(QString text);
    static QString Readable(QString hashcode);
    static QString StringReverse(QString s);
    static QByteArray PrepareKey(int p1, int p2, unsigned char keyLetter);
    // What passwordHash holds for a file protected by this password, also
    // an empty one; only an empty passwordHash means no password.
    static QByteArray PasswordDigest(const QString &password);

    int serverId = 0;
    QString fileName;
    QString remoteName;
    QString text;
    QString uploader;
    char variant = 0;
    QByteArray passwordHash;
    qint64 fileSize = 0;
    bool selected = false;
    QByteArray fileKey;
    QByteArray fileIv;
    int keyModifier = 0;

private:
    // The digits of the file-name part of remoteName.
    QByteArray DigitString() const;
    bool ReadTextPayload(const QByteArray &plain);
    bool ReadStreamPayload(const QByteArray &plain);
    void PlaceDerivedKeyBytes(const QByteArray &digits);
};
