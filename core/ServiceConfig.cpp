#include "ServiceConfig.h"

#include "core/Tools.h"

namespace {
const char DefaultHostName[] = "host.zevra.example";
const char DefaultWebSite[] = "https://www.zevra.example";
} // namespace

QString ServiceConfig::HostName()
{
    return Tools::instance()
        ->Settings()
        ->value(QStringLiteral("Connection/HostName"), QLatin1String(DefaultHostName))
        .toString();
}

QUrl ServiceConfig::WebSite()
{
    return QUrl(Tools::instance()
                    ->Settings()
                    ->value(QStringLiteral("Connection/WebSite"), QLatin1String(DefaultWebSite))
                    .toString());
}

QUrl ServiceConfig::WebPage(const QString &path)
{
    QUrl url = WebSite();
    url.setPath(path);
    return url;
}
