/*
 * Opens a raw loopback listener with a backlog of zero on a port the system picks. A filler socket
 * connects to it at once and takes up its queue. The destructor closes the listener.
 */
#include "SilentPort.h"

#include <QHostAddress>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

SilentPort::SilentPort()
{
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), length);
    ::listen(m_fd, 0);
    ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length);
    // Port 0 in the bound address lets the system choose, and getsockname reads back which port it
    // chose, in network order.
    m_port = ntohs(address.sin_port);
    m_filler.connectToHost(QHostAddress::LocalHost, m_port);
    // Waits up to one second, so the filler holds the queue before any test connects.
    m_filler.waitForConnected(1000);
}

SilentPort::~SilentPort()
{
    ::close(m_fd);
}
