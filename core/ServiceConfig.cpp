/*
 * Each getter reads one service setting from its SettingKeys entry and converts it to the type
 * callers need. Most return the stored value as is, while HostPort, AdFetchTimeout and RetryDelay
 * fall back to built-in values when the stored one is unusable. HashcodeKey reads one of three
 * secrets from the settings on each call, unless a HashcodeSecretsHeld object is alive.
 * Constructing that object publishes the three secrets to every thread through an atomic pointer,
 * and destroying it withdraws them.
 */
#include "ServiceConfig.h"

#include "core/KeyDerivation.h"
#include "core/Logging.h"
#include "core/SettingKeys.h"
#include "core/Tools.h"

#include <QAtomicPointer>
#include <QStringList>
#include <QVariant>

namespace {
QList<int> PortList(const QString &text)
{
    QList<int> ports;
    // Parts that do not parse or lie outside 1 to 65535 are skipped silently, so "80, x,
    // 70000,443" gives 80 and 443.
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int port = part.trimmed().toInt(&ok);
        if (ok && port > 0 && port < 65536)
            ports.append(port);
    }
    return ports;
}
} // namespace

QString ServiceConfig::HostName()
{
    return SettingKeys::HostName.value().toString();
}

QUrl ServiceConfig::WebSite()
{
    return QUrl(SettingKeys::WebSite.value().toString());
}

QUrl ServiceConfig::WebPage(const QString &path)
{
    QUrl url = WebSite();
    // setPath replaces only the path, keeping the site's scheme, host, port and query.
    url.setPath(path);
    return url;
}

int ServiceConfig::HostPort()
{
    bool ok = false;
    const int port = SettingKeys::LoginServerPort.value().toInt(&ok);
    // A stored value that is not a number or not a valid port gives the key's default instead.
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
    return PortList(SettingKeys::HostFallbackPorts.value().toString());
}

int ServiceConfig::TunnelPort()
{
    return SettingKeys::TunnelPort.value().toInt();
}

QString ServiceConfig::TunnelTarget()
{
    return SettingKeys::TunnelTarget.value().toString();
}

int ServiceConfig::HostConnectTimeout()
{
    return SettingKeys::HostConnectTimeout.value().toInt();
}

int ServiceConfig::TunnelTimeout()
{
    return SettingKeys::TunnelTimeout.value().toInt();
}

int ServiceConfig::ReconnectDelay()
{
    return SettingKeys::ReconnectDelay.value().toInt();
}

int ServiceConfig::ReconnectDelayMax()
{
    return SettingKeys::ReconnectDelayMax.value().toInt();
}

int ServiceConfig::LoginTimeout()
{
    return SettingKeys::LoginTimeout.value().toInt();
}

int ServiceConfig::UpdateTimeout()
{
    return SettingKeys::UpdateTimeout.value().toInt();
}

int ServiceConfig::UpdateDeadline()
{
    return SettingKeys::UpdateDeadline.value().toInt();
}

qint64 ServiceConfig::UpdateMaxBytes()
{
    return SettingKeys::UpdateMaxBytes.value().toLongLong();
}

int ServiceConfig::UpdateStartTimeout()
{
    return SettingKeys::UpdateStartTimeout.value().toInt();
}

int ServiceConfig::InstanceMessageTimeout()
{
    return SettingKeys::InstanceMessageTimeout.value().toInt();
}

int ServiceConfig::RepeatedMessageInterval()
{
    return SettingKeys::RepeatedMessageInterval.value().toInt();
}

int ServiceConfig::StartupMessageTimeout()
{
    return SettingKeys::StartupMessageTimeout.value().toInt();
}

int ServiceConfig::SpaceQueryTimeout()
{
    return SettingKeys::SpaceQueryTimeout.value().toInt();
}

int ServiceConfig::SpaceQueryConnections()
{
    return SettingKeys::SpaceQueryConnections.value().toInt();
}

int ServiceConfig::MaxFileServers()
{
    return SettingKeys::MaxFileServers.value().toInt();
}

int ServiceConfig::StopGrace()
{
    return SettingKeys::StopGrace.value().toInt();
}

int ServiceConfig::CountdownTick()
{
    return SettingKeys::CountdownTick.value().toInt();
}

QList<int> ServiceConfig::FileServerFallbackPorts()
{
    return PortList(SettingKeys::FileServerFallbackPorts.value().toString());
}

int ServiceConfig::FileServerConnectTimeout()
{
    return SettingKeys::FileServerConnectTimeout.value().toInt();
}

int ServiceConfig::FileServerReplyTimeout()
{
    return SettingKeys::FileServerReplyTimeout.value().toInt();
}

