#pragma once

#include <QByteArray>
#include <QtGlobal>

// The replies of the stand-in file server as they travel: a 4-byte length,
// then a byte the client skips, the command, the status and the arguments.
// Kept apart from the connection so that tests and the fuzz seeds write
// replies the way the server does.
class StandinFileReply
{
public:
    static QByteArray Encode(qint8 command, quint8 status, const QByteArray &arguments = QByteArray());
    // One number argument as the replies carry it.
    static QByteArray Number(qint64 value);
};
