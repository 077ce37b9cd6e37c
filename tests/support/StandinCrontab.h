#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A crontab program for tests: a script that keeps its table in a file.
// "-l" prints the table, or "no crontab for <user>" with exit code 1 when
// there is none; a file argument or "-" installs a table. Knobs make the
// listing fail or hang and the install be refused.
class StandinCrontab
{
public:
    StandinCrontab();

    QString program() const;
    // Points the settings store's crontab program at this one.
    void Use() const;

    bool hasTable() const;
    QByteArray table() const;
    void setTable(const QByteArray &table);
    void removeTable();
    // How many tables were installed.
    int installs() const;

    // Knobs
    void setListingFails(bool on);
    void setListingHangs(bool on); // "-l" sleeps for a minute
    void setInstallRefused(bool on);

private:
    void setFlag(const char *name, bool on);
    QTemporaryDir m_dir;
};

// Makes the settings store of this test process use a stand-in crontab, so
// that no test reaches the user's real one. The test set-up calls it for
// every settings store it opens; a test that wants its own calls Use().
void UseStandinCrontab();
