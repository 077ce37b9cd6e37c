#pragma once

#include <QTcpSocket>

// A loopback port whose listener never accepts and whose queue is already
// full, so a connection to it neither succeeds nor fails.
class SilentPort
{
public:
    SilentPort();
    ~SilentPort();
    quint16 port() const { return m_port; }

private:
    Q_DISABLE_COPY(SilentPort)

    int m_fd = -1;
    quint16 m_port = 0;
    QTcpSocket m_filler;
};
