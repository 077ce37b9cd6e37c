#include "StandinFileConnection.h"

#include "core/WireFormat.h"
#include "standin/StandinCipher.h"
#include "standin/StandinFileReply.h"
#include "standin/StandinFileServer.h"
#include "standin/StandinLog.h"

#include <QDataStream>
#include <QDateTime>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QtEndian>

#include <algorithm>
#include <limits>

namespace {
const QByteArray SpaceQuery = "GET /space?";
// Longest free-space query, prefix included, that is answered rather than refused.
const int MaxQuery = 4096;
// Largest body a request's length prefix may announce; a larger one closes the connection.
const quint32 MaxRequest = 64 * 1024;
// Timer interval of the Paced write mode.
const int PaceMs = 10;
// File data goes to the socket in slices of this size, at most two waiting.
const qint64 SliceSize = 1024 * 1024;
// An upload announcing more than this grows its array as bytes arrive.
const qint64 MaxReserve = 256 * 1024 * 1024;
// Caps what the socket buffers itself, so that while reading is stopped the rest waits outside
// this process.
const qint64 ReadBufferSize = 1024 * 1024;
} // namespace

StandinFileConnection::StandinFileConnection(QTcpSocket *socket, StandinFileServer *server)
    : QObject(server)
    , m_socket(socket)
    , m_server(server)
{
    // The connection owns the socket, and the socket is destroyed with it.
    socket->setParent(this);
    // A bounded read buffer is refilled in place; an unbounded one takes a
    // fresh block for every read of a fast upload.
    socket->setReadBufferSize(ReadBufferSize);
    connect(&m_pacer, &QTimer::timeout, this, &StandinFileConnection::Pace);
    connect(socket, &QTcpSocket::readyRead, this, &StandinFileConnection::readyRead);
    // bytesWritten refills the queue of the Whole and ReplyWithData modes as the socket drains; in
    // other modes SendSlices returns at once.
    connect(socket, &QTcpSocket::bytesWritten, this, &StandinFileConnection::SendSlices);
    // The connection is uncounted at once, but its deletion waits for the event loop, so handlers
    // still running on it can finish first.
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        Closed();
        deleteLater();
    });
}

StandinFileConnection::~StandinFileConnection()
{
    Closed();
    // Leaving the list keeps the server's loops over m_connections from reaching a deleted
    // connection.
    m_server->m_connections.removeAll(this);
}

void StandinFileConnection::Closed()
{
    // m_counted makes this run only once, so the destructor, Close, SentAll and the disconnect
    // handler may all call it.
    if (m_counted) {
        m_counted = false;
        --m_server->connectionsOpen;
    }
}

void StandinFileConnection::Close()
{
    // m_closed makes Stopped() true, so bytes already buffered are never parsed.
    m_closed = true;
    m_pacer.stop();
    Closed();
    // abort drops any unsent bytes at once, unlike the disconnectFromHost in SentAll.
    m_socket->abort();
    deleteLater();
}

void StandinFileConnection::readyRead()
{
    // While stopped, nothing is read and the bytes stay in the socket until ReadWaiting() calls
    // this again.
    if (Stopped())
        return;
    // While an upload is running and nothing is buffered, its data goes straight from the socket
    // into the file rather than through m_incoming.
    if (!m_uploadName.isEmpty() && m_incoming.isEmpty()) {
        ReceiveUpload();
        // A request may follow the upload's last byte in the same read.
        if (m_uploadName.isEmpty() && !m_incoming.isEmpty())
            ReadRequests();
        return;
    }
    m_incoming += m_socket->readAll();
    // Until the first bytes rule out the free-space query, every read goes through ReadSpaceQuery;
    // a false result means there is nothing to parse as requests.
    if (!m_binary && !ReadSpaceQuery())
        return;
    ReadRequests();
}

