/*
 * Switches the program's language for a test's lifetime through the shared Tools instance. The
 * constructor installs the Qt and program translators and loads the language. The destructor loads
 * English, puts back the default locale saved at construction and removes both translators.
 */
#include "support/SpokenLanguage.h"

#include "core/Tools.h"

#include <QCoreApplication>
#include <QTest>

SpokenLanguage::SpokenLanguage(QLocale::Language language)
    : m_numbers(QLocale())
{
    Tools *tools = Tools::instance();
    QCoreApplication::installTranslator(&tools->qtTranslator);
    QCoreApplication::installTranslator(&tools->appTranslator);
    tools->LoadLanguage(QLocale(language), QString());
}

SpokenLanguage::~SpokenLanguage()
{
    Tools *tools = Tools::instance();
    tools->LoadLanguage(QLocale(QLocale::English), QString());
    QLocale::setDefault(m_numbers);
    QCoreApplication::removeTranslator(&tools->appTranslator);
    QCoreApplication::removeTranslator(&tools->qtTranslator);
}

// One English row with an empty suffix and one Polish row with "_pl", so a data-driven test runs
// per language and names its pictures apart.
void AddLanguageRows()
{
    QTest::addColumn<QLocale::Language>("language");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("English") << QLocale::English << QString();
    QTest::newRow("Polish") << QLocale::Polish << QStringLiteral("_pl");
}
