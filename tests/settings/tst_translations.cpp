// Languages: the language box of the settings dialog (choice, retranslation,
// dropped files) and "Create new translation" (flag tiles, the four
// downloads with their checks, OK and Cancel).
#include "core/Tools.h"
#include "settings/NewTranslationDialog.h"
#include "settings/Settings.h"
#include "settings/TranslationDownload.h"
#include "standin/StandinWebSite.h"
#include "support/ProgramState.h"
#include "support/Screenshot.h"
#include "support/TestDataFolder.h"
#include "support/TestFiles.h"
#include "support/UrlCapture.h"
#include "widgets/MyListWidget.h"
#include "widgets/MyListWidgetItem.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

#include <unistd.h>

namespace {
// The four files CreateFiles writes for de_DE, in the order it returns them; entry i here belongs
// to the download at DePaths entry i, which aFailedFileIsSkipped relies on to pair a faulty site
// path with the one file that must be missing.
const QStringList DeFiles = { QStringLiteral("zevra_de_DE.ts"), QStringLiteral("zevra_www_de_DE.ts"),
    QStringLiteral("qt_de.qm"), QStringLiteral("zevra_de_DE.gif") };
// Site paths of the four downloads in DeFiles order: the program's template, the web template,
// Qt's .qm and the flag picture.
const QStringList DePaths
    = { QStringLiteral("/translations/zevra_lang.ts"), QStringLiteral("/translations/zevra_www.ts"),
          QStringLiteral("/translations/qt/qt_de.qm"), QStringLiteral("/images/lang/de.gif") };
} // namespace

// Every test gets a fresh data folder, program state, site and URL capture from init, and cleanup
// puts the language back to English before releasing them, so no test's language choice carries
// into the next.
class TranslationsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void flagTiles();
    void createsFourFiles();
    void aFailedFileIsSkipped_data();
    void aFailedFileIsSkipped();
    void dialogOkWithoutRowDownloadsNothing();
    void dialogOkWritesAndOpens();

    void choosingALanguage();
    void refilledListsSurviveALanguageChange();
    void droppedFilesAddTheFirst();
    void droppedFileIsLoadedFromOwnCopy();
    void anotherUsersFlagIsNotShown();
    void createNewTranslationFromTheLanguageBox();
    void dialogDeletedWhileTheFlagsDownload();

private:
    // Its settings() store is where the tests write keys before a dialog opens and read what the
    // code under test stored.
    std::unique_ptr<TestDataFolder> m_data;
    // The site every download goes to; init stores its URL under Connection/WebSite and each test
    // reads requestLines or sets pathKnobs on it.
    std::unique_ptr<StandinWebSite> m_site;
    // The URLs the program asks to open end up in urls, which the dialog tests inspect.
    std::unique_ptr<UrlCapture> m_urls;
    // The folder TranslationDownload::TargetFolder names, made in init so tests can write into it
    // before any download has run.
    QString m_folder;
};

void TranslationsTest::initTestCase()
{
    // As the program does at start: a language change reloads these two.
    QCoreApplication::installTranslator(&Tools::instance()->qtTranslator);
    QCoreApplication::installTranslator(&Tools::instance()->appTranslator);
}

void TranslationsTest::init()
{
    m_data = std::make_unique<TestDataFolder>();
    ResetProgramState();
    m_site = std::make_unique<StandinWebSite>();
    // The test stops here when Listen gives 0, before a URL of a site that is not listening gets
    // stored.
    QVERIFY(m_site->Listen() != 0);
    m_site->ServeTranslations();
    m_data->settings()->setValue(QStringLiteral("Connection/WebSite"), m_site->Url().toString());
    // A long wait for normal runs; tests that make a path silent drop it to 300 so the failed
    // download ends quickly.
    m_data->settings()->setValue(QStringLiteral("Connection/TranslationTimeout"), 20000);
    m_urls = std::make_unique<UrlCapture>();
    m_folder = TranslationDownload::TargetFolder();
    QDir().mkpath(m_folder);
}

void TranslationsTest::cleanup()
{
    // An empty file name with English is what choosingALanguage shows leaves appTranslator empty,
    // so the next test starts untranslated.
    Tools::instance()->LoadLanguage(QLocale(QLocale::English), QString());
    // Released in the reverse order of creation in init.
    m_urls.reset();
    m_site.reset();
    m_data.reset();
}

