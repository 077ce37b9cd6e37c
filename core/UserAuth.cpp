/*
 * Logs in at the host server and keeps the credentials between runs. Every constructor first takes
 * the machine's hardware hash, because that hash is the key of the stored credential text. Login
 * sends the login, password and hash. handleLoginResponse reads the whole answer into copies,
 * checks it, and only then applies it to the globals. Finish then reports through loginStatus on a
 * later turn of the event loop. The stored text is an AES-CBC cipher of a hex-encoded stream.
 * GenerateCookie posts a scrambled password to a web page and returns the guid it answers.
 */
#include "UserAuth.h"

#include "core/AesCbc.h"
#include "core/Global.h"
#include "core/Logging.h"
#include "core/ServiceConfig.h"
#include "core/Tools.h"
#include "core/WebFetch.h"
#include "core/WireFormat.h"
#include "crash/CrashHandler.h"
#include "transfer/Servers.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

namespace {
const int StoredDataBlock = 32;
const int ScramblerBlock = 8;
const int GuidLength = 64;
// Server messages shorter than this many characters are never shown; see Finish.
const int ShortestMessage = 3;

void ShowInformation(const QString &title, const QString &text, int timeout)
{
    // The server's words are shown as they are, never as markup.
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    // A positive timeout accepts the box on its own. Zero or less leaves it open until the user
    // answers.
    if (timeout > 0)
        QTimer::singleShot(timeout, &box, &QMessageBox::accept);
    box.exec();
}

// The answer sets the low byte of a flag word: one byte, never sign-extended.
quint32 WithLowByte(quint32 flags, qint8 byte)
{
    // For example, flags 0x1234 and byte -1 give 0x12FF. Without the quint8 cast, -1 would promote
    // to 0xFFFFFFFF and set every bit.
    return (flags & ~0xFFu) | quint8(byte);
}

void ReadAd(QDataStream &in, Ad &ad)
{
    qint16 id = 0;
    qint8 type = 0;
    in >> ad.url >> id >> ad.width >> ad.height >> type;
    // The id and type arrive signed on the wire and are reinterpreted as unsigned, so -1 becomes
    // 65535 and 255.
    ad.id = quint16(id);
    ad.type = quint8(type);
}

// Bit 7 - c of output byte r is bit 7 - r of input byte c.
void Transpose(const char *in, char *out)
{
    // The eight bytes are treated as an 8x8 bit matrix and transposed. For example, in[1] = 0x80
    // alone gives out[0] = 0x40. Transposing twice returns the input, which is how my_crypt undoes
    // itself.
    for (int r = 0; r < ScramblerBlock; ++r) {
        quint8 byte = 0;
        for (int c = 0; c < ScramblerBlock; ++c) {
            if (quint8(in[c]) & (0x80 >> r))
                byte |= quint8(0x80 >> c);
        }
        out[r] = char(byte);
    }
}

bool IsGuid(const QByteArray &text)
{
    // The pattern is anchored, so the whole text must be letters, digits and dashes. The + makes
    // an empty text fail.
    static const QRegularExpression guid(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9-]+")));
    return text.size() <= GuidLength && guid.match(QString::fromLatin1(text)).hasMatch();
}
} // namespace

UserAuth::UserAuth(const QString &login, const QString &password)
    : login(login)
    , password(password)
{
    TakeHardwareHash();
}

UserAuth::UserAuth(const QString &storedData)
{
    TakeHardwareHash();
    // The text becomes the process's stored text even when it fails to decode, so a later
    // default-constructed UserAuth reads the same text.
    Global::InternalUserData = storedData;
    Decrypt(storedData);
}

UserAuth::UserAuth()
{
    TakeHardwareHash();
    Decrypt(Global::InternalUserData);
}

UserAuth::~UserAuth()
{
    // Only a login that was actually sent can have a request left to cancel.
    if (m_requested)
        ZevraHostClient::instance()->CancelRequestsForParent(this);
}

void UserAuth::Login()
{
    // Missing credentials are reported synchronously, and nothing is sent.
    if (login.isEmpty() || password.isEmpty()) {
        status = ZevraHostClient::MissingCredentials;
        emit loginStatus(status);
        return;
    }
    Global::UserAccount.login = login;

    // Only the latest login hears of a failed first connection.
    ZevraHostClient *client = ZevraHostClient::instance();
    // This disconnects every receiver of the client's error signal, not only earlier UserAuth
    // objects.
    disconnect(client, &ZevraHostClient::error, nullptr, nullptr);
    connect(client, &ZevraHostClient::error, this, &UserAuth::handleLoginError);

    ZevraHostPacket request(ZevraHostPacket::LoginCommand);
    request << login << password << hardwareHash;
    // The flag is set before the request so that the destructor and handleLoginTimeout know there
    // is something to cancel.
    m_requested = true;
    client->Request(this, request, [this](ZevraHostPacket answer) { handleLoginResponse(answer); });
}

