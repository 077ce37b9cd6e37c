/*
 * Tests the settings dialog as a whole: what it shows on opening, that opening and closing store
 * nothing, that each control writes its own key and sends the expected signals to the main window,
 * the proxy group, palette and theme handling, and the move of the settings and task queue between
 * the program folder and the data folder. Helpers drive and read controls generically: Act by
 * object name and an action string, Shown and Change by widget type. StoredKeys takes snapshots of
 * the store that tests compare before and after. init gives each test a fresh data folder, program
 * state and no application proxy; cleanup deletes the dialog that open() made last and restores
 * the Fusion style with its standard palette.
 */
#include "core/DesktopTools.h"
#include "core/Global.h"
#include "core/SettingKeys.h"
#include "core/Tools.h"
#include "feeds/RssController.h"
#include "settings/Settings.h"
#include "settings/SettingsItemDelegate.h"
#include "support/ModalAnswerer.h"
#include "support/ProgramState.h"
#include "support/Screenshot.h"
#include "support/StandinCrontab.h"
#include "support/TestDataFolder.h"
#include "widgets/QxtCheckComboBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QThreadPool>
#include <QTimeEdit>

#include <memory>

namespace {
// What the dialog told the main window, one text per signal.
class SignalLog : public QObject
{
public:
    // Each lambda is connected with this log as its context, so recording stops when the log is
    // destroyed; updateAppearance is logged with its element as an int and its parameter.
    explicit SignalLog(Settings *dialog)
    {
        connect(dialog, &Settings::showDlGraph, this, [this] { seen << QStringLiteral("showDlGraph"); });
        connect(dialog, &Settings::hideDlGraph, this, [this] { seen << QStringLiteral("hideDlGraph"); });
        connect(dialog, &Settings::showUlGraph, this, [this] { seen << QStringLiteral("showUlGraph"); });
        connect(dialog, &Settings::hideUlGraph, this, [this] { seen << QStringLiteral("hideUlGraph"); });
        connect(
            dialog, &Settings::updateMainStatusBar, this, [this] { seen << QStringLiteral("updateMainStatusBar"); });
        connect(dialog, &Settings::updateAppearance, this, [this](Settings::SkinElement element, int param) {
            seen << QStringLiteral("updateAppearance(%1,%2)").arg(int(element)).arg(param);
        });
    }
    // Signal texts in emission order; tests compare the whole list.
    QStringList seen;
};

// Every key of the store with its value, the feed list's groups aside:
// closing the dialog stores the feed list again.
QMap<QString, QVariant> StoredKeys()
{
    // A QMap keeps its keys sorted, so two snapshots compare equal whatever order allKeys()
    // returns them in.
    QSettings *store = Tools::instance()->Settings();
    QMap<QString, QVariant> keys;
    const QStringList all = store->allKeys();
    for (const QString &key : all) {
        if (!key.startsWith(QLatin1String("Feed-")))
            keys.insert(key, store->value(key));
    }
    return keys;
}

// Writes each key and value into the shared store, before a dialog opens.
void StoreAll(const QVariantMap &values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        Tools::instance()->Settings()->setValue(it.key(), it.value());
}

// Acts on a control as the user would: "check", "uncheck", "set:N" for
// spin boxes and sliders, "index:N" for combo boxes, "text:T" for fields.
void Act(Settings *dialog, const QString &control, const QString &action)
{
    // Controls are found by object name anywhere under the dialog.
    QWidget *widget = dialog->findChild<QWidget *>(control);
    QVERIFY2(widget, qPrintable(control));
    // Everything after the first colon, so "text:/srv/files/in" gives "/srv/files/in".
    const QString argument = action.section(QLatin1Char(':'), 1);
    if (action == QLatin1String("check") || action == QLatin1String("uncheck")) {
        const bool on = action == QLatin1String("check");
        // QGroupBox is not a QAbstractButton, so checkable group boxes need their own branch.
        if (auto *box = qobject_cast<QGroupBox *>(widget))
            box->setChecked(on);
        else
            qobject_cast<QAbstractButton *>(widget)->setChecked(on);
    } else if (action.startsWith(QLatin1String("set:"))) {
        // setProperty returns true only for a declared property, so a control without a value
        // property fails here instead of quietly gaining a dynamic one.
        QVERIFY(widget->setProperty("value", argument.toInt()));
    } else if (action.startsWith(QLatin1String("index:"))) {
        qobject_cast<QComboBox *>(widget)->setCurrentIndex(argument.toInt());
    } else if (action.startsWith(QLatin1String("text:"))) {
        QVERIFY(widget->setProperty("text", argument));
    } else {
        // Any other action fails the test with the action's text.
        QFAIL(qPrintable(action));
    }
}

// What a bound control shows, read the way a user sees it.
QVariant Shown(const QWidget *control)
{
    // Tested before the plain combo box, so the day list gives its checked items rather than an
    // index.
    if (auto *days = qobject_cast<const QxtCheckComboBox *>(control))
        return days->checkedItems();
    if (auto *box = qobject_cast<const QComboBox *>(control))
        return box->currentIndex();
    if (auto *group = qobject_cast<const QGroupBox *>(control))
        return group->isChecked();
    if (auto *time = qobject_cast<const QTimeEdit *>(control))
        return time->time();
    // For the remaining controls, the first valid value of checked, value and text: buttons give
    // their state, spin boxes and sliders their number, and line edits their text.
    for (const char *property : { "checked", "value", "text" }) {
        const QVariant value = control->property(property);
        if (value.isValid())
            return value;
    }
    return QVariant();
}

// Changes a control as a user could, to a value its key accepts.
void Change(QWidget *control)
{
    // The first day is toggled, so checkedItems changes whichever state it had.
    if (auto *days = qobject_cast<QxtCheckComboBox *>(control))
        days->setItemCheckState(0, days->itemCheckState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    else if (auto *box = qobject_cast<QComboBox *>(control))
        box->setCurrentIndex((box->currentIndex() + 1) % box->count());
    else if (auto *group = qobject_cast<QGroupBox *>(control))
        group->setChecked(!group->isChecked());
    else if (auto *button = qobject_cast<QAbstractButton *>(control))
        button->setChecked(!button->isChecked());
    else if (auto *time = qobject_cast<QTimeEdit *>(control))
        time->setTime(time->time().addSecs(3600));
    else if (auto *field = qobject_cast<QLineEdit *>(control))
        field->setText(field->text() + QStringLiteral("2"));
    else // a number: 11 is in every box's range, and no speed limit refuses it
        control->setProperty("value", control->property("value").toInt() == 11 ? 12 : 11);
}

// Empty when the file cannot be opened, so a missing file compares equal to an empty one.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncates any existing file; a failed open fails the test.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}
} // namespace

// The settings dialog: opening, the one-key writers and their effects, the
// proxy group and the move of the settings between folders.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensOnGeneralAtDefaults();
    void opensStoredValues_data();
    void opensStoredValues();
    void opensStoredTranslationFile();
    void lightInstanceHasNoForm();
    void dataFolderBelowProgramFolderIsNotPortable();
    void feedListSavedWhenDialogDiesOpen();

