#pragma once

#include <QTcpSocket>

// The socket inside an RcTcpSocket that really talks to the network.
class RcTcpSocketHelper : public QTcpSocket
{
    Q_OBJECT
    // The outer socket re-arms this socket's read notification through
    // QAbstractSocket::readData.
    friend class RcTcpSocket;

public:
    using QTcpSocket::QTcpSocket;
};