void UserAuth::handleLoginResponse(ZevraHostPacket &resp)
{
    // Everything is read before anything is applied: a cut answer changes nothing.
    QDataStream &in = resp.ReadStream();
    qint8 unused = 0;
    float newestVersion = 0;
    qint8 answerStatus = 0;
    qint8 answerVersion = 0;
    in >> unused >> newestVersion >> answerStatus >> answerVersion;
    // Answers of version 2 or lower are read with the older stream format for every field after
    // the version.
    if (quint8(answerVersion) <= 2)
        in.setVersion(QDataStream::Qt_4_6);

    // The answer is read into a copy, so fields it lacks keep their current values and the global
    // stays untouched until the checks pass.
    Account account = Global::UserAccount;
    qint8 accountFlags = 0;
    qint8 permissionFlags = 0;
    QString message;
    QByteArray serverList;
    qint32 freeDownloadLimit = 0;
    qint32 freeUploadLimit = 0;
    in >> account.id >> account.expiryDate >> account.transfer >> account.points >> accountFlags >> permissionFlags
        >> account.moderatorValue >> account.maxUploadSize >> account.email >> message >> serverList
        >> freeDownloadLimit >> freeUploadLimit;
    account.accountFlags = WithLowByte(account.accountFlags, accountFlags);
    account.permissionFlags = WithLowByte(account.permissionFlags, permissionFlags);

    const bool loggedIn = answerStatus == ZevraHostClient::LoggedIn;
    AdFactoryStruct ads = Global::AdFactory;
    // Only a successful login of an account without the Premium bit carries the two ads. The
    // single bytes between them are read and discarded.
    if (loggedIn && !(account.accountFlags & Account::Premium)) {
        in >> unused >> unused;
        ReadAd(in, ads.toolbarAd);
        in >> unused;
        ReadAd(in, ads.popupAd);
        in >> ads.popupInterval >> ads.popupAtStart;
    }

    // The stream status catches a truncated answer. The status byte must also lie between
    // UnknownError and TooManySessions.
    if (in.status() != QDataStream::Ok || answerStatus < ZevraHostClient::UnknownError
        || answerStatus > ZevraHostClient::TooManySessions) {
        qCWarning(lcLogin) << "Refused a login answer: cut short or status" << answerStatus << "unknown";
        status = ZevraHostClient::UnknownError;
        // An empty message means no box is shown, only the signal.
        Finish(QString());
        return;
    }

    status = ZevraHostClient::LoginStatus(answerStatus);
    Global::NewestVersion = newestVersion;
    Global::UserAccount = account;
    if (loggedIn) {
        Global::AdFactory = ads;
        CrashHandler::instance()->SetCustomField(
            QStringLiteral("Login"), account.login.toUtf8(), CustomCrashField::ReportField);
        // An empty server list leaves the current list in place, but both free limits are always
        // overwritten.
        if (!serverList.isEmpty())
            Servers::instance()->Unserialize(serverList);
        Servers::instance()->freeDownloadLimit = freeDownloadLimit;
        Servers::instance()->freeUploadLimit = freeUploadLimit;
        // A later silent login sends the account that actually logged in.
        Global::InternalUserData = Encrypt();
        ZevraHostClient::instance()->ResetReconnectDelay();
    }
    Finish(message);
}

void UserAuth::Finish(const QString &message)
{
    // Called from inside the client's reading pass: the message box and the
    // receivers of loginStatus run once it is over.
    QMetaObject::invokeMethod(
        this,
        [this, message] {
            // silent hides only the box; the signal is emitted either way.
            if (message.size() >= ShortestMessage && !silent)
                ShowInformation(tr("Information"), message, messageTimeout);
            emit loginStatus(status);
        },
        Qt::QueuedConnection);
}

void UserAuth::handleLoginError()
{
    const ZevraHostClient *client = ZevraHostClient::instance();
    ReportConnectionError(client->LastError(), client->LastErrorString());
}