    void writersAndEffects_data();
    void writersAndEffects();
    void everyRowLoadsAndStoresItsKey();
    void shutdownFilesSuffix();
    void themeChangeKeepsModifiedPalette();
    void themeSwitchPendingWhenDialogDies();
    void modifyPaletteOffRestoresStandardPalette();
    void pageListPainting();

    void proxy_data();
    void proxy();
    void proxyCredentialsFollowAuthAndGroup();

    void settingsMove_data();
    void settingsMove();

    void screenshotsOfPages_data();
    void screenshotsOfPages();

private:
    // Keeps the new dialog in m_dialog so that cleanup deletes it, and returns it.
    Settings *open();

    std::unique_ptr<TestDataFolder> m_data;
    // Null once the dialog has been deleted, and delete on a null pointer does nothing; each
    // open() replaces it, so an earlier dialog is the test's own to delete.
    QPointer<Settings> m_dialog;
};

void TestSettings::init()
{
    m_data = std::make_unique<TestDataFolder>();
    ResetProgramState();
    // Tests read applicationProxy() to see what the dialog applied, so each one starts with no
    // proxy.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

void TestSettings::cleanup()
{
    // Deleting an open dialog here lets whatever it stores on destruction land in this test's data
    // folder before that folder is reset.
    delete m_dialog;
    // Style and palette tests change the application's own; the next test starts again from Fusion
    // and its standard palette.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());
    m_data.reset();
}

Settings *TestSettings::open()
{
    m_dialog = new Settings(nullptr, false);
    return m_dialog;
}

void TestSettings::opensOnGeneralAtDefaults()
{
    // Snapshots taken before opening: after close the store and the registered-widget count must
    // be as they were.
    const QMap<QString, QVariant> before = StoredKeys();
    const int registered = DesktopTools::instance()->widgets.size();

    Settings *dialog = open();
    SignalLog log(dialog);
    Tools *tools = Tools::instance();
    const Ui_SettingsClass &ui = dialog->ui;
    // Opens on the first page, with the page list and the stack in step.
    QCOMPARE(ui.stackedWidget->currentIndex(), 0);
    QCOMPARE(ui.listWidget->currentRow(), 0);
    QCOMPARE(ui.downloadFolder->text(), tools->DefaultDownloadsFolder());
    QCOMPARE(ui.uploadFolder->text(), tools->DefaultUploadsFolder());
    QVERIFY(ui.minimizeToTray->isChecked());
    QVERIFY(ui.lookForHashcode->isChecked());
    QVERIFY(ui.askBeforeClosing->isChecked());
    QVERIFY(!ui.startMinimized->isChecked());
    QVERIFY(!ui.systemStart->isChecked());
    QVERIFY(ui.clipDlLocationLast->isChecked());
    QVERIFY(!ui.downloadFromClipboardAutomatically->isChecked());
    QVERIFY(ui.settingsDirAppData->isChecked());
    QCOMPARE(ui.language->currentIndex(), 0);
    // The download limit at its default shows the text "disabled" rather than a number.
    QCOMPARE(ui.dlSpeedLimit->text(), QStringLiteral("disabled"));
    QCOMPARE(ui.fsport->currentText(), QStringLiteral("47624"));
    QCOMPARE(ui.lsport->currentText(), QStringLiteral("47624"));
    QVERIFY(!ui.proxyGroupBox->isChecked());
    QCOMPARE(ui.proxyPort->value(), 9050);
    QCOMPARE(ui.spinBox->value(), 10);
    QVERIFY(ui.spinBox->isEnabled());
    QCOMPARE(ui.appStyle->currentText(), QStringLiteral("Fusion"));
    // The palette slider stays disabled while palette modification is off, which is the default.
    QVERIFY(!ui.PaletteModifier->isEnabled());
    QCOMPARE(ui.tabRoundnessLabel->text(), QStringLiteral("10 px"));
    QCOMPARE(ui.performanceChartHeightLabel->text(), QStringLiteral("24 px"));
    QVERIFY(ui.DownloadSpeedChartAlwaysVisible->isEnabled());
    // The shutdown counts and actions are disabled until the matching shutdown is armed; a count
    // of 0 reads "all files".
    QVERIFY(!ui.downloadShutdownFiles->isEnabled());
    QVERIFY(!ui.uploadShutdownAction->isEnabled());
    QCOMPARE(ui.downloadShutdownFiles->text(), QStringLiteral("all files"));
    QCOMPARE(ui.rssHoursInterval->value(), 2.0);
    // The transparency and browser-integration boxes are hidden.
    QVERIFY(ui.transparentMainWindow->isHidden());
    QVERIFY(ui.browserintegration->isHidden());
    QCOMPARE(ui.defaultPassword->echoMode(), QLineEdit::Password);
    QCOMPARE(ui.proxyPass->echoMode(), QLineEdit::Password);
    QCOMPARE(ui.rssPassword->echoMode(), QLineEdit::Password);
    // Opening registers five of the dialog's widgets with DesktopTools; closing must unregister
    // each of them.
    QCOMPARE(DesktopTools::instance()->widgets.size(), registered + 5);

    dialog->close();
    QCOMPARE(StoredKeys(), before);
    QVERIFY(log.seen.isEmpty());
    QCOMPARE(DesktopTools::instance()->widgets.size(), registered);
    // None of the widgets still registered belongs to the dialog, which close() leaves alive here
    // because open() sets no delete-on-close.
    for (const QPointer<QWidget> &widget : qAsConst(DesktopTools::instance()->widgets))
        QVERIFY(!dialog->isAncestorOf(widget));
}

void TestSettings::opensStoredValues_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QByteArray>("crontab");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("expected");

    // A null QByteArray means no table is set; opensStoredValues tells it from a table by
    // isNull(), not by emptiness.
    const QByteArray none;
    const QVariantMap nothing;
    // A port none of the choices offers is shown as it is stored.
    QTest::newRow("login port 465, not among the choices")
        << QVariantMap { { QStringLiteral("Connection/LSPort"), 465 } } << none << "lsport"
        << "currentText" << QVariant(QStringLiteral("465"));
    QTest::newRow("file server port of a service of one's own")
        << QVariantMap { { QStringLiteral("Connection/FSPort"), 40123 } } << none << "fsport"
        << "currentText" << QVariant(QStringLiteral("40123"));
    QTest::newRow("file server port 465")
        << QVariantMap { { QStringLiteral("Connection/FSPort"), 465 } } << none << "fsport"
        << "currentText" << QVariant(QStringLiteral("465"));
    // A theme name that matches no entry leaves nothing selected, index -1.
    QTest::newRow("unknown theme") << QVariantMap { { QStringLiteral("Main/ApplicationTheme"),
        QStringLiteral("NoSuchTheme") } }
                                   << none << "appStyle"
                                   << "currentIndex" << QVariant(-1);
    // A stored translation path that no longer exists falls back to index 0.
    QTest::newRow("vanished translation file")
        << QVariantMap { { QStringLiteral("Main/Language"), QStringLiteral("/nowhere/zevra_de_DE.qm") } } << none
        << "language"
        << "currentIndex" << QVariant(0);
    QTest::newRow("Polish") << QVariantMap { { QStringLiteral("Main/Language"), QStringLiteral("pl_PL") } } << none
                            << "language"
                            << "currentIndex" << QVariant(1);
    // A stored value that matches neither Last nor Default in exact case leaves Last checked.
    QTest::newRow("clipboard location neither Last nor Default")
        << QVariantMap { { QStringLiteral("Main/ClipboardAutoLocation"), QStringLiteral("last") } } << none
        << "clipDlLocationLast"
        << "checked" << QVariant(true);
    QTest::newRow("clipboard location Default")
        << QVariantMap { { QStringLiteral("Main/ClipboardAutoLocation"), QStringLiteral("Default") } } << none
        << "clipDlLocationDefault"
        << "checked" << QVariant(true);
    QTest::newRow("close timer off disables the seconds")
        << QVariantMap { { QStringLiteral("Notify/CloseTimer"), false } } << none << "spinBox"
        << "enabled" << QVariant(false);
    QTest::newRow("system tabs disable the roundness")
        << QVariantMap { { QStringLiteral("Appearance/SystemTabs"), true } } << none << "tabRoundness"
        << "enabled" << QVariant(false);
    QTest::newRow("modified palette enables the slider")
        << QVariantMap { { QStringLiteral("Main/ModifyPalette"), true },
               { QStringLiteral("Main/PaletteModifier"), 70 } }
        << none << "PaletteModifier"
        << "enabled" << QVariant(true);
    QTest::newRow("armed shutdown") << QVariantMap { { QStringLiteral("Shutdown/UploadShutdownEnabled"), true },
        { QStringLiteral("Shutdown/UploadShutdownAction"), 4 } }
                                    << none << "uploadShutdownAction"
                                    << "currentIndex" << QVariant(4);
    // A username is stored but Auth is off, so the login field stays disabled even with the proxy
    // group on.
    QTest::newRow("proxy auth off keeps the credentials disabled")
        << QVariantMap { { QStringLiteral("Connection/Proxy/Enabled"), true },
               { QStringLiteral("Connection/Proxy/Username"), QStringLiteral("u") } }
        << none << "proxyLogin"
        << "enabled" << QVariant(false);
    // A @reboot line carrying exactly the program's entry name checks the system start box.
    QTest::newRow("start with the system")
        << nothing << QByteArray("@reboot /opt/zevra/Zevra  # Zevra\n") << "systemStart"
        << "checked" << QVariant(true);
    QTest::newRow("boot check") << nothing
                                << QByteArray(
                                       "@reboot /opt/zevra/Zevra check-feed # Zevra feed check (boot)\n# other\n")
                                << "rssCheckWithSystemStart"
                                << "checked" << QVariant(true);
    // The boot entry as the last line without a line feed is not recognised, just as on the Feeds
    // page.
    QTest::newRow("boot check last without line feed")
        << nothing
        << QByteArray(
               "@reboot /opt/zevra/Zevra  # Zevra\n@reboot /opt/zevra/Zevra check-feed # Zevra feed check (boot)")
        << "rssCheckWithSystemStart"
        << "checked" << QVariant(false);
    // A name that only begins like the program's entry name does not count.
    QTest::newRow("another program's entry") << nothing << QByteArray("@reboot /opt/other # Zevra2\n") << "systemStart"
                                             << "checked" << QVariant(false);
}

