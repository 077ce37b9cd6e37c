#pragma once

#include "standin/StandinFileServer.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

class QTcpSocket;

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
    // Reads what the client sent while the server did not read.
    void ReadWaiting() { readyRead(); }

private:
    void readyRead();
    // Whether nothing more is read: the connection was closed by the
    // server, or the server stopped reading.
    bool Stopped() const { return m_closed || m_server->ReadingStopped(); }
    bool ReadSpaceQuery();
    void ReadRequests();
    void Handle(const QByteArray &plain);
    // Sends a reply, then for a download `count` bytes of the stored file
    // `name` from `from` on.
    void Reply(qint8 command, quint8 status, const QByteArray &arguments = QByteArray(),
        const QString &name = QString(), qint64 from = 0, qint64 count = 0);
    // Writes an encoded reply and its file data as the write mode says.
    void Send(qint8 command, const QByteArray &reply, const QString &name, qint64 from, qint64 count);
    // Up to `max` bytes of the file data still to send; none once the file
    // is gone.
    QByteArray NextData(qint64 max);
    // Hands the file data to the socket a slice at a time, as it drains.
    void SendSlices();
    void Pace();
    void SentAll();
    void ReceiveUpload();
    // The upload's bytes are all in: it is stored, unless the server is to
    // lose its last piece.
    void UploadArrived(StandinFileServer::StoredFile &file);
    bool DeletionAllowed(const StandinFileServer::Request &request, bool complete) const;
    // The connection no longer counts as open; once.
    void Closed();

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
    bool m_counted = true; // counted among the server's open connections
    bool m_closed = false; // closed by the server: what is left is not read
};
