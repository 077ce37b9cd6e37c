/*
 * Serves configured feed pages for a request whose header is already read. Answer matches the
 * path, records the request, picks the page (taking a sequence's pages in turn) and builds the
 * status line, headers and body from the page's knobs. The answer goes out after delayMs, either
 * through Send, whole or dripped and then closed, or through SendEndless, which keeps writing
 * while the connection stays.
 */
#include "StandinFeedPages.h"

#include "standin/StandinLog.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

StandinFeedPages::StandinFeedPages(QObject *parent)
    : QObject(parent)
{ }

void StandinFeedPages::Set(const QString &path, const Page &page)
{
    // Replaces any sequence set for the path with this single page.
    m_pages.insert(path, { page });
}

void StandinFeedPages::SetSequence(const QString &path, const QList<Page> &pages)
{
    // An empty list is ignored, so a stored path always has a page to answer with.
    if (!pages.isEmpty())
        m_pages.insert(path, pages);
}

bool StandinFeedPages::Answer(QTcpSocket *socket, const QList<QByteArray> &headerLines, bool silent)
{
    const QList<QByteArray> requestLine = headerLines.value(0).trimmed().split(' ');
    // Only the path counts, so "/feed?x=1" matches "/feed".
    const QString path = QUrl(QString::fromLatin1(requestLine.value(1))).path();
    if (!m_pages.contains(path))
        return false;

    Request request;
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (const QByteArray &line : headerLines) {
        const int colon = line.indexOf(':');
        // A line without a colon, such as the request line, gets indexOf -1 and left(-1) returns
        // it whole, so it never reads as a header name; a repeated header keeps its last value.
        const QByteArray name = line.left(colon).trimmed().toLower();
        if (name == "host")
            request.host = line.mid(colon + 1).trimmed();
        else if (name == "cookie")
            request.cookie = line.mid(colon + 1).trimmed();
    }
    // Recorded even when silent, so a test sees requests it chose not to answer.
    requests << request;
    if (silent)
        return true;

    QList<Page> &pages = m_pages[path];
    // While two or more remain, the first is taken off; the last one then stays for good.
    const Page page = pages.size() > 1 ? pages.takeFirst() : pages.first();
    QByteArray body = page.body;
    // Body "ok" with size 5 goes out as "ok" followed by three spaces.
    if (page.size > body.size())
        body += QByteArray(int(page.size - body.size()), ' ');
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(page.status) + " Feed\r\nContent-Type: text/html\r\n";
    for (const QByteArray &header : page.headers)
        answer += header + "\r\n";
    // A header that never ends also takes the endless path, so its body is written again and
    // again.
    const bool endless = page.endless || page.headerEnd != HeaderEnd::Whole;
    if (page.headerEnd == HeaderEnd::NeverInOneLine) {
        answer += "X-Endless: ";
        // No line break follows, so the repeated 'a's keep one X-Endless line growing.
        body = QByteArray(16384, 'a');
    } else if (page.headerEnd == HeaderEnd::NeverInLines) {
        body.clear();
        // 512 header lines, sent over and over with never a blank line.
        for (int line = 0; line < 512; ++line)
            body += "X-Line-" + QByteArray::number(line) + ": more\r\n";
    } else {
        if (page.framing == Framing::Chunks) {
            answer += "Transfer-Encoding: chunked\r\n";
            body = Chunks(body);
        } else if (page.framing == Framing::Length && !page.endless) {
            answer += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        }
        answer += "Connection: close\r\n\r\n";
    }
    qCInfo(lcStandin) << "web site: feed page" << request.method << path << "answered" << page.status
                      << (endless ? "without end" : "");

    // The socket may be gone when the timer fires; the guard then sends nothing.
    QPointer<QTcpSocket> guarded(socket);
    QTimer::singleShot(delayMs, this, [this, guarded, answer, body, endless] {
        if (!guarded)
            return;
        if (endless)
            SendEndless(guarded, answer, body);
        else
            Send(guarded, answer + body);
    });
    return true;
}

QByteArray StandinFeedPages::Chunks(const QByteArray &body)
{
    // Chunks of every size up to a few KB, one with an extension.
    QByteArray chunks;
    int at = 0;
    // Sizes run 1, 4, 13, 40, 121, 364, 1093, 3280, then 1922 and on; a 10-byte body goes as
    // chunks of 1, 4 and 5.
    for (int size = 1; at < body.size(); size = size * 3 % 7919 + 1) {
        const QByteArray chunk = body.mid(at, size);
        // The size is in hex; the first chunk carries an extension that a reader has to skip.
        chunks += QByteArray::number(chunk.size(), 16) + (at == 0 ? ";name=value" : "") + "\r\n" + chunk + "\r\n";
        at += chunk.size();
    }
    return chunks + "0\r\n\r\n";
}

void StandinFeedPages::SendEndless(QTcpSocket *socket, const QByteArray &start, const QByteArray &piece)
{
    socket->write(start);
    // An empty piece becomes one space, so every write sends something and bytesWritten keeps
    // firing.
    const QByteArray copy = piece.isEmpty() ? QByteArray(1, ' ') : piece;
    const auto more = [socket, copy] {
        // A new copy is written only when less than one piece is still queued, which keeps the
        // queue near two pieces at most.
        if (socket->bytesToWrite() < copy.size())
            socket->write(copy);
    };
    // With the socket as context, the connection ends when the socket is destroyed.
    connect(socket, &QTcpSocket::bytesWritten, socket, more);
    more();
}

void StandinFeedPages::Send(QTcpSocket *socket, const QByteArray &answer)
{
    if (dripBytes <= 0) {
        socket->write(answer);
        socket->disconnectFromHost();
        return;
    }
    // The timer is the socket's child and is destroyed with it.
    auto *timer = new QTimer(socket);
    auto sent = std::make_shared<int>(0);
    const int step = dripBytes;
    // Each tick writes the next step bytes; mid past the end gives nothing, and the tick that
    // reaches the end stops the timer and closes.
    connect(timer, &QTimer::timeout, socket, [socket, timer, sent, step, answer] {
        socket->write(answer.mid(*sent, step));
        *sent += step;
        if (*sent >= answer.size()) {
            timer->stop();
            socket->disconnectFromHost();
        }
    });
    timer->start(dripIntervalMs);
}