void TestSettings::opensStoredValues()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QByteArray, crontab);
    QFETCH(QString, control);
    QFETCH(QString, property);
    QFETCH(QVariant, expected);

    // A local StandinCrontab used only by this row's dialog; rows with a null crontab leave it
    // without a table.
    StandinCrontab table;
    table.Use();
    if (!crontab.isNull())
        table.setTable(crontab);
    StoreAll(stored);
    // Taken after the row's values are stored, so only writes made by the dialog show up as a
    // difference.
    const QMap<QString, QVariant> before = StoredKeys();

    Settings *dialog = open();
    SignalLog log(dialog);
    QObject *object = dialog->findChild<QObject *>(control);
    QVERIFY(object);
    QCOMPARE(object->property(qPrintable(property)), expected);

    dialog->close();
    QCOMPARE(StoredKeys(), before);
    QVERIFY(log.seen.isEmpty());
    // Opening and closing never installed a crontab.
    QCOMPARE(table.installs(), 0);
}

void TestSettings::opensStoredTranslationFile()
{
    // The language list picks up a translation file found in the program folder; the test checks
    // its place, data, text and icon.
    const QString qm = m_data->appDir() + QStringLiteral("/zevra_de_DE.qm");
    WriteFile(qm, QByteArray("not read by the dialog"));
    QImage flag(16, 11, QImage::Format_RGB32);
    flag.fill(Qt::red);
    // PNG data saved under the .gif name beside the .qm file; the item's icon must then be
    // non-null.
    QVERIFY(flag.save(m_data->appDir() + QStringLiteral("/zevra_de_DE.gif"), "PNG"));
    m_data->settings()->setValue(QStringLiteral("Main/Language"), qm);

    Settings *dialog = open();
    QComboBox *language = dialog->ui.language;
    // Three entries: index 0, Polish at 1 with locale data, and the stored file added at 2, named
    // after the locale in its file name.
    QCOMPARE(language->count(), 3);
    QCOMPARE(language->currentIndex(), 2);
    QCOMPARE(language->currentData().toString(), qm);
    QCOMPARE(language->currentText(), QLocale(QStringLiteral("de_DE")).nativeLanguageName());
    QVERIFY(!language->itemIcon(2).isNull());
    QCOMPARE(language->itemData(1).toLocale().language(), QLocale::Polish);
}

