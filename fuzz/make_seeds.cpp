// Writes the seed corpora of the fuzz targets: valid inputs made with the
// stand-in's encoders (and the program's own writer where the stand-in has
// none), one folder per target under the folder given as the argument.
// Seeds are named "seed-*" and rewritten; regression inputs stay.

#include "FuzzSupport.h"

#include "core/Global.h"
#include "core/LocalPeer.h"
#include "core/Tools.h"
#include "core/UserAuth.h"
#include "core/WireFormat.h"
#include "standin/HashcodeMaker.h"
#include "standin/StandinCipher.h"
#include "standin/StandinFileReply.h"
#include "standin/StandinHostServer.h"
#include "standin/StandinLoginService.h"
#include "transfer/QueueFile.h"
#include "transfer/QueueJournal.h"
#include "transfer/ZFSProtocol.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <cstdio>
#include <functional>

namespace {
// The machine the stored-credential seeds are enciphered for; the targets
// use the same one.
const QByteArray HardwareHash(16, '\x5a');

// The corpus folder from the command line. main sets it before any seed function runs, and each
// seed goes to a folder named after its target beneath it.
QString g_root;
// Counts seeds that could not be written. Writing goes on after a failure, and main returns 1 if
// this is not zero.
int g_failures = 0;

// mkpath creates the target folder, and the root with it, on first use. WriteOnly truncates a seed
// left by an earlier run. A failed open, a short write or a failed flush each count as one
// failure. Files without the "seed-" prefix are never touched.
void Write(const QString &target, const QString &name, const QByteArray &bytes)
{
    const QString folder = g_root + QLatin1Char('/') + target;
    QDir().mkpath(folder);
    QFile file(folder + QLatin1String("/seed-") + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        std::fprintf(stderr, "Cannot write %s: %s\n", qPrintable(file.fileName()), qPrintable(file.errorString()));
        ++g_failures;
    }
}

QByteArray Utf8Text(const QString &text)
{
    // A first byte of 0 is even, so FuzzText reads the rest as UTF-8.
    return QByteArray(1, '\0') + text.toUtf8();
}

QByteArray Utf16Text(const QString &text)
{
    // A first byte of 1 is odd, so FuzzText copies the rest as raw UTF-16 in host byte order, two
    // bytes per QChar. For example, "ab" becomes 1 + 4 = 5 bytes.
    return QByteArray(1, '\1') + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

QByteArray Stream(const std::function<void(QDataStream &)> &write)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Written with WireStreamVersion, the version the rest of the program's wire code uses.
    out.setVersion(WireStreamVersion);
    write(out);
    return bytes;
}

QByteArray Frame(const QByteArray &body)
{
    // The length goes first as a quint32 in QDataStream's default big-endian order, which
    // host_frames reads back with qFromBigEndian. For example, "KeepAlive" (9 bytes) becomes 00 00
    // 00 09 followed by the text, 13 bytes in all.
    return Stream([&](QDataStream &out) { out << quint32(body.size()); }) + body;
}

HashcodeMaker Maker(char variant)
{
    // Every hashcode seed describes the same file with a fixed password hash, so the variant is
    // the only thing that differs.
    HashcodeMaker maker = HashcodeMaker::ForFile(QStringLiteral("holiday photos.zip"), 123456789, 4, variant);
    maker.passwordHash = QByteArray(16, '\x11');
    return maker;
}

void HashcodeSeeds()
{
    // Each variant is written twice: once as a whole text, and once as the plain payload behind a
    // header for hashcode_payload.
    for (char variant : { 'a', 'b', 'c', 'd', 'e' }) {
        const HashcodeMaker maker = Maker(variant);
        const QString name = QString(QLatin1Char(variant));
        Write(QStringLiteral("hashcode_text"), name, Utf8Text(maker.Text()));
        // The header bytes are chosen so that the target's arithmetic gives back the maker's
        // values. For variant 'd' the byte is 3, and 'a' + 3 % 6 is 'd' again; p1 comes back
        // through 1 + (p1 - 1) % 249 when p1 is at most 249.
        const char header[4]
            = { char(variant - 'a'), char(maker.keyLetter - 'a'), char(maker.p1 - 1), char(maker.p2 - 1) };
        Write(QStringLiteral("hashcode_payload"), name, QByteArray(header, 4) + maker.Payload());
    }
    const QString one = Maker('d').Text();
    const QString two = Maker('d').Text();
    // As feed pages and mail programs hand them over.
    Write(QStringLiteral("hashcode_text"), QStringLiteral("page"),
        Utf8Text(QStringLiteral("<p>New: &lt;") + one.mid(1, 30) + QStringLiteral("<br />\r\n") + one.mid(31)
            + QStringLiteral("</p>\t") + two + QStringLiteral(" ") + two));
    // The text ends with a character above Latin-1, right after the closing "->", so the raw
    // UTF-16 path gets a character that UTF-8 would need two bytes for.
    Write(QStringLiteral("hashcode_text"), QStringLiteral("utf16"),
        Utf16Text(QStringLiteral("Plik: ") + one + QString(QChar(0x017C))));
}

QByteArray LoginAnswer(
    const StandinLoginService &login, qint8 status, const StandinLoginService::AccountRecord &account)
{
    // A new random request id comes first, so this seed's bytes change on every run; the answer
    // fields follow it.
    return Stream([](QDataStream &out) { out << QUuid::createUuid(); }) + login.AnswerFields(status, account);
}

QByteArray Push(quint8 code, const std::function<void(QDataStream &)> &value)
{
    // A push has a null id where an answer has its request id, then its code and value. The whole
    // thing is sealed as a frame body.
    return StandinCipher::Seal(Stream([&](QDataStream &out) {
        out << QUuid() << code;
        value(out);
    }));
}

void HostFrameSeeds(StandinLoginService &login)
{
    // The keep-alive frame is sent as it stands, with no sealing.
    const QByteArray keepAlive = Frame("KeepAlive");
    const QByteArray answer = Frame(StandinCipher::Seal(LoginAnswer(login, 1, StandinLoginService::AccountRecord())));
    const QByteArray transfer = Frame(Push(0xC1, [](QDataStream &out) { out << qint64(5000000000); }));
    const QByteArray points = Frame(Push(0xC2, [](QDataStream &out) { out << qint32(120); }));
    const QByteArray logout = Frame(Push(0xC0, [](QDataStream &) {}));
    // The first byte sets the piece size as 1 + byte % 64. A value of 0 gives single bytes, and 3
    // gives the burst pieces of four bytes, which split frames across their length prefixes.
    Write(QStringLiteral("host_frames"), QStringLiteral("answer"), QByteArray(1, '\0') + answer);
    Write(QStringLiteral("host_frames"), QStringLiteral("burst"),
        QByteArray(1, '\3') + keepAlive + transfer + points + keepAlive + logout);
    Write(QStringLiteral("host_frames"), QStringLiteral("keepalive"), QByteArray(1, '\0') + keepAlive);
}

void LoginSeeds(StandinLoginService &login)
{
    StandinLoginService::AccountRecord free;
    free.id = 77;
    free.expiryDate = QDate(2027, 3, 1);
    free.transfer = 9000000000;
    free.points = 12;
    free.email = QStringLiteral("user@example.org");
    StandinLoginService::AccountRecord premium = free;
    // Premium differs from free only in this flag field.
    premium.accountFlags = 0x02;

    // Both login_answer seeds below carry these two servers. The list is then cut to one and to
    // none for the server_list seeds, so this order of writes matters.
    login.fileServers
        = { { 3, QStringLiteral("fs3.example:47624,8080"), QStringLiteral("id=3"), true, true, 0, 0, 5000000000 },
              { 4, QStringLiteral("fs4.example:47624"), QStringLiteral("id=4"), false, true, 100, 200, 0 } };
    login.message = QStringLiteral("Welcome back");
    login.toolbarAd = { QStringLiteral("https://ads.example/bar.png"), 5, 468, 60, 0 };
    login.popupAd = { QStringLiteral("https://ads.example/pop.gif"), 6, 300, 250, 1 };
    login.popupInterval = 30;

    // Each call reads login's current state, so an answer reflects whatever answerVersion is set
    // at that moment.
    const auto answer = [&](qint8 status, const StandinLoginService::AccountRecord &account) {
        return LoginAnswer(login, status, account);
    };
    Write(QStringLiteral("login_answer"), QStringLiteral("free"), answer(1, free));
    Write(QStringLiteral("login_answer"), QStringLiteral("premium"), answer(1, premium));
    Write(QStringLiteral("login_answer"), QStringLiteral("wrong-password"), answer(5, free));
    login.answerVersion = 2;
    Write(QStringLiteral("login_answer"), QStringLiteral("old-date"), answer(1, premium));
    // Restored after the single old-version seed.
    login.answerVersion = 3;

    Write(QStringLiteral("server_list"), QStringLiteral("two"), StandinLoginService::ServerBlock(login.fileServers));
    login.fileServers.removeLast();
    Write(QStringLiteral("server_list"), QStringLiteral("one"), StandinLoginService::ServerBlock(login.fileServers));
    login.fileServers.clear();
    Write(QStringLiteral("server_list"), QStringLiteral("none"), StandinLoginService::ServerBlock(login.fileServers));
}

void StoredCredentialSeeds()
{
    // The credentials are enciphered for this machine hash, the same one the targets set, so the
    // targets can decipher this seed.
    Global::UserAccount.hardwareHash = HardwareHash;
    UserAuth auth(QStringLiteral("jan.kowalski"), QString::fromUtf8("zażółć gęślą"));
    Write(QStringLiteral("stored_credentials"), QStringLiteral("stored"),
        QByteArray(1, '\0') + auth.Encrypt().toLatin1());
    // The same record as it stands after deciphering.
    QByteArray record;
    QDataStream out(&record, QIODevice::WriteOnly);
    // A default-version QDataStream holding the login followed by the Rot13 of the password. It is
    // written as hex behind a first byte of 1, whereas the enciphered form gets 0.
    out << auth.login << Tools::instance()->Rot13(auth.password);
    Write(QStringLiteral("stored_credentials"), QStringLiteral("plain"), QByteArray(1, '\1') + record.toHex());
}

void MessageSeeds()
{
    Write(QStringLiteral("instance_message"), QStringLiteral("check-feed"),
        LocalPeer::EncodeMessage(QStringLiteral("check-feed")));
    Write(QStringLiteral("instance_message"), QStringLiteral("hashcode"),
        LocalPeer::EncodeMessage(QString::fromUtf8("Pobierz: ") + Maker('d').Text()));
    // An empty message still gets a frame, giving the decoder its smallest whole input.
    Write(QStringLiteral("instance_message"), QStringLiteral("empty"), LocalPeer::EncodeMessage(QString()));
}

// A record's bytes as the journal holds them.
QByteArray Record(const QueueFile::Record &record)
{
    // Drops the one byte QueueFile::Write puts before the records, leaving the bytes of a single
    // record.
    return QueueFile::Write({ record }).mid(1);
}

void QueueFileSeeds()
{
    // Every field is filled in, so that each field's path through the writer and reader is
    // covered.
    QueueFile::Record download;
    download.hashcode = Maker('d').Text();
    download.folder = QStringLiteral("/home/jan/Pobrane");
    download.status = 1;
    download.elapsedMs = 1234.5;
    download.date = QDateTime(QDate(2026, 5, 17), QTime(21, 4, 9), Qt::UTC);
    download.tries = 7;
    download.ownFile = { 0x80000001, 1234567, Q_INT64_C(1779000000123456789) };
    download.chosenFolder = { 0x80000001, 1234500, Q_INT64_C(1778000000123456789) };
    // A copy, so the upload keeps the download's tries and file identities and changes only the
    // fields set below.
    QueueFile::Record upload = download;
    upload.hashcode = Maker('e').Text();
    upload.isUpload = true;
    upload.folder = QString::fromUtf8("/home/jan/zdjęcia/holiday photos.zip");
    upload.status = 3;
    upload.deleteKey = QStringLiteral("0123456789abcdef");
    // LocalTime here and UTC in the download, so both time specs are written.
    upload.date = QDateTime(QDate(2026, 5, 18), QTime(8, 0), Qt::LocalTime);
    Write(QStringLiteral("queue_file"), QStringLiteral("two"), QueueFile::Write({ download, upload }));
    Write(QStringLiteral("queue_file"), QStringLiteral("empty"), QueueFile::Write({}));
    // A download whose file was being moved.
    QueueFile::Record moving = download;
    // Both leftovers carry the download's own file identity.
    moving.moveLeftovers = { { QStringLiteral("/media/jan/.zevra-move-0123456789abcdef.part"), download.ownFile },
        { QStringLiteral("/media/jan/file.bin"), download.ownFile } };
    Write(QStringLiteral("queue_file"), QStringLiteral("moving"), QueueFile::Write({ download, moving }));
    // A journal over an empty queue file ("J" first): two records put, then
    // one of them removed and the other changed.
    const QByteArray empty = QueueFile::Write({});
    // The same size and digest of an empty queue file that the queue_file target hands to
    // QueueJournal::Read for "J" inputs, so the journal is read against the base it was made for.
    const QueueJournal::Base base { empty.size(), QueueJournal::Digest(empty), {} };
    const QueueJournal::Keys order { 1 };
    // The first save puts records under keys 0 and 1. The second replaces key 1 with the moving
    // record, removes key 0, and passes the remaining key order, which is just 1.
    Write(QStringLiteral("queue_file"), QStringLiteral("journal"),
        "J" + QueueJournal::Header(base)
            + QueueJournal::Save({ { 0, Record(download) }, { 1, Record(upload) } }, {}, nullptr)
            + QueueJournal::Save({ { 1, Record(moving) } }, { 0 }, &order));
    // A file of version 2, from before the dates: the older stream, no date.
    Write(QStringLiteral("queue_file"), QStringLiteral("version-2"), Stream([&](QDataStream &out) {
        out.setVersion(11);
        // Version 2 followed by the fields in the order that version held them, ending in an empty
        // string, with no date or later fields.
        out << qint8(2) << download.hashcode << download.isUpload << download.folder << download.status
            << download.elapsedMs << QString();
    }));
}

void FileReplySeeds()
{
    const auto number = &StandinFileReply::Number;
    const auto reply = &StandinFileReply::Encode;
    const QByteArray pieces(1, '\5'); // pieces of six bytes
    Write(QStringLiteral("file_replies"), QStringLiteral("download"),
        pieces + reply(ZFSProtocol::Download, ZFSProtocol::Success, QByteArray()));
    Write(QStringLiteral("file_replies"), QStringLiteral("upload"),
        pieces + reply(ZFSProtocol::Upload, ZFSProtocol::Success, number(3 * 16384)));
    Write(QStringLiteral("file_replies"), QStringLiteral("size"),
        pieces
            + reply(
                ZFSProtocol::Size, ZFSProtocol::Success, number(123456789) + number(1778969049) + number(1779055449)));
    // First byte 0 gives one-byte pieces. Each of the four replies is either a failure or a
    // command without numbers, so CheckValues requires all three values to be zero.
    Write(QStringLiteral("file_replies"), QStringLiteral("refusals"),
        QByteArray(1, '\0') + reply(ZFSProtocol::Download, ZFSProtocol::NotFound, QByteArray())
            + reply(ZFSProtocol::Upload, ZFSProtocol::Incomplete, QByteArray())
            + reply(ZFSProtocol::Delete, ZFSProtocol::Success, QByteArray())
            + reply(ZFSProtocol::Size, ZFSProtocol::Failure, QByteArray()));
}
// Answers as a feed site sends them, written by hand: the first byte picks
// the address and whether the jar starts nearly full.
void WebHeaderSeeds()
{
    Write(QStringLiteral("web_header"), QStringLiteral("feed"),
        QByteArray(1, '\0')
            + "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 12\r\n"
              "Set-Cookie: session=abc; Path=/; HttpOnly\r\n\r\n");
    Write(QStringLiteral("web_header"), QStringLiteral("redirect"),
        QByteArray(1, '\1')
            + "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 302 Found\r\nLocation: /next\r\n"
              "Set-Cookie: token=1; Secure\r\nSet-Cookie: site=2; Domain=example.test; Expires=Wed, 09 Jun 2038 "
              "10:18:14 GMT\r\n\r\nHTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n");
    // More cookies than one answer may set, into a jar with room for three.
    QByteArray many = QByteArray(1, '\6') + "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 60; ++i)
        many += "Set-Cookie: n" + QByteArray::number(i) + "=v" + QByteArray(i % 2 ? "; Domain=192.0.2.7" : "") + "\r\n";
    Write(QStringLiteral("web_header"), QStringLiteral("many-cookies"), many + "\r\n");
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    // Read before StartFuzzProcess, which points HOME and the XDG folders at a private temporary
    // folder; the settings touched by the seed functions go there.
    g_root = QString::fromLocal8Bit(argv[1]);
    StartFuzzProcess(&argc, &argv);

    // One login service serves the seed functions in turn. HostFrameSeeds runs before LoginSeeds
    // changes its servers, message and ads, so the host answer frame is built from the state the
    // service was constructed with.
    StandinHostServer server;
    StandinLoginService login(&server);
    HashcodeSeeds();
    HostFrameSeeds(login);
    LoginSeeds(login);
    StoredCredentialSeeds();
    MessageSeeds();
    QueueFileSeeds();
    FileReplySeeds();
    WebHeaderSeeds();
    // Returns 0 only when every seed was written.
    return g_failures == 0 ? 0 : 1;
}