bool StandinFileConnection::ReadSpaceQuery()
{
    // The query has no end mark: the client sends it in one write and waits,
    // so whatever has arrived once the prefix is complete is the query.
    if (m_incoming.size() < SpaceQuery.size() && SpaceQuery.startsWith(m_incoming))
        return false;
    // First bytes that differ from the prefix make the connection binary for good; a request's
    // length prefix already differs at its first byte.
    if (!m_incoming.startsWith(SpaceQuery)) {
        m_binary = true;
        return true;
    }
    // A query over MaxQuery bytes is refused without being recorded.
    if (m_incoming.size() > MaxQuery) {
        qCInfo(lcStandin) << "file server: closed a connection with an oversized query";
        Close();
        return false;
    }
    // The text after the prefix is recorded and also serves as the key into freeSpaceByQuery.
    const QByteArray query = m_incoming.mid(SpaceQuery.size());
    m_server->spaceQueries.append(query);
    // m_binary stays false, so a later query on the same connection is read the same way.
    m_incoming.clear();
    if (m_server->silent) {
        qCInfo(lcStandin) << "file server: free-space query left unanswered";
        return false;
    }
    // A non-empty spaceReply wins; otherwise the query's own free space is sent, falling back to
    // freeSpace.
    const QByteArray reply = m_server->spaceReply.isEmpty()
        ? QByteArray::number(m_server->freeSpaceByQuery.value(query, m_server->freeSpace))
        : m_server->spaceReply;
    qCInfo(lcStandin) << "file server: free-space query answered" << reply;
    m_socket->write(reply);
    // The query's bytes are consumed, so there are no requests left to read.
    return false;
}

void StandinFileConnection::ReadRequests()
{
    // Bytes left over from an earlier read may already be upload data.
    if (!m_uploadName.isEmpty())
        ReceiveUpload();
    // The loop pauses while an upload is receiving, because those bytes are file data. It also
    // stops once ReadingStopped holds, leaving the rest in m_incoming.
    while (m_uploadName.isEmpty() && m_incoming.size() >= 4 && !Stopped()) {
        const quint32 length = qFromBigEndian<quint32>(m_incoming.constData());
        if (length > MaxRequest) {
            qCWarning(lcStandin) << "file server: a request announces" << length << "bytes; closing";
            Close();
            return;
        }
        // The loop waits for the whole body: with 10 bytes buffered and a length of 20, the frame
        // is left for a later read.
        if (quint32(m_incoming.size() - 4) < length)
            return;
        const QByteArray body = m_incoming.mid(4, int(length));
        m_incoming.remove(0, int(length) + 4);
        Handle(StandinCipher::Open(body));
        // The upload's file data follows its request.
        if (!m_uploadName.isEmpty() && !Stopped())
            ReceiveUpload();
    }
}

