#include "LocalPeer.h"

#include "core/Logging.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QtEndian>

namespace {
const char Acknowledged = 1;
const int HeaderSize = 4; // message length, quint32 big-endian
} // namespace

LocalPeer::LocalPeer(const QString &id, QObject *parent)
    : QObject(parent)
{
    // The runtime folder is the user's own (mode 0700), so no other user can
    // reach the socket or replace it.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    m_serverName = folder + QLatin1Char('/') + id + QLatin1String(".instance");

    // Two instances starting together must not both decide they are first.
    QLockFile lock(m_serverName + QLatin1String(".lock"));
    if (!lock.lock())
        qCWarning(lcStartup) << "Cannot lock the instance channel in" << folder << "; error" << lock.error();

    QLocalSocket probe;
    probe.connectToServer(m_serverName);
    if (probe.waitForConnected(1000)) {
        m_client = true;
        return;
    }

    // Nobody answers: whatever socket file is left belongs to an instance
    // that has crashed.
    QLocalServer::removeServer(m_serverName);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_serverName))
        qCWarning(lcStartup) << "Cannot listen for other instances:" << m_server->errorString();
    connect(m_server, &QLocalServer::newConnection, this, &LocalPeer::acceptConnections);
}

bool LocalPeer::sendMessage(const QString &message, int timeout)
{
    const QByteArray text = message.toUtf8();
    if (!m_client || text.size() > MaxMessageSize) {
        qCWarning(lcStartup) << "No message of" << text.size() << "bytes goes to another instance";
        return false;
    }

    QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(int(deadline.remainingTime()))) {
        qCWarning(lcStartup) << "The running instance cannot be reached:" << socket.errorString();
        return false;
    }

    QByteArray frame(HeaderSize, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(text.size()), frame.data());
    socket.write(frame + text);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    }
    if (!socket.waitForReadyRead(int(deadline.remainingTime()))) {
        qCWarning(lcStartup) << "The running instance did not take the message:" << socket.errorString();
        return false;
    }
    return socket.read(1) == QByteArray(1, Acknowledged);
}

void LocalPeer::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
    }
}

void LocalPeer::readMessage(QLocalSocket *socket)
{
    if (socket->bytesAvailable() < HeaderSize)
        return;
    QByteArray header = socket->peek(HeaderSize);
    const quint32 size = qFromBigEndian<quint32>(header.constData());
    if (size > quint32(MaxMessageSize)) {
        qCWarning(lcStartup) << "Refused a message of" << size << "bytes from another instance";
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < HeaderSize + qint64(size))
        return;
    socket->skip(HeaderSize);
    const QString message = QString::fromUtf8(socket->read(size));
    // Acknowledge first: the receiver may take a while over the message.
    socket->write(QByteArray(1, Acknowledged));
    socket->flush();
    socket->disconnectFromServer();
    emit messageReceived(message);
}