void TranslationsTest::flagTiles()
{
    // One code per tile of the flags sheet, sorted from ad to zw.
    const QStringList codes = NewTranslationDialog::CountryCodes();
    QCOMPARE(codes.size(), StandinWebSite::FlagTileCount);
    QCOMPARE(codes.first(), QStringLiteral("ad"));
    QCOMPARE(codes.last(), QStringLiteral("zw"));
    // With 16 by 11 tiles, (48, 176) is column 3, row 16 of the sheet for index 243, the last of
    // the 244 codes.
    QCOMPARE(NewTranslationDialog::FlagTilePosition(243), QPoint(48, 176));

    const QHash<QString, QPixmap> tiles = NewTranslationDialog::FlagTiles(StandinWebSite::FlagsSheet());
    QCOMPARE(tiles.size(), 244);
    for (const QString &code :
        { QStringLiteral("ad"), QStringLiteral("br"), QStringLiteral("pl"), QStringLiteral("zw") }) {
        const QImage tile = tiles.value(code).toImage();
        QCOMPARE(tile.size(), QSize(16, 11));
        const QRgb expected = StandinWebSite::FlagTileColour(codes.indexOf(code));
        // Opposite corners both carrying the colour of the code's own index show the whole 16 by
        // 11 cut lies inside that code's tile.
        QCOMPARE(tile.pixel(0, 0), expected);
        QCOMPARE(tile.pixel(15, 10), expected);
    }
    // No bytes and an HTML page both give an empty hash instead of tiles.
    QVERIFY(NewTranslationDialog::FlagTiles(QByteArray()).isEmpty());
    QVERIFY(NewTranslationDialog::FlagTiles("<!DOCTYPE html>").isEmpty());
    // A picture far bigger than any flags sheet is not decoded.
    QImage huge(5000, 11, QImage::Format_RGB32);
    huge.fill(Qt::red);
    QByteArray hugePng;
    QBuffer buffer(&hugePng);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(huge.save(&buffer, "PNG"));
    QVERIFY(NewTranslationDialog::FlagTiles(hugePng).isEmpty());

    // The dialog's rows carry their country codes: pt_BR gets the tile of br.
    NewTranslationDialog dialog;
    QString brazil;
    for (const mympair &row : dialog.rows()) {
        // No row is offered for the C locale.
        QVERIFY(row.second->text(3) != QLatin1String("C"));
        if (row.second->text(3) == QLatin1String("pt_BR"))
            brazil = row.first;
    }
    QCOMPARE(brazil, QStringLiteral("br"));
}

void TranslationsTest::createsFourFiles()
{
    // Full paths come back in DeFiles order, which the comparison below demands.
    const QStringList written = TranslationDownload::CreateFiles(QLocale(QStringLiteral("de_DE")), m_folder);
    QStringList expected;
    for (const QString &name : DeFiles)
        expected << QDir(m_folder).filePath(name);
    QCOMPARE(written, expected);
    for (const QByteArray &name : { QByteArray("zevra_lang"), QByteArray("zevra_www") }) {
        QByteArray text = StandinWebSite::TranslationTemplate(name);
        // At least two placeholders, so the comparison shows every occurrence is replaced, not
        // only the first.
        QVERIFY(text.count("%LOCALE_ID%") >= 2);
        const QString file = name == "zevra_lang" ? DeFiles.at(0) : DeFiles.at(1);
        // replace changes text in place, giving the expected file content with every %LOCALE_ID%
        // turned into de_DE.
        QCOMPARE(ReadFile(QDir(m_folder).filePath(file)), text.replace("%LOCALE_ID%", "de_DE"));
    }
    QCOMPARE(ReadFile(QDir(m_folder).filePath(QStringLiteral("qt_de.qm"))), StandinWebSite::SampleQm());
    // The sample passes the same .qm check the download applies, so it is the content and not the
    // check that decides below.
    QVERIFY(TranslationDownload::IsQmFile(StandinWebSite::SampleQm()));
    QCOMPARE(ReadFile(QDir(m_folder).filePath(QStringLiteral("zevra_de_DE.gif"))), StandinWebSite::FlagPicture());
    // The flag is a picture the language list can show.
    QCOMPARE(QIcon(QDir(m_folder).filePath(QStringLiteral("zevra_de_DE.gif"))).pixmap(16, 11).isNull(), false);
}

