#pragma once

#include <QByteArray>
#include <QString>

// Writes hashcode texts for the files the stand-in service stores, with an
// encoder of its own: text payloads (variants 'a' to 'c') as the service's
// older hashcodes carry them, stream payloads ('d' and later) as it writes
// them now. The fields are written as they stand, so a test can also make a
// hashcode that the client must refuse.
class HashcodeMaker
{
public:
    // A file of that name and size on server `serverId`, with a new
    // nine-digit remote name, a key modifier and random key material.
    static HashcodeMaker ForFile(const QString &fileName, qint64 fileSize, int serverId, char variant = 'd');

    // Protects the file with `password`: the digest the service stores,
    // MD5 of the password rot13-ed and reversed, in local 8-bit encoding.
    HashcodeMaker &SetPassword(const QString &password);

    QString Text() const;
    // The plain payload that Text() enciphers.
    QByteArray Payload() const;
    // A hashcode text around any payload, enciphered under the key of the
    // key letter and the two key parameters.
    static QString Wrap(const QByteArray &payload, char variant, char keyLetter, int p1, int p2);
    // The key and vector of the file data: those a stream payload carries,
    // or for a text payload the older ones, made from the last nine digits
    // of the remote name and the key modifier, with a zero vector.
    QByteArray FileKey() const;
    QByteArray FileIv() const;

    QString fileName;
    qint64 fileSize = 0;
    QString remoteName;
    QString uploader;
    qint32 keyModifier = 0;
    qint32 serverId = 0;
    QByteArray passwordHash;
    QByteArray carriedKey; // 23 bytes
    QByteArray carriedIv; // 12 bytes
    char variant = 'd';
    char keyLetter = 'a';
    int p1 = 1;
    int p2 = 1;

private:
    QString Digits() const;
};
