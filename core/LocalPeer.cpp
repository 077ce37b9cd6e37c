/*
 * One channel exists per id. The constructor either finds a listening instance and becomes a
 * client, or removes a stale socket and listens itself. A client sends one length-prefixed frame
 * per connection and waits for a one-byte acknowledgement. The listener decodes frames as they
 * arrive, acknowledges them and drops repeats; it either emits each message or appends it to
 * m_held while messages are held or earlier ones still wait. releaseMessages queues
 * emitHeldMessages, which drains the list in arrival order.
 */
#include "LocalPeer.h"

#include "core/Logging.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QtEndian>

namespace {
// The listener writes back this single byte once it has taken a whole frame, and sendMessage
// succeeds only on receiving it.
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
    // The lock covers the probe and the listen below, and is released when the constructor
    // returns. If locking fails, the failure is logged and the start goes on without the lock.
    if (!lock.lock())
        qCWarning(lcStartup) << "Cannot lock the instance channel in" << folder << "; error" << lock.error();

    QLocalSocket probe;
    probe.connectToServer(m_serverName);
    // The probe waits up to one second for a listener. A listener that answers makes this instance
    // a client with no server of its own.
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

QByteArray LocalPeer::EncodeMessage(const QString &message)
{
    const QByteArray text = message.toUtf8();
    // A longer text gives an empty array, which sendMessage refuses to send.
    if (text.size() > MaxMessageSize)
        return QByteArray();
    QByteArray frame(HeaderSize, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(text.size()), frame.data());
    return frame + text;
}

LocalPeer::Frame LocalPeer::DecodeMessage(const QByteArray &bytes, QString &message, int &frameSize)
{
    if (bytes.size() < HeaderSize)
        return Frame::Incomplete;
    const quint32 size = qFromBigEndian<quint32>(bytes.constData());
    // The size is checked before waiting for the body, so a frame announcing 200000 bytes is
    // refused at once instead of being waited on.
    if (size > quint32(MaxMessageSize))
        return Frame::Refused;
    // For example, with a header announcing 5 and only 3 bytes after it, 4 + 5 > 7 and the frame
    // is still Incomplete.
    if (bytes.size() < HeaderSize + int(size))
        return Frame::Incomplete;
    message = QString::fromUtf8(bytes.constData() + HeaderSize, int(size));
    frameSize = HeaderSize + int(size);
    return Frame::Complete;
}

bool LocalPeer::sendMessage(const QString &message, int timeout)
{
    const QByteArray frame = EncodeMessage(message);
    if (!m_client || frame.isEmpty()) {
        qCWarning(lcStartup) << "No message of" << message.toUtf8().size() << "bytes goes to another instance";
        return false;
    }

    // One deadline spans connecting, writing and awaiting the answer, so the whole exchange shares
    // a single `timeout`.
    QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(int(deadline.remainingTime()))) {
        qCWarning(lcStartup) << "The running instance cannot be reached:" << socket.errorString();
        return false;
    }

    socket.write(frame);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    }
    if (!socket.waitForReadyRead(int(deadline.remainingTime()))) {
        qCWarning(lcStartup) << "The running instance did not answer in time:" << socket.errorString();
        return false;
    }
    // Any answer other than the acknowledgement byte counts as failure.
    return socket.read(1) == QByteArray(1, Acknowledged);
}

void LocalPeer::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Each socket deletes itself once its peer disconnects, so no list of sockets is kept.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
    }
}

void LocalPeer::readMessage(QLocalSocket *socket)
{
    QString message;
    int frameSize = 0;
    // The data is peeked rather than read, so a partial frame stays in the socket until a later
    // readyRead completes it. Only a Complete frame is skipped.
    switch (DecodeMessage(socket->peek(HeaderSize + MaxMessageSize), message, frameSize)) {
    case Frame::Incomplete: return;
    case Frame::Refused:
        qCWarning(lcStartup) << "Refused a message of more than" << MaxMessageSize << "bytes from another instance";
        socket->abort();
        return;
    case Frame::Complete: socket->skip(frameSize); break;
    }
    // Acknowledge first: the receiver may take a while over the message.
    socket->write(QByteArray(1, Acknowledged));
    socket->flush();
    // Each connection carries one message, and nothing after the first frame is read.
    socket->disconnectFromServer();
    if (IsRepeat(message)) {
        qCInfo(lcStartup) << "Ignored a message that arrived again within" << m_repeatInterval << "ms";
        return;
    }
    // A message also queues while earlier ones wait, so one arriving between release and the
    // queued emit does not overtake them.
    if (m_holding || !m_held.isEmpty()) {
        m_held.append(message);
        return;
    }
    emit messageReceived(message);
}

void LocalPeer::holdMessages()
{
    m_holding = true;
}

void LocalPeer::releaseMessages()
{
    m_holding = false;
    if (!m_held.isEmpty())
        QMetaObject::invokeMethod(this, &LocalPeer::emitHeldMessages, Qt::QueuedConnection);
}

void LocalPeer::ignoreRepeatsWithin(int ms)
{
    m_repeatInterval = ms;
    m_recent.clear();
    // Restarting the clock together with clearing the table keeps every stored time on the same
    // clock.
    m_clock.start();
}

bool LocalPeer::IsRepeat(const QString &message)
{
    if (m_repeatInterval <= 0)
        return false;
    const qint64 now = m_clock.elapsed();
    for (auto it = m_recent.begin(); it != m_recent.end();) {
        // Old entries are purged first. With a 500 ms interval, a text noted at 100 is forgotten
        // at 600 and counts as new again.
        if (now - it.value() >= m_repeatInterval)
            it = m_recent.erase(it);
        else
            ++it;
    }
    // A digest stands for the text: a message may be long.
    const QByteArray digest = QCryptographicHash::hash(message.toUtf8(), QCryptographicHash::Sha256);
    // A repeat does not refresh its time, so the interval runs from the arrival that was passed
    // on.
    if (m_recent.contains(digest))
        return true;
    m_recent.insert(digest, now);
    return false;
}

void LocalPeer::stopListening()
{
    // Closing frees the name, while the server object stays for resumeListening.
    if (m_server)
        m_server->close();
}

void LocalPeer::resumeListening()
{
    // Only a closed listener listens again; a client has no server, so this does nothing for it.
    if (m_server && !m_server->isListening() && !m_server->listen(m_serverName))
        qCWarning(lcStartup) << "Cannot listen for other instances:" << m_server->errorString();
}

void LocalPeer::emitHeldMessages()
{
    // A receiver may run an event loop in which more messages arrive: they
    // join the end of the list.
    while (!m_holding && !m_held.isEmpty())
        emit messageReceived(m_held.takeFirst());
}
