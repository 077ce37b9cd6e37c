#pragma once

#include <QByteArray>
#include <QDataStream>

class QIODevice;

// One message of the file-server protocol. Built with the connection's
// socket and a command, it writes a request, which goes out enciphered and
// length-prefixed when this object goes out of scope. The replies are read
// by the static functions, which take bytes only.
class ZFSProtocol
{
public:
    enum Command : qint8 { Download = 1, Upload = 2, Delete = 3, Size = 4 };
    enum Status : quint8 { Success = 1, NotFound = 2, Incomplete = 3, Failure = 4, Unknown = 255 };
    // A reply longer than this is no reply: the connection is broken.
    static constexpr int MaxReplySize = 64 * 1024;

    // What a reply says. `values` holds the numbers that follow a success:
    // one for an upload, three for a size.
    struct Reply
    {
        qint8 command = 0;
        quint8 status = 0;
        qint64 values[3] = { 0, 0, 0 };
    };

    ZFSProtocol(QIODevice *socket, Command command);
    ~ZFSProtocol();
    Q_DISABLE_COPY(ZFSProtocol)

    template<typename V>
    ZFSProtocol &operator<<(const V &value)
    {
        stream << value;
        return *this;
    }

    // Reads the whole reply that starts at `*offset` in `buffer` into
    // `reply` and moves `*offset` past it. Returns 1 when a reply was taken,
    // 0 when more bytes are needed, -1 when the bytes cannot be a reply. The
    // caller drops what was taken once, however many replies came: a server
    // may send thousands in one read.
    static int TakeReply(const QByteArray &buffer, int *offset, Reply *reply);
    // Reads the content of one reply; false when it is cut short.
    static bool ParseReply(const QByteArray &content, Reply *reply);

    QIODevice *socket;
    QByteArray data;
    QDataStream stream;
};
