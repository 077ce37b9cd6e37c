#include "ServiceConfig.h"

#include "core/Tools.h"

namespace {
const char DefaultHostName[] = "host.zevra.example";
const char DefaultWebSite[] = "https://www.zevra.example";
const char DefaultAnonymousLogin[] = "Anonymous";
const char DefaultAnonymousPassword[] = "Quiltwork";
const int DefaultWebLoginSeed = 203;
const int DefaultWebLoginTimeout = 30000;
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

QString ServiceConfig::AnonymousLogin()
{
    return Tools::instance()
        ->Settings()
        ->value(QStringLiteral("Connection/AnonymousLogin"), QLatin1String(DefaultAnonymousLogin))
        .toString();
}

QString ServiceConfig::AnonymousPassword()
{
    return Tools::instance()
        ->Settings()
        ->value(QStringLiteral("Connection/AnonymousPassword"), QLatin1String(DefaultAnonymousPassword))
        .toString();
}

quint8 ServiceConfig::WebLoginSeed()
{
    return quint8(
        Tools::instance()->Settings()->value(QStringLiteral("Connection/WebLoginSeed"), DefaultWebLoginSeed).toUInt());
}

int ServiceConfig::WebLoginTimeout()
{
    return Tools::instance()
        ->Settings()
        ->value(QStringLiteral("Connection/WebLoginTimeout"), DefaultWebLoginTimeout)
        .toInt();
}
