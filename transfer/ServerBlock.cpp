/*
 * Decodes the login answer's server block: it reads one leading byte, then appends a Server for
 * each record until the stream ends or a read fails.
 */
#include "ServerBlock.h"

#include "core/WireFormat.h"

#include <QDataStream>

QList<Server> ParseServerBlock(const QByteArray &block)
{
    QList<Server> servers;
    QDataStream in(block);
    in.setVersion(WireStreamVersion);
    qint8 leading;
    in >> leading;
    // An empty block fails the leading read, so the list stays empty.
    while (in.status() == QDataStream::Ok && !in.atEnd()) {
        Server server;
        // Read as fixed 32-bit wire fields, then stored in the int members.
        qint32 id, uploadLimit, downloadLimit;
        in >> id >> server.address >> server.spaceQuery >> server.uploadEnabled >> server.downloadEnabled >> uploadLimit
            >> downloadLimit >> server.freeSpace;
        if (in.status() != QDataStream::Ok)
            break;
        server.id = id;
        server.uploadLimit = uploadLimit;
        server.downloadLimit = downloadLimit;
        servers.append(server);
    }
    return servers;
}
