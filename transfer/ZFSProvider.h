#pragma once

#include "transfer/AbstractProvider.h"
#include "transfer/ZFSProtocol.h"

#include <QAbstractSocket>
#include <QDateTime>
#include <QList>
#include <QTimer>

#include <memory>

class QTcpSocket;

// The file-server provider: finds a working port of the file server, sends
// enciphered requests, reads the plain replies and moves the file data in
// pieces of 16384 bytes, each enciphered by itself.
class ZFSProvider : public AbstractProvider
{
    Q_OBJECT

public:
    enum State {
        StateConnecting = 0,
        StateConnected = 1,
        StateDownloading = 2,
        StateUploading = 3,
        StateDisconnected = 5,
        StateStopping = 6
    };
    static constexpr int PieceSize = 16384;
    // One piece and the largest padding of the last one.
    static constexpr int MaxPieceSize = PieceSize + 32;
    // An upload keeps at most this much waiting in the socket.
    static constexpr qint64 UploadBacklog = 3932160;
    // An upload reads and enciphers this much at a time.
    static constexpr qint64 UploadBatch = qint64(PieceCipher::Lanes) * PieceSize;
    // A download takes at most this much of its file data at a time, from
    // the socket or from what came with the server's reply, and writes the
    // whole pieces of it at once: larger writes have the page cache ask for
    // larger pages, which a machine short of free memory first compacts, at
    // more cost than the extra calls.
    static constexpr qint64 ReadSlice = 4 * PieceSize;
    // A transfer moves at most about this much between its file and the
    // socket before the event loop serves the window again; the rest
    // follows at once after that.
    static constexpr qint64 EventBudget = 16 * ReadSlice;
    // The one buffer of a transfer: a download's read with the part of a
    // piece the last one left, or an upload's batch with its padding.
    static constexpr qint64 BufferSize = qMax(ReadSlice + MaxPieceSize, UploadBatch + 32);

    ZFSProvider(Task *task, bool rateControlled);
    ~ZFSProvider() override;

    using AbstractProvider::Connect;
    void Disconnect(bool force) override;
    void DownloadFile(const QString &remote, const QString &local) override;
    void UploadFile(const QString &local, const QString &remote) override;
    void DeleteFile(const QString &remoteName, const QString &fileName, QString key, AbstractProvider::DeleteType type,
        qulonglong value) override;
    void GetFileSize(const QString &name) override;
    void Connect(Server &server) override;
    bool Busy() const override;

    bool sendChunk();
    void CloseHandles(bool force);

    // The ports to try for a deciphered server address "host[:port,port...]":
    // those it names, the one it last connected on, the user's setting and
    // the fallbacks, repeats removed; `host` gets the host part.
    static QList<int> CandidatePorts(const QString &address, QString *host);
    // The plain length of a last piece of `plain` bytes as it travels.
    static int PaddedSize(int plain) { return plain + 32 - plain % 32; }

public slots:
    void requestStop() override;
    void readyRead();
    void readyWrite(qint64 written);
    void handleConnected();
    void handleDisconnected();
    void handleError(QAbstractSocket::SocketError socketError);

private:
    // The connection, its port walk and its end (ZFSProvider.cpp).
    void NewSocket();
    void ReleaseSocket();
    void ReleaseClosedSocket();
    void AbortSocket();
    // Ends whatever the socket was doing without a signal: a stop still
    // under way or a connection an error left open must not speak for the
    // next connection.
    void DropConnection();
    // What follows the end of a connection, however it ended.
    void ConnectionGone();
    void ConnectToCurrentPort();
    bool Quitting() const;
    // The outcome of the operation the caller waits for: the connection is
    // closed first, so that its end is no news any more.
    void Finish(bool dataSent);
    void Fail(Error code);

    // The requests and the dispatch of their replies (ZFSProvider.cpp).
    // Sends a request; its reply is the one awaited.
    void Sent(ZFSProtocol::Command command);
    // What the log says about the operation under way.
    QString Situation() const;
    void WaitForReply();
    // Reads up to `budget` bytes and handles every whole reply in them,
    // and the file data that follows a download's.
    void ReadReplies(qint64 budget);
    // Reads or sends on once the event loop has served everything else.
    void ContinueLater();
    void HandleReply(const ZFSProtocol::Reply &reply);
    // A connection lost while a reply or file data was due: what arrived
    // before is read first. True when that ended the operation (completed
    // or reported).
    bool Drain();

