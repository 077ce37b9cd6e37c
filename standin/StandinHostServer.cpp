#include "StandinHostServer.h"

#include "core/AesCbc.h"
#include "core/WireFormat.h"
#include "standin/StandinHostConnection.h"
#include "standin/StandinLog.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {
// A packet is the serialized request id (16 bytes) followed by fields that are already encoded. A
// null id, as pushes use, still takes up its 16 bytes.
QByteArray Encoded(const QUuid &id, const QByteArray &fields)
{
    QByteArray packet;
    QDataStream out(&packet, QIODevice::WriteOnly);
    out.setVersion(WireStreamVersion);
    out << id;
    return packet + fields;
}

// Writes the values in argument order with each type's QDataStream operator, so the C++ type
// chosen at the call site fixes each field's width; the quint8 casts of the push codes rely on
// this.
template<typename... Values>
QByteArray Fields(Values... values)
{
    QByteArray fields;
    QDataStream out(&fields, QIODevice::WriteOnly);
    out.setVersion(WireStreamVersion);
    (out << ... << values);
    return fields;
}
} // namespace

StandinHostServer::StandinHostServer(QObject *parent)
    : QObject(parent)
{ }

StandinHostServer::~StandinHostServer()
{
    // The connections are children; closing them first keeps their sockets
    // from calling back into a half-destroyed server.
    for (StandinHostConnection *connection : qAsConst(connections))
        connection->disconnect();
}

quint16 StandinHostServer::Listen(quint16 port)
{
    return Open(port, false);
}

quint16 StandinHostServer::ListenTunnel(quint16 port)
{
    return Open(port, true);
}

// If listening fails, the listener is deleted and never stored, and 0 is returned. With port 0,
// serverPort() gives the port the system chose.
quint16 StandinHostServer::Open(quint16 port, bool tunnel)
{
    auto *listener = new QTcpServer(this);
    if (!listener->listen(QHostAddress::LocalHost, port)) {
        delete listener;
        return 0;
    }
    // Takes every pending socket on each signal, since several connections can be queued before
    // the slot runs. Each is counted, wrapped, and removed from connections again once its object
    // is destroyed.
    connect(listener, &QTcpServer::newConnection, this, [this, listener, tunnel] {
        while (QTcpSocket *socket = listener->nextPendingConnection()) {
            ++connectionsAccepted;
            qCInfo(lcStandin).nospace() << "host: connection " << connectionsAccepted
                                        << (tunnel ? " through the tunnel" : "");
            auto *connection = new StandinHostConnection(socket, this, tunnel);
            connections.append(connection);
            connect(connection, &QObject::destroyed, this, [this, connection] { connections.removeAll(connection); });
        }
    });
    m_listeners.append(listener);
    return listener->serverPort();
}

// Only the first listener on that port is removed; a port with no listener is ignored.
void StandinHostServer::Refuse(quint16 port)
{
    for (QTcpServer *listener : qAsConst(m_listeners)) {
        if (listener->serverPort() == port) {
            m_listeners.removeOne(listener);
            delete listener;
            return;
        }
    }
}

void StandinHostServer::SetHandler(qint8 command, Handler handler)
{
    m_handlers.insert(command, std::move(handler));
}

// dropAnswers is used up before the connection is checked, so a request whose connection is gone
// still uses up a drop. The packet is built at once, but the QPointer is checked only when it is
// sent, so an answer for a closed connection is skipped, even after a delay. The timer belongs to
// the server, so it cannot fire once the server is gone.
void StandinHostServer::Answer(const StandinHostRequest &request, const QByteArray &fields)
{
    if (dropAnswers > 0) {
        --dropAnswers;
        return;
    }
    const QPointer<StandinHostConnection> connection = request.connection;
    const QByteArray packet = Encoded(request.uuid, fields);
    if (answerDelay > 0) {
        QTimer::singleShot(answerDelay, this, [connection, packet] {
            if (connection)
                connection->SendFrame(packet);
        });
    } else if (connection) {
        connection->SendFrame(packet);
    }
}

