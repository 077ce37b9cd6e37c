#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

class QTcpSocket;
class StandinFileServer;

// One connection to the stand-in file server: the free-space query, or
// length-prefixed enciphered requests with plain replies and unframed file
// data, written as the server's write mode says.
class StandinFileConnection : public QObject
{
    Q_OBJECT

public:
    StandinFileConnection(QTcpSocket *socket, StandinFileServer *server);
    ~StandinFileConnection() override;

    void Close();

private:
    void readyRead();
    bool ReadSpaceQuery();
    void ReadRequests();
    void Handle(const QByteArray &plain);
    // Sends a reply, then for a download `count` bytes of the stored file
    // `name` from `from` on.
    void Reply(qint8 command, quint8 status, const QByteArray &arguments = QByteArray(),
        const QString &name = QString(), qint64 from = 0, qint64 count = 0);
    // Up to `max` bytes of the file data still to send; none once the file
    // is gone.
    QByteArray NextData(qint64 max);
    // Hands the file data to the socket a slice at a time, as it drains.
    void SendSlices();
    void Pace();
    void SentAll();
    void ReceiveUpload();

    QTcpSocket *m_socket;
    StandinFileServer *m_server;
    QByteArray m_incoming;
    QByteArray m_outgoing; // reply bytes the pacer has not sent
    // File data still to send, read from the stored file slice by slice
    // rather than copied whole.
    QString m_sendName;
    qint64 m_sendAt = 0;
    qint64 m_sendEnd = 0;
    QTimer m_pacer;
    bool m_binary = false; // not the free-space query
    QString m_uploadName; // the upload this connection receives
    qint64 m_dataMoved = 0; // upload bytes received on this connection
    bool m_closeWhenSent = false;
};
