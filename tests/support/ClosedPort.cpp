#include "ClosedPort.h"

#include <QTcpServer>

quint16 ClosedPort()
{
    // Free a moment ago; the system hands out ports in turn, so it stays
    // free for the test.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}
