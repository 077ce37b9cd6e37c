#pragma once

#include <QByteArray>
#include <QString>

// The user's crontab through the crontab program: listed with "-l",
// installed from a file. The program and the wait are read from the settings
// store when the object is made, so make it on the GUI thread and hand it to
// the thread that edits.
class Crontab
{
public:
    Crontab();
    Crontab(const QString &program, int timeoutMs);

    // The table as listed; a user without a crontab has an empty one. False
    // when the program is missing, fails, crashes or does not finish in time.
    bool List(QByteArray *table) const;
    // True only when the program took the table (exit code 0).
    bool Install(const QByteArray &table) const;

    QString program;
    int timeoutMs;
};
