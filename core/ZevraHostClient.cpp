#include "ZevraHostClient.h"

#include "core/Global.h"
#include "core/HostCrypto.h"
#include "core/Logging.h"
#include "core/ServiceConfig.h"
#include "core/UserAuth.h"

#include <QRegularExpression>
#include <QSignalBlocker>
#include <QThread>
#include <QtEndian>

namespace {
const int ReconnectDelay = 100; // ms
const int MaxTunnelReply = 16 * 1024;
const QByteArray KeepAliveFrame = QByteArray::fromHex("00000009") + "KeepAlive";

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

ZevraHostClient *ZevraHostClient::m_Instance = nullptr;

QMutex &ZevraHostClient::InstanceMutex()
{
    static QMutex mutex;
    return mutex;
}

ZevraHostClient *ZevraHostClient::instance()
{
    QMutexLocker locker(&InstanceMutex());
    if (!m_Instance) {
        m_Instance = new ZevraHostClient;
        m_Instance->Connect();
    }
    return m_Instance;
}

void ZevraHostClient::ResetInstance()
{
    QMutexLocker locker(&InstanceMutex());
    delete m_Instance;
    m_Instance = nullptr;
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
    QTimer::singleShot(ReconnectDelay, this, &ZevraHostClient::Connect);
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
    QTimer::singleShot(ReconnectDelay, this, &ZevraHostClient::Connect);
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

void ZevraHostClient::ReadFrames()
{
    while (m_incoming.size() >= 4) {
        const quint32 length = qFromBigEndian<quint32>(m_incoming.constData());
        if (length > MaxFrameSize) {
            qCWarning(lcHost) << "Host sent a frame of" << length << "bytes, more than allowed; reconnecting";
            m_incoming.clear();
            socket.abort();
            return;
        }
        if (quint32(m_incoming.size() - 4) < length)
            return;
        const QByteArray frame = m_incoming.left(int(length) + 4);
        m_incoming.remove(0, frame.size());
        if (frame == KeepAliveFrame)
            socket.write(frame);
        else
            HandleFrame(frame.mid(4));
    }
}

void ZevraHostClient::HandleFrame(const QByteArray &frame)
{
    ZevraHostPacket packet;
    packet.data = (packet.flags & ZevraHostPacket::DecryptOnReceive) ? HostCrypto::Decrypt(frame) : frame;
    if (packet.data.isEmpty() || packet.ReadStream().status() != QDataStream::Ok) {
        // Cut, damaged or not a message at all: whatever it carried is lost.
        qCWarning(lcHost) << "Refused a host frame of" << frame.size() << "bytes that does not decipher";
        return;
    }
    if (packet.uuid.isNull()) {
        HandlePush(packet);
        return;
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
        return;
    }
    holder.callback(packet);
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