void StandinHostServer::SendPacket(const QUuid &id, const QByteArray &fields)
{
    for (StandinHostConnection *connection : qAsConst(connections))
        connection->SendFrame(Encoded(id, fields));
}

void StandinHostServer::PushForceLogout()
{
    SendPacket(QUuid(), Fields(quint8(ForceLogoutPush)));
}

// A push is the null id, then the one-byte code, then any value. For a transfer, that is the code
// byte followed by the qint64.
void StandinHostServer::PushTransfer(qint64 transfer)
{
    SendPacket(QUuid(), Fields(quint8(TransferPush), transfer));
}

void StandinHostServer::PushPoints(qint32 points)
{
    SendPacket(QUuid(), Fields(quint8(PointsPush), points));
}

void StandinHostServer::SendKeepAlive()
{
    for (StandinHostConnection *connection : qAsConst(connections))
        connection->SendKeepAlive();
}

void StandinHostServer::SendRaw(const QByteArray &bytes)
{
    for (StandinHostConnection *connection : qAsConst(connections))
        connection->Send(bytes);
}

void StandinHostServer::CloseConnections()
{
    for (StandinHostConnection *connection : qAsConst(connections))
        connection->Close();
}

void StandinHostServer::HoldWrites()
{
    m_holding = true;
}

// The flag is cleared first, then each connection is flushed in list order.
void StandinHostServer::Flush()
{
    m_holding = false;
    for (StandinHostConnection *connection : qAsConst(connections))
        connection->Flush();
}

// Every request is recorded, even one that nothing answers. A handler takes priority over
// echoCommands, and a command with neither gets no answer.
void StandinHostServer::Received(const StandinHostRequest &request)
{
    requests.append(request);
    // Command 4 is decoded here whether or not a handler is set, so uploads fills up alongside any
    // upload handler.
    if (request.command == 4)
        uploads.append(ReadUpload(request));
    qCInfo(lcStandin) << "host: request with command" << request.command << "from account" << request.accountId;
    const Handler handler = m_handlers.value(request.command);
    if (handler)
        handler(request);
    else if (echoCommands.contains(request.command))
        Answer(request, request.body);
}

// complete is false when the body runs out before all five fields; the fields read before that
// point are kept.
StandinHostServer::UploadRegistration StandinHostServer::ReadUpload(const StandinHostRequest &request) const
{
    UploadRegistration upload;
    upload.requestId = request.uuid;
    upload.accountId = request.accountId;
    QDataStream in(request.body);
    in.setVersion(WireStreamVersion);
    in >> upload.serverId >> upload.remoteName >> upload.hashcodeCipher >> upload.password >> upload.deleteKey;
    upload.complete = in.status() == QDataStream::Ok;
    // A null or empty field 3 leaves hashcode empty, and no decryption is attempted.
    if (upload.hashcodeCipher.isEmpty())
        return upload;

    // The client's account cipher: AES-256-CBC, zero vector, under the SHA-1
    // of the account password stretched to 32 bytes, padded to 32 bytes with
    // the count of fill bytes.
    const QByteArray digest
        = QCryptographicHash::hash(accountPasswords.value(request.accountId).toUtf8(), QCryptographicHash::Sha1);
    // The key is the 20-byte digest followed by its first 12 bytes, 32 bytes in all. An account id
    // that is missing from accountPasswords hashes the empty password.
    const QByteArray plain = AesCbc::Decrypt(digest + digest.left(12), AesCbc::ZeroIv(), upload.hashcodeCipher);
    const int fill = plain.isEmpty() ? 0 : quint8(plain.back());
    // For example, a 32-byte plain text ending in four bytes of value 4 gives fill 4, and the
    // hashcode is the first 28 bytes. A last byte of 0 or above 32, or fill bytes that differ from
    // it, leave hashcode empty.
    if (fill >= 1 && fill <= 32 && fill <= plain.size() && plain.endsWith(QByteArray(fill, char(fill))))
        upload.hashcode = QString::fromLocal8Bit(plain.left(plain.size() - fill));
    return upload;
}
