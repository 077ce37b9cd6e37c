#include "UserAuth.h"

#include "core/AesCbc.h"
#include "core/Global.h"
#include "core/ServiceConfig.h"
#include "core/Tools.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {
const int StoredDataBlock = 32;
const int ScramblerBlock = 8;
const int GuidLength = 64;

// Bit 7 - c of output byte r is bit 7 - r of input byte c.
void Transpose(const char *in, char *out)
{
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
    static const QRegularExpression guid(QStringLiteral("^[A-Za-z0-9-]+$"));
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
    Global::InternalUserData = storedData;
    Decrypt(storedData);
}

UserAuth::UserAuth()
{
    TakeHardwareHash();
    Decrypt(Global::InternalUserData);
}

void UserAuth::TakeHardwareHash()
{
    // The machine is examined once per process.
    if (Global::UserAccount.hardwareHash.isEmpty())
        Global::UserAccount.hardwareHash = QCryptographicHash::hash(GetHardwareID().toUtf8(), QCryptographicHash::Md5);
    hardwareHash = Global::UserAccount.hardwareHash;
}

QString UserAuth::GetHardwareID()
{
    static const QStringList skipped
        = { QStringLiteral("Kaspersky"), QStringLiteral("Bluetooth"), QStringLiteral("VMware") };
    QString id = QStringLiteral("Unknown vendor");
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const QString address = interface.hardwareAddress().remove(QLatin1Char(':'));
        const QNetworkInterface::InterfaceFlags flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack)
            || !interface.isValid() || interface.addressEntries().isEmpty() || address.isEmpty())
            continue;
        const bool skip = std::any_of(skipped.begin(), skipped.end(), [&](const QString &word) {
            return interface.name().contains(word, Qt::CaseInsensitive)
                || interface.humanReadableName().contains(word, Qt::CaseInsensitive);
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
    stream << login << Tools::instance()->Rot13(password);
    QByteArray plain = record.toHex();
    plain.append(QByteArray(StoredDataBlock - plain.size() % StoredDataBlock, '\0'));
    return QString::fromLatin1(AesCbc::Encrypt(StoredDataKey(), QByteArray(AesCbc::BlockSize, '\0'), plain).toBase64());
}

void UserAuth::Decrypt(const QString &text)
{
    login.clear();
    password.clear();
    if (text.isEmpty())
        return;
    QByteArray cipher = QByteArray::fromBase64(text.toLatin1());
    cipher.truncate(cipher.size() - cipher.size() % AesCbc::BlockSize);
    QByteArray plain = AesCbc::Decrypt(StoredDataKey(), QByteArray(AesCbc::BlockSize, '\0'), cipher);
    const int end = plain.indexOf('\0');
    if (end >= 0)
        plain.truncate(end);

    static const QRegularExpression notHex(QStringLiteral("[^a-f0-9]"));
    if (plain.size() % 2 != 0 || QString::fromLatin1(plain).contains(notHex))
        return;
    QDataStream stream(QByteArray::fromHex(plain));
    QString storedLogin;
    QString storedPassword;
    stream >> storedLogin >> storedPassword;
    if (stream.status() != QDataStream::Ok)
        return;
    login = storedLogin;
    password = Tools::instance()->Rot13(storedPassword);
}

QByteArray UserAuth::my_crypt(const QByteArray &data, bool encrypt, quint8 seed)
{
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

    QNetworkAccessManager manager;
    QNetworkRequest request(ServiceConfig::WebPage(QStringLiteral("/login.html")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    std::unique_ptr<QNetworkReply> reply(manager.post(request, form));

    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, reply.get(), &QNetworkReply::abort);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timeout.start(ServiceConfig::WebLoginTimeout());
    loop.exec();

    if (reply->error() != QNetworkReply::NoError
        || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        return QString();
    QByteArray guid = reply->read(GuidLength);
    const int end = guid.indexOf('\0');
    if (end >= 0)
        guid.truncate(end);
    return IsGuid(guid) ? QString::fromLatin1(guid) : QString();
}
