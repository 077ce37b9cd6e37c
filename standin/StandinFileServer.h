#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <limits>

class QTcpServer;
class QTcpSocket;
class StandinFileConnection;

// The stand-in for one of the service's file servers, on loopback. It
// answers the plain free-space query "GET /space?" and the file-server
// requests (download, upload, delete, size). Uploaded files are kept as the
// ciphertext that arrived, keyed by their remote name, which never becomes
// a path; both directions resume from the whole pieces held. Knobs make it
// deliver in the ways a real network does, break off, or refuse; every
// request is recorded.
//
// A deletion by key needs the key registered for the remote name followed
// by "|" and this server's id; a moderator's deletion needs a token of a
// known moderator and that moderator's value; a broken-off upload may be
// deleted by anyone. Anything else is answered with the unknown-error
// status and the file stays. A size query or a deletion ends its connection
// once answered.
class StandinFileServer : public QObject
{
    Q_OBJECT

public:
    enum class WriteMode {
        Whole, // the reply in one write, the file data in another
        ReplyWithData, // the reply and the file data in one write
        ByteByByte, // one byte per event-loop turn
        RandomChunks, // pieces of random size, one per turn
        Paced, // `paceBytes` every 10 ms
    };
    static constexpr int PieceSize = 16384;

    // A file as the server holds it.
    struct StoredFile
    {
        qint64 size = 0; // plain size the uploader announced
        QByteArray cipher; // the pieces as they arrived
        qint64 uploadTime = 0;
        qint64 lastDownloadTime = 0;
        bool Complete() const { return cipher.size() >= CipherSize(size); }
    };
    // One request as it arrived, header and arguments decoded.
    struct Request
    {
        qint8 format = 0;
        double version = 0;
        qint32 accountId = 0;
        qint8 accountFlags = 0;
        QByteArray machineHash;
        qint8 command = 0;
        qint64 fileSize = 0; // download: total; upload: size
        qint64 offset = 0; // download
        QByteArray digest; // download: access digest; delete: owner token
        QString remoteName;
        QString key; // delete
        qint8 deleteType = 0;
        qint64 value = 0; // delete
    };

    explicit StandinFileServer(QObject *parent = nullptr);
    ~StandinFileServer() override;

    // Listens on 127.0.0.1; port 0 picks a free one. Returns the port, or 0.
    quint16 Listen(quint16 port = 0);
    quint16 Port() const;
    // Stops listening, so that connections to the port are refused.
    void Refuse();
    // Closes every open connection.
    void CloseConnections();
    // Reads on after `readStopsAfterRequests`: what waits on every
    // connection, in the order they were accepted.
    void ResumeReading();

    // The bytes a file of `size` plain bytes takes as pieces.
    static qint64 CipherSize(qint64 size);
    // Stores `plain` as an uploaded file would be held, enciphered under
    // `key` and `iv` piece by piece (the last padded as `lastPiecePadding`
    // says).
    void Store(const QString &remoteName, const QByteArray &plain, const QByteArray &key, const QByteArray &iv);
    // The plain bytes of a stored file, deciphered under `key` and `iv`.
    QByteArray Plain(const QString &remoteName, const QByteArray &key, const QByteArray &iv) const;

    // Knobs
    qint64 freeSpace = Q_INT64_C(1) << 40;
    // The free space named for one query text (a server's remote-name
    // prefix), so that one listener can stand for several servers.
    QHash<QByteArray, qint64> freeSpaceByQuery;
    QByteArray spaceReply; // sent instead of the free space when not empty
    bool silent = false; // takes queries and requests and never answers them
    // Answers only so many requests, and takes the later ones as `silent`
    // does; -1 all.
    int answeredRequests = -1;
    WriteMode writeMode = WriteMode::Whole;
    int paceBytes = 64 * 1024;
    // After so many bytes of file data sent (download) or received (upload)
    // on one connection the connection is closed; -1 never. Applies once
    // unless `closeEveryTime`.
    qint64 closeAfterBytes = -1;
    bool closeEveryTime = false;
    QHash<qint8, quint8> replyStatus; // a chosen status per command
    static constexpr qint64 NoOverride = std::numeric_limits<qint64>::min();
    qint64 uploadHeldOverride = NoOverride; // the upload reply names this count instead
    QByteArray replyPrefix; // sent before every reply (replies the client does not know)
    int replyDelay = 0; // ms before each reply goes out
    // Store() fills the last piece's padding with bytes of this value
    // instead of their count, so that the file ends wrongly; -1: the count.
    int lastPiecePadding = -1;
    bool withholdData = false; // answers downloads and sends none of their data
    // Once it has answered so many requests, it takes nothing more from its
    // connections, as a server stopped then would: what clients send waits
    // in the buffers until ResumeReading(). -1 never.
    int readStopsAfterRequests = -1;
    // Drops an upload's last piece when it arrives, so that it holds all
    // but that piece; once.
    bool dropLastPiece = false;
    // Keeps no more of an upload than this many bytes, as whole pieces: the
    // rest is taken and lost when its last byte arrives, so that every
    // upload request after the first round is answered with the same count.
    // -1 keeps all.
    qint64 uploadKeeps = -1;
    qint32 serverId = 0; // the id the login answer gives this server
    QHash<QString, QString> deleteKeys; // remote name -> the deletion key of its upload
    QHash<QString, qint64> moderators; // login -> the moderator value its deletions carry

    // Records and storage
    QHash<QString, StoredFile> files;
    QList<Request> requests;
    QList<QByteArray> spaceQueries; // the text after "GET /space?", in order
    int connectionsAccepted = 0;
    QStringList deletions; // remote names deleted, in order
    int connectionsOpen = 0;
    int mostConnectionsOpen = 0; // the most open at any one time

signals:
    // An upload's last byte arrived: the file can be downloaded whole.
    void stored(const QString &remoteName);

private:
    friend class StandinFileConnection;

    bool ReadingStopped() const { return readStopsAfterRequests >= 0 && requests.size() >= readStopsAfterRequests; }

    QTcpServer *m_server;
    QList<StandinFileConnection *> m_connections;
};
