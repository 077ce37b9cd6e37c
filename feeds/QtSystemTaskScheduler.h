#pragma once

#include "feeds/Crontab.h"
#include "feeds/Trigger.h"

#include <QFuture>
#include <QMutex>
#include <QString>

#include <functional>

// Named entries in the user's crontab that start the program: at boot, every
// few hours or on chosen week days. Each entry is one line ending in
// " # " and its name; the user's other lines are kept as they are.
class QtSystemTaskScheduler
{
public:
    // Replaces the entry `name` by a line for the other arguments, in one
    // locked list-and-install. Returns whether the crontab now holds that
    // line: false, with nothing changed, when a text holds a line break or
    // the crontab cannot be listed or installed; false too for a trigger
    // that has no crontab form, whose entry is then removed.
    static bool AddTask(const QString &name, const QString &program, const QString &arguments, const Trigger &trigger,
        const Crontab &crontab = Crontab());
    // Removes every line of the entry `name`; whether none is left.
    static bool RemoveTask(const QString &name, const Crontab &crontab = Crontab());

    // The schedule fields of the trigger, empty when it has none.
    static QString SchedulePart(const Trigger &trigger);
    // The crontab line with its line feed; empty when the trigger has no
    // schedule or a text holds a line break.
    static QString Line(const QString &name, const QString &program, const QString &arguments, const Trigger &trigger);

    // Runs crontab edits one after another, in the order queued, off the
    // GUI thread; a job carries everything it needs (a Crontab made on the
    // GUI thread among it).
    static QFuture<bool> Queue(std::function<bool()> job);
    // Waits for every queued edit; the program calls it before it ends.
    static void WaitForQueued();

    static QMutex m_mutex;

private:
    // Lists, drops the empty lines and those of `name`, appends `line` when
    // it is not empty, and installs when that changes the table.
    static bool Replace(const QString &name, const QByteArray &line, const Crontab &crontab);
};
