// Settings: the language box, translation files and "Create new
// translation".
#include "Settings.h"

void Settings::on_language_currentIndexChanged(int) { }

void Settings::langFileDropped(const QList<QUrl> &) { }

void Settings::languageContextMenu(QPoint) { }

void Settings::setIconHelper(QByteArray, QList<mympair>) { }

void Settings::addLanguageFile(const QString &) { }

void Settings::createNewTranslation() { }