void TestSettings::lightInstanceHasNoForm()
{
    const QMap<QString, QVariant> before = StoredKeys();
    const int registered = DesktopTools::instance()->widgets.size();
    {
        // true gives the formless instance: loaded is set, it has few children, and its slots can
        // still be invoked by name without a form.
        Settings light(nullptr, true);
        QVERIFY(light.loaded);
        QVERIFY(light.children().size() < 10);
        QVERIFY(QMetaObject::invokeMethod(&light, "on_browserintegration_stateChanged", Q_ARG(int, 2)));
    }
    // Creating and destroying it stores nothing and registers no widget.
    QCOMPARE(StoredKeys(), before);
    QCOMPARE(DesktopTools::instance()->widgets.size(), registered);
}

void TestSettings::dataFolderBelowProgramFolderIsNotPortable()
{
    // The program folder holds the data folder: the settings file's path
    // starts with the program folder, yet the settings are not beside the
    // program.
    Tools::instance()->SetApplicationDir(m_data->dataHome());
    Settings *dialog = open();
    QVERIFY(dialog->ui.settingsDirAppData->isChecked());
    QVERIFY(!dialog->ui.settingsDirThis->isChecked());
}

void TestSettings::feedListSavedWhenDialogDiesOpen()
{
    Settings *dialog = open();
    // Adds a feed in memory only; the dialog is then deleted without close().
    dialog->rss.Add(
        QStringLiteral("https://example.com/list.html"), QStringLiteral("/tmp/"), QString(), QStringLiteral("*.*"));
    delete dialog;
    // A fresh RssController reads the store, so finding the feed there shows that destruction
    // saved it.
    RssController stored;
    QCOMPARE(stored.m_items.size(), 1);
    QCOMPARE(stored.m_items.first().source, QStringLiteral("https://example.com/list.html"));
}

