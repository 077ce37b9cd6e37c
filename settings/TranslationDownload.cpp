/*
 * Fetches the files a new translation starts from off the service web site and writes them into a
 * folder. CreateFiles checks the locale name, builds source paths and target names from it, and
 * passes each source through Get, which runs a capped, timed WebFetch and rejects HTML answers. A
 * ".qm" file must also pass IsQmFile, and templates get the locale name put in before SaveFile
 * writes them. A failure at any step is logged and skips only that file.
 */
#include "TranslationDownload.h"

#include "core/Logging.h"
#include "core/SaveFile.h"
#include "core/ServiceConfig.h"
#include "core/Tools.h"
#include "core/WebFetch.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
const QByteArray QmMagic = QByteArray::fromHex("3cb86418caef9c95cd211cbf60a1bddd");
const QByteArray LocalePlaceholder = "%LOCALE_ID%";
} // namespace

QByteArray TranslationDownload::Get(const QString &path, const Progress &progress)
{
    WebFetch fetch(ServiceConfig::WebPage(path));
    fetch.Deadline(ServiceConfig::TranslationTimeout()).Cap(MaxBytes).Accept(200, 200);
    if (progress) {
        // Captured by reference: the fetch runs to its end inside this call, while progress is
        // still alive.
        fetch.OnProgress([&progress](qint64 received, qint64 total) {
            // An unknown total (0 or below) reports nothing rather than divide by zero; 3 MB of 6
            // MB received gives 50.
            if (total > 0)
                progress(int(received * 100 / total));
        });
    }
    const WebFetch::Result file = fetch.Get();
    QString failure = file.why;
    // An HTML page answered with status 200 starts with "<!" and is no translation file; this is
    // checked only when the fetch itself succeeded, so the fetch's own cause is kept otherwise.
    if (file.Ok() && file.body.startsWith("<!"))
        failure = QStringLiteral("an HTML page came instead");
    if (!failure.isEmpty()) {
        qCWarning(lcSettings) << "The translation file" << path << "was not taken:" << failure;
        // Empty means failure to the caller, and CreateFiles skips on isEmpty, so a file that came
        // whole but empty is treated as missing too.
        return QByteArray();
    }
    return file.body;
}

bool TranslationDownload::IsQmFile(const QByteArray &data)
{
    return data.startsWith(QmMagic);
}

QString TranslationDownload::TargetFolder()
{
    // absolutePath gives the folder of settings.ini even when the file itself does not exist yet.
    return QFileInfo(Tools::instance()->GetSettingsFile(QStringLiteral("settings.ini"))).absolutePath();
}

QStringList TranslationDownload::CreateFiles(const QLocale &locale, const QString &folder, const Progress &progress)
{
    // Every name below is built from this; Qt's locale names are letters,
    // digits and "_", and anything else must not reach a path.
    const QString name = locale.name();
    // "de", "de_DE" and "pt_BR" match; "C", the C locale's name, has one letter and fails, so it
    // gets no files.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z]{2,3}(_[A-Za-z0-9]+)?$"));
    if (!plainName.match(name).hasMatch()) {
        qCWarning(lcSettings) << "No translation files for the locale" << name;
        return QStringList();
    }
    // For "pt_BR": language "pt", country "br"; for "de" alone the country is empty and no flag is
    // fetched.
    const QString language = name.section(QLatin1Char('_'), 0, 0);
    const QString country = name.section(QLatin1Char('_'), 1).left(2).toLower();

    struct File
    {
        QString source;
        QString target;
        bool isTemplate;
        bool qm;
    };
    // Targets come from the locale name only, never from the source path, so every written name
    // stays inside folder.
    QList<File> files = {
        { QStringLiteral("/translations/zevra_lang.ts"), QStringLiteral("zevra_%1.ts").arg(name), true, false },
        { QStringLiteral("/translations/zevra_www.ts"), QStringLiteral("zevra_www_%1.ts").arg(name), true, false },
        { QStringLiteral("/translations/qt/qt_%1.qm").arg(language), QStringLiteral("qt_%1.qm").arg(language), false,
            true },
    };
    if (!country.isEmpty()) {
        files.append({ QStringLiteral("/images/lang/%1.gif").arg(country), QStringLiteral("zevra_%1.gif").arg(name),
            false, false });
    }

    QStringList written;
    for (const File &file : qAsConst(files)) {
        // The files run one after another, so the progress callback starts again near 0 for each
        // file.
        QByteArray data = Get(file.source, progress);
        if (data.isEmpty())
            continue;
        if (file.qm && !IsQmFile(data)) {
            qCWarning(lcSettings) << "The translation file" << file.source << "was not taken: no translation file";
            continue;
        }
        if (file.isTemplate)
            data.replace(LocalePlaceholder, name.toLatin1());
        const QString path = QDir(folder).filePath(file.target);
        const QString error = SaveFile(path, data);
        if (!error.isEmpty()) {
            qCWarning(lcSettings) << "The translation file" << path << "cannot be written:" << error;
            continue;
        }
        written << path;
    }
    return written;
}