void UserAuth::handleLoginTimeout()
{
    if (m_requested)
        ZevraHostClient::instance()->CancelRequestsForParent(this);
    ReportConnectionError(QAbstractSocket::SocketTimeoutError, tr("The server did not answer in time"));
}

void UserAuth::ReportConnectionError(QAbstractSocket::SocketError error, const QString &errorString)
{
    qCWarning(lcLogin) << "Login failed to reach the server:" << errorString;
    // The log lines and the ConnectionError signal happen in every case; silent only suppresses
    // the box.
    if (!silent) {
        QString text;
        switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            text = tr("Could not connect to server. Try again in few minutes.");
            break;
        case QAbstractSocket::HostNotFoundError:
            text = tr("Zevra server has not been found. Make sure that your internet connection is working properly.");
            break;
        default: text = tr("Server error occurred: %1.").arg(errorString); break;
        }
        ShowInformation(tr("Zevra server"), text, messageTimeout);
    }
    qCWarning(lcLogin) << "Login failed: no connection to the host server";
    status = ZevraHostClient::ConnectionError;
    emit loginStatus(status);
}

void UserAuth::TakeHardwareHash()
{
    // The machine is examined once per process.
    if (Global::UserAccount.hardwareHash.isEmpty())
        Global::UserAccount.hardwareHash = QCryptographicHash::hash(GetHardwareID().toUtf8(), QCryptographicHash::Md5);
    // The hash is the 16-byte MD5 of the hardware id, shared by every UserAuth in the process.
    // Stored text therefore opens only where the id comes out the same.
    hardwareHash = Global::UserAccount.hardwareHash;
}

QString UserAuth::GetHardwareID()
{
    QList<Interface> interfaces;
    const auto all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : all) {
        interfaces.append({ interface.name(), interface.humanReadableName(), interface.hardwareAddress(),
            interface.flags(), interface.isValid(), !interface.addressEntries().isEmpty() });
    }
    return HardwareID(interfaces);
}

// The id starts from a fixed prefix and appends each qualifying interface's address without
// colons, in list order. For example, one up, non-loopback interface with addresses and hardware
// address 00:11:22:33:44:55 yields "Unknownvendor001122334455" once spaces are removed. With no
// qualifying interface, the result is just "Unknownvendor".
QString UserAuth::HardwareID(const QList<Interface> &interfaces)
{
    static const QStringList skipped
        = { QStringLiteral("Kaspersky"), QStringLiteral("Bluetooth"), QStringLiteral("VMware") };
    QString id = QStringLiteral("Unknown vendor");
    for (const Interface &interface : interfaces) {
        const QString address = QString(interface.hardwareAddress).remove(QLatin1Char(':'));
        if (!interface.flags.testFlag(QNetworkInterface::IsUp)
            || interface.flags.testFlag(QNetworkInterface::IsLoopBack) || !interface.valid || !interface.hasAddresses
            || address.isEmpty())
            continue;
        // Interfaces whose name or readable name contains a skipped word, in any letter case, add
        // nothing to the id.
        const bool skip = std::any_of(skipped.begin(), skipped.end(), [&](const QString &word) {
            return interface.name.contains(word, Qt::CaseInsensitive)
                || interface.humanReadableName.contains(word, Qt::CaseInsensitive);
        });
        if (!skip)
            id += address;
    }
    return id.remove(QLatin1Char(' '));
}

QByteArray UserAuth::StoredDataKey() const
{
    // Built when needed, never stored: the digest as 32 lowercase hex digits.
    return hardwareHash.toHex();
}

QString UserAuth::Encrypt()
{
    QByteArray record;
    QDataStream stream(&record, QIODevice::WriteOnly);
    // Login and the ROT13 password are streamed, then hex-encoded. The plaintext is therefore
    // lowercase hex digits followed by zero padding, which is exactly what Decrypt checks for.
    stream << login << Tools::instance()->Rot13(password);
    QByteArray plain = record.toHex();
    // Padding is always added. For example, 40 hex bytes get 24 zeros to reach 64, and 64 hex
    // bytes get a full 32, so at least one zero byte follows the hex.
    plain.append(QByteArray(StoredDataBlock - plain.size() % StoredDataBlock, '\0'));
    return QString::fromLatin1(AesCbc::Encrypt(StoredDataKey(), AesCbc::ZeroIv(), plain).toBase64());
}