void TranslationsTest::aFailedFileIsSkipped_data()
{
    // file indexes DePaths and DeFiles for the one download to break; fault picks how it breaks.
    QTest::addColumn<int>("file");
    QTest::addColumn<QString>("fault");

    QTest::newRow("template: HTML page") << 0 << "html";
    QTest::newRow("template: 404") << 0 << "404";
    QTest::newRow("www template: silent site") << 1 << "silent";
    QTest::newRow("qt .qm: wrong magic") << 2 << "magic";
    QTest::newRow("qt .qm: 404") << 2 << "404";
    QTest::newRow("flag: HTML page") << 3 << "html";
    QTest::newRow("flag: too big") << 3 << "big";
}

void TranslationsTest::aFailedFileIsSkipped()
{
    QFETCH(int, file);
    QFETCH(QString, fault);
    const QString path = DePaths.at(file);
    // html serves a page instead of the file, 404 a not-found status, silent no answer, magic a
    // .qm with a wrong header, big one byte over MaxBytes.
    if (fault == QLatin1String("html"))
        m_site->pathKnobs[path].htmlPage = true;
    else if (fault == QLatin1String("404"))
        m_site->pathKnobs[path].status = 404;
    else if (fault == QLatin1String("silent"))
        m_site->pathKnobs[path].silent = true;
    else if (fault == QLatin1String("magic"))
        m_site->SetFile(path, StandinWebSite::WrongMagicQm(), "application/octet-stream");
    else if (fault == QLatin1String("big"))
        m_site->SetFile(path, QByteArray(TranslationDownload::MaxBytes + 1, 'x'), "image/png");
    // A silent path would otherwise hold the test for the full timeout set in init.
    if (fault == QLatin1String("silent"))
        m_data->settings()->setValue(QStringLiteral("Connection/TranslationTimeout"), 300);

    const QStringList written = TranslationDownload::CreateFiles(QLocale(QStringLiteral("de_DE")), m_folder);
    // One failure costs only its own file: three of the four are still written.
    QCOMPARE(written.size(), 3);
    // For file 2, qt_de.qm must be absent while both .ts files and the .gif exist.
    for (int other = 0; other < DeFiles.size(); ++other)
        QCOMPARE(QFile::exists(QDir(m_folder).filePath(DeFiles.at(other))), other != file);
    // Every download was asked for, the failed one included.
    QCOMPARE(m_site->requestLines.size(), 4);
}

void TranslationsTest::dialogOkWithoutRowDownloadsNothing()
{
    NewTranslationDialog dialog;
    // With no row selected, OK has no locale to create.
    dialog.findChild<MyListWidget *>(QStringLiteral("localeList"))->clearSelection();
    // A zero-delay timer fires only once exec has started its event loop, so the click reaches a
    // running dialog.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.findChild<QPushButton *>(QStringLiteral("okButton"))->click(); });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(m_site->requestLines.isEmpty());
    QVERIFY(m_urls->urls.isEmpty());
    // No template or .qm was written to the folder.
    QVERIFY(QDir(m_folder).entryList({ QStringLiteral("*.ts"), QStringLiteral("*.qm") }).isEmpty());
}

void TranslationsTest::dialogOkWritesAndOpens()
{
    NewTranslationDialog dialog;
    auto *list = dialog.findChild<MyListWidget *>(QStringLiteral("localeList"));
    // Column 3 holds the locale name; exactly one row matches de_DE.
    const QList<QTreeWidgetItem *> german = list->findItems(QStringLiteral("de_DE"), Qt::MatchExactly, 3);
    QCOMPARE(german.size(), 1);
    list->setCurrentItem(german.first());
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.findChild<QPushButton *>(QStringLiteral("okButton"))->click(); });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    // All four downloads succeed, so all four paths are kept.
    QCOMPARE(dialog.writtenFiles.size(), 4);
    // The folder the files are in, then the page that says what to do.
    QCOMPARE(m_urls->urls.size(), 2);
    // cleanPath on both sides keeps a trailing slash or doubled separator from failing the match.
    QCOMPARE(QDir::cleanPath(m_urls->urls.at(0).toLocalFile()), QDir::cleanPath(m_folder));
    QCOMPARE(m_urls->urls.at(1).path(), QStringLiteral("/translations.html"));
}

