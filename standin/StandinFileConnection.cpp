#include "StandinFileConnection.h"

#include "standin/StandinCipher.h"
#include "standin/StandinFileServer.h"
#include "standin/StandinLog.h"

#include <QDataStream>
#include <QDateTime>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QtEndian>

#include <algorithm>

namespace {
const QByteArray SpaceQuery = "GET /space?";
const int MaxQuery = 4096;
const quint32 MaxRequest = 64 * 1024;
const int StreamVersion = 13;
const int PaceMs = 10;
} // namespace

StandinFileConnection::StandinFileConnection(QTcpSocket *socket, StandinFileServer *server)
    : QObject(server)
    , m_socket(socket)
    , m_server(server)
{
    socket->setParent(this);
    connect(&m_pacer, &QTimer::timeout, this, &StandinFileConnection::Pace);
    connect(socket, &QTcpSocket::readyRead, this, &StandinFileConnection::readyRead);
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        Closed();
        deleteLater();
    });
}

StandinFileConnection::~StandinFileConnection()
{
    Closed();
    m_server->m_connections.removeAll(this);
}

void StandinFileConnection::Closed()
{
    if (m_counted) {
        m_counted = false;
        --m_server->connectionsOpen;
    }
}

void StandinFileConnection::Close()
{
    m_pacer.stop();
    Closed();
    m_socket->abort();
    deleteLater();
}

void StandinFileConnection::readyRead()
{
    m_incoming += m_socket->readAll();
    if (!m_binary && !ReadSpaceQuery())
        return;
    if (!m_uploadName.isEmpty())
        ReceiveUpload();
    else
        ReadRequests();
}

bool StandinFileConnection::ReadSpaceQuery()
{
    // The query has no end mark: the client sends it in one write and waits,
    // so whatever has arrived once the prefix is complete is the query.
    if (m_incoming.size() < SpaceQuery.size() && SpaceQuery.startsWith(m_incoming))
        return false;
    if (!m_incoming.startsWith(SpaceQuery)) {
        m_binary = true;
        return true;
    }
    if (m_incoming.size() > MaxQuery) {
        qCInfo(lcStandin) << "file server: closed a connection with an oversized query";
        Close();
        return false;
    }
    const QByteArray query = m_incoming.mid(SpaceQuery.size());
    m_server->spaceQueries.append(query);
    m_incoming.clear();
    if (m_server->silent) {
        qCInfo(lcStandin) << "file server: free-space query left unanswered";
        return false;
    }
    const QByteArray reply
        = m_server->spaceReply.isEmpty() ? QByteArray::number(m_server->freeSpace) : m_server->spaceReply;
    qCInfo(lcStandin) << "file server: free-space query answered" << reply;
    m_socket->write(reply);
    return false;
}

void StandinFileConnection::ReadRequests()
{
    while (m_uploadName.isEmpty() && m_incoming.size() >= 4) {
        const quint32 length = qFromBigEndian<quint32>(m_incoming.constData());
        if (length > MaxRequest) {
            qCWarning(lcStandin) << "file server: a request announces" << length << "bytes; closing";
            Close();
            return;
        }
        if (quint32(m_incoming.size() - 4) < length)
            return;
        const QByteArray body = m_incoming.mid(4, int(length));
        m_incoming.remove(0, int(length) + 4);
        Handle(StandinCipher::Open(body));
    }
    if (!m_uploadName.isEmpty())
        ReceiveUpload();
}

void StandinFileConnection::Handle(const QByteArray &plain)
{
    StandinFileServer::Request request;
    QDataStream in(plain);
    in.setVersion(StreamVersion);
    in.setFloatingPointPrecision(QDataStream::DoublePrecision);
    in >> request.format >> request.version >> request.accountId >> request.accountFlags >> request.machineHash
        >> request.command;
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
    m_server->requests.append(request);
    qCInfo(lcStandin) << "file server: request" << request.command << "for" << request.remoteName.size()
                      << "characters of name";

    const qint8 command = request.command;
    const bool chosen = m_server->replyStatus.contains(command);
    const quint8 status = m_server->replyStatus.value(command);
    auto &files = m_server->files;
    const auto stored = files.find(request.remoteName);
    const auto number = [](qint64 value) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << value;
        return bytes;
    };

    switch (command) {
    case 1: {
        if (chosen && status != 1)
            return Reply(command, status);
        if (stored == files.end())
            return Reply(command, 2);
        if (!stored->Complete())
            return Reply(command, 3);
        if (request.offset < 0 || request.offset % StandinFileServer::PieceSize != 0 || request.offset > stored->size)
            return Reply(command, 4);
        stored->lastDownloadTime = QDateTime::currentSecsSinceEpoch();
        // Whole pieces before the offset take as many bytes as they hold.
        return Reply(command, 1, QByteArray(), stored->cipher.mid(int(request.offset)));
    }
    case 2: {
        if (chosen && status != 1)
            return Reply(command, status);
        StandinFileServer::StoredFile &file = files[request.remoteName];
        if (file.size != request.fileSize) {
            file = StandinFileServer::StoredFile();
            file.size = request.fileSize;
        }
        // Only whole pieces are kept for a resume.
        qint64 held
            = file.Complete() ? file.size : file.cipher.size() - file.cipher.size() % StandinFileServer::PieceSize;
        file.cipher.truncate(int(held == file.size ? file.cipher.size() : held));
        if (m_server->uploadHeldOverride != StandinFileServer::NoOverride)
            held = m_server->uploadHeldOverride;
        if (!file.Complete())
            m_uploadName = request.remoteName;
        return Reply(command, 1, number(held));
    }
    case 3: {
        if (chosen)
            return Reply(command, status);
        if (stored == files.end())
            return Reply(command, 2);
        if (!DeletionAllowed(request, stored->Complete())) {
            qCInfo(lcStandin) << "file server: deletion of type" << request.deleteType << "refused";
            return Reply(command, 255);
        }
        files.erase(stored);
        m_server->deleteKeys.remove(request.remoteName);
        m_server->deletions.append(request.remoteName);
        return Reply(command, 1);
    }
    case 4: {
        if (chosen && status != 1)
            return Reply(command, status);
        if (stored == files.end())
            return Reply(command, 2);
        return Reply(command, 1, number(stored->size) + number(stored->uploadTime) + number(stored->lastDownloadTime));
    }
    default: qCWarning(lcStandin) << "file server: unknown command" << command; return;
    }
}

