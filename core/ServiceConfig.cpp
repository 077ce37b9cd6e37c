#include "ServiceConfig.h"

#include "core/Tools.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QVariant>

namespace {
const char DefaultHostName[] = "host.zevra.example";
const char DefaultWebSite[] = "https://www.zevra.example";
const int DefaultHostPort = 47624;
const int DefaultFileServerPort = 47624;
const char DefaultHostFallbackPorts[] = "80,47624,44949,41119,27030,15003,8553,8080,8000,5075";
const int DefaultTunnelPort = 80;
const char DefaultTunnelTarget[] = "127.0.0.1:47624";
const char DefaultHostKeySeed[] = "5a7e1c0b9d2f48e6a3b1c7d05e9f2a6b4c8d1e3f7a0b5c9d2e6f1a4b8c3d7e0f";
const char DefaultAnonymousLogin[] = "Anonymous";
const char DefaultAnonymousPassword[] = "Quiltwork";
const int DefaultWebLoginSeed = 203;
const int DefaultWebLoginTimeout = 30000;
const int DefaultHostConnectTimeout = 10000;
const int DefaultTunnelTimeout = 30000;
const int DefaultCrashUploadTimeout = 60000;
// One secret per hashcode key letter.
const char DefaultHashcodeSecrets[3][33]
    = { "q7Vd2LkP9xWm4TzR8cYb1NfG6hJs3AeU", "M5rX8tK2wQ9pZ4vL7nB1yH6cF3jD0gSa", "e4T9kW2mR7xP5qZ8vN3bL6yJ1hC0fGdS" };

// Every value here is a setting whose default is the built-in value.
QVariant Setting(const char *key, const QVariant &builtIn)
{
    return Tools::instance()->Settings()->value(QLatin1String(key), builtIn);
}
} // namespace

QString ServiceConfig::HostName()
{
    return Setting("Connection/HostName", QLatin1String(DefaultHostName)).toString();
}

QUrl ServiceConfig::WebSite()
{
    return QUrl(Setting("Connection/WebSite", QLatin1String(DefaultWebSite)).toString());
}

QUrl ServiceConfig::WebPage(const QString &path)
{
    QUrl url = WebSite();
    url.setPath(path);
    return url;
}

int ServiceConfig::HostPort()
{
    return Setting("Connection/LSPort", DefaultHostPort).toInt();
}

void ServiceConfig::SetHostPort(int port)
{
    Tools::instance()->Settings()->setValue(QStringLiteral("Connection/LSPort"), port);
}

int ServiceConfig::FileServerPort()
{
    return Setting("Connection/FSPort", DefaultFileServerPort).toInt();
}

QList<int> ServiceConfig::HostFallbackPorts()
{
    const QString text = Setting("Connection/HostFallbackPorts", QLatin1String(DefaultHostFallbackPorts)).toString();
    QList<int> ports;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int port = part.trimmed().toInt(&ok);
        if (ok && port > 0 && port < 65536)
            ports.append(port);
    }
    return ports;
}

int ServiceConfig::TunnelPort()
{
    return Setting("Connection/TunnelPort", DefaultTunnelPort).toInt();
}

QString ServiceConfig::TunnelTarget()
{
    return Setting("Connection/TunnelTarget", QLatin1String(DefaultTunnelTarget)).toString();
}

int ServiceConfig::HostConnectTimeout()
{
    return Setting("Connection/HostConnectTimeout", DefaultHostConnectTimeout).toInt();
}

int ServiceConfig::TunnelTimeout()
{
    return Setting("Connection/TunnelTimeout", DefaultTunnelTimeout).toInt();
}

QByteArray ServiceConfig::HostKeySeed()
{
    const QString hex = Setting("Crypto/HostKeySeed", QLatin1String(DefaultHostKeySeed)).toString();
    return QByteArray::fromHex(hex.toLatin1());
}

QString ServiceConfig::AnonymousLogin()
{
    return Setting("Connection/AnonymousLogin", QLatin1String(DefaultAnonymousLogin)).toString();
}

QString ServiceConfig::AnonymousPassword()
{
    return Setting("Connection/AnonymousPassword", QLatin1String(DefaultAnonymousPassword)).toString();
}

quint8 ServiceConfig::WebLoginSeed()
{
    return quint8(Setting("Connection/WebLoginSeed", DefaultWebLoginSeed).toUInt());
}

int ServiceConfig::WebLoginTimeout()
{
    return Setting("Connection/WebLoginTimeout", DefaultWebLoginTimeout).toInt();
}

QByteArray ServiceConfig::HashcodeKey(int p1, int p2, char keyLetter)
{
    if (keyLetter < 'a' || keyLetter > 'c' || p1 == 0 || p2 == 0)
        return QByteArray();
    const int index = keyLetter - 'a';
    static const char *const keys[3] = { "Crypto/HashcodeSecretA", "Crypto/HashcodeSecretB", "Crypto/HashcodeSecretC" };
    const QString secret = Setting(keys[index], QLatin1String(DefaultHashcodeSecrets[index])).toString();

    QByteArray material = secret.toUtf8();
    QDataStream stream(&material, QIODevice::Append);
    stream << qint32(p1) << qint32(p2);
    return QCryptographicHash::hash(material, QCryptographicHash::Sha256);
}

int ServiceConfig::CrashUploadTimeout()
{
    return Setting("Connection/CrashUploadTimeout", DefaultCrashUploadTimeout).toInt();
}