    // What a download and an upload share (ZFSProviderTransfer.cpp).
    // The fixed buffer, made when a transfer begins and freed when it ends:
    // a queue holds thousands of tasks that never run at once.
    void MakeBuffers();
    enum class Direction { Download, Upload };
    // What a download and an upload both set up first; false (error emitted)
    // when the task, the names, the connection or the key do not allow it.
    bool PrepareTransfer(const QString &remote, const QString &local, Direction direction);
    void DataMoved();
    // `reason` a local file failed for, with the folder it lies in; the
    // reason alone is kept as the error's cause.
    QString LocalFault(const QString &reason);
    // The folder of the task's local file, as the user's system writes it.
    QString LocalFolder() const;
    // Runs the cipher over the first `length` bytes of the buffer: whole
    // pieces, then the file's last piece of `lastLength` bytes, if any,
    // which its padding may make longer than the others.
    void RunCipher(qint64 length, qint64 lastLength);

    // The download sink (ZFSProviderDownload.cpp).
    // Opens the download's own file at the task's path, or makes it where
    // nothing is; a path that holds anything else gives the task a free
    // name first. False (error emitted) when no file can be opened.
    bool OpenOwnFile();
    // Stops the download, for good until its folder is chosen again: the
    // folder at its path is no longer the one the user chose.
    void FolderReplaced();
    // Takes up to `budget` bytes of file data from the socket, and
    // deciphers and writes every whole piece of it.
    void ReceiveFromSocket(qint64 budget);
    // Deciphers and writes every whole piece in the buffer, and ends the
    // download at the file's end.
    void ReceiveData();
    // The same for file data that came with the reply.
    void ReceiveData(const QByteArray &data);
    // Deciphers and writes the whole pieces held; false when that failed
    // the download.
    bool TakePieces();
    // Whether the deciphered bytes before `end` close with `expected` bytes
    // of padding, each of that value.
    bool ValidPadding(qint64 end, int expected) const;
    // Ends a download that failed in its data: the file is cut back to its
    // last whole piece.
    void FailDownload(Error code, const QString &detail);
    // Writes all of `data` to the download's file; false when the file
    // takes no more, its error then says why.
    bool WriteWhole(const char *data, qint64 length);
    // Why the last write to the file failed, as the user reads it.
    QString WriteFailure();

    // The upload source (ZFSProviderUpload.cpp).
    // Sends the upload request, whose answer names the bytes the server
    // holds: at the start, and again after the last byte.
    void AskHeld();
    // Ends the upload when the server holds it whole, else sends on from
    // the `held` bytes.
    void UploadHeld(qint64 held);
    void UploadedFileChanged();

public:
    // The connection's state and what a size request learnt, which callers
    // and tests read.
    int state = StateDisconnected;
    QString serverAddress; // deciphered, as the server list names it
    QString host;
    QList<int> ports;
    // Made for each connection and freed when it ends.
    QTcpSocket *socket;
    qint64 remoteSize = 0;
    qint64 uploadTime = 0;
    qint64 lastDownloadTime = 0;

private:
    // The connection's own state.
    const bool metered; // the sockets go through the rate controller
    bool continuing = false; // a read or send is posted
    QTimer connectTimer;
    // Bounds the wait for the answer to any request, and for a download's
    // first bytes: a server that keeps the connection and says nothing would
    // hold the task, or a deletion or size query, for good, since no byte
    // moves for the stall check to see.
    QTimer replyTimer;
    QByteArray replies; // reply bytes not yet whole
    // From Connect(Server&) until finished() or error(): a connection that
    // ends meanwhile is an error the caller must hear.
    bool awaitingOutcome = false;
    int request = 0; // the command of the last request sent, 0 before any
    bool answered = false; // its reply has come
    qint64 receivedBytes = 0; // bytes read on this connection
    qint64 sentBytes = 0; // bytes of file data sent on this connection

    // The transfer's state.
    qint64 written = 0; // plain bytes of the download in the file
    QString uploadRemote; // the upload's name on the server
    qint64 uploadSize = 0; // the upload's size when it began
    QDateTime uploadModified; // and its modification time
    // The count the server held when the upload's last round began; -1
    // before the first answer of this connection.
    qint64 roundFrom = -1;
    // Whether data has moved in this attempt: only then does the task's
    // count of failed attempts start afresh.
    bool dataMoved = false;
    // The task's failed attempts before this one.
    quint8 triesAtStart = 0;
    // Bytes of the upload were sent and the server has not yet said that it
    // holds them all; kept across connections.
    bool unconfirmedData = false;
    std::unique_ptr<unsigned char[]> buffer;
    qint64 held = 0; // bytes in the buffer, less than a piece between reads
};
