#pragma once

#include <QByteArray>

// One file server from the login answer. The address ("host:port,port...")
// and the free-space query stay enciphered until they are used. A default
// server, with id 0, stands for "no server".
struct Server
{
    int id = 0;
    QByteArray address;
    QByteArray spaceQuery;
    bool uploadEnabled = false;
    bool downloadEnabled = false;
    int uploadLimit = 0; // KB/s, 0 or less: none
    int downloadLimit = 0; // KB/s, 0 or less: none
    qint64 freeSpace = 0;
};
