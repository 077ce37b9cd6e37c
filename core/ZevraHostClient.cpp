#include "ZevraHostClient.h"

#include "core/Global.h"
#include "core/HostCrypto.h"
#include "core/Logging.h"
#include "core/ServiceConfig.h"
#include "core/Singleton.h"
#include "core/UserAuth.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QThread>
#include <QtEndian>

namespace {
const int MaxTunnelReply = 16 * 1024;
const QByteArray KeepAliveFrame = QByteArray::fromHex("00000009") + "KeepAlive";
Singleton<ZevraHostClient> g_client;

// Stores a pushed amount, unless it is cut short or negative.
template<typename T>
void ReadCount(ZevraHostPacket &push, T &destination)
{
    T value = -1;
    push >> value;
    if (push.ReadStream().status() == QDataStream::Ok && value >= 0)
        destination = value;
}
} // namespace

ZevraHostClient *ZevraHostClient::instance()
{
    return g_client.Get();
}

void ZevraHostClient::ResetInstance()
{
    g_client.Reset();
}

QList<int> ZevraHostClient::CandidatePorts()
{
    QList<int> candidates = ServiceConfig::HostFallbackPorts();
    candidates.prepend(ServiceConfig::HostPort());
    QList<int> unique;
    for (int port : qAsConst(candidates)) {
        if (!unique.contains(port))
            unique.append(port);
    }
    return unique;
}

ZevraHostClient::ZevraHostClient()
{
    qRegisterMetaType<CallbackFunc>("CallbackFunc");
    qRegisterMetaType<ZevraHostPacket>("ZevraHostPacket");

    connect(&socket, &QTcpSocket::connected, this, &ZevraHostClient::handleConnected);
    connect(&socket, &QTcpSocket::disconnected, this, &ZevraHostClient::handleDisconnected);
    connect(&socket, &QTcpSocket::readyRead, this, &ZevraHostClient::readyRead);
    // The socket may not take a new connection from inside its own error
    // signal, so errors are handled from the event loop; those of an attempt
    // given up meanwhile are ignored.
    connect(&socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError socketError) {
        m_lastErrorString = socket.errorString();
        const int attempt = m_attempt;
        QMetaObject::invokeMethod(
            this,
            [this, attempt, socketError] {
                if (attempt == m_attempt)
                    handleError(socketError);
            },
            Qt::QueuedConnection);
    });
    m_setupTimer.setSingleShot(true);
    connect(&m_setupTimer, &QTimer::timeout, this,
        [this] { FailAttempt(QAbstractSocket::SocketTimeoutError, tr("The connection timed out")); });
    // One timer for every reason to try again, so that requests made while
    // the connection is down never add attempts of their own.
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &ZevraHostClient::Connect);
    // The client is made by its first user, who expects it on its way.
    Connect();
}

ZevraHostClient::~ZevraHostClient()
{
    socket.disconnect(this);
    socket.abort();
}

void ZevraHostClient::Connect()
{
    if (state == ConnectionState::Connecting || state == ConnectionState::Connected)
        return;
    m_retryTimer.stop();
    // A socket left half-way by an error would ignore the new connection.
    {
        const QSignalBlocker blocker(socket);
        socket.abort();
    }
    if (everConnected)
        reconnecting = true;
    ports = CandidatePorts();
    state = ConnectionState::Connecting;
    ConnectToFirstPort();
}

void ZevraHostClient::ConnectToFirstPort()
{
    ++m_attempt;
    m_tunnelling = false;
    m_incoming.clear();
    m_frames.clear();
    m_framesRead = 0;
    m_setupTimer.start(ServiceConfig::HostConnectTimeout());
    socket.connectToHost(ServiceConfig::HostName(), quint16(ports.value(0)));
}

void ZevraHostClient::FailAttempt(QAbstractSocket::SocketError socketError, const QString &text)
{
    {
        const QSignalBlocker blocker(socket);
        socket.abort();
    }
    ++m_attempt;
    m_lastErrorString = text;
    handleError(socketError);
}

void ZevraHostClient::handleError(QAbstractSocket::SocketError socketError)
{
    qCWarning(lcHost) << "Host connection on port" << ports.value(0) << "failed:" << m_lastErrorString;
    m_lastError = socketError;
    m_setupTimer.stop();

    if (state == ConnectionState::Connecting && ports.size() > 1) {
        ports.removeFirst();
        {
            const QSignalBlocker blocker(socket);
            socket.abort();
        }
        ConnectToFirstPort();
        return;
    }
    if (!reconnecting && state == ConnectionState::Connecting) {
        emit error();
        return;
    }
    state = ConnectionState::Retrying;
    ScheduleConnect();
}

