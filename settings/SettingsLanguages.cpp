// Settings: the language box, translation files and "Create new
// translation".
#include "Settings.h"

#include "core/Logging.h"
#include "core/SaveFile.h"
#include "core/SettingKeys.h"
#include "core/Tools.h"
#include "settings/NewTranslationDialog.h"
#include "settings/TranslationDownload.h"
#include "widgets/MyListWidgetItem.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPixmap>

namespace {
// zevra_de_DE.qm stands for de_DE.
QLocale LocaleOfFile(const QString &path)
{
    return QLocale(QFileInfo(path).baseName().remove(QStringLiteral("zevra_")));
}

// The flag picture shown for a translation file: beside it, ".gif" for ".qm".
QString FlagOfFile(QString path)
{
    return path.replace(QLatin1String(".qm"), QLatin1String(".gif"));
}

// Copies `source` to `target`, readable by its owner alone. False (logged)
// when it cannot.
bool CopyOwnerOnly(const QString &source, const QString &target)
{
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly) || file.size() > TranslationDownload::MaxBytes) {
        qCWarning(lcSettings) << "Cannot take the translation file" << source << ":"
                              << (file.isOpen() ? QStringLiteral("too large") : file.errorString());
        return false;
    }
    const QString error = SaveFile(target, file.readAll());
    if (!error.isEmpty())
        qCWarning(lcSettings) << "Cannot copy the translation file to" << target << ":" << error;
    return error.isEmpty();
}

// A translation is loaded again at every start from where it was added, and
// a file in a folder others may write could be swapped meanwhile: the
// program keeps its own copy in the settings folder, with Qt's translation
// of the language and the flag when they are beside it. Returns the path to
// use, or an empty text when the copy failed.
QString KeepTranslationCopy(const QString &path)
{
    const QFileInfo source(path);
    const QString folder = TranslationDownload::TargetFolder();
    if (source.canonicalPath() == QFileInfo(folder).canonicalFilePath())
        return path; // the program's own already
    const QString copy = QDir(folder).filePath(source.fileName());
    if (!CopyOwnerOnly(path, copy))
        return QString();
    const QString qtName
        = QLatin1String("qt_") + LocaleOfFile(path).name().section(QLatin1Char('_'), 0, 0) + QLatin1String(".qm");
    const QString qtSource = QDir(source.absolutePath()).filePath(qtName);
    if (QFileInfo::exists(qtSource))
        CopyOwnerOnly(qtSource, QDir(folder).filePath(qtName));
    if (QFileInfo::exists(FlagOfFile(path)))
        CopyOwnerOnly(FlagOfFile(path), FlagOfFile(copy));
    return copy;
}
} // namespace

void Settings::on_language_currentIndexChanged(int index)
{
    if (!loaded || index < 0)
        return;
    const QVariant data = ui.language->itemData(index);
    if (data.userType() == QMetaType::QLocale) {
        const QLocale locale = data.toLocale();
        Tools::instance()->LoadLanguage(locale, QString());
        SettingKeys::Language.setValue(locale.name());
    } else if (data.userType() == QMetaType::QString) {
        const QString path = data.toString();
        Tools::instance()->LoadLanguage(LocaleOfFile(path), path);
        SettingKeys::Language.setValue(path);
    } else {
        return;
    }
    retranslate();
}

void Settings::retranslate()
{
    // Retranslating may refill the proxy type, the shutdown actions and the
    // week days: they come back from the store, the days by position, since
    // their stored names are the old language's.
    QList<int> days;
    for (int day = 0; day < ui.checkDays->count(); ++day) {
        if (ui.checkDays->itemCheckState(day) == Qt::Checked)
            days << day;
    }
    const int page = ui.stackedWidget->currentIndex();

    loaded = false;
    ui.retranslateUi(this);
    setTexts();
    ui.listWidget->reset();
    ui.listWidget->setCurrentRow(page);
    ui.proxyType->setCurrentIndex(SettingKeys::ProxyType.value().toInt());
    ui.downloadShutdownAction->setCurrentIndex(SettingKeys::DownloadShutdownAction.value().toInt());
    ui.uploadShutdownAction->setCurrentIndex(SettingKeys::UploadShutdownAction.value().toInt());
    for (int day : qAsConst(days))
        ui.checkDays->setItemCheckState(day, Qt::Checked);
    loaded = true;

    // The next opening finds the days by their names in this language.
    const QStringList names = ui.checkDays->checkedItems();
    if (names != SettingKeys::FeedCheckDays.value().toStringList())
        SettingKeys::FeedCheckDays.setValue(names);
}

void Settings::addLanguageFile(const QString &path)
{
    QPixmap flag;
    flag.loadFromData(Tools::instance()->ReadBesideFile(FlagOfFile(path)));
    ui.language->addItem(QIcon(flag), LocaleOfFile(path).nativeLanguageName(), path);
    ui.language->setCurrentIndex(ui.language->count() - 1);
}

void Settings::takeLanguageFile(const QString &path)
{
    const QString copy = KeepTranslationCopy(path);
    if (!copy.isEmpty())
        addLanguageFile(copy);
}

void Settings::langFileDropped(const QList<QUrl> &urls)
{
    if (urls.isEmpty())
        return;
    const QString path = urls.first().toLocalFile();
    if (!path.isEmpty() && QFileInfo::exists(path))
        takeLanguageFile(path);
}

void Settings::languageContextMenu(QPoint pos)
{
    auto *menu = new QMenu(ui.language);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *create = menu->addAction(QIcon(QStringLiteral(":/Zevra/edit")), tr("Create new translation"));
    QAction *load = menu->addAction(QIcon(QStringLiteral(":/Zevra/folder_hover")), tr("Load translation file"));
    connect(create, &QAction::triggered, this, &Settings::createNewTranslation);
    connect(load, &QAction::triggered, this, [this] {
        // The downloads of "Create new translation" go to the settings
        // folder, where the language loader looks too.
        const QPointer<Settings> self(this);
        const QString path = QFileDialog::getOpenFileName(
            this, tr("Select translation file"), TranslationDownload::TargetFolder(), tr("Translation files (*.qm)"));
        if (self && !path.isEmpty() && QFileInfo::exists(path))
            takeLanguageFile(path);
    });
    menu->popup(ui.language->mapToGlobal(pos));
}

void Settings::createNewTranslation()
{
    if (translationDialogOpen)
        return;
    NewTranslationDialog dialog;
    // The flags and the files download in nested loops, in which the
    // program may quit and delete this dialog.
    const QPointer<Settings> self(this);
    translationDialogOpen = true;
    beginNestedLoop();
    const QByteArray flags = TranslationDownload::Get(QStringLiteral("/images/lang/flags.gif"));
    if (!self)
        return;
    setIconHelper(flags, dialog.rows());
    dialog.exec();
    if (!self)
        return;
    translationDialogOpen = false;
    endNestedLoop();
}

void Settings::setIconHelper(QByteArray data, QList<mympair> lngs)
{
    if (!translationDialogOpen)
        return;
    const QHash<QString, QPixmap> tiles = NewTranslationDialog::FlagTiles(data);
    for (const mympair &row : qAsConst(lngs))
        row.second->setIcon(0, QIcon(tiles.value(row.first)));
}
