#pragma once

#include "standin/StandinHostRequest.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>

class QTcpServer;
class StandinHostConnection;

// The stand-in for the service's host server, on loopback. It decodes and
// records every request, answers through per-command handlers, and has
// knobs for the ways a real connection misbehaves: split or glued writes,
// keep-alives, pushes, delayed or lost answers, closed connections, refused
// ports and an HTTP CONNECT proxy in front of it.
class StandinHostServer : public QObject
{
    Q_OBJECT

public:
    enum class WriteMode {
        Whole, // each send is one write
        ByteByByte, // one byte per event-loop turn
        RandomChunks, // pieces of random size, one per turn
    };
    // What a packet with a null request id, a push, starts with.
    enum PushCode : quint8 {
        ForceLogoutPush = 0xC0,
        TransferPush = 0xC1,
        PointsPush = 0xC2,
    };
    using Handler = std::function<void(const StandinHostRequest &)>;
    // A new upload (command 4) as the client registered it.
    struct UploadRegistration
    {
        QUuid requestId;
        qint32 accountId = 0;
        qint32 serverId = 0;
        QString remoteName;
        QByteArray hashcodeCipher; // field 3 as sent; null in an anonymous session
        QString hashcode; // field 3 deciphered under the account's password; empty when it does not open
        QString password;
        QString deleteKey;
        bool complete = false; // every field was there
    };

    explicit StandinHostServer(QObject *parent = nullptr);
    ~StandinHostServer() override;

    // Listens on 127.0.0.1; port 0 picks a free one. Returns the port, or 0.
    quint16 Listen(quint16 port = 0);
    // The same, for a listener that first plays an HTTP CONNECT proxy.
    quint16 ListenTunnel(quint16 port = 0);
    // Stops listening on the port, so connections to it are refused.
    void Refuse(quint16 port);

    void SetHandler(qint8 command, Handler handler);
    // Answers the request on its connection: the request id, then fields.
    void Answer(const StandinHostRequest &request, const QByteArray &fields);

    // These go to every open connection.
    void SendPacket(const QUuid &id, const QByteArray &fields);
    void PushForceLogout();
    void PushTransfer(qint64 transfer);
    void PushPoints(qint32 points);
    void SendKeepAlive();
    void SendRaw(const QByteArray &bytes);
    void CloseConnections();

    // Collects everything sent until Flush(), which writes it at once.
    void HoldWrites();
    void Flush();

    // Knobs
    WriteMode writeMode = WriteMode::Whole;
    int answerDelay = 0; // ms before each answer goes out
    int dropAnswers = 0; // so many answers are never sent
    QByteArray tunnelStatus = "HTTP/1.1 200 Connection established"; // empty: never reply
    QSet<qint8> echoCommands; // requests of these commands without a handler are answered with their own body
    QHash<qint32, QString> accountPasswords; // by account id: what opens field 3 of an upload registration

    // Records
    QList<StandinHostRequest> requests;
    QList<UploadRegistration> uploads; // every command-4 request, decoded
    QList<QByteArray> tunnelRequests;
    int keepAliveEchoes = 0;
    int undecipherable = 0; // frames that did not open: the client holds other keys
    int connectionsAccepted = 0;
    QList<StandinHostConnection *> connections;

private:
    friend class StandinHostConnection;

    quint16 Open(quint16 port, bool tunnel);
    void Received(const StandinHostRequest &request);
    UploadRegistration ReadUpload(const StandinHostRequest &request) const;

    QList<QTcpServer *> m_listeners;
    QHash<qint8, Handler> m_handlers;
    bool m_holding = false;
};