void ZevraHostClient::handleDisconnected()
{
    // A connection lost while it is being set up is one failed attempt; its
    // error moves on to the next port.
    if (state == ConnectionState::Connecting)
        return;
    if (state == ConnectionState::Connected)
        qCWarning(lcHost) << "Host connection lost:" << socket.errorString();
    state = ConnectionState::Disconnected;
    if (everConnected)
        reconnecting = true;
    ScheduleConnect();
}

void ZevraHostClient::ScheduleConnect()
{
    if (m_retryTimer.isActive())
        return;
    const int delay = NextReconnectDelay();
    qCInfo(lcHost) << "Next host connection attempt in" << delay << "ms";
    m_retryTimer.start(delay);
}

int ZevraHostClient::NextReconnectDelay()
{
    // The first attempt after a loss comes quickly; while the service stays
    // away the delays double up to a bound, so that a service coming back
    // after an outage does not meet every client at full rate.
    const int first = qMax(1, ServiceConfig::ReconnectDelay());
    const int longest = qMax(first, ServiceConfig::ReconnectDelayMax());
    if (m_reconnectDelay == 0) {
        m_reconnectDelay = first;
        return first;
    }
    m_reconnectDelay = int(qMin(qint64(longest), 2 * qint64(m_reconnectDelay)));
    // Spread over the last quarter, so that clients cut off together do not
    // come back together.
    return m_reconnectDelay - int(QRandomGenerator::global()->bounded(m_reconnectDelay / 4 + 1));
}

void ZevraHostClient::ResetReconnectDelay()
{
    m_reconnectDelay = 0;
}

void ZevraHostClient::handleConnected()
{
    if (ports.value(0) != ServiceConfig::TunnelPort()) {
        Established();
        return;
    }
    // Through the proxy, frames start only after its reply.
    m_tunnelling = true;
    m_setupTimer.start(ServiceConfig::TunnelTimeout());
    socket.write("CONNECT " + ServiceConfig::TunnelTarget().toLatin1()
        + " HTTP/1.1\r\nHost: " + ServiceConfig::HostName().toLatin1() + "\r\n\r\n");
}

void ZevraHostClient::Established()
{
    m_setupTimer.stop();
    state = ConnectionState::Connected;
    everConnected = true;
    ServiceConfig::SetHostPort(ports.value(0));

    QList<QUuid> unanswered;
    {
        QMutexLocker locker(&mutex);
        unanswered = requests.keys();
    }
    QList<RequestHolder> waiting;
    waiting.swap(pending);
    for (const RequestHolder &holder : qAsConst(waiting))
        Request(holder.parent, holder.packet, holder.callback);

    if (reconnecting) {
        reconnecting = false;
        Relogin();
    }

    // Answers lost with the old connection would never come: ask again,
    // under the same ids.
    for (const QUuid &id : qAsConst(unanswered)) {
        ZevraHostPacket packet;
        {
            QMutexLocker locker(&mutex);
            const auto found = requests.constFind(id);
            if (found == requests.constEnd())
                continue;
            packet = found->packet;
        }
        SendFrame(packet);
    }
}

void ZevraHostClient::Relogin()
{
    auto *auth = new UserAuth();
    auth->silent = true;
    connect(auth, &UserAuth::loginStatus, auth, &QObject::deleteLater);
    auth->Login();
}

void ZevraHostClient::Request(void *Parent, ZevraHostPacket req)
{
    Request(Parent, std::move(req), CallbackFunc());
}

void ZevraHostClient::Request(void *Parent, ZevraHostPacket req, const CallbackFunc &f)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, Parent, req, f] { Request(Parent, req, f); }, Qt::QueuedConnection);
        return;
    }
    if (state == ConnectionState::Connected && socket.isWritable()) {
        if (req.uuid.isNull())
            req.uuid = req.HeaderId();
        if (f) {
            QMutexLocker locker(&mutex);
            requests.insert(req.uuid, RequestHolder { Parent, req, f });
        }
        SendFrame(req);
        return;
    }
    pending.append(RequestHolder { Parent, req, f });
    if (state != ConnectionState::Connecting)
        handleDisconnected();
}

void ZevraHostClient::SendFrame(const ZevraHostPacket &packet)
{
    const QByteArray body
        = (packet.flags & ZevraHostPacket::EncryptOnSend) ? HostCrypto::Encrypt(packet.data) : packet.data;
    char length[4];
    qToBigEndian(quint32(body.size()), length);
    socket.write(QByteArray(length, 4) + body);
}

void ZevraHostClient::CancelRequestsForParent(void *parent)
{
    QMutexLocker locker(&mutex);
    for (auto it = requests.begin(); it != requests.end();) {
        if (it->parent == parent)
            it = requests.erase(it);
        else
            ++it;
    }
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                      [parent](const RequestHolder &holder) { return holder.parent == parent; }),
        pending.end());
}

