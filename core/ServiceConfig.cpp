#include "ServiceConfig.h"

#include "core/KeyDerivation.h"
#include "core/ServiceSecrets.h"
#include "core/SettingKeys.h"
#include "core/Tools.h"

#include <QAtomicPointer>
#include <QStringList>
#include <QVariant>

namespace {
const char DefaultHostName[] = "host.zevra.example";
const char DefaultWebSite[] = "https://www.zevra.example";
const char DefaultHostFallbackPorts[] = "80,47624,44949,41119,27030,15003,8553,8080,8000,5075";
const int DefaultTunnelPort = 80;
const char DefaultTunnelTarget[] = "127.0.0.1:47624";
const int DefaultWebLoginTimeout = 30000;
const int DefaultHostConnectTimeout = 10000;
const int DefaultTunnelTimeout = 30000;
const int DefaultReconnectDelay = 100;
const int DefaultReconnectDelayMax = 30000;
const int DefaultLoginTimeout = 60000;
const int DefaultUpdateTimeout = 60000;
const int DefaultUpdateDeadline = 600000;
const qint64 DefaultUpdateMaxBytes = Q_INT64_C(256) * 1024 * 1024;
const int DefaultInstanceMessageTimeout = 5000;
const int DefaultRepeatedMessageInterval = 10000;
const int DefaultStartupMessageTimeout = 60000;
const int DefaultSpaceQueryTimeout = 3000;
const int DefaultSpaceQueryConnections = 16;
const int DefaultMaxFileServers = 1000;
const int DefaultStopGrace = 2000;
const int DefaultCountdownTick = 1000;
const char DefaultFileServerFallbackPorts[] = "47624,44949,41119,27030,15003,9922,8553,8080,8000,5075,587,465,80";
const int DefaultFileServerConnectTimeout = 10000;
const int DefaultFileServerReplyTimeout = 60000;
const char DefaultRetryDelays[] = "5,60,300,600";
const int DefaultSlotAnswerTimeout = 60000;
const int DefaultStrandCheckInterval = 5000;
const int DefaultReceiptWriteTimeout = 30000;

QList<int> PortList(const QString &text)
{
    QList<int> ports;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int port = part.trimmed().toInt(&ok);
        if (ok && port > 0 && port < 65536)
            ports.append(port);
    }
    return ports;
}
const int DefaultFeedStallTimeout = 30000;
const int DefaultFeedTimeout = 120000;
const char DefaultCrontabProgram[] = "/usr/bin/crontab";
const int DefaultCrontabTimeout = 30000;
const int DefaultCrashUploadTimeout = 60000;
const int DefaultAdFetchTimeout = 30000;
const int DefaultModeratorOperationTimeout = 30000;
const int DefaultTrayHoverDelay = 500;
const char DefaultSupportEmail[] = "support@zevra.example";
const int DefaultTranslationTimeout = 30000;
const char DefaultSystemctlProgram[] = "/usr/bin/systemctl";
const char DefaultLoginctlProgram[] = "/usr/bin/loginctl";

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
    bool ok = false;
    const int port = SettingKeys::LoginServerPort.value().toInt(&ok);
    return ok && port > 0 && port < 65536 ? port : SettingKeys::LoginServerPort.defaultValue().toInt();
}

void ServiceConfig::SetHostPort(int port)
{
    // Every connection would otherwise rewrite the settings file.
    if (port == HostPort())
        return;
    SettingKeys::LoginServerPort.setValue(port);
}

int ServiceConfig::FileServerPort()
{
    return SettingKeys::FileServerPort.value().toInt();
}