void StandinFileConnection::Handle(const QByteArray &plain)
{
    StandinFileServer::Request request;
    // A short or malformed body leaves the stream's status not Ok, and the check below then closes
    // the connection.
    QDataStream in(plain);
    in.setVersion(WireStreamVersion);
    in.setFloatingPointPrecision(QDataStream::DoublePrecision);
    in >> request.format >> request.version >> request.accountId >> request.accountFlags >> request.machineHash
        >> request.command;
    // Each command's arguments follow the shared header; other commands read none and are answered
    // below as unknown.
    switch (request.command) {
    case 1: in >> request.fileSize >> request.offset >> request.digest >> request.remoteName; break;
    case 2: in >> request.remoteName >> request.fileSize; break;
    case 3: in >> request.deleteType >> request.remoteName >> request.key >> request.digest >> request.value; break;
    case 4: in >> request.remoteName; break;
    default: break;
    }
    if (in.status() != QDataStream::Ok || request.format != 2) {
        qCWarning(lcStandin) << "file server: a request does not decode; closing";
        Close();
        return;
    }
    // The request is recorded before the silence checks, so unanswered requests still count and
    // ReadingStopped sees this one.
    m_server->requests.append(request);
    qCInfo(lcStandin) << "file server: request" << request.command << "for" << request.remoteName.size()
                      << "characters of name";
    const int answered = m_server->answeredRequests;
    // The count covers all connections: with answeredRequests 2, the third request recorded
    // anywhere makes the list 3 long and goes unanswered.
    if (m_server->silent || (answered >= 0 && m_server->requests.size() > answered)) {
        qCInfo(lcStandin) << "file server: request left unanswered";
        return;
    }

    const qint8 command = request.command;
    // A chosen status overrides the real outcome; a chosen 1 still goes through the checks below,
    // except for deletions.
    const bool chosen = m_server->replyStatus.contains(command);
    const quint8 status = m_server->replyStatus.value(command);
    auto &files = m_server->files;
    const auto stored = files.find(request.remoteName);

    switch (command) {
    case 1: {
        if (chosen && status != 1)
            return Reply(command, status);
        if (stored == files.end())
            return Reply(command, 2);
        if (!stored->Complete())
            return Reply(command, 3);
        // The offset must fall on a piece boundary within the plain size: 16384 into a 40000-byte
        // file passes, while 100 is answered with 4.
        if (request.offset < 0 || request.offset % StandinFileServer::PieceSize != 0 || request.offset > stored->size)
            return Reply(command, 4);
        stored->lastDownloadTime = QDateTime::currentSecsSinceEpoch();
        // Whole pieces before the offset take as many bytes as they hold.
        return Reply(
            command, 1, QByteArray(), request.remoteName, request.offset, stored->cipher.size() - request.offset);
    }
    case 2: {
        if (chosen && status != 1)
            return Reply(command, status);
        // operator[] creates the entry for a new name, so an upload needs no earlier file.
        StandinFileServer::StoredFile &file = files[request.remoteName];
        // A different announced size starts the file afresh; the same size resumes from what is
        // held.
        if (file.size != request.fileSize) {
            file = StandinFileServer::StoredFile();
            file.size = request.fileSize;
        }
        // Only whole pieces are kept for a resume.
        qint64 held
            = file.Complete() ? file.size : file.cipher.size() - file.cipher.size() % StandinFileServer::PieceSize;
        // A complete file keeps its whole array, including the padding that lies beyond size.
        file.cipher.truncate(int(held == file.size ? file.cipher.size() : held));
        // The whole file is received into one array that never moves.
        file.cipher.reserve(int(qMin<qint64>(StandinFileServer::CipherSize(file.size), MaxReserve)));
        // The override changes only the count the client is told, not what is kept.
        if (m_server->uploadHeldOverride != StandinFileServer::NoOverride)
            held = m_server->uploadHeldOverride;
        // Only an incomplete file expects data; a complete one is answered with its full size, and
        // requests go on being read.
        if (!file.Complete())
            m_uploadName = request.remoteName;
        return Reply(command, 1, StandinFileReply::Number(held));
    }
    case 3: {
        // For a deletion, any chosen status, 1 included, is sent without deleting, so the file
        // stays.
        if (chosen)
            return Reply(command, status);
        if (stored == files.end())
            return Reply(command, 2);
        if (!DeletionAllowed(request, stored->Complete())) {
            qCInfo(lcStandin) << "file server: deletion of type" << request.deleteType << "refused";
            return Reply(command, 255);
        }
        files.erase(stored);
        // The deletion key goes with the file, so a new upload under that name needs its own key.
        m_server->deleteKeys.remove(request.remoteName);
        m_server->deletions.append(request.remoteName);
        return Reply(command, 1);
    }
    case 4: {
        if (chosen && status != 1)
            return Reply(command, status);
        if (stored == files.end())
            return Reply(command, 2);
        return Reply(command, 1,
            StandinFileReply::Number(stored->size) + StandinFileReply::Number(stored->uploadTime)
                + StandinFileReply::Number(stored->lastDownloadTime));
    }
    default: qCWarning(lcStandin) << "file server: unknown command" << command; return;
    }
}

bool StandinFileConnection::DeletionAllowed(const StandinFileServer::Request &request, bool complete) const
{
    switch (request.deleteType) {
    case 1: {
        const QString registered = m_server->deleteKeys.value(request.remoteName);
        // With registered key "k" and serverId 7, the key must be "k|7"; a name with no registered
        // key is refused.
        return !registered.isEmpty()
            && request.key == registered + QLatin1Char('|') + QString::number(m_server->serverId);
    }
    // An upload that is not yet complete may be deleted by anyone.
    case 2: return !complete;
    case 3: {
        // The token is "login__file name" in Base64 without its padding,
        // byte-reversed.
        QByteArray base64 = request.digest;
        std::reverse(base64.begin(), base64.end());
        // Restores the stripped padding: a 10-character token gets two '=' and becomes 12
        // characters long.
        base64.append(QByteArray((4 - base64.size() % 4) % 4, '='));
        const QString owner = QString::fromLatin1(QByteArray::fromBase64(base64));
        for (auto it = m_server->moderators.cbegin(); it != m_server->moderators.cend(); ++it) {
            // The first moderator whose login followed by "__" starts the owner decides the
            // answer.
            if (owner.startsWith(it.key() + QLatin1String("__")))
                return request.value == it.value();
        }
        return false;
    }
    default: return false;
    }
}

