#pragma once

#include <QString>
#include <QTemporaryDir>

class QSettings;

// Gives a test its own per-user data folder and its own "program folder",
// both temporary, and points the shared settings store at them. The program
// is named "Zevra" as it is in real use.
class TestDataFolder
{
public:
    TestDataFolder();
    ~TestDataFolder();

    QString dataHome() const; // stands for the user's data location root
    QString dataFolder() const; // where "settings.ini" lives by default
    QString appDir() const; // stands for the executable's folder
    QSettings *settings() const;

private:
    QTemporaryDir m_root;
    QByteArray m_oldDataHome;
};
