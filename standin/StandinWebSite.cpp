/*
 * Serves a small HTTP site on loopback, giving each socket its own buffer. ReadRequest waits until
 * the header and the Content-Length body are complete, records the request line and lets the feeds
 * answer first. It then routes login and crash POSTs, stored pages, and generated translation
 * files and flag pictures. Per-path knobs can then override the body, status and timing, and every
 * reply closes the connection. The login form's password has its bit scrambling reversed before it
 * is checked against the stored accounts.
 */
#include "StandinWebSite.h"

#include "core/ServiceSecrets.h"
#include "core/WireFormat.h"
#include "standin/StandinLog.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

namespace {

// A status not listed here still gets a reason phrase, "Status", so the reply line stays well
// formed.
QByteArray Reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 302: return "Found";
    case 404: return "Not Found";
    case 400: return "Bad Request";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// Reads an application/x-www-form-urlencoded field as bytes.
QByteArray FormField(const QByteArray &body, const QByteArray &name)
{
    // The first pair with that name wins, and a pair with no name or no '=' is skipped; a missing
    // field gives a null array. '+' becomes a space before percent decoding, so an encoded %2B
    // stays a plus sign.
    const QList<QByteArray> pairs = body.split('&');
    for (const QByteArray &pair : pairs) {
        const int equals = pair.indexOf('=');
        if (equals > 0 && pair.left(equals) == name)
            return QByteArray::fromPercentEncoding(QByteArray(pair.mid(equals + 1)).replace('+', ' '));
    }
    return QByteArray();
}
} // namespace

// The resources of a static library are registered by hand.
static void InitStandinResources()
{
    Q_INIT_RESOURCE(standin);
}

StandinWebSite::StandinWebSite(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    InitStandinResources();
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // The request read so far belongs to its connection's reader.
            auto request = std::make_shared<QByteArray>();
            // The shared buffer lives as long as this readyRead connection, so partial reads add
            // up across signals.
            connect(
                socket, &QTcpSocket::readyRead, this, [this, socket, request] { ReadRequest(socket, request.get()); });
        }
    });
}

quint16 StandinWebSite::Listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port) ? m_server->serverPort() : 0;
}

QUrl StandinWebSite::Url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort()));
}

void StandinWebSite::AddAccount(const QString &login, const QString &password)
{
    m_accounts.insert(login, password);
}

void StandinWebSite::SetPage(const QString &path, const QByteArray &content)
{
    m_pages.insert(path, content);
}

void StandinWebSite::SetFile(const QString &path, const QByteArray &content, const QByteArray &contentType)
{
    m_pages.insert(path, content);
    m_contentTypes.insert(path, contentType);
}

void StandinWebSite::SetLoginAnswer(int status, const QByteArray &body)
{
    m_fixedLoginAnswer = true;
    m_loginAnswer = { status, body };
}

