#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

// A web site on loopback whose answers are whole byte strings set by the
// test, over plain TCP or TLS: the answers no well-behaved site gives (two
// lengths, cut framing, a connection kept or cut without TLS's closing
// message). Port 0, knobs, records, no threads.
class RawWebSite : public QObject
{
    Q_OBJECT

public:
    // How a connection ends once its answer was written.
    enum class End {
        Close, // closed, over TLS with its closing message
        Abort, // cut off, over TLS without its closing message
        KeepOpen, // left open for the client to close
    };

    explicit RawWebSite(QObject *parent = nullptr);

    // Serves TLS with this certificate from now on.
    void UseTls(const QSslCertificate &certificate, const QSslKey &key);
    // Listens on 127.0.0.1; returns the port, or 0.
    quint16 Listen();
    // An address on the site, https once UseTls was called; `host` names it
    // through a proxy, which brings every name here.
    QUrl Url(const QString &path = QStringLiteral("/page"), const QString &host = QStringLiteral("127.0.0.1")) const;

    // Knobs
    QList<QByteArray> answers; // answered in turn, the last one from then on
    End end = End::Close;

    // Records
    QList<QByteArray> requests; // each request's header, as it came
    int connections = 0; // taken, and over TLS made secure
    int closedByClient = 0; // connections the client closed while the site kept them

private:
    void Read(QTcpSocket *socket, QByteArray *received);

    QTcpServer *m_server;
    QSslCertificate m_certificate;
    QSslKey m_key;
};
