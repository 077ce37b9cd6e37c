// Settings: the proxy group, the folder browse buttons and where the
// settings live (the settings-folder radio buttons and the move).
#include "Settings.h"

#include "core/DesktopTools.h"
#include "core/Logging.h"
#include "core/SaveFile.h"
#include "core/Tools.h"
#include "transfer/QueueJournal.h"
#include "transfer/Tasks.h"
#include "widgets/MyHoverMenu.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

namespace {
// The per-user data folder, as the settings store's location rule forms it.
QString DataFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DataLocation);
    if (!folder.contains(QLatin1String("Zevra")))
        folder += QLatin1String("/Zevra");
    return Tools::instance()->FixPath(folder);
}

// The folder exists afterwards, made private to the user when it is new
// ("settings.ini" holds passwords).
bool MakePrivateFolder(const QString &folder)
{
    const QString failure = Tools::MakePrivateFolder(folder);
    if (!failure.isEmpty())
        qCWarning(lcSettings) << "Cannot create the settings folder:" << failure;
    return failure.isEmpty();
}

// Copies `source` to `target`, checks the copy byte for byte and only then
// removes `source`: a failure at any step leaves the source as it was.
bool MoveFile(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        qCWarning(lcSettings) << "Cannot read" << source << ":" << in.errorString();
        return false;
    }
    const QByteArray bytes = in.readAll();
    in.close();
    const QString error = SaveFile(target, bytes);
    if (!error.isEmpty()) {
        qCWarning(lcSettings) << "Cannot write" << target << ":" << error;
        return false;
    }
    QFile check(target);
    if (!check.open(QIODevice::ReadOnly) || check.size() != bytes.size() || check.readAll() != bytes) {
        qCWarning(lcSettings) << "The copy" << target << "differs from" << source << "; the original stays";
        check.close();
        QFile::remove(target);
        return false;
    }
    if (!QFile::remove(source)) {
        qCWarning(lcSettings) << "Cannot remove" << source << "after copying it to" << target;
        return false;
    }
    return true;
}
} // namespace

void Settings::setProxy()
{
    if (!loaded)
        return;
    for (QWidget *control : std::initializer_list<QWidget *> {
             ui.proxyGroupBox, ui.proxyType, ui.proxyHost, ui.proxyPort, ui.proxyAuth, ui.proxyLogin, ui.proxyPass })
        storeControl(control);
    Tools::instance()->SetupProxy();
}

void Settings::on_toolButton_2_clicked()
{
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("Select default download folder"), ui.downloadFolder->text(), QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty())
        ui.downloadFolder->setText(Tools::instance()->FixPath(folder));
}

void Settings::on_toolButton_clicked()
{
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("Select default uploads folder"), ui.uploadFolder->text(), QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty())
        ui.uploadFolder->setText(Tools::instance()->FixPath(folder));
}

void Settings::settingsDir_customContextMenuRequested(QPoint pos)
{
    auto *button = qobject_cast<QRadioButton *>(sender());
    if (!button)
        return;
    MyHoverMenu menu(button);
    connect(&menu, &QMenu::hovered, &menu, &MyHoverMenu::handleActionHovered);
    auto *open = new QAction(QIcon(QStringLiteral(":/Zevra/folder")), tr("Open directory"), &menu);
    open->setProperty("hover", QStringLiteral("folder"));
    menu.addAction(open);
    if (menu.exec(button->mapToGlobal(pos)) == open)
        DesktopTools::instance()->OpenDir(QDir::fromNativeSeparators(button->toolTip()));
}

void Settings::settingsDir_toggled(bool checked)
{
    if (!loaded || !checked)
        return;
    Tools *tools = Tools::instance();
    const QString appFolder = tools->FixPath(tools->ApplicationDir());
    const QString dataFolder = DataFolder();
    const bool toData = sender() == ui.settingsDirAppData;
    const QString from = toData ? appFolder : dataFolder;
    const QString to = toData ? dataFolder : appFolder;
    if (moveSettingsFiles(from, to))
        return;

    // The radio shows where the settings are, not where they were meant to go.
    QRadioButton *back = toData ? ui.settingsDirThis : ui.settingsDirAppData;
    const QSignalBlocker blockThis(ui.settingsDirThis);
    const QSignalBlocker blockData(ui.settingsDirAppData);
    back->setChecked(true);
    QMessageBox::warning(this, tr("Settings directory"),
        tr("The settings could not be moved to %1, so they stay in %2.")
            .arg(QDir::toNativeSeparators(to), QDir::toNativeSeparators(from)));
}

bool Settings::moveSettingsFiles(const QString &from, const QString &to)
{
    Tools *tools = Tools::instance();
    // What is in memory goes to the files first, so that the moved copies
    // hold every change made so far.
    QSettings *store = tools->Settings();
    store->sync();
    if (store->status() != QSettings::NoError)
        qCWarning(lcSettings) << "Cannot write the settings before moving them:" << store->status();
    // The queue's files are let go of while they move.
    Tasks::instance()->Save(false);
    Tasks::instance()->ReleaseQueueFiles();

    const QString fromPath = QDir::fromNativeSeparators(from);
    const QString toPath = QDir::fromNativeSeparators(to);
    for (const QString &name : { QStringLiteral("settings.ini"), QStringLiteral("tasks.bin") }) {
        const QString source = fromPath + name;
        const QString target = toPath + name;
        if (!QFileInfo::exists(source))
            continue;
        // Another copy there is never overwritten: both stay as they are.
        if (QFileInfo::exists(target)) {
            qCWarning(lcSettings) << "Not moving" << source << ":" << target << "exists already";
            continue;
        }
        if (!MakePrivateFolder(toPath) || !MoveFile(source, target) || name != QLatin1String("tasks.bin"))
            continue;
        // The queue's journal follows the queue file alone: it moves with it,
        // and one found at the target belongs to no file there.
        const QString journal = QueueJournal::PathBeside(source);
        const QString journalTarget = QueueJournal::PathBeside(target);
        QFile::remove(journalTarget);
        if (QFileInfo::exists(journal))
            MoveFile(journal, journalTarget);
    }
    if (toPath == QDir::fromNativeSeparators(tools->FixPath(tools->ApplicationDir())))
        QDir().rmdir(fromPath); // only when nothing else is left in it

    tools->Settings(true);
    const QString now = QFileInfo(tools->GetSettingsFile(QStringLiteral("settings.ini"))).absolutePath();
    return tools->FixPath(now) == tools->FixPath(to);
}
