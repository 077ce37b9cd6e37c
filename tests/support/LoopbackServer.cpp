/*
 * Builds the server-list entry of a loopback file server, its host and port passed through
 * HostCrypto::Encrypt.
 */
#include "LoopbackServer.h"

#include "core/HostCrypto.h"

Server LoopbackServer(int id, quint16 port)
{
    Server server;
    server.id = id;
    server.address = HostCrypto::Encrypt(QByteArray("127.0.0.1:") + QByteArray::number(port));
    server.uploadEnabled = server.downloadEnabled = true;
    return server;
}