int ServiceConfig::RetryDelay(int tries)
{
    // One delay per band of tries: 0-5, 6-10, 11-15, 16-19.
    const int band = tries <= 5 ? 0 : tries <= 10 ? 1 : tries <= 15 ? 2 : 3;
    // The built-in list caps how many delays may be stored and supplies the bands the stored list
    // does not reach. builtIn.at(band) below needs an entry for every band.
    const QStringList builtIn = SettingKeys::RetryDelays.defaultValue().toString().split(QLatin1Char(','));
    // Written by hand without quotes, the delays come back from the store
    // as a list of texts; quoted, as one text.
    const QVariant stored = SettingKeys::RetryDelays.value();
    const QString text
        = stored.type() == QVariant::StringList ? stored.toStringList().join(QLatin1Char(',')) : stored.toString();
    const QStringList delays = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    QList<int> seconds;
    for (const QString &delay : delays) {
        bool ok = false;
        seconds << delay.trimmed().toInt(&ok);
        // One bad entry discards the whole stored list, so "30,abc,60" falls back entirely to the
        // built-in delays, as does a list longer than the built-in one.
        if (!ok || seconds.last() <= 0 || seconds.size() > builtIn.size()) {
            qCWarning(lcSettings).noquote()
                << QStringLiteral("%1 holds \"%2\", not up to %3 whole seconds above 0 between commas; the built-in "
                                  "%4 are used")
                       .arg(SettingKeys::RetryDelays.name(), text)
                       .arg(builtIn.size())
                       .arg(builtIn.join(QLatin1Char(',')));
            // An empty list makes every band take its built-in delay.
            seconds.clear();
            break;
        }
    }
    // A band the delays do not reach keeps its built-in delay.
    return band < seconds.size() ? seconds.at(band) : builtIn.at(band).toInt();
}

int ServiceConfig::SlotAnswerTimeout()
{
    return SettingKeys::SlotAnswerTimeout.value().toInt();
}

int ServiceConfig::StrandCheckInterval()
{
    return SettingKeys::StrandCheckInterval.value().toInt();
}

int ServiceConfig::ReceiptWriteTimeout()
{
    return SettingKeys::ReceiptWriteTimeout.value().toInt();
}

QByteArray ServiceConfig::HostKeySeed()
{
    const QString hex = SettingKeys::HostKeySeed.value().toString();
    // The seed is stored as hex text. fromHex skips characters that are not hex digits, so a
    // malformed value yields a shorter seed rather than an error.
    return QByteArray::fromHex(hex.toLatin1());
}

QString ServiceConfig::AnonymousLogin()
{
    return SettingKeys::AnonymousLogin.value().toString();
}

QString ServiceConfig::AnonymousPassword()
{
    return SettingKeys::AnonymousPassword.value().toString();
}

quint8 ServiceConfig::WebLoginSeed()
{
    // The value is truncated to 8 bits, so a stored 300 comes back as 44.
    return quint8(SettingKeys::WebLoginSeed.value().toUInt());
}

int ServiceConfig::WebLoginTimeout()
{
    return SettingKeys::WebLoginTimeout.value().toInt();
}

namespace {
QByteArray HashcodeSecret(int index)
{
    static const SettingKey *const keys[3]
        = { &SettingKeys::HashcodeSecretA, &SettingKeys::HashcodeSecretB, &SettingKeys::HashcodeSecretC };
    // The index must be 0 to 2, which HashcodeKey guarantees by checking the key letter first.
    return keys[index]->value().toString().toUtf8();
}

// The secrets of the HashcodeSecretsHeld alive, if any.
QAtomicPointer<const QByteArray> heldSecrets;
} // namespace

QByteArray ServiceConfig::HashcodeKey(int p1, int p2, char keyLetter)
{
    // An unknown letter or a zero parameter gives an empty key. A valid letter maps to its index,
    // so 'b' reads the second secret.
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
    // The pointer is published only after all three entries are filled. Only one holder may be
    // alive at a time, and the assert checks this in debug builds.
    const bool first = heldSecrets.testAndSetRelease(nullptr, m_secrets);
    Q_ASSERT(first);
    Q_UNUSED(first)
}

ServiceConfig::HashcodeSecretsHeld::~HashcodeSecretsHeld()
{
    // Later calls read the settings again. Calls still reading the held array must finish before
    // the holder is destroyed, since the array goes with it.
    heldSecrets.storeRelease(nullptr);
}

int ServiceConfig::FeedStallTimeout()
{
    return SettingKeys::FeedStallTimeout.value().toInt();
}

int ServiceConfig::FeedTimeout()
{
    return SettingKeys::FeedTimeout.value().toInt();
}

QString ServiceConfig::CrontabProgram()
{
    return SettingKeys::CrontabProgram.value().toString();
}

int ServiceConfig::CrontabTimeout()
{
    return SettingKeys::CrontabTimeout.value().toInt();
}

int ServiceConfig::CrashUploadTimeout()
{
    return SettingKeys::CrashUploadTimeout.value().toInt();
}

int ServiceConfig::AdFetchTimeout()
{
    // No time at all would end every fetch before it began.
    bool ok = false;
    const int timeout = SettingKeys::AdFetchTimeout.value().toInt(&ok);
    // A value that is not a number, or is 0 or negative, gives the key's default.
    return ok && timeout > 0 ? timeout : SettingKeys::AdFetchTimeout.defaultValue().toInt();
}

int ServiceConfig::ModeratorOperationTimeout()
{
    return SettingKeys::ModeratorOperationTimeout.value().toInt();
}

int ServiceConfig::TrayHoverDelay()
{
    return SettingKeys::TrayHoverDelay.value().toInt();
}

QString ServiceConfig::SupportEmail()
{
    return SettingKeys::SupportEmail.value().toString();
}

int ServiceConfig::TranslationTimeout()
{
    return SettingKeys::TranslationTimeout.value().toInt();
}

QString ServiceConfig::SystemctlProgram()
{
    return SettingKeys::SystemctlProgram.value().toString();
}

QString ServiceConfig::LoginctlProgram()
{
    return SettingKeys::LoginctlProgram.value().toString();
}
