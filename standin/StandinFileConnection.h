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

private:
    void readyRead();
    bool ReadSpaceQuery();
    void ReadRequests();
    void Handle(const QByteArray &plain);
    void Reply(qint8 command, quint8 status, const QByteArray &arguments = QByteArray(),
        const QByteArray &data = QByteArray());
    // Writes the reply and any file data as the write mode says; with
    // `breakOff` the connection ends once they are out.
    void Send(const QByteArray &reply, const QByteArray &sent, bool breakOff);
    void CloseWhenSent();
    void Pace();
    void ReceiveUpload();
    bool DeletionAllowed(const StandinFileServer::Request &request, bool complete) const;
    // The connection no longer counts as open; once.
    void Closed();

    QTcpSocket *m_socket;
    StandinFileServer *m_server;
    QByteArray m_incoming;
    QByteArray m_outgoing;
    QTimer m_pacer;
    bool m_binary = false; // not the free-space query
    QString m_uploadName; // the upload this connection receives
    qint64 m_dataMoved = 0; // upload bytes received on this connection
    bool m_closeWhenSent = false;
    bool m_counted = true; // counted among the server's open connections
};