void TranslationsTest::choosingALanguage()
{
    auto *dialog = new Settings(nullptr, false);
    // English at index 0 and pl_PL at index 1.
    QCOMPARE(dialog->ui.language->count(), 2);
    const QStringList before = m_data->settings()->allKeys();
    // Changing the index alone applies the language: the key is stored and the translators reload
    // without pressing OK.
    dialog->ui.language->setCurrentIndex(1);
    QCOMPARE(m_data->settings()->value(QStringLiteral("Main/Language")).toString(), QStringLiteral("pl_PL"));
    QCOMPARE(Tools::instance()->locale.language(), QLocale::Polish);
    QVERIFY(!Tools::instance()->appTranslator.isEmpty());
    // The form was translated again, in the new language.
    QCOMPARE(dialog->ui.label_5->text(), QStringLiteral("Ustawienia programu"));
    // The feed list's new-entry row is the program's own, not the form's.
    QCOMPARE(dialog->ui.rssList->topLevelItem(0)->text(1).trimmed(), QStringLiteral("[Nowy wpis]"));
    // The same call now answers in Polish, so the spin box text follows the loaded translator.
    QCOMPARE(dialog->ui.dlSpeedLimit->specialValueText(), QCoreApplication::translate("Settings", "disabled"));
    // No other key was written.
    QStringList after = m_data->settings()->allKeys();
    after.removeAll(QStringLiteral("Main/Language"));
    QCOMPARE(after, before);
    QVERIFY(dialog->loaded);

    dialog->ui.language->setCurrentIndex(0);
    // Back at index 0 the English locale name is stored and the program translator is left empty.
    QCOMPARE(m_data->settings()->value(QStringLiteral("Main/Language")).toString(), QLocale(QLocale::English).name());
    QVERIFY(Tools::instance()->appTranslator.isEmpty());
    dialog->close();
    // No delete-on-close is set here, so the test deletes the dialog itself.
    delete dialog;
}

void TranslationsTest::refilledListsSurviveALanguageChange()
{
    QSettings *store = m_data->settings();
    // Stored before the dialog is built, so these are the values it loads into its lists.
    store->setValue(QStringLiteral("Connection/Proxy/Type"), 1);
    store->setValue(QStringLiteral("Shutdown/UploadShutdownAction"), 2);
    store->setValue(QStringLiteral("Feed/CheckDays"), QStringList({ "Tuesday", "Sunday" }));
    auto *dialog = new Settings(nullptr, false);
    // The switch to Polish retranslates and refills the combo boxes; the choices loaded above must
    // survive it.
    dialog->ui.language->setCurrentIndex(1);
    QCOMPARE(dialog->ui.proxyType->currentIndex(), 1);
    QCOMPARE(dialog->ui.uploadShutdownAction->currentIndex(), 2);
    // An action never chosen shows as the one taken then: exit the program.
    QCOMPARE(dialog->ui.downloadShutdownAction->currentIndex(), 1);
    // Tuesday and Sunday are items 1 and 6 of the day list.
    QCOMPARE(dialog->ui.checkDays->itemCheckState(1), Qt::Checked);
    QCOMPARE(dialog->ui.checkDays->itemCheckState(6), Qt::Checked);
    QCOMPARE(dialog->ui.checkDays->checkedItems().size(), 2);
    QCOMPARE(store->value(QStringLiteral("Connection/Proxy/Type")).toInt(), 1);
    QCOMPARE(store->value(QStringLiteral("Shutdown/UploadShutdownAction")).toInt(), 2);
    // The days are stored by the names the next opening finds.
    QCOMPARE(store->value(QStringLiteral("Feed/CheckDays")).toStringList(),
        QStringList({ QStringLiteral("Wtorek"), QStringLiteral("Niedziela") }));
    SaveScreenshot(dialog, QStringLiteral("settings-language-polish"));
    dialog->close();
    delete dialog;

    // Main/Language is still Polish here, so this opening must find both stored days among its
    // Polish items.
    dialog = new Settings(nullptr, false);
    QCOMPARE(dialog->ui.checkDays->checkedItems().size(), 2);
    dialog->close();
    delete dialog;
}