void ZevraHostClient::readyRead()
{
    m_incoming += socket.readAll();
    if (m_tunnelling) {
        if (!ReadTunnelReply())
            return;
        Established();
    }
    if (state == ConnectionState::Connected)
        ReadFrames();
}

bool ZevraHostClient::ReadTunnelReply()
{
    const int end = m_incoming.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_incoming.size() > MaxTunnelReply)
            FailAttempt(QAbstractSocket::ProxyProtocolError, tr("The proxy sent no proper reply"));
        return false;
    }
    const QByteArray statusLine = m_incoming.left(m_incoming.indexOf("\r\n"));
    m_incoming.remove(0, end + 4);
    m_tunnelling = false;
    static const QRegularExpression success(QStringLiteral("^HTTP/\\d\\.\\d 2\\d\\d( |$)"));
    if (!success.match(QString::fromLatin1(statusLine)).hasMatch()) {
        FailAttempt(QAbstractSocket::ProxyConnectionRefusedError,
            tr("The proxy refused the connection: %1").arg(QString::fromLatin1(statusLine)));
        return false;
    }
    return true;
}

int ZevraHostClient::WholeFrames(const QByteArray &incoming, bool &tooLong)
{
    int end = 0;
    tooLong = false;
    while (incoming.size() - end >= 4) {
        const quint32 length = qFromBigEndian<quint32>(incoming.constData() + end);
        if (length > MaxFrameSize) {
            tooLong = true;
            break;
        }
        if (quint32(incoming.size() - end - 4) < length)
            break;
        end += 4 + int(length);
    }
    return end;
}

void ZevraHostClient::ReadFrames()
{
    // The whole frames are moved out of the buffer in one piece: taking them
    // off its front one at a time costs a shift of the rest for each.
    bool oversized = false;
    const int end = WholeFrames(m_incoming, oversized);
    if (oversized)
        qCWarning(lcHost) << "The host announced a frame of more than" << MaxFrameSize << "bytes: connection dropped";
    m_frames.append(m_incoming.constData(), end);
    m_incoming.remove(0, end);
    if (oversized) {
        m_incoming.clear();
        socket.abort();
    }

    // The read position is the object's: a callback may run an event loop
    // in which this runs again and goes on with the frames that follow.
    // Refused frames are logged once per pass: a flood of them must not
    // flood the log.
    int refused = 0;
    int refusedSize = 0;
    while (m_framesRead < m_frames.size()) {
        const quint32 length = qFromBigEndian<quint32>(m_frames.constData() + m_framesRead);
        const QByteArray frame = m_frames.mid(m_framesRead, 4 + int(length));
        m_framesRead += frame.size();
        if (frame == KeepAliveFrame) {
            if (socket.state() == QAbstractSocket::ConnectedState)
                socket.write(frame);
        } else if (!HandleFrame(frame.mid(4))) {
            ++refused;
            refusedSize = int(length);
        }
    }
    if (refused == 1)
        qCWarning(lcHost) << "Refused a host frame of" << refusedSize << "bytes that does not decipher";
    else if (refused > 1)
        qCWarning(lcHost) << "Refused" << refused << "host frames that do not decipher";
    m_frames.clear();
    m_framesRead = 0;
}

bool ZevraHostClient::HandleFrame(const QByteArray &frame)
{
    ZevraHostPacket packet;
    packet.data = (packet.flags & ZevraHostPacket::DecryptOnReceive) ? HostCrypto::Decrypt(frame) : frame;
    // Cut, damaged or not a message at all: whatever it carried is lost.
    if (packet.data.isEmpty() || packet.ReadStream().status() != QDataStream::Ok)
        return false;
    if (packet.uuid.isNull()) {
        HandlePush(packet);
        return true;
    }

    // The callback runs without the lock, so that it may make or cancel
    // requests, or run an event loop, without blocking the client.
    RequestHolder holder;
    {
        QMutexLocker locker(&mutex);
        holder = requests.take(packet.uuid);
    }
    if (!holder.callback) {
        // An answer to a request given up, or noise from a server that holds
        // other keys: either way nobody is waiting for it.
        qCWarning(lcHost) << "Dropped a host answer that no request waits for";
        return true;
    }
    holder.callback(packet);
    return true;
}

void ZevraHostClient::HandlePush(ZevraHostPacket &push)
{
    quint8 code = 0;
    push >> code;
    if (push.ReadStream().status() != QDataStream::Ok)
        return;
    switch (code) {
    case ForceLogoutPush: emit forceLogout(); break;
    case TransferPush: ReadCount(push, Global::UserAccount.transfer); break;
    case PointsPush: ReadCount(push, Global::UserAccount.points); break;
    default: qCWarning(lcHost) << "Ignored a push with the unknown code" << code; break;
    }
}