bool StandinFileConnection::DeletionAllowed(const StandinFileServer::Request &request, bool complete) const
{
    switch (request.deleteType) {
    case 1: {
        const QString registered = m_server->deleteKeys.value(request.remoteName);
        return !registered.isEmpty()
            && request.key == registered + QLatin1Char('|') + QString::number(m_server->serverId);
    }
    case 2: return !complete;
    case 3: {
        // The token is "login__file name" in Base64 without its padding,
        // byte-reversed.
        QByteArray base64 = request.digest;
        std::reverse(base64.begin(), base64.end());
        base64.append(QByteArray((4 - base64.size() % 4) % 4, '='));
        const QString owner = QString::fromLatin1(QByteArray::fromBase64(base64));
        for (auto it = m_server->moderators.cbegin(); it != m_server->moderators.cend(); ++it) {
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
    if (file == m_server->files.end()) {
        Close();
        return;
    }
    const qint64 wanted = StandinFileServer::CipherSize(file->size) - file->cipher.size();
    QByteArray data = m_incoming.left(int(qMin<qint64>(wanted, m_incoming.size())));
    m_incoming.remove(0, data.size());
    const qint64 limit = m_server->closeAfterBytes;
    const bool breakOff = limit >= 0 && m_dataMoved + data.size() >= limit;
    if (breakOff)
        data.truncate(int(limit - m_dataMoved));
    file->cipher += data;
    m_dataMoved += data.size();
    if (file->Complete()) {
        file->uploadTime = QDateTime::currentSecsSinceEpoch();
        m_uploadName.clear();
    }
    if (breakOff) {
        if (!m_server->closeEveryTime)
            m_server->closeAfterBytes = -1;
        qCInfo(lcStandin) << "file server: breaking off an upload after" << m_dataMoved << "bytes";
        Close();
    }
}

void StandinFileConnection::Reply(qint8 command, quint8 status, const QByteArray &arguments, const QByteArray &data)
{
    QByteArray content;
    {
        QDataStream out(&content, QIODevice::WriteOnly);
        out.setVersion(StreamVersion);
        out << qint8(0) << command << status;
    }
    content += arguments;
    QByteArray reply;
    {
        QDataStream out(&reply, QIODevice::WriteOnly);
        out.setVersion(StreamVersion);
        out << content;
    }

    QByteArray sent = data;
    bool breakOff = false;
    const qint64 limit = m_server->closeAfterBytes;
    if (limit >= 0 && !sent.isEmpty()) {
        sent.truncate(int(qMin<qint64>(limit, sent.size())));
        breakOff = true;
        if (!m_server->closeEveryTime)
            m_server->closeAfterBytes = -1;
    }
    // A size query or a deletion is all a connection is for: it ends with
    // its answer.
    breakOff = breakOff || command == 3 || command == 4;
    if (m_server->replyDelay > 0) {
        const QByteArray bytes = reply;
        QTimer::singleShot(m_server->replyDelay, this, [this, bytes, sent, breakOff] {
            if (m_socket->state() == QAbstractSocket::ConnectedState)
                Send(bytes, sent, breakOff);
        });
        return;
    }
    Send(reply, sent, breakOff);
}

void StandinFileConnection::Send(const QByteArray &reply, const QByteArray &sent, bool breakOff)
{
    switch (m_server->writeMode) {
    case StandinFileServer::WriteMode::Whole:
        m_socket->write(reply);
        m_socket->flush();
        m_socket->write(sent);
        break;
    case StandinFileServer::WriteMode::ReplyWithData: m_socket->write(reply + sent); break;
    default:
        m_outgoing += reply + sent;
        if (!m_pacer.isActive())
            m_pacer.start(m_server->writeMode == StandinFileServer::WriteMode::Paced ? PaceMs : 0);
        break;
    }
    if (breakOff) {
        m_closeWhenSent = true;
        if (m_outgoing.isEmpty())
            CloseWhenSent();
    }
}

void StandinFileConnection::CloseWhenSent()
{
    // No longer open from the server's side, before the client can act on
    // the answer.
    Closed();
    m_socket->disconnectFromHost();
}

void StandinFileConnection::Pace()
{
    int size = m_outgoing.size();
    switch (m_server->writeMode) {
    case StandinFileServer::WriteMode::ByteByByte: size = 1; break;
    case StandinFileServer::WriteMode::RandomChunks: size = int(QRandomGenerator::global()->bounded(1, 40000)); break;
    case StandinFileServer::WriteMode::Paced: size = m_server->paceBytes; break;
    default: break;
    }
    m_socket->write(m_outgoing.left(size));
    m_outgoing.remove(0, qMin(size, m_outgoing.size()));
    if (m_outgoing.isEmpty()) {
        m_pacer.stop();
        if (m_closeWhenSent)
            CloseWhenSent();
    }
}