void StandinWebSite::ReadRequest(QTcpSocket *socket, QByteArray *received)
{
    received->append(socket->readAll());
    const QByteArray &request = *received;
    // Returns early, keeping the buffer, until the blank line and then the whole declared body
    // have arrived. Without a Content-Length the body counts as 0 bytes.
    const int headerEnd = request.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    const QList<QByteArray> lines = request.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    QByteArray contentType;
    int length = 0;
    // Lines still end in '\r' after the split on '\n', and trimmed removes it. The request line
    // has no colon, so its name is the whole line and matches no header.
    for (const QByteArray &line : lines) {
        const int colon = line.indexOf(':');
        const QByteArray name = line.left(colon).trimmed().toLower();
        if (name == "content-length")
            length = line.mid(colon + 1).trimmed().toInt();
        else if (name == "content-type")
            contentType = line.mid(colon + 1).trimmed();
    }
    const QByteArray body = request.mid(headerEnd + 4);
    if (body.size() < length)
        return;
    // The request is recorded before feeds and silent are checked, so even unanswered requests
    // appear in requestLines.
    requestLines.append(lines.first().trimmed());
    if (feeds.Answer(socket, lines, silent))
        return;
    if (silent)
        return;

    Answer answer { 404, "<html><body>Not found</body></html>" };
    QByteArray answerType = "text/html";
    const QByteArray method = requestLine.value(0);
    // Only the path is used for routing, so a query string does not stop a stored page from
    // matching.
    const QString path = QUrl(QString::fromLatin1(requestLine.value(1))).path();
    if (method == "POST" && path == QLatin1String("/login.html")) {
        answer = AnswerLogin(contentType, body.left(length));
    } else if (method == "POST" && path == QLatin1String("/crash")) {
        crashUploads << CrashUpload { contentType, body.left(length) };
        answer = { 200, "OK" };
    } else if (method == "GET" && m_pages.contains(path)) {
        answer = { 200, m_pages.value(path) };
        answerType = m_contentTypes.value(path, answerType);
    } else if (method == "GET" && m_translations && path.startsWith(QLatin1String("/translations/qt/qt_"))
        && path.endsWith(QLatin1String(".qm"))) {
        answer = { 200, SampleQm() };
        answerType = "application/octet-stream";
    } else if (method == "GET" && m_translations && path.startsWith(QLatin1String("/images/lang/"))
        && path.endsWith(QLatin1String(".gif"))) {
        answer = { 200, FlagPicture() };
        answerType = "image/png";
    }

    // Path knobs are applied after routing and override it. silent leaves the request unanswered,
    // and htmlPage swaps in an unrelated page with status 200. A status of 400 or more also
    // replaces the body with its reason phrase; for example, 404 gives the body "Not Found".
    const PathKnobs knobs = pathKnobs.value(path);
    if (knobs.silent)
        return;
    if (knobs.htmlPage) {
        answer = { 200, "<!DOCTYPE html>\n<html><body>This page is not what you asked for</body></html>" };
        answerType = "text/html";
    }
    if (knobs.status != 0) {
        answer.status = knobs.status;
        if (knobs.status >= 400) {
            answer.body = Reason(knobs.status);
            answerType = "text/html";
        }
    }
    qCInfo(lcStandin) << "web site:" << lines.first().trimmed() << "answered" << answer.status;
    // Content-Length always counts the whole body, but a cutAfter of 0 or more sends only that
    // many body bytes, so a cut reply arrives shorter than it declares.
    const QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + Reason(answer.status)
        + "\r\nContent-Type: " + answerType + "\r\nContent-Length: " + QByteArray::number(answer.body.size())
        + "\r\nConnection: close\r\n\r\n" + (cutAfter < 0 ? answer.body : answer.body.left(cutAfter));
    // The QPointer lets a delayed reply be skipped if the socket was deleted in the meantime.
    QPointer<QTcpSocket> target(socket);
    const auto send = [target, reply] {
        if (!target)
            return;
        target->write(reply);
        target->disconnectFromHost();
    };
    if (knobs.delay > 0)
        QTimer::singleShot(knobs.delay, this, send);
    else
        send();
}

void StandinWebSite::ServeTranslations()
{
    m_translations = true;
    // Defaults are added only for paths with no page yet, so files a test set earlier are kept.
    for (const QByteArray &name : { QByteArray("zevra_lang"), QByteArray("zevra_www") }) {
        const QString path = QStringLiteral("/translations/%1.ts").arg(QLatin1String(name));
        if (!m_pages.contains(path))
            SetFile(path, TranslationTemplate(name), "text/xml");
    }
    if (!m_pages.contains(QStringLiteral("/images/lang/flags.gif")))
        SetFile(QStringLiteral("/images/lang/flags.gif"), FlagsSheet(), "image/png");
}

QByteArray StandinWebSite::TranslationTemplate(const QByteArray &name)
{
    // %LOCALE_ID% is left in as literal text, both in the language attribute and in a trailing
    // comment.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\" language=\"%LOCALE_ID%\">\n"
           "<context>\n    <name>"
        + name
        + "</name>\n    <message>\n        <source>Settings</source>\n"
          "        <translation type=\"unfinished\"></translation>\n    </message>\n</context>\n</TS>\n"
          "<!-- %LOCALE_ID% -->\n";
}