void TestSettings::writersAndEffects_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected"); // invalid: the key stays as stored
    QTest::addColumn<QStringList>("signalsSeen");
    QTest::addColumn<QString>("counters"); // downloadsDone/uploadsDone after; both 7 before

    const QVariantMap none;
    const QStringList quiet;
    const QStringList statusBar { QStringLiteral("updateMainStatusBar") };
    const QString kept = QStringLiteral("7/7");
    const auto appearance = [](int element, int param) {
        return QStringList { QStringLiteral("updateAppearance(%1,%2)").arg(element).arg(param) };
    };

    // Limits 5 and 10 are not taken, so the key keeps its stored value and no signal goes out; 0,
    // 11 and 500 are stored and update the status bar.
    QTest::newRow("download limit 5 is not taken") << none << "dlSpeedLimit"
                                                   << "set:5"
                                                   << "Connection/DownloadSpeedLimit" << QVariant() << quiet << kept;
    QTest::newRow("download limit 11") << none << "dlSpeedLimit"
                                       << "set:11"
                                       << "Connection/DownloadSpeedLimit" << QVariant(11) << statusBar << kept;
    QTest::newRow("download limit back to 0")
        << QVariantMap { { QStringLiteral("Connection/DownloadSpeedLimit"), 300 } } << "dlSpeedLimit"
        << "set:0"
        << "Connection/DownloadSpeedLimit" << QVariant(0) << statusBar << kept;
    QTest::newRow("upload limit 10 is not taken") << none << "ulSpeedLimit"
                                                  << "set:10"
                                                  << "Connection/UploadSpeedLimit" << QVariant() << quiet << kept;
    QTest::newRow("upload limit 500") << none << "ulSpeedLimit"
                                      << "set:500"
                                      << "Connection/UploadSpeedLimit" << QVariant(500) << statusBar << kept;
    QTest::newRow("close timer") << none << "closeQITimer"
                                 << "uncheck"
                                 << "Notify/CloseTimer" << QVariant(false) << quiet << kept;
    QTest::newRow("seconds") << none << "spinBox"
                             << "set:25"
                             << "Notify/StatusTime" << QVariant(25) << quiet << kept;
    QTest::newRow("hovered quick info") << none << "qiShowHovered"
                                        << "check"
                                        << "Notify/ShowWhenHovered" << QVariant(true) << quiet << kept;
    QTest::newRow("start minimized") << none << "startMinimized"
                                     << "check"
                                     << "Main/StartMinimized" << QVariant(true) << quiet << kept;
    QTest::newRow("ask before closing") << none << "askBeforeClosing"
                                        << "uncheck"
                                        << "Main/AskBeforeClose" << QVariant(false) << quiet << kept;
    QTest::newRow("download folder") << none << "downloadFolder"
                                     << "text:/srv/files/in"
                                     << "Main/DownloadsFolder" << QVariant(QStringLiteral("/srv/files/in")) << quiet
                                     << kept;
    QTest::newRow("default password") << none << "defaultPassword"
                                      << "text:s3cret"
                                      << "Main/DefaultPassword" << QVariant(QStringLiteral("s3cret")) << quiet << kept;
    QTest::newRow("clipboard to default location")
        << none << "clipDlLocationDefault"
        << "check"
        << "Main/ClipboardAutoLocation" << QVariant(QStringLiteral("Default")) << quiet << kept;
    QTest::newRow("clipboard back to last location")
        << QVariantMap { { QStringLiteral("Main/ClipboardAutoLocation"), QStringLiteral("Default") } }
        << "clipDlLocationLast"
        << "check"
        << "Main/ClipboardAutoLocation" << QVariant(QStringLiteral("Last")) << quiet << kept;
    QTest::newRow("clipboard downloads") << none << "downloadFromClipboardAutomatically"
                                         << "check"
                                         << "Main/ClipboardAutoDownload" << QVariant(true) << quiet << kept;
    QTest::newRow("file server port") << none << "fsport"
                                      << "index:1"
                                      << "Connection/FSPort" << QVariant(465) << quiet << kept;
    QTest::newRow("login server port") << none << "lsport"
                                       << "index:0"
                                       << "Connection/LSPort" << QVariant(80) << quiet << kept;

    // Chart rows: ActiveTab 1 is the uploads page; show and hide signals depend on the active page
    // and the always-visible flag, exactly as each row lists.
    QTest::newRow("always visible on the uploads page")
        << QVariantMap { { QStringLiteral("Main/ActiveTab"), 1 } } << "DownloadSpeedChartAlwaysVisible"
        << "check"
        << "Connection/DownloadSpeedChartAlwaysVisible" << QVariant(true) << QStringList { "showDlGraph" } << kept;
    QTest::newRow("not always visible on the uploads page")
        << QVariantMap { { QStringLiteral("Main/ActiveTab"), 1 },
               { QStringLiteral("Connection/DownloadSpeedChartAlwaysVisible"), true } }
        << "DownloadSpeedChartAlwaysVisible"
        << "uncheck"
        << "Connection/DownloadSpeedChartAlwaysVisible" << QVariant(false) << quiet << kept;
    QTest::newRow("download chart off on the uploads page")
        << QVariantMap { { QStringLiteral("Main/ActiveTab"), 1 } } << "showDlGraph"
        << "uncheck"
        << "Connection/DisplayDownloadSpeedChart" << QVariant(false) << QStringList { "hideDlGraph" } << kept;
    // With no page stored, turning the download chart on sends showDlGraph while turning the
    // upload chart on sends nothing.
    QTest::newRow("download chart on, no page stored")
        << QVariantMap { { QStringLiteral("Connection/DisplayDownloadSpeedChart"), false } } << "showDlGraph"
        << "check"
        << "Connection/DisplayDownloadSpeedChart" << QVariant(true) << QStringList { "showDlGraph" } << kept;
    QTest::newRow("upload chart on, no page stored")
        << QVariantMap { { QStringLiteral("Connection/DisplayUploadSpeedChart"), false } } << "showUlGraph"
        << "check"
        << "Connection/DisplayUploadSpeedChart" << QVariant(true) << quiet << kept;
    QTest::newRow("upload chart on the uploads page")
        << QVariantMap { { QStringLiteral("Connection/DisplayUploadSpeedChart"), false },
               { QStringLiteral("Main/ActiveTab"), 1 } }
        << "showUlGraph"
        << "check"
        << "Connection/DisplayUploadSpeedChart" << QVariant(true) << QStringList { "showUlGraph" } << kept;
    QTest::newRow("upload chart off") << none << "showUlGraph"
                                      << "uncheck"
                                      << "Connection/DisplayUploadSpeedChart" << QVariant(false)
                                      << QStringList { "hideUlGraph" } << kept;

    // Appearance rows: each box sends one updateAppearance with its element number; tab roundness
    // and chart height pass the new value as the parameter.
    QTest::newRow("list items") << none << "systemListItems"
                                << "uncheck"
                                << "Appearance/SystemListItems" << QVariant(false) << appearance(0, 0) << kept;
    QTest::newRow("progress bar") << none << "systemProgressBar"
                                  << "check"
                                  << "Appearance/SystemProgressBar" << QVariant(true) << appearance(0, 0) << kept;
    QTest::newRow("status bar") << none << "transparentStatusBar"
                                << "check"
                                << "Appearance/TransparentStatusBar" << QVariant(true) << appearance(1, 0) << kept;
    QTest::newRow("window transparency") << none << "transparentMainWindow"
                                         << "uncheck"
                                         << "Appearance/TransparentMainWindow" << QVariant(false) << appearance(2, 0)
                                         << kept;
    QTest::newRow("big menu") << none << "bigMenuIcons"
                              << "check"
                              << "Appearance/BigMenuIcons" << QVariant(true) << appearance(3, 2) << kept;
    QTest::newRow("small menu") << none << "smallMenuIcons"
                                << "uncheck"
                                << "Appearance/SmallMenuIcons" << QVariant(false) << appearance(4, 0) << kept;
    QTest::newRow("small menu drag") << none << "smallMenuDrag"
                                     << "check"
                                     << "Appearance/DraggableSmallMenu" << QVariant(true) << appearance(5, 2) << kept;
    QTest::newRow("system tabs") << none << "systemTabs"
                                 << "check"
                                 << "Appearance/SystemTabs" << QVariant(true) << appearance(6, 0) << kept;
    QTest::newRow("tab roundness") << none << "tabRoundness"
                                   << "set:20"
                                   << "Appearance/TabRoundness" << QVariant(20) << appearance(6, 20) << kept;
    QTest::newRow("chart height") << none << "performanceChartHeight"
                                  << "set:40"
                                  << "Appearance/SpeedChartHeight" << QVariant(40) << appearance(7, 40) << kept;
    QTest::newRow("download chart near tabs")
        << none << "downloadChartNearTabs"
        << "uncheck"
        << "Appearance/DownloadChartNearTabs" << QVariant(false) << appearance(8, 0) << kept;
    QTest::newRow("upload chart near tabs")
        << none << "uploadChartNearTabs"
        << "uncheck"
        << "Appearance/UploadChartNearTabs" << QVariant(false) << appearance(9, 0) << kept;

    // Both shutdowns armed, with a download file count of 3.
    const QVariantMap armed { { QStringLiteral("Shutdown/DownloadShutdownEnabled"), true },
        { QStringLiteral("Shutdown/UploadShutdownEnabled"), true },
        { QStringLiteral("Shutdown/DownloadShutdownFiles"), 3 } };
    // Arming, disarming or changing a file count resets that side's done counter from 7 to 0;
    // changing only the action keeps both counters.
    QTest::newRow("arming the download shutdown")
        << none << "downloadShutownCheckbox"
        << "check"
        << "Shutdown/DownloadShutdownEnabled" << QVariant(true) << statusBar << "0/7";
    QTest::newRow("arming stores the shown action")
        << none << "downloadShutownCheckbox"
        << "check"
        << "Shutdown/DownloadShutdownAction" << QVariant(1) << statusBar << "0/7";
    QTest::newRow("disarming the upload shutdown")
        << armed << "uploadShutdownCheckbox"
        << "uncheck"
        << "Shutdown/UploadShutdownEnabled" << QVariant(false) << statusBar << "7/0";
    QTest::newRow("download files 3 to 2") << armed << "downloadShutdownFiles"
                                           << "set:2"
                                           << "Shutdown/DownloadShutdownFiles" << QVariant(2) << statusBar << "0/7";
    QTest::newRow("upload files") << armed << "uploadShutdownFiles"
                                  << "set:1"
                                  << "Shutdown/UploadShutdownFiles" << QVariant(1) << statusBar << "7/0";
    QTest::newRow("download action keeps the count")
        << armed << "downloadShutdownAction"
        << "index:3"
        << "Shutdown/DownloadShutdownAction" << QVariant(3) << statusBar << kept;
    QTest::newRow("upload action keeps the count")
        << armed << "uploadShutdownAction"
        << "index:5"
        << "Shutdown/UploadShutdownAction" << QVariant(5) << statusBar << kept;
}

