/*
 * Builds one file-server request in a buffer and writes it, enciphered, to the socket when the
 * object is destroyed; it also splits length-prefixed replies out of received bytes. Each request
 * starts with the format byte, version, account id, flags, hardware hash and command, and callers
 * stream the command's arguments after it.
 */
#include "ZFSProtocol.h"

#include "core/Global.h"
#include "core/HostCrypto.h"
#include "core/WireFormat.h"

#include <QIODevice>
#include <QtEndian>

namespace {
const qint8 RequestFormat = 2;
} // namespace

ZFSProtocol::ZFSProtocol(QIODevice *connection, Command command)
    : socket(connection)
    , stream(&data, QIODevice::WriteOnly)
{
    stream.setVersion(WireStreamVersion);
    const Account &account = Global::UserAccount;
    // The version travels as an 8-byte double, as the servers read it.
    stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
    stream << RequestFormat << 1.99f << account.id << qint8(account.accountFlags) << account.hardwareHash
           << qint8(command);
}

ZFSProtocol::~ZFSProtocol()
{
    // Without a socket the built request is dropped unsent.
    if (!socket)
        return;
    QDataStream out(socket);
    out.setVersion(WireStreamVersion);
    // QDataStream writes a QByteArray as a 32-bit length followed by its bytes.
    out << HostCrypto::Encrypt(data);
}

int ZFSProtocol::TakeReply(const QByteArray &buffer, int *offset, Reply *reply)
{
    const int available = buffer.size() - *offset;
    // The 4-byte length prefix is incomplete, so `*offset` stays put.
    if (available < 4)
        return 0;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData() + *offset);
    // Checked before waiting for content, so an oversized length fails at once instead of
    // buffering without end.
    if (length > quint32(MaxReplySize))
        return -1;
    // For example, 10 bytes available with length 8 leaves 6 < 8, so it waits for more.
    if (quint32(available - 4) < length)
        return 0;
    const QByteArray content = buffer.mid(*offset + 4, int(length));
    *offset += 4 + int(length);
    return ParseReply(content, reply) ? 1 : -1;
}

bool ZFSProtocol::ParseReply(const QByteArray &content, Reply *reply)
{
    *reply = Reply();
    QDataStream in(content);
    in.setVersion(WireStreamVersion);
    qint8 unused = 0;
    in >> unused >> reply->command >> reply->status;
    if (in.status() != QDataStream::Ok)
        return false;
    // Other commands and non-success replies carry no values, which stay zero from the reset
    // above.
    if (reply->status == Success && reply->command == Upload)
        in >> reply->values[0];
    else if (reply->status == Success && reply->command == Size)
        in >> reply->values[0] >> reply->values[1] >> reply->values[2];
    return in.status() == QDataStream::Ok;
}
