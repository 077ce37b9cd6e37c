#include "StandinHostConnection.h"

#include "core/WireFormat.h"
#include "standin/StandinCipher.h"
#include "standin/StandinHostServer.h"
#include "standin/StandinLog.h"

#include <QDataStream>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QtEndian>

namespace {
const QByteArray KeepAliveText = "KeepAlive";
const quint32 MaxFrame = 16 * 1024 * 1024;
const int MaxConnectRequest = 16 * 1024;
const qint8 PacketMarker = 9;

QByteArray Framed(const QByteArray &body)
{
    char length[4];
    qToBigEndian(quint32(body.size()), length);
    return QByteArray(length, 4) + body;
}
} // namespace

StandinHostConnection::StandinHostConnection(QTcpSocket *socket, StandinHostServer *server, bool tunnel)
    : QObject(server)
    , m_socket(socket)
    , m_server(server)
    , m_awaitingConnect(tunnel)
{
    socket->setParent(this);
    m_pacer.setInterval(0);
    connect(&m_pacer, &QTimer::timeout, this, &StandinHostConnection::Pace);
    connect(socket, &QTcpSocket::readyRead, this, &StandinHostConnection::readyRead);
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
}

void StandinHostConnection::SendFrame(const QByteArray &plain)
{
    Send(Framed(StandinCipher::Seal(plain)));
}

void StandinHostConnection::SendKeepAlive()
{
    // Keep-alives go out unenciphered, which is how ReadFrames recognises them.
    Send(Framed(KeepAliveText));
}

void StandinHostConnection::Send(const QByteArray &bytes)
{
    // Held bytes keep their order and go out together when Flush() is called.
    if (m_server->m_holding)
        m_held += bytes;
    else
        Write(bytes);
}

void StandinHostConnection::Flush()
{
    Write(m_held);
    m_held.clear();
}

void StandinHostConnection::Close()
{
    m_pacer.stop();
    m_socket->disconnectFromHost();
}

void StandinHostConnection::Write(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    // In Whole mode a direct write happens only when nothing is queued, so a frame never overtakes
    // bytes the pacer still holds.
    if (m_server->writeMode == StandinHostServer::WriteMode::Whole && m_outgoing.isEmpty()) {
        m_socket->write(bytes);
        return;
    }
    m_outgoing += bytes;
    if (!m_pacer.isActive())
        m_pacer.start();
}

void StandinHostConnection::Pace()
{
    // In Whole mode the pacer writes everything queued in one turn.
    int size = m_outgoing.size();
    if (m_server->writeMode == StandinHostServer::WriteMode::ByteByByte)
        size = 1;
    else if (m_server->writeMode == StandinHostServer::WriteMode::RandomChunks)
        size = int(QRandomGenerator::global()->bounded(1, 40));
    m_socket->write(m_outgoing.left(size));
    m_socket->flush();
    m_outgoing.remove(0, size);
    if (m_outgoing.isEmpty())
        m_pacer.stop();
}

void StandinHostConnection::readyRead()
{
    m_incoming += m_socket->readAll();
    // A false result means the tunnel request is still incomplete or the connection was closed.
    if (m_awaitingConnect && !ReadTunnelRequest())
        return;
    ReadFrames();
}

bool StandinHostConnection::ReadTunnelRequest()
{
    const int end = m_incoming.indexOf("\r\n\r\n");
    if (end < 0) {
        // 20000 bytes without a blank line close the connection; fewer bytes wait for more.
        if (m_incoming.size() > MaxConnectRequest)
            Close();
        return false;
    }
    // The request is recorded including its blank line.
    m_server->tunnelRequests.append(m_incoming.left(end + 4));
    m_incoming.remove(0, end + 4);
    m_awaitingConnect = false;
    // With no status set, the tunnel is accepted silently and frames follow.
    if (!m_server->tunnelStatus.isEmpty())
        Send(m_server->tunnelStatus + "\r\n\r\n");
    return true;
}

void StandinHostConnection::ReadFrames()
{
    while (m_incoming.size() >= 4) {
        const quint32 length = qFromBigEndian<quint32>(m_incoming.constData());
        // A body announced above 16 MiB closes the connection.
        if (length > MaxFrame) {
            Close();
            return;
        }
        if (quint32(m_incoming.size() - 4) < length)
            return;
        const QByteArray body = m_incoming.mid(4, int(length));
        m_incoming.remove(0, int(length) + 4);
        if (body == KeepAliveText) {
            ++m_server->keepAliveEchoes;
            continue;
        }

        StandinHostRequest request;
        request.connection = this;
        const QByteArray plain = StandinCipher::Open(body);
        QDataStream in(plain);
        in.setVersion(WireStreamVersion);
        in >> request.marker >> request.uuid >> request.command >> request.version >> request.accountId;
        // Under another key a frame opens to noise, which the marker tells.
        if (in.status() != QDataStream::Ok || request.marker != PacketMarker) {
            // An undecipherable frame is counted and skipped, and the connection reads on.
            ++m_server->undecipherable;
            qCWarning(lcStandin) << "host: a frame of" << body.size() << "bytes does not decipher; other keys?";
            continue;
        }
        // The bytes after the header fields become the request's body.
        request.body = plain.mid(int(in.device()->pos()));
        m_server->Received(request);
    }
}