QByteArray StandinWebSite::SampleQm()
{
    QFile file(QStringLiteral(":/standin/qt_sample.qm"));
    // Reads the sample from the registered resources; returns an empty array if it cannot be
    // opened.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray StandinWebSite::WrongMagicQm()
{
    QByteArray data = SampleQm();
    data[0] = 'X';
    return data;
}

namespace {
QByteArray Png(const QImage &image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}
} // namespace

QByteArray StandinWebSite::FlagPicture()
{
    // A 16 by 11 picture in three bands: rows 0 to 3 black, rows 4 to 7 qRgb(221, 0, 0), and rows
    // 8 to 10 qRgb(255, 206, 0).
    QImage flag(16, 11, QImage::Format_RGB32);
    flag.fill(qRgb(0, 0, 0));
    for (int y = 4; y < 11; ++y) {
        for (int x = 0; x < 16; ++x)
            flag.setPixel(x, y, y < 8 ? qRgb(221, 0, 0) : qRgb(255, 206, 0));
    }
    return Png(flag);
}

quint32 StandinWebSite::FlagTileColour(int number)
{
    // Red is the number itself and green is its complement, so the numbers 0 to 255 all give
    // different colours; for example, 3 gives (3, 252, 111).
    return qRgb(number, 255 - number, (number * 37) % 256);
}

QByteArray StandinWebSite::FlagsSheet()
{
    // Fifteen 16 by 11 tiles per row, with the row count rounded up. If FlagTileCount were 31,
    // there would be 3 rows on a 240 by 33 sheet, and tile 17 would start at x 32, y 11. Cells
    // past the last tile stay white.
    const int rows = (FlagTileCount + 14) / 15;
    QImage sheet(15 * 16, rows * 11, QImage::Format_RGB32);
    sheet.fill(qRgb(255, 255, 255));
    for (int number = 0; number < FlagTileCount; ++number) {
        const int left = 16 * (number % 15);
        const int top = 11 * (number / 15);
        for (int y = top; y < top + 11; ++y) {
            for (int x = left; x < left + 16; ++x)
                sheet.setPixel(x, y, FlagTileColour(number));
        }
    }
    return Png(sheet);
}

StandinWebSite::Answer StandinWebSite::AnswerLogin(const QByteArray &contentType, const QByteArray &body)
{
    LoginForm form;
    form.contentType = contentType;
    form.body = body;
    form.login = QString::fromUtf8(FormField(body, "login"));
    // encpass is the Base64 of the scrambled bytes, which are unscrambled with the site's seed
    // before being passed to TextUpToZero.
    form.password
        = TextUpToZero(Unscramble(QByteArray::fromBase64(FormField(body, "encpass")), ServiceSecrets::WebLoginSeed));
    loginForms << form;

    // The form is recorded before a fixed answer skips the account check.
    if (m_fixedLoginAnswer)
        return m_loginAnswer;
    // A wrong login or password still gets status 200, with a page that says so.
    if (!m_accounts.contains(form.login) || m_accounts.value(form.login) != form.password)
        return { 200, "<html><body>Wrong login or password</body></html>" };
    // On success the answer is 64 hex digits: the SHA-256 of 16 random bytes, filled as four
    // 32-bit words.
    QByteArray seed(16, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(seed.data()), 4);
    return { 200, QCryptographicHash::hash(seed, QCryptographicHash::Sha256).toHex() };
}

// The form's password: each block of 8 bytes was transposed as an 8 by 8 bit
// matrix and XORed with the seed plus the block's number.
QByteArray StandinWebSite::Unscramble(const QByteArray &data, quint8 seed)
{
    // Bytes past the last full block of 8 are dropped, so an input shorter than 8 bytes gives an
    // empty result.
    QByteArray plain(data.size() - data.size() % 8, '\0');
    for (int block = 0; block < plain.size() / 8; ++block) {
        // The key wraps at 256; for example, seed 250 and block 7 give 1.
        const quint8 key = quint8(seed + block);
        for (int row = 0; row < 8; ++row) {
            const quint8 in = quint8(data.at(block * 8 + row)) ^ key;
            for (int column = 0; column < 8; ++column) {
                // Bit column of row becomes bit row of byte column. For example, after the XOR,
                // row 1 with value 0x80 sets 0x40 in the block's byte 0.
                if (in & (0x80 >> column))
                    plain[block * 8 + column] = char(quint8(plain.at(block * 8 + column)) | (0x80 >> row));
            }
        }
    }
    return plain;
}
