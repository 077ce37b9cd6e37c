#include "TranslationDownload.h"

#include "core/Logging.h"
#include "core/SaveFile.h"
#include "core/ServiceConfig.h"
#include "core/Tools.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>

#include <memory>

namespace {
const QByteArray QmMagic = QByteArray::fromHex("3cb86418caef9c95cd211cbf60a1bddd");
const QByteArray LocalePlaceholder = "%LOCALE_ID%";
} // namespace

QByteArray TranslationDownload::Get(const QString &path, const Progress &progress)
{
    const QUrl url = ServiceConfig::WebPage(path);
    QNetworkAccessManager manager;
    QEventLoop loop;
    QByteArray body;
    QString failure;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(url)));
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&] {
        failure = QStringLiteral("no answer within %1 ms").arg(timeout.interval());
        reply->abort();
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        if (body.size() + reply->bytesAvailable() > MaxBytes) {
            failure = QStringLiteral("larger than %1 bytes").arg(MaxBytes);
            reply->abort();
            return;
        }
        body += reply->readAll();
    });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        if (progress && total > 0)
            progress(int(received * 100 / total));
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timeout.start(ServiceConfig::TranslationTimeout());
    if (!reply->isFinished())
        loop.exec();
    timeout.stop();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (failure.isEmpty() && reply->error() != QNetworkReply::NoError)
        failure = reply->errorString();
    else if (failure.isEmpty() && status != 200)
        failure = QStringLiteral("status %1").arg(status);
    else if (failure.isEmpty() && body.startsWith("<!"))
        failure = QStringLiteral("an HTML page came instead");
    if (!failure.isEmpty()) {
        qCWarning(lcSettings) << "The translation file" << path << "was not taken:" << failure;
        return QByteArray();
    }
    return body;
}

bool TranslationDownload::IsQmFile(const QByteArray &data)
{
    return data.startsWith(QmMagic);
}

QString TranslationDownload::TargetFolder()
{
    return QFileInfo(Tools::instance()->GetSettingsFile(QStringLiteral("settings.ini"))).absolutePath();
}

QStringList TranslationDownload::CreateFiles(const QLocale &locale, const QString &folder, const Progress &progress)
{
    // Every name below is built from this; Qt's locale names are letters,
    // digits and "_", and anything else must not reach a path.
    const QString name = locale.name();
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z]{2,3}(_[A-Za-z0-9]+)?$"));
    if (!plainName.match(name).hasMatch()) {
        qCWarning(lcSettings) << "No translation files for the locale" << name;
        return QStringList();
    }
    const QString language = name.section(QLatin1Char('_'), 0, 0);
    const QString country = name.section(QLatin1Char('_'), 1).left(2).toLower();

    struct File
    {
        QString source;
        QString target;
        bool isTemplate;
        bool qm;
    };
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
