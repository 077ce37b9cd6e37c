#include "ServiceConfig.h"

#include "core/Tools.h"

#include <QCryptographicHash>
#include <QDataStream>

namespace {
const char DefaultHostName[] = "host.zevra.example";
const char DefaultWebSite[] = "https://www.zevra.example";
// One secret per hashcode key letter.
const char DefaultHashcodeSecrets[3][33] = {"q7Vd2LkP9xWm4TzR8cYb1NfG6hJs3AeU", "M5rX8tK2wQ9pZ4vL7nB1yH6cF3jD0gSa",
                                            "e4T9kW2mR7xP5qZ8vN3bL6yJ1hC0fGdS"};
} // namespace

QString ServiceConfig::HostName()
{
    return Tools::instance()->Settings()->value(QStringLiteral("Connection/HostName"), QLatin1String(DefaultHostName)).toString();
}

QUrl ServiceConfig::WebSite()
{
    return QUrl(Tools::instance()->Settings()->value(QStringLiteral("Connection/WebSite"), QLatin1String(DefaultWebSite)).toString());
}

QUrl ServiceConfig::WebPage(const QString &path)
{
    QUrl url = WebSite();
    url.setPath(path);
    return url;
}

QByteArray ServiceConfig::HashcodeKey(int p1, int p2, char keyLetter)
{
    if (keyLetter < 'a' || keyLetter > 'c' || p1 == 0 || p2 == 0)
        return QByteArray();
    const int index = keyLetter - 'a';
    const QString secret = Tools::instance()->Settings()->value(
        QStringLiteral("Connection/HashcodeSecret") + QLatin1Char(char('A' + index)),
        QLatin1String(DefaultHashcodeSecrets[index])).toString();

    QByteArray material = secret.toUtf8();
    QDataStream stream(&material, QIODevice::Append);
    stream << qint32(p1) << qint32(p2);
    return QCryptographicHash::hash(material, QCryptographicHash::Sha256);
}