void TranslationsTest::droppedFilesAddTheFirst()
{
    // Two .qm files, but a flag only for German.
    const QString german = QDir(m_folder).filePath(QStringLiteral("zevra_de_DE.qm"));
    const QString french = QDir(m_folder).filePath(QStringLiteral("zevra_fr_FR.qm"));
    for (const QString &path : { german, french }) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(StandinWebSite::SampleQm());
    }
    QFile flag(QDir(m_folder).filePath(QStringLiteral("zevra_de_DE.gif")));
    QVERIFY(flag.open(QIODevice::WriteOnly));
    flag.write(StandinWebSite::FlagPicture());
    flag.close();

    auto *dialog = new Settings(nullptr, false);
    // Of two dropped files only the first is added: a third entry, chosen at once, named in German
    // and shown with the flag beside it.
    emit dialog->keyFilter.FilesDropped({ QUrl::fromLocalFile(german), QUrl::fromLocalFile(french) });
    QCOMPARE(dialog->ui.language->count(), 3);
    QCOMPARE(dialog->ui.language->currentIndex(), 2);
    QCOMPARE(dialog->ui.language->itemText(2), QLocale(QStringLiteral("de_DE")).nativeLanguageName());
    QVERIFY(!dialog->ui.language->itemIcon(2).isNull());
    // For a dropped file the stored language is its path, not a locale name.
    QCOMPARE(m_data->settings()->value(QStringLiteral("Main/Language")).toString(), german);
    // Nothing for a drop of no file or of a missing one.
    emit dialog->keyFilter.FilesDropped({});
    emit dialog->keyFilter.FilesDropped({ QUrl::fromLocalFile(QDir(m_folder).filePath(QStringLiteral("gone.qm"))) });
    QCOMPARE(dialog->ui.language->count(), 3);
    dialog->close();
    delete dialog;

    // The next opening lists the stored file.
    dialog = new Settings(nullptr, false);
    QCOMPARE(dialog->ui.language->count(), 3);
    QCOMPARE(dialog->ui.language->currentIndex(), 2);
    dialog->close();
    delete dialog;
}

void TranslationsTest::droppedFileIsLoadedFromOwnCopy()
{
    // Dropped from a folder others may write: what loads at every start is
    // the program's own copy, readable by the user alone.
    QTemporaryDir shared;
    const QDir from(shared.path());
    const QMap<QString, QByteArray> files = { { "zevra_de_DE.qm", StandinWebSite::SampleQm() },
        { "qt_de.qm", StandinWebSite::SampleQm() + "qt" }, { "zevra_de_DE.gif", StandinWebSite::FlagPicture() } };
    for (auto file = files.cbegin(); file != files.cend(); ++file) {
        QFile out(from.filePath(file.key()));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file.value());
    }

    auto *dialog = new Settings(nullptr, false);
    // Only the program's .qm is dropped; the loop below shows the Qt file and the flag beside it
    // are copied too.
    emit dialog->keyFilter.FilesDropped({ QUrl::fromLocalFile(from.filePath("zevra_de_DE.qm")) });
    const QString copy = QDir(m_folder).filePath(QStringLiteral("zevra_de_DE.qm"));
    QCOMPARE(m_data->settings()->value(QStringLiteral("Main/Language")).toString(), copy);
    QCOMPARE(dialog->ui.language->currentData().toString(), copy);
    QVERIFY(!dialog->ui.language->itemIcon(2).isNull());
    for (auto file = files.cbegin(); file != files.cend(); ++file) {
        const QString kept = QDir(m_folder).filePath(file.key());
        QCOMPARE(ReadFile(kept), file.value());
        // 0x0077 covers every group and other permission bit of QFile, so none of them may be set
        // on a copy.
        QCOMPARE(QFileInfo(kept).permissions() & 0x0077, QFile::Permissions());
        // The originals go, so the reload below can only read the copies.
        QVERIFY(QFile::remove(from.filePath(file.key())));
    }
    // Chosen again with the dropped files gone, both texts load.
    dialog->ui.language->setCurrentIndex(0);
    dialog->ui.language->setCurrentIndex(2);
    QVERIFY(!Tools::instance()->appTranslator.isEmpty());
    QVERIFY(!Tools::instance()->qtTranslator.isEmpty());
    dialog->close();
    delete dialog;
}

