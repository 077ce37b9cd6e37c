// Settings: the language box, translation files and "Create new
// translation".
#include "Settings.h"

#include "core/Tools.h"
#include "settings/NewTranslationDialog.h"
#include "settings/TranslationDownload.h"
#include "widgets/MyListWidgetItem.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

namespace {
// zevra_de_DE.qm stands for de_DE.
QLocale LocaleOfFile(const QString &path)
{
    return QLocale(QFileInfo(path).baseName().remove(QStringLiteral("zevra_")));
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
        Store("Main/Language", locale.name());
    } else if (data.userType() == QMetaType::QString) {
        const QString path = data.toString();
        Tools::instance()->LoadLanguage(LocaleOfFile(path), path);
        Store("Main/Language", path);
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
    ui.proxyType->setCurrentIndex(Stored("Connection/Proxy/Type", 0).toInt());
    ui.downloadShutdownAction->setCurrentIndex(Stored("Shutdown/DownloadShutdownAction", 0).toInt());
    ui.uploadShutdownAction->setCurrentIndex(Stored("Shutdown/UploadShutdownAction", 0).toInt());
    for (int day : qAsConst(days))
        ui.checkDays->setItemCheckState(day, Qt::Checked);
    loaded = true;

    // The next opening finds the days by their names in this language.
    const QStringList names = ui.checkDays->checkedItems();
    if (names != Stored("Feed/CheckDays", QStringList()).toStringList())
        Store("Feed/CheckDays", names);
}

void Settings::addLanguageFile(const QString &path)
{
    QString flag = path;
    flag.replace(QLatin1String(".qm"), QLatin1String(".gif"));
    ui.language->addItem(QIcon(flag), LocaleOfFile(path).nativeLanguageName(), path);
    ui.language->setCurrentIndex(ui.language->count() - 1);
}

void Settings::langFileDropped(const QList<QUrl> &urls)
{
    if (urls.isEmpty())
        return;
    const QString path = urls.first().toLocalFile();
    if (!path.isEmpty() && QFileInfo::exists(path))
        addLanguageFile(path);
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
            addLanguageFile(path);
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
