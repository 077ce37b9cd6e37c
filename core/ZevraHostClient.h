#pragma once

#include "core/ZevraHostPacket.h"

#include <QAbstractSocket>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

template<typename T>
class Singleton;

// The program's one connection to the service's host server. Requests go out
// as length-prefixed enciphered frames; answers reach the callback stored
// under their request id; the server's pushes and keep-alives are handled
// here. Requests made while not connected wait until the connection is back,
// tried 100 ms after a loss and then at growing intervals, followed by a
// silent login.
class ZevraHostClient : public QObject
{
    Q_OBJECT

public:
    enum class ConnectionState : int {
        Connecting = 1,
        Connected = 2,
        Retrying = 3,
        Disconnected = 4,
    };
    enum PushCode : quint8 {
        ForceLogoutPush = 0xC0,
        TransferPush = 0xC1,
        PointsPush = 0xC2,
    };
    enum LoginStatus {
        UnknownError = 0,
        LoggedIn = 1,
        ConnectionError = 2,
        MissingCredentials = 3,
        UnknownUser = 4,
        WrongPassword = 5,
        Maintenance = 6,
        TooManySessions = 7,
    };
    Q_ENUM(LoginStatus)

    using CallbackFunc = std::function<void(ZevraHostPacket)>;

    // Frames announcing more than this are taken for a broken connection.
    static constexpr quint32 MaxFrameSize = 16 * 1024 * 1024;

    static ZevraHostClient *instance();
    // For tests: drops the client, so that the next instance() builds and
    // connects a fresh one.
    static void ResetInstance();
    // The ports one connection attempt tries, in order.
    static QList<int> CandidatePorts();

    // Where the whole frames at the front of what has arrived end; tooLong
    // when the frame after them announces more than MaxFrameSize.
    static int WholeFrames(const QByteArray &incoming, bool &tooLong);

    // Forgets every request made by parent, sent or waiting, so that none of
    // its callbacks runs later.
    void CancelRequestsForParent(void *parent);

    // After a successful login the next loss is retried quickly again.
    void ResetReconnectDelay();

    // The reason of the last failed attempt.
    QAbstractSocket::SocketError LastError() const { return m_lastError; }
    QString LastErrorString() const { return m_lastErrorString; }

signals:
    void error();
    void forceLogout();

public slots:
    // Both may be called from any thread.
    void Request(void *Parent, ZevraHostPacket req, const ZevraHostClient::CallbackFunc &f);
    void Request(void *Parent, ZevraHostPacket req);

private slots:
    void readyRead();
    void handleConnected();
    void handleDisconnected();
    void handleError(QAbstractSocket::SocketError socketError);
    void Connect();

private:
    struct RequestHolder
    {
        void *parent = nullptr;
        ZevraHostPacket packet;
        CallbackFunc callback;
    };

    ZevraHostClient();
    ~ZevraHostClient() override;
    Q_DISABLE_COPY(ZevraHostClient)
    friend class Singleton<ZevraHostClient>;

    void ConnectToFirstPort();
    // Gives up the current attempt as if the socket had reported the error.
    void FailAttempt(QAbstractSocket::SocketError socketError, const QString &text);
    void ScheduleConnect();
    int NextReconnectDelay();
    void Established();
    bool ReadTunnelReply();
    void ReadFrames();
    // False for a frame that does not decipher.
    bool HandleFrame(const QByteArray &frame);
    void HandlePush(ZevraHostPacket &push);
    void SendFrame(const ZevraHostPacket &packet);
    void Relogin();

    ConnectionState state = ConnectionState(0);
    QList<int> ports;
    QTcpSocket socket;
    bool reconnecting = false;
    bool everConnected = false;
    QMutex mutex;
    QList<RequestHolder> pending;
    QHash<QUuid, RequestHolder> requests;

    bool m_tunnelling = false;
    QByteArray m_incoming;
    QByteArray m_frames; // whole frames taken from m_incoming, not yet handled
    int m_framesRead = 0;
    QTimer m_setupTimer; // bounds the connection and the tunnel set-up
    QTimer m_retryTimer; // the next connection attempt
    int m_reconnectDelay = 0; // the last delay used, 0 after a login
    int m_attempt = 0; // tells errors of an abandoned attempt from current ones
    QAbstractSocket::SocketError m_lastError = QAbstractSocket::UnknownSocketError;
    QString m_lastErrorString;
};

Q_DECLARE_METATYPE(ZevraHostClient::CallbackFunc)