void StandinFileConnection::ReceiveUpload()
{
    auto file = m_server->files.find(m_uploadName);
    // A file deleted while its upload was arriving has nowhere to put the data, so the connection
    // closes.
    if (file == m_server->files.end()) {
        Close();
        return;
    }
    const bool direct = m_incoming.isEmpty();
    // No more is taken than the file still needs, so a request sent after the upload is left for
    // ReadRequests.
    const qint64 wanted = StandinFileServer::CipherSize(file->size) - file->cipher.size();
    qint64 count = qMin(wanted, direct ? m_socket->bytesAvailable() : qint64(m_incoming.size()));
    const qint64 limit = m_server->closeAfterBytes;
    // For example, with closeAfterBytes 100000, 90000 already moved and 20000 available, only
    // 10000 are taken and then the connection closes.
    const bool breakOff = limit >= 0 && m_dataMoved + count >= limit;
    if (breakOff)
        count = limit - m_dataMoved;
    if (direct) {
        // Straight from the socket into the file's array.
        const int at = file->cipher.size();
        file->cipher.resize(at + int(count));
        // read may return fewer bytes than asked, and an error of -1 is taken as 0; the second
        // resize drops what was not filled.
        count = qMax<qint64>(m_socket->read(file->cipher.data() + at, count), 0);
        file->cipher.resize(at + int(count));
    } else {
        file->cipher.append(m_incoming.constData(), int(count));
        m_incoming.remove(0, int(count));
    }
    m_dataMoved += count;
    if (file->Complete()) {
        UploadArrived(*file);
        // What follows the file is read as requests.
        m_incoming += m_socket->readAll();
    }
    if (breakOff) {
        // closeAfterBytes is shared by all connections, so clearing it makes the break happen only
        // once.
        if (!m_server->closeEveryTime)
            m_server->closeAfterBytes = -1;
        qCInfo(lcStandin) << "file server: breaking off an upload after" << m_dataMoved << "bytes";
        Close();
    }
}

void StandinFileConnection::UploadArrived(StandinFileServer::StoredFile &file)
{
    const QString name = m_uploadName;
    // The name is cleared first, so even when the file is cut back below, the upload is over and
    // later bytes are read as requests.
    m_uploadName.clear();
    if (m_server->dropLastPiece) {
        m_server->dropLastPiece = false;
        // A 40000-byte file keeps 39999/16384*16384 = 32768 bytes, or two pieces; no upload time
        // is set and no signal is emitted.
        file.cipher.truncate(int((file.size - 1) / StandinFileServer::PieceSize * StandinFileServer::PieceSize));
        qCInfo(lcStandin) << "file server: dropped the last piece of an upload";
        return;
    }
    const qint64 keeps = m_server->uploadKeeps;
    // This applies only when keeps is below the size; keeps of 20000 leaves 16384 bytes.
    if (keeps >= 0 && keeps < file.size) {
        file.cipher.truncate(int(keeps - keeps % StandinFileServer::PieceSize));
        qCInfo(lcStandin) << "file server: kept" << file.cipher.size() << "bytes of an upload";
        return;
    }
    file.uploadTime = QDateTime::currentSecsSinceEpoch();
    emit m_server->stored(name);
}

void StandinFileConnection::Reply(
    qint8 command, quint8 status, const QByteArray &arguments, const QString &name, qint64 from, qint64 count)
{
    // replyPrefix goes before every encoded reply.
    const QByteArray reply = m_server->replyPrefix + StandinFileReply::Encode(command, status, arguments);
    if (m_server->replyDelay > 0) {
        // The timer is tied to this connection, so a connection deleted in the meantime sends
        // nothing, and a disconnected socket is skipped.
        QTimer::singleShot(m_server->replyDelay, this, [this, command, reply, name, from, count] {
            if (m_socket->state() == QAbstractSocket::ConnectedState)
                Send(command, reply, name, from, count);
        });
        return;
    }
    Send(command, reply, name, from, count);
}