void TranslationsTest::anotherUsersFlagIsNotShown()
{
    // Handing the flag to another user needs chown, which only root may do.
    if (::geteuid() != 0)
        QSKIP("Only root can give a file to another user");
    // A portable copy keeps its settings folder beside the program, where
    // another user may have put a picture first.
    const QString language = QDir(m_folder).filePath(QStringLiteral("zevra_de_DE.qm"));
    const QString flag = QDir(m_folder).filePath(QStringLiteral("zevra_de_DE.gif"));
    WriteFile(language, StandinWebSite::SampleQm());
    WriteFile(flag, StandinWebSite::FlagPicture());
    // Gives the flag to a user and group other than root, who is running the test.
    QCOMPARE(::chown(QFile::encodeName(flag).constData(), 65534, 65534), 0);
    m_data->settings()->setValue(QStringLiteral("Main/Language"), language);

    // ignoreMessage both silences the warning and fails the test if it never appears.
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression("^Not reading \"" + QRegularExpression::escape(flag) + "\" : "));
    Settings dialog(nullptr, false);
    QCOMPARE(dialog.ui.language->currentData().toString(), language);
    // The language is still chosen, but the other user's flag gives it no icon.
    QVERIFY(dialog.ui.language->itemIcon(2).isNull());
}

void TranslationsTest::createNewTranslationFromTheLanguageBox()
{
    // The QPointer becomes null once the dialog deletes itself on close, which the final check
    // waits for.
    QPointer<Settings> dialog = new Settings(nullptr, false);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    // The menu is built as a child of the language box; its first action opens the new-translation
    // dialog.
    dialog->languageContextMenu(QPoint(5, 5));
    auto *menu = dialog->ui.language->findChild<QMenu *>();
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 2);
    QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Create new translation"));
    menu->close();

    // Triggering the action runs that dialog's own modal loop, so the test acts on it from a timer
    // that polls for the active modal widget.
    bool shown = false;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *translation = qobject_cast<NewTranslationDialog *>(QApplication::activeModalWidget());
        // Until the dialog is visible the timer keeps polling.
        if (!translation || !translation->isVisible())
            return;
        poll.stop();
        shown = true;
        // While it is open the settings dialog marks it open and disables the feed list.
        QVERIFY(dialog->translationDialogOpen);
        QVERIFY(!dialog->ui.rssList->isEnabled());
        // The flags came with the sheet: pt_BR shows the tile of br.
        const int br = NewTranslationDialog::CountryCodes().indexOf(QStringLiteral("br"));
        for (const mympair &row : translation->rows()) {
            if (row.second->text(3) == QLatin1String("pt_BR"))
                QCOMPARE(row.second->icon(0).pixmap(16, 11).toImage().pixel(8, 5), StandinWebSite::FlagTileColour(br));
        }
        SaveScreenshot(translation, QStringLiteral("settings-new-translation"));
        // A close waits for the dialog.
        dialog->close();
        QVERIFY(dialog->isVisible());
        // Cancel ends the modal loop, so trigger returns.
        translation->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
    });
    poll.start();
    menu->actions().at(0)->trigger();
    QVERIFY(shown);
    // Only the flags sheet was fetched; a cancel starts no translation download.
    QCOMPARE(m_site->requestLines.size(), 1);
    // The close held back earlier now goes through; QTRY waits for the deferred delete.
    QTRY_VERIFY(!dialog);
}

void TranslationsTest::dialogDeletedWhileTheFlagsDownload()
{
    // The program may quit while the flags sheet downloads: the settings
    // dialog goes, and nothing may touch it once the download returns.
    m_site->pathKnobs[QStringLiteral("/images/lang/flags.gif")].silent = true;
    m_data->settings()->setValue(QStringLiteral("Connection/TranslationTimeout"), 300);
    QPointer<Settings> dialog = new Settings(nullptr, false);
    dialog->show();
    dialog->languageContextMenu(QPoint(5, 5));
    auto *menu = dialog->ui.language->findChild<QMenu *>();
    QVERIFY(menu);
    menu->close();
    // At 50 the dialog is deleted while the download is still waiting.
    QTimer::singleShot(50, this, [&] { delete dialog.data(); });
    bool translationShown = false;
    QTimer poll;
    poll.setInterval(10);
    // Should the translation dialog ever open, it is recorded and rejected so the test cannot
    // hang.
    connect(&poll, &QTimer::timeout, this, [&] {
        if (auto *translation = qobject_cast<NewTranslationDialog *>(QApplication::activeModalWidget())) {
            translationShown = true;
            translation->reject();
        }
    });
    poll.start();
    // trigger returns once the download gives up, with the dialog gone and no translation dialog
    // ever shown.
    menu->actions().at(0)->trigger();
    QVERIFY(!dialog);
    QVERIFY(!translationShown);
}

QTEST_MAIN(TranslationsTest)
#include "tst_translations.moc"
