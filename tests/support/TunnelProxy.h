#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

class QTcpServer;
class QTcpSocket;

// An HTTP proxy on loopback: a CONNECT request opens a tunnel to the port it
// names on this machine, whatever the name, and any other request is
// answered by the proxy itself with "proxied" (the program asks no proxy for
// a loopback address).
// With a challenge set, a request without credentials is answered 407 with
// that challenge. Port 0, knobs, records, no threads.
class TunnelProxy : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray line; // "CONNECT 127.0.0.1:443 HTTP/1.1", "GET http://... HTTP/1.1"
        QByteArray authorization; // its Proxy-Authorization, if any
    };

    explicit TunnelProxy(QObject *parent = nullptr);
    quint16 Listen(); // on 127.0.0.1; returns the port, or 0

    // Knobs
    QByteArray challenge; // such as "Basic realm=\"proxy\""

    // Records
    QList<Request> requests;

private:
    void Read(QTcpSocket *client, QByteArray *received);
    void Tunnel(QTcpSocket *client, const QByteArray &place);

    QTcpServer *m_server;
};
