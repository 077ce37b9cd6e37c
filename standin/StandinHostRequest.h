#pragma once

#include <QByteArray>
#include <QPointer>
#include <QUuid>

class StandinHostConnection;

// One request as the stand-in host server received it, header decoded.
struct StandinHostRequest
{
    qint8 marker = 0;
    QUuid uuid;
    qint8 command = 0;
    double version = 0;
    qint32 accountId = 0;
    QByteArray body; // the bytes after the header, still encoded
    QPointer<StandinHostConnection> connection;
};
