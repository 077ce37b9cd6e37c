#include "QtSystemTaskScheduler.h"

#include "core/Logging.h"

#include <QThreadPool>
#include <QtConcurrent>

QMutex QtSystemTaskScheduler::m_mutex;

namespace {
QThreadPool &EditPool()
{
    static QThreadPool pool;
    pool.setMaxThreadCount(1);
    return pool;
}

bool HasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// The program path as sh reads it: an ordinary path as it stands, any other
// in single quotes, so that a space, quote, ";" or "$(" in it stays part of
// the path.
QString ShellWord(const QString &path)
{
    static const QString plain = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._+-");
    bool ordinary = !path.isEmpty();
    for (const QChar c : path)
        ordinary = ordinary && plain.contains(c);
    if (ordinary)
        return path;
    QString quoted = path;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// cron turns every "%" of the command that has no backslash before it into
// a line break.
QString CronEscape(QString text)
{
    return text.replace(QLatin1Char('%'), QLatin1String("\\%"));
}
} // namespace

QString QtSystemTaskScheduler::SchedulePart(const Trigger &trigger)
{
    switch (trigger.type) {
    case Trigger::EveryHours:
        if (trigger.interval < 1)
            return QString();
        return trigger.interval == 1 ? QStringLiteral("0 * * * *")
                                     : QStringLiteral("0 */%1 * * *").arg(trigger.interval);
    case Trigger::WeeklyAt: {
        const QTime time = trigger.start.time();
        QStringList days;
        // Monday to Saturday, then Sunday: cron's numbers 1 to 6 and 0.
        for (int day : { 1, 2, 3, 4, 5, 6, 0 }) {
            if (trigger.days & (1 << day))
                days << QString::number(day);
        }
        return QStringLiteral("%1 %2 * * %3")
            .arg(time.minute())
            .arg(time.hour())
            .arg(days.isEmpty() ? QStringLiteral("*") : days.join(QLatin1Char(',')));
    }
    case Trigger::AtBoot: return QStringLiteral("@reboot");
    default: return QString();
    }
}

QString QtSystemTaskScheduler::Line(
    const QString &name, const QString &program, const QString &arguments, const Trigger &trigger)
{
    const QString schedule = SchedulePart(trigger);
    if (schedule.isEmpty() || HasLineBreak(name) || HasLineBreak(program) || HasLineBreak(arguments))
        return QString();
    return schedule + QLatin1String(" export DISPLAY=:0 && ") + CronEscape(ShellWord(program)) + QLatin1Char(' ')
        + CronEscape(arguments) + QLatin1String(" >/dev/null 2>&1 # ") + name + QLatin1Char('\n');
}

bool QtSystemTaskScheduler::Replace(const QString &name, const QByteArray &line, const Crontab &crontab)
{
    QByteArray listing;
    // Without a listing the user's own lines are unknown: installing would
    // drop them.
    if (!crontab.List(&listing))
        return false;
    const QByteArray suffix = " # " + name.toLatin1();
    QByteArray table;
    table.reserve(listing.size() + line.size() + 1);
    for (const QByteArray &kept : listing.split('\n')) {
        if (!kept.isEmpty() && !kept.endsWith(suffix))
            table += kept + '\n';
    }
    table += line;
    if (table == listing)
        return true;
    return crontab.Install(table);
}

bool QtSystemTaskScheduler::AddTask(const QString &name, const QString &program, const QString &arguments,
    const Trigger &trigger, const Crontab &crontab)
{
    if (HasLineBreak(name) || HasLineBreak(program) || HasLineBreak(arguments)) {
        qCWarning(lcFeeds) << "No crontab entry is written for a name, program or arguments holding a line break";
        return false;
    }
    const QString line = Line(name, program, arguments, trigger);
    QMutexLocker locker(&m_mutex);
    if (line.isEmpty()) {
        // cron would refuse the whole table for a line without a schedule.
        qCWarning(lcFeeds) << "The trigger of" << name << "has no crontab form; its entry is removed";
        Replace(name, QByteArray(), crontab);
        return false;
    }
    return Replace(name, line.toUtf8(), crontab);
}

bool QtSystemTaskScheduler::RemoveTask(const QString &name, const Crontab &crontab)
{
    QMutexLocker locker(&m_mutex);
    return Replace(name, QByteArray(), crontab);
}

QFuture<bool> QtSystemTaskScheduler::Queue(std::function<bool()> job)
{
    return QtConcurrent::run(&EditPool(), std::move(job));
}

void QtSystemTaskScheduler::WaitForQueued()
{
    EditPool().waitForDone();
}