void TestSettings::writersAndEffects()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QString, control);
    QFETCH(QString, action);
    QFETCH(QString, key);
    QFETCH(QVariant, expected);
    QFETCH(QStringList, signalsSeen);
    QFETCH(QString, counters);

    StoreAll(stored);
    // The counters are set after opening, so a 7 survives only if the action does not reset it.
    Settings *dialog = open();
    SignalLog log(dialog);
    Global::ProgramState.downloadsDone = 7;
    Global::ProgramState.uploadsDone = 7;
    // Snapshot after opening: where expected is invalid, the key must still equal this value after
    // the action.
    const QMap<QString, QVariant> before = StoredKeys();

    Act(dialog, control, action);

    QSettings *store = Tools::instance()->Settings();
    if (expected.isValid()) {
        QVERIFY2(store->contains(key), qPrintable(key));
        QCOMPARE(store->value(key), expected);
    } else {
        QCOMPARE(store->value(key), before.value(key));
    }
    QCOMPARE(log.seen, signalsSeen);
    QCOMPARE(QStringLiteral("%1/%2").arg(Global::ProgramState.downloadsDone).arg(Global::ProgramState.uploadsDone),
        counters);
}

// Each page's rows: on an empty store every control shows the value every
// reader of its key gets; changing it stores its own key at once, and the next dialog shows the
// change. A slot storing another row's control, or a row bound to another
// key, leaves some control at its default the second time.
void TestSettings::everyRowLoadsAndStoresItsKey()
{
    Settings *first = open();
    QHash<QString, QVariant> changed;
    // Each binding pairs a control with its key; a key bound twice fails at once.
    for (const Settings::Binding &row : first->bindings()) {
        const QString key = row.key->name();
        QVERIFY2(!changed.contains(key), qPrintable(key + QStringLiteral(" is bound twice")));
        const QVariant shown = Shown(row.control);
        const QVariant read = row.key->value();
        // Keys whose reader gives no value are not compared; folder rows compare after native
        // separators are converted to slashes.
        if (read.isValid())
            QCOMPARE(row.folder ? QVariant(QDir::fromNativeSeparators(shown.toString())) : shown, read);

        // After the change the control must show something else, and its key must count as stored.
        Change(row.control);
        QVERIFY2(Shown(row.control) != shown, qPrintable(key));
        QVERIFY2(row.key->isStored(), qPrintable(key));
        changed.insert(key, Shown(row.control));
    }
    // open() sets no delete-on-close and the next open() replaces m_dialog, so the first dialog is
    // deleted here.
    first->close();
    delete first;
    // The feed schedule follows its controls on the thread pool.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));

    Settings *second = open();
    const QVector<Settings::Binding> rows = second->bindings();
    // The second dialog has the same number of rows, and each shows the value recorded after its
    // change.
    QCOMPARE(rows.size(), changed.size());
    for (const Settings::Binding &row : rows)
        QCOMPARE(Shown(row.control), changed.value(row.key->name()));
}

void TestSettings::shutdownFilesSuffix()
{
    Settings *dialog = open();
    QSpinBox *files = dialog->ui.downloadShutdownFiles;
    // 1 uses the singular suffix, other counts the plural, and 0 the special text.
    files->setValue(1);
    QCOMPARE(files->text(), QStringLiteral("1file"));
    files->setValue(2);
    QCOMPARE(files->text(), QStringLiteral("2files"));
    files->setValue(0);
    QCOMPARE(files->text(), QStringLiteral("all files"));
    dialog->ui.uploadShutdownFiles->setValue(1);
    // The upload box switches its suffix too.
    QCOMPARE(dialog->ui.uploadShutdownFiles->suffix(), QStringLiteral("file"));
}

void TestSettings::themeChangeKeepsModifiedPalette()
{
    m_data->settings()->setValue(QStringLiteral("Main/ModifyPalette"), true);
    m_data->settings()->setValue(QStringLiteral("Main/PaletteModifier"), 60);
    Settings *dialog = open();
    // The Windows style must be among the offered themes for the test to go on.
    const int windows = dialog->ui.appStyle->findText(QStringLiteral("Windows"));
    QVERIFY(windows >= 0);

    dialog->ui.appStyle->setCurrentIndex(windows);
    // The key is written at once; the style follows from the event loop.
    QCOMPARE(m_data->settings()->value(QStringLiteral("Main/ApplicationTheme")).toString(), QStringLiteral("Windows"));
    QTRY_COMPARE(QApplication::style()->objectName().toLower(), QStringLiteral("windows"));
    // 60 + 89: the modifier's window grey, over the new style's palette.
    QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(149, 149, 149));
    // The page's window colour follows the palette's base colour.
    QCOMPARE(dialog->ui.page_3->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Base));
}

void TestSettings::themeSwitchPendingWhenDialogDies()
{
    Settings *dialog = open();
    QStyle *before = QApplication::style();
    // The switch is left pending in the event loop; deleting the dialog before any event runs must
    // drop it.
    dialog->ui.appStyle->setCurrentIndex(dialog->ui.appStyle->findText(QStringLiteral("Windows")));
    delete dialog;
    // Gives the event loop time to run anything still posted.
    QTest::qWait(20);
    QCOMPARE(QApplication::style(), before);
}

void TestSettings::modifyPaletteOffRestoresStandardPalette()
{
    m_data->settings()->setValue(QStringLiteral("Main/ModifyPalette"), true);
    m_data->settings()->setValue(QStringLiteral("Main/PaletteModifier"), 30);
    Settings *dialog = open();
    // Moving the slider applies at once: 100 gives a window grey of 189, that is 100 + 89.
    dialog->ui.PaletteModifier->setValue(100);
    QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(189, 189, 189));
    QCOMPARE(m_data->settings()->value(QStringLiteral("Main/PaletteModifier")).toInt(), 100);
    // A style sheet set from elsewhere must be cleared when modification is turned off.
    qApp->setStyleSheet(QStringLiteral("QLabel { color: red; }"));

    dialog->ui.modifyPalette->setChecked(false);
    QVERIFY(!dialog->ui.PaletteModifier->isEnabled());
    QCOMPARE(m_data->settings()->value(QStringLiteral("Main/ModifyPalette")).toBool(), false);
    QVERIFY(qApp->styleSheet().isEmpty());
    QCOMPARE(QApplication::palette().color(QPalette::Window),
        QApplication::style()->standardPalette().color(QPalette::Window));
    // Afterwards the page list paints its base in the window colour.
    QCOMPARE(dialog->ui.listWidget->palette().color(QPalette::Base),
        dialog->ui.listWidget->palette().color(QPalette::Window));
}

