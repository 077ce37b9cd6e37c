#include "TestDataFolder.h"

#include "core/Tools.h"
#include "support/PowerPrograms.h"
#include "support/StandinCrontab.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

TestDataFolder::TestDataFolder()
    : m_root(QDir::tempPath() + QStringLiteral("/tst-XXXXXX"))
    , m_oldDataHome(qgetenv("XDG_DATA_HOME"))
{
    QDir(m_root.path()).mkpath(QStringLiteral("data"));
    QDir(m_root.path()).mkpath(QStringLiteral("app"));
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(QStringLiteral("Zevra"));
    // Set before the settings store is opened below, so the store is looked for under the test's
    // data home.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
    Tools::instance()->SetApplicationDir(appDir());
    Tools::instance()->Settings(true);
    UseStandinCrontab();
    UseRecordedPowerPrograms();
}

TestDataFolder::~TestDataFolder()
{
    Tools::instance()->CloseSettings();
    Tools::instance()->SetApplicationDir(QString());
    // A null saved value means the variable was unset, so it is unset again rather than set to
    // empty.
    if (m_oldDataHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", m_oldDataHome);
}

QString TestDataFolder::dataHome() const
{
    return m_root.path() + QStringLiteral("/data");
}

QString TestDataFolder::dataFolder() const
{
    return dataHome() + QStringLiteral("/Zevra");
}

QString TestDataFolder::appDir() const
{
    return m_root.path() + QStringLiteral("/app");
}

QSettings *TestDataFolder::settings() const
{
    return Tools::instance()->Settings();
}