void UserAuth::Decrypt(const QString &text)
{
    login.clear();
    password.clear();
    if (text.isEmpty())
        return;
    QByteArray cipher = QByteArray::fromBase64(text.toLatin1());
    // Trailing bytes that do not fill a whole cipher block are dropped before decryption.
    cipher.truncate(cipher.size() - cipher.size() % AesCbc::BlockSize);
    const QByteArray plain = UpToZero(AesCbc::Decrypt(StoredDataKey(), AesCbc::ZeroIv(), cipher));

    static const QRegularExpression notHex(QStringLiteral("[^a-f0-9]"));
    // Anything other than an even count of lowercase hex digits cannot be what Encrypt wrote. Such
    // text is refused before it is read as a stream.
    const bool hex = plain.size() % 2 == 0 && !QString::fromLatin1(plain).contains(notHex);
    QDataStream stream(QByteArray::fromHex(plain));
    QString storedLogin;
    QString storedPassword;
    if (hex)
        stream >> storedLogin >> storedPassword;
    if (!hex || stream.status() != QDataStream::Ok) {
        // Written on another machine, or damaged: the user logs in again.
        qCWarning(lcLogin) << "The stored credentials do not open on this machine";
        return;
    }
    login = storedLogin;
    password = Tools::instance()->Rot13(storedPassword);
}

QByteArray UserAuth::my_crypt(const QByteArray &data, bool encrypt, quint8 seed)
{
    // The data is padded with one to eight zero bytes up to a multiple of 8, then one more zero
    // block is appended. For example, 5 bytes become 8, blocks is 1, and the output is 16 bytes.
    // The key of block i is seed + i, wrapping at 256.
    QByteArray extended = data;
    extended.append(QByteArray(ScramblerBlock - data.size() % ScramblerBlock, '\0'));
    const int blocks = extended.size() / ScramblerBlock;
    // One block more than the data fills, which counts as zero bytes.
    extended.append(QByteArray(ScramblerBlock, '\0'));

    QByteArray result(extended.size(), Qt::Uninitialized);
    for (int i = 0; i <= blocks; ++i) {
        const char key = char(quint8(seed + i));
        char block[ScramblerBlock];
        const char *in = extended.constData() + i * ScramblerBlock;
        char *out = result.data() + i * ScramblerBlock;
        // Encryption transposes and then XORs, while decryption XORs and then transposes, so each
        // reverses the other block by block.
        if (encrypt) {
            Transpose(in, out);
            for (int b = 0; b < ScramblerBlock; ++b)
                out[b] = char(out[b] ^ key);
        } else {
            for (int b = 0; b < ScramblerBlock; ++b)
                block[b] = char(in[b] ^ key);
            Transpose(block, out);
        }
    }
    return result;
}

QString UserAuth::GenerateCookie()
{
    // The process's stored credentials are used. When there are none, the anonymous ones are
    // posted instead.
    UserAuth auth;
    if (auth.login.isEmpty()) {
        auth.login = ServiceConfig::AnonymousLogin();
        auth.password = ServiceConfig::AnonymousPassword();
    }
    // Every byte outside the unreserved set is percent-encoded: a form
    // decoder would read a bare "+" of the Base64 text as a space.
    const QByteArray encpass = my_crypt(auth.password.toUtf8(), true, ServiceConfig::WebLoginSeed()).toBase64();
    const QByteArray form
        = "login=" + auth.login.toUtf8().toPercentEncoding() + "&encpass=" + encpass.toPercentEncoding();

    // The guid is the answer's start; the rest is read and dropped.
    QByteArray guid;
    const WebFetch::Result answer = WebFetch(ServiceConfig::WebPage(QStringLiteral("/login.html")))
                                        .Deadline(ServiceConfig::WebLoginTimeout())
                                        .Accept(200, 200)
                                        .Into([&guid](const QByteArray &piece) {
                                            // At most GuidLength bytes are kept however long the
                                            // answer is. The sink still returns true, so the rest
                                            // is read and the fetch succeeds.
                                            guid += piece.left(GuidLength - guid.size());
                                            return true;
                                        })
                                        .Post(form, "application/x-www-form-urlencoded");
    if (!answer.Ok()) {
        qCWarning(lcLogin) << "Web login failed:" << answer.why;
        return QString();
    }
    // The text is cut at a zero byte before the check. Anything but letters, digits and dashes
    // yields an empty result.
    guid = UpToZero(guid);
    if (!IsGuid(guid)) {
        qCWarning(lcLogin) << "Web login answered no guid";
        return QString();
    }
    return QString::fromLatin1(guid);
}