void TestSettings::pageListPainting()
{
    Settings *dialog = open();
    QListWidget *list = dialog->ui.listWidget;
    // Six rows of 24 pixels; row 2 is selected before the grab.
    list->resize(200, 6 * 24);
    list->setCurrentRow(2);
    const QImage image = list->grab().toImage();
    SaveScreenshot(image, QStringLiteral("settings-page-list"));

    const QRect selected = list->visualItemRect(list->item(2));
    QCOMPARE(selected.height(), 24);
    // At x 5 the selected row shows the selection colour and another row does not.
    QCOMPARE(image.pixelColor(5, selected.top() + 2), QColor(3, 130, 136));
    const QRect other = list->visualItemRect(list->item(0));
    QVERIFY(image.pixelColor(5, other.top() + 2) != QColor(3, 130, 136));
    // The selected title is drawn light, from 46 pixels on; nothing light
    // lies left of the icon.
    bool lightText = false;
    // The search stops at the first pixel whose lightness is above 200.
    for (int x = 46; x < 120 && !lightText; ++x) {
        for (int y = selected.top(); y <= selected.bottom() && !lightText; ++y)
            lightText = image.pixelColor(x, y).lightness() > 200;
    }
    QVERIFY(lightText);
    // Column 20 is selection colour over the row's full height.
    for (int y = selected.top(); y <= selected.bottom(); ++y)
        QCOMPARE(image.pixelColor(20, y), QColor(3, 130, 136));
}

void TestSettings::proxy_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QStringList>("actions"); // control=action
    QTest::addColumn<QVariantMap>("keys");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");

    const QString prefix = QStringLiteral("Connection/Proxy/");
    // Builds all seven proxy keys a row expects after its actions.
    const auto keys = [prefix](bool enabled, int type, const QString &host, int port, bool auth, const QString &user,
                          const QString &password) {
        return QVariantMap { { prefix + QStringLiteral("Enabled"), enabled }, { prefix + QStringLiteral("Type"), type },
            { prefix + QStringLiteral("Host"), host }, { prefix + QStringLiteral("Port"), port },
            { prefix + QStringLiteral("Auth"), auth }, { prefix + QStringLiteral("Username"), user },
            { prefix + QStringLiteral("Password"), password } };
    };

    // Type index 0 is SOCKS5, and the port stays at its default of 9050.
    QTest::newRow("socks5 with a host") << QVariantMap() << QStringList { "proxyGroupBox=check", "proxyHost=text:gate" }
                                        << keys(true, 0, "gate", 9050, false, "", "") << int(QNetworkProxy::Socks5Proxy)
                                        << "gate" << 9050 << ""
                                        << "";
    QTest::newRow("http with credentials")
        << QVariantMap()
        << QStringList { "proxyGroupBox=check", "proxyType=index:1", "proxyHost=text:web", "proxyPort=set:3128",
               "proxyAuth=check", "proxyLogin=text:ann", "proxyPass=text:pw" }
        << keys(true, 1, "web", 3128, true, "ann", "pw") << int(QNetworkProxy::HttpProxy) << "web" << 3128 << "ann"
        << "pw";
    // Credentials are stored but not applied while Auth is off.
    QTest::newRow("credentials without authentication")
        << QVariantMap() << QStringList { "proxyGroupBox=check", "proxyLogin=text:ann", "proxyPass=text:pw" }
        << keys(true, 0, "", 9050, false, "ann", "pw") << int(QNetworkProxy::Socks5Proxy) << "" << 9050 << ""
        << "";
    const QVariantMap all = keys(true, 1, "web", 8080, true, "ann", "pw");
    // Unchecking the group stores Enabled as false and keeps the other six keys; the application
    // proxy becomes NoProxy.
    QTest::newRow("group off keeps the other six")
        << all << QStringList { "proxyGroupBox=uncheck" } << keys(false, 1, "web", 8080, true, "ann", "pw")
        << int(QNetworkProxy::NoProxy) << "" << 0 << ""
        << "";
}

void TestSettings::proxy()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QStringList, actions);
    QFETCH(QVariantMap, keys);
    QFETCH(int, type);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, user);
    QFETCH(QString, password);

    StoreAll(stored);
    Settings *dialog = open();
    // Opening alone applies no proxy.
    QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
    // Each entry is split at the first '=' into the control name and its action.
    for (const QString &action : qAsConst(actions))
        Act(dialog, action.section(QLatin1Char('='), 0, 0), action.section(QLatin1Char('='), 1));

    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        QCOMPARE(m_data->settings()->value(it.key()).toString(), it.value().toString());
    const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
    QCOMPARE(int(proxy.type()), type);
    // Host, port and credentials are checked only when a proxy is in use.
    if (type != QNetworkProxy::NoProxy) {
        QCOMPARE(proxy.hostName(), host);
        QCOMPARE(int(proxy.port()), port);
        QCOMPARE(proxy.user(), user);
        QCOMPARE(proxy.password(), password);
    }
}

void TestSettings::proxyCredentialsFollowAuthAndGroup()
{
    Settings *dialog = open();
    const Ui_SettingsClass &ui = dialog->ui;
    // Auth alone does not enable the credentials; the group has to be on as well.
    ui.proxyAuth->setChecked(true);
    QVERIFY(!ui.proxyLogin->isEnabled());
    ui.proxyGroupBox->setChecked(true);
    QVERIFY(ui.proxyLogin->isEnabled());
    QVERIFY(ui.proxyPass->isEnabled());
    QVERIFY(ui.label_13->isEnabled());
    // Turning Auth off disables the fields and their labels again.
    ui.proxyAuth->setChecked(false);
    QVERIFY(!ui.proxyPass->isEnabled());
    QVERIFY(!ui.label_12->isEnabled());
}

void TestSettings::settingsMove_data()
{
    QTest::addColumn<bool>("startPortable");
    QTest::addColumn<bool>("withQueue"); // "tasks.bin" beside the settings
    QTest::addColumn<QByteArray>("targetSettings"); // a "settings.ini" waiting in the target
    QTest::addColumn<bool>("targetIsFile"); // the target folder's path is taken by a file
    QTest::addColumn<bool>("moved");

    const QByteArray none;
    QTest::newRow("to the data folder without tasks.bin") << true << false << none << false << true;
    QTest::newRow("to the data folder with tasks.bin") << true << true << none << false << true;
    QTest::newRow("back with both") << false << true << none << false << true;
    QTest::newRow("a settings file waiting there")
        << true << true << QByteArray("[Main]\nStartMinimized=true\n") << false << false;
    QTest::newRow("target cannot be written") << true << true << none << true << false;
}

