// The keys of the settings store and their shared defaults.
#include "SettingKeys.h"

#include "core/Tools.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

SettingKey::SettingKey(const char *name, const QVariant &builtIn)
    : m_name(name)
    , m_builtIn(builtIn)
{ }

// Keeps the function's address rather than a value, so each read calls it again and the default
// follows the program's state at that moment, not at start.
SettingKey::SettingKey(const char *name, DefaultFunction &computed)
    : m_name(name)
    , m_computed(&computed)
{ }

QString SettingKey::name() const
{
    return QLatin1String(m_name);
}

QVariant SettingKey::defaultValue() const
{
    // Keys made with a function keep an empty built-in value, so the function, when set, always
    // decides.
    return m_computed ? m_computed() : m_builtIn;
}

// Reads the store on every call, with nothing cached, so a value written by setValue is seen by
// the next read.
QVariant SettingKey::value() const
{
    QSettings *store = Tools::instance()->Settings();
    // A computed default may read the store itself: only when it is needed.
    return store->contains(name()) ? store->value(name()) : defaultValue();
}

void SettingKey::setValue(const QVariant &value) const
{
    Tools::instance()->Settings()->setValue(name(), value);
}

bool SettingKey::isStored() const
{
    return Tools::instance()->Settings()->contains(name());
}

void SettingKey::remove() const
{
    Tools::instance()->Settings()->remove(name());
}

SettingFamilyKey::SettingFamilyKey(const char *pattern, const QVariant &builtIn)
    : m_pattern(pattern)
    , m_builtIn(builtIn)
{ }

QString SettingFamilyKey::name(qint64 member) const
{
    // Puts the member into the pattern's "%1": pattern "Feed-%1/Source" with member 3 gives
    // "Feed-3/Source".
    return QString::fromLatin1(m_pattern).arg(member);
}

QVariant SettingFamilyKey::value(qint64 member) const
{
    // Family keys have only fixed defaults, so QSettings itself returns the built-in value for a
    // name it lacks.
    return Tools::instance()->Settings()->value(name(member), m_builtIn);
}

void SettingFamilyKey::setValue(qint64 member, const QVariant &value) const
{
    Tools::instance()->Settings()->setValue(name(member), value);
}

bool SettingFamilyKey::isStored(qint64 member) const
{
    return Tools::instance()->Settings()->contains(name(member));
}

void SettingFamilyKey::remove(qint64 member) const
{
    Tools::instance()->Settings()->remove(name(member));
}

namespace SettingDefaults {
QVariant DownloadsFolder()
{
    return Tools::instance()->DefaultDownloadsFolder();
}
QVariant UploadsFolder()
{
    return Tools::instance()->DefaultUploadsFolder();
}
QVariant SystemLanguage()
{
    return QLocale::system().name();
}
QVariant DownloadsFolderShown()
{
    return Tools::instance()->DownloadsFolder();
}
QVariant LastDownloadDirOnly()
{
    // A history never stored is a one-entry list holding the last download folder, whose own
    // default is the downloads folder in use.
    return QStringList { SettingKeys::DownloadLastDir.value().toString() };
}
QVariant DefaultPassword()
{
    // Follows the stored default password, or the empty string when none was set.
    return SettingKeys::DefaultPassword.value();
}
QVariant ProgramFolder()
{
    return QCoreApplication::applicationDirPath();
}
} // namespace SettingDefaults
