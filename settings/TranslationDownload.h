#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>

// The files a volunteer starts a new translation from, fetched from the
// service web site on the GUI thread in a nested event loop: the two
// translation templates, Qt's own translation of the language and the flag
// of the country.
class TranslationDownload
{
public:
    // No file of a translation comes near this; a bigger answer is no such
    // file and is not kept in memory.
    static constexpr qint64 MaxBytes = 8 * 1024 * 1024;

    // Percent of the current file, while its size is known.
    using Progress = std::function<void(int percent)>;

    // A file of the service web site. Empty unless it came whole within
    // ServiceConfig::TranslationTimeout(), with status 200, and is no HTML
    // page (starting "<!"); a failure is logged with its cause.
    static QByteArray Get(const QString &path, const Progress &progress = Progress());

    // Whether the data starts with the magic bytes of a ".qm" file.
    static bool IsQmFile(const QByteArray &data);

    // The folder the files go to: the settings folder, where the language
    // loader looks for translations.
    static QString TargetFolder();

    // Downloads the four files for the locale, one after another, and
    // writes each that passed its checks into `folder`, under names made
    // from the locale alone. A file that failed is skipped and the others
    // still run. Returns the paths written.
    static QStringList CreateFiles(const QLocale &locale, const QString &folder, const Progress &progress = Progress());
};