QList<int> ServiceConfig::HostFallbackPorts()
{
    return PortList(Setting("Connection/HostFallbackPorts", QLatin1String(DefaultHostFallbackPorts)).toString());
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

int ServiceConfig::ReconnectDelay()
{
    return Setting("Connection/ReconnectDelay", DefaultReconnectDelay).toInt();
}

int ServiceConfig::ReconnectDelayMax()
{
    return Setting("Connection/ReconnectDelayMax", DefaultReconnectDelayMax).toInt();
}

int ServiceConfig::LoginTimeout()
{
    return Setting("Connection/LoginTimeout", DefaultLoginTimeout).toInt();
}

int ServiceConfig::UpdateTimeout()
{
    return Setting("Connection/UpdateTimeout", DefaultUpdateTimeout).toInt();
}

int ServiceConfig::UpdateDeadline()
{
    return Setting("Connection/UpdateDeadline", DefaultUpdateDeadline).toInt();
}

qint64 ServiceConfig::UpdateMaxBytes()
{
    return Setting("Connection/UpdateMaxBytes", DefaultUpdateMaxBytes).toLongLong();
}

int ServiceConfig::InstanceMessageTimeout()
{
    return Setting("Main/InstanceMessageTimeout", DefaultInstanceMessageTimeout).toInt();
}

int ServiceConfig::RepeatedMessageInterval()
{
    return Setting("Main/RepeatedMessageInterval", DefaultRepeatedMessageInterval).toInt();
}

int ServiceConfig::StartupMessageTimeout()
{
    return Setting("Main/StartupMessageTimeout", DefaultStartupMessageTimeout).toInt();
}

int ServiceConfig::SpaceQueryTimeout()
{
    return Setting("Connection/SpaceQueryTimeout", DefaultSpaceQueryTimeout).toInt();
}

int ServiceConfig::SpaceQueryConnections()
{
    return Setting("Connection/SpaceQueryConnections", DefaultSpaceQueryConnections).toInt();
}

int ServiceConfig::MaxFileServers()
{
    return Setting("Connection/MaxFileServers", DefaultMaxFileServers).toInt();
}

int ServiceConfig::StopGrace()
{
    return Setting("Connection/StopGrace", DefaultStopGrace).toInt();
}

int ServiceConfig::CountdownTick()
{
    return Setting("Connection/CountdownTick", DefaultCountdownTick).toInt();
}

QList<int> ServiceConfig::FileServerFallbackPorts()
{
    return PortList(Setting("Connection/FSFallbackPorts", QLatin1String(DefaultFileServerFallbackPorts)).toString());
}

int ServiceConfig::FileServerConnectTimeout()
{
    return Setting("Connection/FSConnectTimeout", DefaultFileServerConnectTimeout).toInt();
}

int ServiceConfig::FileServerReplyTimeout()
{
    return Setting("Connection/FSReplyTimeout", DefaultFileServerReplyTimeout).toInt();
}

int ServiceConfig::RetryDelay(int tries)
{
    // One delay per band of tries: 0-5, 6-10, 11-15, 16-19.
    const QStringList delays = Setting("Connection/RetryDelays", QLatin1String(DefaultRetryDelays))
                                   .toString()
                                   .split(QLatin1Char(','), Qt::SkipEmptyParts);
    const int band = tries <= 5 ? 0 : tries <= 10 ? 1 : tries <= 15 ? 2 : 3;
    const QStringList builtIn = QString::fromLatin1(DefaultRetryDelays).split(QLatin1Char(','));
    bool ok = false;
    const int seconds = band < delays.size() ? delays.at(band).trimmed().toInt(&ok) : 0;
    return ok && seconds > 0 ? seconds : builtIn.at(band).toInt();
}

int ServiceConfig::SlotAnswerTimeout()
{
    return Setting("Connection/SlotAnswerTimeout", DefaultSlotAnswerTimeout).toInt();
}

int ServiceConfig::StrandCheckInterval()
{
    return Setting("Connection/StrandCheckInterval", DefaultStrandCheckInterval).toInt();
}

int ServiceConfig::ReceiptWriteTimeout()
{
    return Setting("Main/ReceiptWriteTimeout", DefaultReceiptWriteTimeout).toInt();
}

QByteArray ServiceConfig::HostKeySeed()
{
    const QString hex = Setting("Crypto/HostKeySeed", QLatin1String(ServiceSecrets::HostKeySeed)).toString();
    return QByteArray::fromHex(hex.toLatin1());
}

QString ServiceConfig::AnonymousLogin()
{
    return Setting("Connection/AnonymousLogin", QLatin1String(ServiceSecrets::AnonymousLogin)).toString();
}

QString ServiceConfig::AnonymousPassword()
{
    return Setting("Connection/AnonymousPassword", QLatin1String(ServiceSecrets::AnonymousPassword)).toString();
}

quint8 ServiceConfig::WebLoginSeed()
{
    return quint8(Setting("Connection/WebLoginSeed", ServiceSecrets::WebLoginSeed).toUInt());
}

int ServiceConfig::WebLoginTimeout()
{
    return Setting("Connection/WebLoginTimeout", DefaultWebLoginTimeout).toInt();
}

namespace {
QByteArray HashcodeSecret(int index)
{
    static const char *const keys[3] = { "Crypto/HashcodeSecretA", "Crypto/HashcodeSecretB", "Crypto/HashcodeSecretC" };
    return Setting(keys[index], QLatin1String(ServiceSecrets::HashcodeSecrets[index])).toString().toUtf8();
}

// The secrets of the HashcodeSecretsHeld alive, if any.
QAtomicPointer<const QByteArray> heldSecrets;
} // namespace

QByteArray ServiceConfig::HashcodeKey(int p1, int p2, char keyLetter)
{
    if (keyLetter < 'a' || keyLetter > 'c' || p1 == 0 || p2 == 0)
        return QByteArray();
    const int index = keyLetter - 'a';
    // Read where it is held, not copied: a copy would count references to
    // one secret from every thread at once.
    if (const QByteArray *held = heldSecrets.loadAcquire())
        return KeyDerivation::HashcodeKey(held[index], p1, p2);
    return KeyDerivation::HashcodeKey(HashcodeSecret(index), p1, p2);
}

ServiceConfig::HashcodeSecretsHeld::HashcodeSecretsHeld()
{
    for (int index = 0; index < 3; ++index)
        m_secrets[index] = HashcodeSecret(index);
    const bool first = heldSecrets.testAndSetRelease(nullptr, m_secrets);
    Q_ASSERT(first);
    Q_UNUSED(first)
}

ServiceConfig::HashcodeSecretsHeld::~HashcodeSecretsHeld()
{
    heldSecrets.storeRelease(nullptr);
}

int ServiceConfig::FeedStallTimeout()
{
    return Setting("Connection/FeedStallTimeout", DefaultFeedStallTimeout).toInt();
}

int ServiceConfig::FeedTimeout()
{
    return Setting("Connection/FeedTimeout", DefaultFeedTimeout).toInt();
}

QString ServiceConfig::CrontabProgram()
{
    return Setting("Feed/CrontabProgram", QLatin1String(DefaultCrontabProgram)).toString();
}

int ServiceConfig::CrontabTimeout()
{
    return Setting("Feed/CrontabTimeout", DefaultCrontabTimeout).toInt();
}

int ServiceConfig::CrashUploadTimeout()
{
    return Setting("Connection/CrashUploadTimeout", DefaultCrashUploadTimeout).toInt();
}

int ServiceConfig::AdFetchTimeout()
{
    // No time at all would end every fetch before it began.
    bool ok = false;
    const int timeout = Setting("Connection/AdFetchTimeout", DefaultAdFetchTimeout).toInt(&ok);
    return ok && timeout > 0 ? timeout : DefaultAdFetchTimeout;
}

int ServiceConfig::ModeratorOperationTimeout()
{
    return Setting("Connection/ModeratorTimeout", DefaultModeratorOperationTimeout).toInt();
}

int ServiceConfig::TrayHoverDelay()
{
    return Setting("Notify/HoverDelay", DefaultTrayHoverDelay).toInt();
}

QString ServiceConfig::SupportEmail()
{
    return Setting("Main/SupportEmail", QLatin1String(DefaultSupportEmail)).toString();
}

int ServiceConfig::TranslationTimeout()
{
    return Setting("Connection/TranslationTimeout", DefaultTranslationTimeout).toInt();
}

QString ServiceConfig::SystemctlProgram()
{
    return Setting("Programs/Systemctl", QLatin1String(DefaultSystemctlProgram)).toString();
}

QString ServiceConfig::LoginctlProgram()
{
    return Setting("Programs/Loginctl", QLatin1String(DefaultLoginctlProgram)).toString();
}
