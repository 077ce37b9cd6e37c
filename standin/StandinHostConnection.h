#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

class QTcpSocket;
class StandinHostServer;

// One client connection of the stand-in host server: reads the optional
// CONNECT request and the client's frames, and writes frames the way the
// server's knobs say.
class StandinHostConnection : public QObject
{
    Q_OBJECT

public:
    StandinHostConnection(QTcpSocket *socket, StandinHostServer *server, bool tunnel);

    // A frame whose body is the sealed plain bytes.
    void SendFrame(const QByteArray &plain);
    void SendKeepAlive();
    void Send(const QByteArray &bytes);
    void Flush();
    void Close();

private:
    void readyRead();
    bool ReadTunnelRequest();
    void ReadFrames();
    void Write(const QByteArray &bytes);
    void Pace();

    QTcpSocket *m_socket;
    StandinHostServer *m_server;
    bool m_awaitingConnect;
    QByteArray m_incoming;
    QByteArray m_held;
    QByteArray m_outgoing;
    QTimer m_pacer;
};
