#pragma once

#include "transfer/ByteQueue.h"
#include "transfer/RcTcpSocketHelper.h"

#include <QTcpSocket>

class RateController;

// A socket whose traffic the RateController meters: the user reads from and
// writes to buffers of its own, and the controller moves bytes between them
// and the inner socket that is really connected. In a direction the
// controller does not limit, the user reads from and writes to the inner
// socket as directly as from a plain one, and reads what waits past the
// inner socket's small buffer straight from the network into its own.
class RcTcpSocket : public QTcpSocket
{
    Q_OBJECT

public:
    explicit RcTcpSocket(QObject *parent = nullptr);
    ~RcTcpSocket() override;

    qint64 bytesAvailable() const override;
    qint64 bytesToWrite() const override;
    bool canReadLine() const override;
    void connectToHost(const QString &hostName, quint16 port, OpenMode mode = ReadWrite,
        NetworkLayerProtocol protocol = AnyIPProtocol) override;
    void disconnectFromHost() override;
    void setReadBufferSize(qint64 size) override;

    bool canTransferMore() const;
    qint64 readFromSocket(qint64 maxBytes);
    qint64 writeToSocket(qint64 maxBytes);
    void readAllPendingData();
    // Emits readyRead() when reads pass straight through and bytes wait.
    void announceHeldBytes();

    // The inner socket: the controller reads its buffers and limits.
    RcTcpSocketHelper &innerSocket() { return inner; }

signals:
    void readyToTransfer();

protected:
    qint64 readData(char *data, qint64 maxlen) override;
    qint64 readLineData(char *data, qint64 maxlen) override;
    qint64 writeData(const char *data, qint64 len) override;

private slots:
    void socketStateChanged(QAbstractSocket::SocketState state);
    void _setReadBufferSize(qint64 size);

private:
    // The controller registers and unregisters the socket.
    friend class RateController;

    bool innerHoldsLeftovers() const;
    // Reads up to `maxlen` bytes from the network past the inner socket's
    // buffer, which must be empty; 0 when none wait or the connection ended.
    qint64 receiveDirectly(char *data, qint64 maxlen);
    bool passesDownloads() const;
    bool passesUploads() const;
    void innerBytesWritten();
    qint64 passOutgoing();

    char scratch[10240];
    ByteQueue incoming;
    ByteQueue outgoing;
    RcTcpSocketHelper inner;
    RateController *controller = nullptr; // while registered
};