void StandinFileConnection::Send(qint8 command, const QByteArray &reply, const QString &name, qint64 from, qint64 count)
{
    if (m_server->withholdData)
        count = 0;
    m_sendName = name;
    m_sendAt = from;
    // NextData hands out the window from m_sendAt to m_sendEnd in the stored cipher.
    m_sendEnd = from + count;
    bool breakOff = false;
    const qint64 limit = m_server->closeAfterBytes;
    // With a limit of 100000 and 300000 bytes to send, only 100000 go out before the connection
    // closes. A reply without data leaves the limit for later.
    if (limit >= 0 && count > 0) {
        m_sendEnd = from + qMin(limit, count);
        breakOff = true;
        if (!m_server->closeEveryTime)
            m_server->closeAfterBytes = -1;
    }
    // A size query or a deletion is all a connection is for: it ends with
    // its answer.
    m_closeWhenSent = breakOff || command == 3 || command == 4;
    switch (m_server->writeMode) {
    case StandinFileServer::WriteMode::Whole:
        m_socket->write(reply);
        // Flushing first gives the reply its own write, ahead of any file data.
        m_socket->flush();
        SendSlices();
        break;
    case StandinFileServer::WriteMode::ReplyWithData:
        // The reply and the first slice go out in one write, and SendSlices adds the rest.
        m_socket->write(reply + NextData(SliceSize));
        SendSlices();
        break;
    default:
        // The timed modes queue the reply for Pace, which fills each turn's piece with file data
        // after it.
        m_outgoing += reply;
        if (!m_pacer.isActive())
            m_pacer.start(m_server->writeMode == StandinFileServer::WriteMode::Paced ? PaceMs : 0);
        break;
    }
}

QByteArray StandinFileConnection::NextData(qint64 max)
{
    const auto file = m_server->files.constFind(m_sendName);
    // A file deleted or cut back meanwhile ends the data where it ends.
    const qint64 end = file == m_server->files.constEnd() ? 0 : qMin<qint64>(m_sendEnd, file->cipher.size());
    if (end <= m_sendAt) {
        // Moving m_sendAt to m_sendEnd marks the data as done, so SendSlices and Pace finish
        // instead of waiting for bytes that will not come.
        m_sendAt = m_sendEnd;
        return QByteArray();
    }
    // The count is capped at int's maximum because QByteArray sizes are int.
    const qint64 count = qBound<qint64>(0, qMin(max, end - m_sendAt), std::numeric_limits<int>::max());
    const QByteArray slice = file->cipher.mid(int(m_sendAt), int(count));
    m_sendAt += count;
    return slice;
}

void StandinFileConnection::SendSlices()
{
    const StandinFileServer::WriteMode mode = m_server->writeMode;
    if (mode != StandinFileServer::WriteMode::Whole && mode != StandinFileServer::WriteMode::ReplyWithData)
        return;
    // At most two slices wait in the socket: with 1.5 MiB pending, one more slice is written, and
    // the next bytesWritten brings the next call.
    while (m_sendAt < m_sendEnd && m_socket->bytesToWrite() < 2 * SliceSize)
        m_socket->write(NextData(SliceSize));
    // A reply without data is done at once, so a size query or a deletion ends right after its
    // answer.
    if (m_sendAt >= m_sendEnd)
        SentAll();
}

void StandinFileConnection::Pace()
{
    qint64 size = 1;
    switch (m_server->writeMode) {
    // bounded(1, 40000) yields 1 to 39999 bytes.
    case StandinFileServer::WriteMode::RandomChunks: size = QRandomGenerator::global()->bounded(1, 40000); break;
    case StandinFileServer::WriteMode::Paced: size = m_server->paceBytes; break;
    default: break; // byte by byte
    }
    QByteArray piece = m_outgoing.left(int(qMin<qint64>(size, m_outgoing.size())));
    m_outgoing.remove(0, piece.size());
    // The rest of the piece is filled with file data, so the reply and the data can share one
    // write.
    piece += NextData(size - piece.size());
    m_socket->write(piece);
    if (m_outgoing.isEmpty() && m_sendAt >= m_sendEnd) {
        m_pacer.stop();
        SentAll();
    }
}

void StandinFileConnection::SentAll()
{
    if (m_closeWhenSent) {
        m_closeWhenSent = false;
        // No longer open from the server's side, before the client can act
        // on the answer.
        Closed();
        // disconnectFromHost lets the written bytes go out before closing, and the disconnected
        // signal then deletes the connection.
        m_socket->disconnectFromHost();
    }
}
