/*
 * Writes a shell script into a temporary folder and steers it through marker files there. Flag
 * files decide whether listing fails or hangs and whether installs are refused. The table is kept
 * in "table", and each successful install appends a line to "installs". The C++ side only makes,
 * removes and reads those files. Use points the settings store's crontab program at the script.
 */
#include "StandinCrontab.h"

#include "core/Tools.h"

#include <QFile>
#include <QSettings>

namespace {
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

StandinCrontab::StandinCrontab()
{
    // The hang execs sleep so that killing the script ends the sleep too.
    const QByteArray dir = QFile::encodeName(m_dir.path());
    // The folder path is written into the script, so the script works from any working directory.
    // An install writes "table.new" and then renames it over "table". An unreadable file argument
    // exits with 1 before the rename, and nothing is counted.
    const QByteArray script = "#!/bin/sh\n"
                              "dir='"
        + dir
        + "'\n"
          "if [ \"$1\" = \"-l\" ]; then\n"
          "  [ -e \"$dir/listing-hangs\" ] && exec sleep 60\n"
          "  if [ -e \"$dir/listing-fails\" ]; then echo \"crontab: cannot read the table\" >&2; exit 2; fi\n"
          "  if [ -e \"$dir/table\" ]; then cat \"$dir/table\"; exit 0; fi\n"
          "  echo \"no crontab for ${USER:-tester}\" >&2; exit 1\n"
          "fi\n"
          "if [ -e \"$dir/install-refused\" ]; then echo \"crontab: errors in crontab file, can't install\" >&2; exit "
          "1; fi\n"
          "if [ \"$1\" = \"-\" ]; then cat > \"$dir/table.new\"; else cat \"$1\" > \"$dir/table.new\" || exit 1; fi\n"
          "mv \"$dir/table.new\" \"$dir/table\"\n"
          "echo >> \"$dir/installs\"\n";
    QFile file(program());
    file.open(QIODevice::WriteOnly);
    file.write(script);
    file.close();
    // Owner read, write and execute, so the settings store can run the file as a program.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString StandinCrontab::program() const
{
    return m_dir.filePath(QStringLiteral("crontab"));
}

void StandinCrontab::Use() const
{
    Tools::instance()->Settings()->setValue(QStringLiteral("Feed/CrontabProgram"), program());
}

bool StandinCrontab::hasTable() const
{
    return QFile::exists(m_dir.filePath(QStringLiteral("table")));
}

QByteArray StandinCrontab::table() const
{
    return ReadAll(m_dir.filePath(QStringLiteral("table")));
}

void StandinCrontab::setTable(const QByteArray &table)
{
    QFile file(m_dir.filePath(QStringLiteral("table")));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(table);
}

void StandinCrontab::removeTable()
{
    QFile::remove(m_dir.filePath(QStringLiteral("table")));
}

int StandinCrontab::installs() const
{
    // Each install appends one empty line, so the number of newlines is the number of installs;
    // without the file the count is zero.
    return ReadAll(m_dir.filePath(QStringLiteral("installs"))).count('\n');
}

void StandinCrontab::setListingFails(bool on)
{
    setFlag("listing-fails", on);
}

void StandinCrontab::setListingHangs(bool on)
{
    setFlag("listing-hangs", on);
}

void StandinCrontab::setInstallRefused(bool on)
{
    setFlag("install-refused", on);
}

// A flag is on while its empty marker file exists. The script checks it on each run, so a change
// applies from the next call.
void StandinCrontab::setFlag(const char *name, bool on)
{
    const QString path = m_dir.filePath(QLatin1String(name));
    if (on) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
    } else {
        QFile::remove(path);
    }
}

void UseStandinCrontab()
{
    static const StandinCrontab shared;
    shared.Use();
}