void TestSettings::settingsMove()
{
    QFETCH(bool, startPortable);
    QFETCH(bool, withQueue);
    QFETCH(QByteArray, targetSettings);
    QFETCH(bool, targetIsFile);
    QFETCH(bool, moved);

    Tools *tools = Tools::instance();
    const QString app = m_data->appDir() + QLatin1Char('/');
    const QString data = m_data->dataFolder() + QLatin1Char('/');
    const QString from = startPortable ? app : data;
    const QString to = startPortable ? data : app;
    // Portable start: an empty settings.ini beside the program and Settings(true) put the store in
    // the program folder, which the opened dialog confirms; the data folder is removed so that the
    // move has to create it.
    if (startPortable) {
        WriteFile(app + QStringLiteral("settings.ini"), QByteArray());
        tools->Settings(true);
        UseStandinCrontab();
        QVERIFY(QDir(data).removeRecursively());
    }
    // The queue's journal goes wherever the queue file goes.
    if (withQueue) {
        WriteFile(from + QStringLiteral("tasks.bin"), QByteArray("\x04queue", 6));
        WriteFile(from + QStringLiteral("tasks.bin.journal"), QByteArray("journal"));
    }
    // A file at the target folder's own path, without the trailing slash, keeps the folder from
    // being created.
    if (targetIsFile)
        WriteFile(QDir::cleanPath(to), QByteArray("in the way"));
    else if (!targetSettings.isNull()) {
        // A settings.ini already in the target must stay as it is, and the move is refused.
        QVERIFY(QDir().mkpath(to));
        WriteFile(to + QStringLiteral("settings.ini"), targetSettings);
    }

    Settings *dialog = open();
    QCOMPARE(dialog->ui.settingsDirThis->isChecked(), startPortable);
    // Made just before the move and not yet written to the file.
    tools->Settings()->setValue(QStringLiteral("Test/Marker"), 42);
    // Callers hold the shared object across the move.
    QSettings *held = tools->Settings();
    // The queue's bytes before the move, for comparison at the destination.
    const QByteArray queue = withQueue ? ReadFile(from + QStringLiteral("tasks.bin")) : QByteArray();

    // Answered either way, so that an unexpected message cannot hang the test.
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    (startPortable ? dialog->ui.settingsDirAppData : dialog->ui.settingsDirThis)->setChecked(true);

    // A message appears only when the move fails.
    QCOMPARE(answerer.seen.size(), moved ? 0 : 1);
    // The options show where the settings ended up, which is unchanged after a failure.
    QCOMPARE(dialog->ui.settingsDirThis->isChecked(), moved != startPortable);
    QCOMPARE(tools->Settings()->value(QStringLiteral("Test/Marker")).toInt(), 42);
    const QString now = tools->GetSettingsFile(QStringLiteral("settings.ini"));
    QCOMPARE(now, QDir::toNativeSeparators((moved ? to : from) + QStringLiteral("settings.ini")));
    // The same QSettings object, now on the new file, still holds the marker.
    QCOMPARE(held, tools->Settings());
    QCOMPARE(QDir::toNativeSeparators(held->fileName()), now);
    QCOMPARE(held->value(QStringLiteral("Test/Marker")).toInt(), 42);
    // The old settings.ini is gone after a move and kept after a failure.
    QVERIFY(QFileInfo::exists(from + QStringLiteral("settings.ini")) != moved);
    if (!targetSettings.isNull())
        QCOMPARE(ReadFile(to + QStringLiteral("settings.ini")), targetSettings);
    if (withQueue && !targetIsFile) {
        // The queue moves even when the settings could not.
        QCOMPARE(ReadFile(to + QStringLiteral("tasks.bin")), queue);
        QCOMPARE(ReadFile(to + QStringLiteral("tasks.bin.journal")), QByteArray("journal"));
        QVERIFY(!QFileInfo::exists(from + QStringLiteral("tasks.bin")));
        QVERIFY(!QFileInfo::exists(from + QStringLiteral("tasks.bin.journal")));
    }
    if (withQueue && targetIsFile) {
        QCOMPARE(ReadFile(from + QStringLiteral("tasks.bin")), queue);
        QCOMPARE(ReadFile(from + QStringLiteral("tasks.bin.journal")), QByteArray("journal"));
    }
    if (!withQueue)
        QVERIFY(!QFileInfo::exists(to + QStringLiteral("tasks.bin")));
    if (moved && startPortable) {
        // A newly made data folder keeps only owner bits: read, write and execute on the folder,
        // read and write on the file.
        QCOMPARE(QFileInfo(data).permissions() & 0x7777,
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
                | QFile::ExeUser);
        QCOMPARE(QFileInfo(data + QStringLiteral("settings.ini")).permissions() & 0x7777,
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }
    // Moving back to the program folder removes the emptied data folder.
    if (moved && !startPortable)
        QVERIFY(!QFileInfo::exists(data));
    // The marker set just before the move has reached the file on disk.
    QVERIFY(ReadFile(now).contains("Marker=42"));
}

void TestSettings::screenshotsOfPages_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("English") << 0 << QStringLiteral("en");
    QTest::newRow("Polish") << 1 << QStringLiteral("pl");
}

void TestSettings::screenshotsOfPages()
{
    QFETCH(int, language);
    QFETCH(QString, suffix);
    // Two saved feeds fill the Feeds page for its screenshot.
    RssController feeds;
    feeds.Add(QStringLiteral("https://example.com/new-files.html"), QStringLiteral("/home/user/Downloads/"), QString(),
        QStringLiteral("*.*"));
    feeds.Add(QStringLiteral("https://example.org/hashcodes.txt"), QStringLiteral("/home/user/Feeds/"), QString(),
        QStringLiteral("*.zip"));
    feeds.Save();

    // As the program does at start; the later tests read English texts.
    Tools *tools = Tools::instance();
    QCoreApplication::installTranslator(&tools->qtTranslator);
    QCoreApplication::installTranslator(&tools->appTranslator);
    // Runs on any exit, a failed check included.
    auto english = qScopeGuard([tools] {
        tools->LoadLanguage(QLocale(QLocale::English), QString());
        QCoreApplication::removeTranslator(&tools->appTranslator);
        QCoreApplication::removeTranslator(&tools->qtTranslator);
    });
    Settings *dialog = open();
    // Index 0 is English and index 1 is Polish.
    dialog->ui.language->setCurrentIndex(language);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    const QStringList names { QStringLiteral("general"), QStringLiteral("connection"), QStringLiteral("notifications"),
        QStringLiteral("appearance"), QStringLiteral("feeds"), QStringLiteral("shutdown") };
    for (int row = 0; row < names.size(); ++row) {
        dialog->ui.listWidget->setCurrentRow(row);
        // Each page-list row selects the stacked page with the same index, and SaveScreenshot must
        // return a non-empty result.
        QCOMPARE(dialog->ui.stackedWidget->currentIndex(), row);
        QVERIFY(!SaveScreenshot(dialog, QStringLiteral("settings-%1-%2").arg(names.at(row), suffix)).isEmpty());
    }
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
