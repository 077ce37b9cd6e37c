/*
 * Sets up the application's name, translators, language and proxy, then flushes the settings and
 * returns.
 */
#include "core/Tools.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zevra"));
    QApplication::setApplicationVersion(QStringLiteral("1.99"));

    Tools *tools = Tools::instance();
    QApplication::installTranslator(&tools->qtTranslator);
    QApplication::installTranslator(&tools->appTranslator);
    // The saved Main/Language setting wins; without one, the name of the system locale is used.
    tools->LoadLanguage(
        QLocale(tools->Settings()->value(QStringLiteral("Main/Language"), QLocale::system().name()).toString()),
        QString());
    tools->SetupProxy();
    tools->Settings()->sync();
    return 0;
}
