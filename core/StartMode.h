#pragma once

#include <QString>
#include <QStringList>

// What a start of the program is asked to do, read from its command line
// (element 0 being the program path).
struct StartMode
{
    enum Kind {
        Normal, // no argument
        Crash, // "crash" and a dump path: the crash reporter window only
        Update, // "update" and the old program path: finish a self-update first
        CheckFeed, // "check-feed": a scheduled feed check
        Message, // any other text, for the running instance or this window
    };

    static StartMode FromArguments(const QStringList &arguments);

    Kind kind = Normal;
    QString argument; // element 1, when there is one
    QString path; // the dump path or the old program path
};
