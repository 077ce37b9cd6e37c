// The add-download dialog on its own: its form, the size information, a
// huge paste and long names, the folder, password and history rules of
// Download, the chooser and the premium button. What it hands to the main
// window is tested with the window (tests/mainwindow).
#include "core/Global.h"
#include "core/Tools.h"
#include "dialogs/AddDownloadDialog.h"
#include "standin/HashcodeMaker.h"
#include "support/ClosedPort.h"
#include "support/ModalAnswerer.h"
#include "support/ProgramState.h"
#include "support/Screenshot.h"
#include "support/SpokenLanguage.h"
#include "support/TaskMetaTypes.h"
#include "support/TestDataFolder.h"
#include "support/ThreadCpu.h"
#include "support/UrlCapture.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"
#include "widgets/BoundedTextEdit.h"
#include "widgets/ElidedLabel.h"
#include "widgets/MyComboEdit.h"
#include "widgets/MyListWidget.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QTranslator>
#include <QUrlQuery>

#include <memory>

namespace {
// Records which texts are asked for in which translation context.
class RecordingTranslator : public QTranslator
{
public:
    // Returning a null string lets Qt fall back to the source text, so the dialog still shows
    // English while every request is recorded.
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        // Keys take the form "context|source text", which is the form the checks in
        // formAndTranslationContexts look up.
        asked.insert(QString::fromLatin1(context) + QLatin1Char('|') + QString::fromUtf8(sourceText));
        return QString();
    }
    // Mutable because translate is const but must still add to the set.
    mutable QSet<QString> asked;
};

// Finds a descendant of the dialog by object name. A missing name gives a warning in the log and a
// null result, so a renamed widget shows up by name rather than only as a failed check.
template<class T>
T *Child(QWidget *dialog, const char *name)
{
    T *child = dialog->findChild<T *>(QString::fromLatin1(name));
    if (!child)
        qWarning() << "no child" << name;
    return child;
}

// The texts of the message boxes shown beside the dialog; closes them.
QStringList BoxTexts(QWidget *dialog)
{
    QStringList texts;
    // findChildren searches the whole tree. Only visible boxes count, and each one is closed, so a
    // second call sees only boxes shown after the first. hugePasteIsCut relies on this when it
    // pastes twice.
    for (QMessageBox *box : dialog->findChildren<QMessageBox *>()) {
        if (box->isVisible()) {
            texts << box->text();
            box->close();
        }
    }
    return texts;
}

// Tooltips may be rich text. Parsing as HTML turns entities back into characters, so a name such
// as "<b>first</b>.avi" comes back literally. Line breaks come back as U+2028, which is mapped to
// '\n' so results compare with plain joined names.
QString PlainToolTip(const QString &tip)
{
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n'));
}
} // namespace

// Qt Test runs the private slots in declaration order. initTestCase runs once, and init and
// cleanup run around every test function. Each *_data slot fills the rows for the slot of the same
// name without the suffix.
class TestAddDownload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formAndTranslationContexts();
    void accountButtons_data();
    void accountButtons();
    void openedWithTextStaysOnTop();
    void sizeInformation();
    void freeSpaceAndQueued_data();
    void freeSpaceAndQueued();
    void refreshRunsOncePerPass();
    void hugePasteIsCut();
    void longTextsKeepDownloadInReach_data();
    void longTextsKeepDownloadInReach();
    void folderCheck_data();
    void folderCheck();
    void historyIsCapped();
    void firstDownloadKeepsTheOfferedFolder();
    void codeChecks_data();
    void codeChecks();
    void folderChooser();
    void premiumButtonOpensPayments();

private:
    // Makes, shows and records a fresh dialog; the dialog deletes itself when closed.
    AddDownloadDialog *Open(const QString &text = QString());
    // Adds a task to the Tasks singleton whose size, folder and status feed the dialog's
    // queued-size label.
    Task *QueuedTask(const QString &folder, qint64 size);

    // Holds the settings store the dialog reads and writes, such as Main/DownloadDirHistory.
    std::unique_ptr<TestDataFolder> m_data;
    // Temporary root for download folders, removed in cleanup.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The first table handed to Tasks; queued tasks get their rows here.
    std::unique_ptr<MyListWidget> m_list;
    // Parent of every task made by QueuedTask, so resetting it deletes them all.
    std::unique_ptr<QObject> m_owner;
    // QPointer becomes null once the dialog deletes itself on close, which is how tests see that
    // Download closed it.
    QPointer<AddDownloadDialog> m_dialog;
};

void TestAddDownload::initTestCase()
{
    RegisterTaskMetaTypes();
}

void TestAddDownload::init()
{
    // Every test gets fresh settings and a fresh temporary folder.
    m_data.reset(new TestDataFolder);
    m_dir.reset(new QTemporaryDir);
    ResetProgramState();
    // Defaults to a premium account; tests of the free layout set accountFlags to 0 themselves.
    Global::UserAccount.accountFlags = Account::Premium;
    Global::UserAccount.permissionFlags = Account::MayDownload | Account::MayUpload;
    m_list.reset(new MyListWidget);
    m_owner.reset(new QObject);
    // Four table slots, with only the first being a real widget.
    Tasks::instance()->tables = { m_list.get(), nullptr, nullptr, nullptr };
    // historyIsCapped expects the dialog's default folder to be the native form of this path.
    m_data->settings()->setValue("Main/DownloadsFolder", m_dir->path() + "/Downloads");
}

void TestAddDownload::cleanup()
{
    // Deleting a null QPointer is a no-op when the dialog has already closed itself.
    delete m_dialog;
    // The singleton's lists are emptied before m_owner deletes the tasks, so they never point at
    // deleted tasks.
    Tasks::instance()->tables.clear();
    Tasks::instance()->tasks.clear();
    m_owner.reset();
    m_list.reset();
    // Runs pending deleteLater deletions before the folders and settings they may use are removed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_dir.reset();
    m_data.reset();
}

AddDownloadDialog *TestAddDownload::Open(const QString &text)
{
    // No parent is given, so no main window receives the tasks; codeChecks checks that nothing is
    // added.
    m_dialog = new AddDownloadDialog(nullptr, text);
    // Makes a successful Download close and delete the dialog, which nulls m_dialog.
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog->show();
    return m_dialog;
}

Task *TestAddDownload::QueuedTask(const QString &folder, qint64 size)
{
    // The task is owned by m_owner and deleted with it in cleanup.
    auto *task = new Task(m_owner.get());
    // The task's size comes from a hashcode for a file of the given size.
    task->SetHashcode(HashcodeMaker::ForFile(QStringLiteral("q.bin"), size, 1).Text());
    task->SetFolder(folder);
    task->status = Task::Queued;
    // Gives the task a row in the first table, as an active row.
    task->PrepareRow(m_list.get(), Task::ActiveRow, QIcon(), false);
    Tasks::instance()->tasks << task;
    return task;
}

// The translator is installed only while the dialog is built, so only texts requested during
// construction are recorded. The form's texts are asked for under "AddDownloadDialogClass" and the
// code's under "AddDownloadDialog". A free account makes the dialog request the limited and
// premium texts.
void TestAddDownload::formAndTranslationContexts()
{
    RecordingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    Global::UserAccount.accountFlags = 0;
    AddDownloadDialog *dialog = Open();
    QCoreApplication::removeTranslator(&translator);

    QCOMPARE(dialog->objectName(), QStringLiteral("AddDownloadDialogClass"));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Download file"));
    QVERIFY(translator.asked.contains("AddDownloadDialogClass|Download file"));
    QVERIFY(translator.asked.contains("AddDownloadDialogClass|Premium Download"));
    QVERIFY(translator.asked.contains("AddDownloadDialog|Limited download"));
    // Closing this dialog must not end the application.
    QVERIFY(!dialog->testAttribute(Qt::WA_QuitOnClose));

    // The tab order of the form.
    const QStringList order
        = { "textEdit", "lineEdit", "toolButton", "password", "addToQueue", "downloadButton", "premiumDownloadBtn" };
    // For each pair, starts after the earlier widget in the focus chain. It skips widgets that
    // forward focus, take no Tab focus, or are direct children of the earlier widget (such as an
    // editor inside the combo box). The next stop must be the following name.
    for (int i = 0; i + 1 < order.size(); ++i) {
        QWidget *from = Child<QWidget>(dialog, order.at(i).toLatin1());
        QWidget *next = from->nextInFocusChain();
        while (next->focusProxy() || !(next->focusPolicy() & Qt::TabFocus) || next->parentWidget() == from)
            next = next->nextInFocusChain();
        QCOMPARE(next->objectName(), order.at(i + 1));
    }
    // Pasted rich text is taken as plain text.
    QVERIFY(!Child<QTextEdit>(dialog, "textEdit")->acceptRichText());
    QCOMPARE(Child<QLineEdit>(dialog, "password")->echoMode(), QLineEdit::Normal);
    QVERIFY(!Child<QCheckBox>(dialog, "addToQueue")->isChecked());
    // The folder label's mnemonic moves focus to the folder combo.
    QCOMPARE(Child<QLabel>(dialog, "label")->buddy(), Child<QWidget>(dialog, "lineEdit"));
}

void TestAddDownload::accountButtons_data()
{
    // Each row gives an account kind, the Download button's text and style, and whether the
    // premium button shows.
    QTest::addColumn<bool>("premium");
    QTest::addColumn<QString>("downloadText");
    QTest::addColumn<QString>("downloadStyle");
    QTest::addColumn<bool>("premiumButtonShown");
    QTest::newRow("premium") << true << "Download"
                             << "padding: 7px 15px;" << false;
    QTest::newRow("free") << false << "Limited download"
                          << "padding: 7px 15px; color: red;" << true;
}

void TestAddDownload::accountButtons()
{
    QFETCH(bool, premium);
    QFETCH(QString, downloadText);
    QFETCH(QString, downloadStyle);
    QFETCH(bool, premiumButtonShown);
    // The cast gives both branches of the conditional the same type.
    Global::UserAccount.accountFlags = premium ? quint32(Account::Premium) : 0;
    AddDownloadDialog *dialog = Open();
    auto *download = Child<QPushButton>(dialog, "downloadButton");
    auto *premiumButton = Child<QPushButton>(dialog, "premiumDownloadBtn");
    QCOMPARE(download->text(), downloadText);
    QCOMPARE(download->styleSheet(), downloadStyle);
    QCOMPARE(premiumButton->isVisible(), premiumButtonShown);
    if (premiumButtonShown)
        QCOMPARE(premiumButton->styleSheet(), QStringLiteral("padding: 7px 15px; color: #3ead2c; font-weight: bold;"));
}

void TestAddDownload::openedWithTextStaysOnTop()
{
    // A dialog opened without text is an ordinary window.
    AddDownloadDialog *empty = Open();
    QVERIFY(!(empty->windowFlags() & Qt::WindowStaysOnTopHint));
    delete empty;

    const QString code = HashcodeMaker::ForFile("a.bin", 10, 1).Text();
    // show() is not called here, so the constructor itself makes the dialog visible when given
    // text. It also sets stay-on-top and focuses Download.
    m_dialog = new AddDownloadDialog(nullptr, code);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    QVERIFY(m_dialog->isVisible());
    QVERIFY(m_dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(m_dialog->focusWidget(), Child<QWidget>(m_dialog, "downloadButton"));
    QCOMPARE(Child<QTextEdit>(m_dialog, "textEdit")->toPlainText(), code);
}

void TestAddDownload::sizeInformation()
{
    Global::UserAccount.accountFlags = 0;
    // The name holds markup to show that the label does not render it.
    const QString first = HashcodeMaker::ForFile("<b>first</b>.avi", 1000, 1).Text();
    const QString second = HashcodeMaker::ForFile("second.zip", 2000, 1).Text();
    // Text between the two codes, including a broken fragment, is ignored. The sizes add to 1000 +
    // 2000 = 3000, and the label shows the first name followed by " ...".
    AddDownloadDialog *dialog = Open(first + "\nnoise <-hbroken-> " + second);
    auto *names = Child<QLabel>(dialog, "fnameLabel");
    QCOMPARE(names->text(), QStringLiteral("<b>first</b>.avi ..."));
    QCOMPARE(names->textFormat(), Qt::PlainText);
    // The tooltip lists every name, one per line.
    QCOMPARE(PlainToolTip(names->toolTip()), QStringLiteral("<b>first</b>.avi\nsecond.zip"));
    QCOMPARE(Child<QLabel>(dialog, "fSizeLabel")->text(), Tools::instance()->ReadableSize(3000));
    // The folder label and the queue box show their whole texts.
    for (const char *name : { "label", "addToQueue" }) {
        auto *widget = Child<QWidget>(dialog, name);
        // Neither text may be clipped by the layout.
        QVERIFY2(widget->width() >= widget->sizeHint().width(), name);
    }
    SaveScreenshot(dialog, "adddownload_free_two_codes");

    // Text without any code is tried whole, and names nothing.
    Child<QTextEdit>(dialog, "textEdit")->setPlainText("nothing here");
    // QTRY because the sizes are worked out later in the event loop, as refreshRunsOncePerPass
    // shows.
    QTRY_COMPARE(Child<QLabel>(dialog, "fSizeLabel")->text(), Tools::instance()->ReadableSize(0));
    QCOMPARE(names->text(), QString());
    QCOMPARE(names->toolTip(), QString());
}

void TestAddDownload::freeSpaceAndQueued_data()
{
    QTest::addColumn<QString>("folder"); // relative to the temporary folder unless absolute
    QTest::addColumn<bool>("examined");
    // An empty folder means the temporary folder itself.
    QTest::newRow("existing folder") << "" << true;
    QTest::newRow("folder still to be made") << "new/deeper" << true;
    QTest::newRow("relative folder") << "relative" << false;
}

void TestAddDownload::freeSpaceAndQueued()
{
    QFETCH(QString, folder);
    QFETCH(bool, examined);
    // Only the row named "relative" keeps its folder unprefixed.
    const QString path = folder == "relative" ? folder : m_dir->path() + "/" + folder;
    // Queued sizes: 100 in the chosen file system, 200 in a folder not yet made there, 400 on
    // /proc and 800 paused. Examined folders count 100 + 200 = 300. A relative folder counts 100 +
    // 200 + 400 = 700. The paused 800 never counts.
    QueuedTask(m_dir->path(), 100);
    QueuedTask(m_dir->path() + "/not/yet", 200);
    QueuedTask("/proc", 400); // another file system
    Task *paused = QueuedTask(m_dir->path(), 800);
    paused->status = Task::Paused;

    AddDownloadDialog *dialog = Open(HashcodeMaker::ForFile("a.bin", 10, 1).Text());
    Child<MyComboEdit>(dialog, "lineEdit")->setEditText(path);
    QTRY_COMPARE(Child<QLabel>(dialog, "queuedLabel")->text(),
        Tools::instance()->ReadableSize(examined ? 300 : 700)); // unexamined: every queued task counts
    const QString available = Child<QLabel>(dialog, "availableLabel")->text();
    if (examined) {
        // A folder that can be examined shows a nonzero free space in green.
        QVERIFY2(available.contains("color: green;"), qPrintable(available));
        QVERIFY(!available.contains(">" + Tools::instance()->ReadableSize(0) + "<"));
    } else {
        // A relative folder shows a zero free space in red.
        QCOMPARE(
            available, QStringLiteral("<span style=\"color: red;\">%1</span>").arg(Tools::instance()->ReadableSize(0)));
    }

    // More than fits turns the free space red.
    Child<QTextEdit>(dialog, "textEdit")->setPlainText(HashcodeMaker::ForFile("huge", Q_INT64_C(1) << 60, 1).Text());
    QTRY_VERIFY(Child<QLabel>(dialog, "availableLabel")->text().contains("color: red;"));
}

void TestAddDownload::refreshRunsOncePerPass()
{
    AddDownloadDialog *dialog = Open();
    auto *size = Child<QLabel>(dialog, "fSizeLabel");
    auto *edit = Child<QTextEdit>(dialog, "textEdit");
    // Fifty text changes without returning to the event loop; each code's size equals its index.
    for (int i = 1; i <= 50; ++i)
        edit->setPlainText(HashcodeMaker::ForFile("a", i, 1).Text());
    // Nothing is worked out while the text keeps changing ...
    QCOMPARE(size->text(), Tools::instance()->ReadableSize(0));
    // A single pass of the event loop is enough to bring the labels up to date.
    QCoreApplication::processEvents();
    // ... and the last text once the pass is over.
    QCOMPARE(size->text(), Tools::instance()->ReadableSize(50));
}

void TestAddDownload::hugePasteIsCut()
{
    // Two megabytes without a space, pasted: the box takes what can hold
    // the codes a text may add, says that it left the rest out, and lays it
    // out as lines, not as one word. That held the window's thread for
    // minutes.
    AddDownloadDialog *dialog = Open();
    // MaxLength is the most the box holds; the expected texts are derived from it.
    auto *edit = Child<BoundedTextEdit>(dialog, "textEdit");
    const int room = edit->MaxLength();
    // Two million characters with no spaces, with every seventh one a 'Q'.
    QString text(2 * 1000 * 1000, 'x');
    for (int i = 0; i < text.size(); i += 7)
        text[i] = 'Q';
    QGuiApplication::clipboard()->setText(text);
    // The message gives the limit as formatted by the current locale.
    const QString told
        = QStringLiteral("The text may hold at most %1 characters; the rest of what was pasted was left out.")
              .arg(QLocale().toString(room));
    // Thread CPU time is measured across the paste, the queued events and a grab that forces
    // layout and painting; it must stay under one second.
    const qint64 before = ThreadCpuMs();
    edit->paste();
    QCoreApplication::processEvents();
    dialog->grab();
    const qint64 spent = ThreadCpuMs() - before;
    // The box keeps the first room characters of the paste.
    QCOMPARE(edit->toPlainText(), text.left(room));
    // A single message box is expected, and BoxTexts closes it.
    QCOMPARE(BoxTexts(dialog), QStringList { told });
    QVERIFY2(spent < 1000, qPrintable(QString("%1 ms of the thread's time").arg(spent)));

    // Full: a paste in place of a part takes no more than that part.
    QTextCursor cursor = edit->textCursor();
    // Selects five characters, 10 to 15, in the full box.
    cursor.setPosition(10);
    cursor.setPosition(15, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
    edit->paste();
    // Only five pasted characters replace the five selected, so the length stays at room. Example:
    // text.left(10) + text.left(5) + text.mid(15, room - 15) has 10 + 5 + room - 15 = room
    // characters.
    QCOMPARE(edit->toPlainText(), text.left(10) + text.left(5) + text.mid(15, room - 15));
    // The cut paste shows the same message again.
    QCOMPARE(BoxTexts(dialog), QStringList { told });
    QGuiApplication::clipboard()->clear();
}

void TestAddDownload::longTextsKeepDownloadInReach_data()
{
    // Rows vary the interface language, the name length, and the length of the folder offered
    // first.
    QTest::addColumn<QLocale::Language>("language");
    QTest::addColumn<int>("nameLength");
    QTest::addColumn<int>("folderLength"); // of the folder offered first
    QTest::addColumn<QString>("picture");
    QTest::newRow("name of 200") << QLocale::English << 200 << 10 << "adddownload_long_name";
    QTest::newRow("name of 200, Polish") << QLocale::Polish << 200 << 10 << "adddownload_long_name_pl";
    QTest::newRow("name of 10,004") << QLocale::English << 10004 << 10 << "";
    QTest::newRow("folder of 200") << QLocale::English << 20 << 200 << "";
}

void TestAddDownload::longTextsKeepDownloadInReach()
{
    // A long file name, valid on Linux, or a long folder once made the
    // dialog thousands of pixels wide, with its fields and buttons off the
    // screen. The name is shortened in its middle; its tooltip holds it.
    QFETCH(QLocale::Language, language);
    QFETCH(int, nameLength);
    QFETCH(int, folderLength);
    QFETCH(QString, picture);
    const SpokenLanguage spoken(language);
    Global::UserAccount.accountFlags = 0;
    // "/" plus nine characters gives a folder of exactly folderLength characters. For 10 that is
    // "/folder fo".
    const QString folder = "/" + QString("folder ").repeated(folderLength).left(folderLength - 1);
    m_data->settings()->setValue("Main/DownloadDirHistory", QStringList { folder });
    // The name is exactly nameLength long: "Start " (6) + nameLength - 14 + "-end.iso" (8). For
    // 200 that is 6 + 186 + 8.
    const QString name = "Start " + QString("of a long name ").repeated(nameLength).left(nameLength - 14) + "-end.iso";
    AddDownloadDialog *dialog = Open(HashcodeMaker::ForFile(name, 1000, 1).Text());
    // Waiting until exposed lets geometry and elision settle before they are measured.
    QVERIFY(QTest::qWaitForWindowExposed(dialog));

    const QRect screen = dialog->screen()->availableGeometry();
    QVERIFY2(dialog->frameGeometry().width() <= screen.width(), qPrintable(QString::number(dialog->width())));
    for (const char *field : { "lineEdit", "password", "addToQueue", "downloadButton", "premiumDownloadBtn" }) {
        QWidget *widget = Child<QWidget>(dialog, field);
        // Each field lies wholly on the screen and is no narrower than its minimum hint.
        QVERIFY2(screen.contains(QRect(widget->mapToGlobal(QPoint()), widget->size())), field);
        QVERIFY2(widget->width() >= widget->minimumSizeHint().width(), field);
    }
    auto *label = Child<ElidedLabel>(dialog, "fnameLabel");
    QVERIFY(label);
    QCOMPARE(label->FullText(), name);
    QCOMPARE(PlainToolTip(label->toolTip()), name);
    const QString shown = label->text();
    // Names over 100 characters are elided in the middle with U+2026, keeping both ends and
    // fitting the label. The 20-character name of the folder row is shown whole.
    if (nameLength > 100) {
        QVERIFY2(shown.startsWith("Start") && shown.endsWith("-end.iso") && shown.contains(QChar(0x2026)),
            qPrintable(shown));
        QVERIFY(label->fontMetrics().horizontalAdvance(shown) <= label->width());
    } else {
        QCOMPARE(shown, name);
    }
    if (!picture.isEmpty())
        QVERIFY(!SaveScreenshot(dialog, picture).isEmpty());
}

void TestAddDownload::folderCheck_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("bare name") << "Downloads" << false;
    QTest::newRow("relative path") << "some/where" << false;
    // On this platform backslashes are not separators, so this path is relative.
    QTest::newRow("backslashes only, relative here") << "C:\\Downloads" << false;
    QTest::newRow("absolute") << "@/Downloads" << true;
}

void TestAddDownload::folderCheck()
{
    QFETCH(QString, folder);
    QFETCH(bool, accepted);
    // "@" stands for the temporary folder, which makes the last row absolute.
    folder.replace("@", m_dir->path());
    // Stored values that a rejected folder must leave untouched.
    m_data->settings()->setValue("Main/DownloadDirHistory", QStringList { "/old" });
    m_data->settings()->setValue("Main/LastDownloadPassword", "before");
    AddDownloadDialog *dialog = Open();
    Child<MyComboEdit>(dialog, "lineEdit")->setEditText(folder);
    Child<QLineEdit>(dialog, "password")->setText("after");

    ModalAnswerer answerer;
    // Only a rejected folder brings up a box, which the answerer dismisses with OK.
    if (!accepted)
        answerer.answer("OK");
    QTest::mouseClick(Child<QPushButton>(dialog, "downloadButton"), Qt::LeftButton);
    // Waits until every queued answer has been used.
    QTRY_COMPARE(answerer.pending(), 0);
    if (accepted) {
        // An empty text adds nothing but still moves the history and closes.
        QTRY_VERIFY(!m_dialog);
        // An accepted folder goes to the front of the history, and the typed password is stored.
        QCOMPARE(m_data->settings()->value("Main/DownloadDirHistory").toStringList(), QStringList({ folder, "/old" }));
        QCOMPARE(m_data->settings()->value("Main/LastDownloadPassword").toString(), QStringLiteral("after"));
    } else {
        // A rejected folder gives exactly one box, leaves the dialog open and leaves the settings
        // unchanged.
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.first().title, QStringLiteral("Incorrect path"));
        QCOMPARE(answerer.seen.first().text, QStringLiteral("Selected download folder path is invalid."));
        QVERIFY(m_dialog && m_dialog->isVisible());
        QCOMPARE(m_data->settings()->value("Main/DownloadDirHistory").toStringList(), QStringList({ "/old" }));
        QCOMPARE(m_data->settings()->value("Main/LastDownloadPassword").toString(), QStringLiteral("before"));
    }
}

void TestAddDownload::historyIsCapped()
{
    QStringList history;
    for (int i = 0; i < 30; ++i)
        history << QStringLiteral("/folder/%1").arg(i);
    m_data->settings()->setValue("Main/DownloadDirHistory", history);
    AddDownloadDialog *dialog = Open();
    auto *folders = Child<MyComboEdit>(dialog, "lineEdit");
    // All 30 stored entries are offered on opening, with the first one as current.
    QCOMPARE(folders->count(), 30);
    QCOMPARE(folders->currentText(), QStringLiteral("/folder/0"));
    QCOMPARE(folders->defaultText, QDir::toNativeSeparators(m_dir->path() + "/Downloads"));
    // Chooses a folder already in the history.
    folders->setEditText("/folder/7");
    QTest::mouseClick(Child<QPushButton>(dialog, "downloadButton"), Qt::LeftButton);
    QTRY_VERIFY(!m_dialog);
    const QStringList stored = m_data->settings()->value("Main/DownloadDirHistory").toStringList();
    // Storing caps the history at 25 entries. The chosen one moves to the front without a
    // duplicate, and "/folder/0" follows it.
    QCOMPARE(stored.size(), 25);
    QCOMPARE(stored.first(), QStringLiteral("/folder/7"));
    QCOMPARE(stored.count("/folder/7"), 1);
    QCOMPARE(stored.at(1), QStringLiteral("/folder/0"));
}

// With no history stored the dialog offers the downloads folder; choosing
// another one keeps the offered folder in the history behind it.
void TestAddDownload::firstDownloadKeepsTheOfferedFolder()
{
    AddDownloadDialog *dialog = Open();
    auto *folders = Child<MyComboEdit>(dialog, "lineEdit");
    // With no history, a single folder is offered.
    QCOMPARE(folders->count(), 1);
    const QString offered = folders->itemText(0);
    const QString chosen = m_dir->path() + "/chosen";
    folders->setEditText(chosen);
    QTest::mouseClick(Child<QPushButton>(dialog, "downloadButton"), Qt::LeftButton);
    QTRY_VERIFY(!m_dialog);
    QCOMPARE(m_data->settings()->value("Main/DownloadDirHistory").toStringList(), QStringList({ chosen, offered }));
}

void TestAddDownload::codeChecks_data()
{
    // Each row lists codes, the password typed, the message texts expected in order, and whether
    // the dialog closes.
    QTest::addColumn<QStringList>("codes"); // "name" plain, "name:password" protected, "!" not decryptable
    QTest::addColumn<QString>("typedPassword");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("closes");
    QTest::newRow("plain, any password") << QStringList { "a" } << "whatever" << QStringList() << true;
    // Text that holds no code gives one message but still closes.
    QTest::newRow("text without codes") << QStringList { "!" } << "" << QStringList { "Hashcode is invalid." } << true;
    // The wrong password for the protected second code stops the whole Download.
    QTest::newRow("second of three refused")
        << QStringList { "a", "b:secret", "c" } << "wrong" << QStringList { "Incorrect password." } << false;
    QTest::newRow("right password") << QStringList { "b:secret" } << "secret" << QStringList() << true;
    // A code protected with an empty password is accepted with an empty field.
    QTest::newRow("empty password protects") << QStringList { "b:" } << "" << QStringList() << true;
    QTest::newRow("empty field, real password")
        << QStringList { "b:secret" } << "" << QStringList { "Incorrect password." } << false;
}

void TestAddDownload::codeChecks()
{
    QFETCH(QStringList, codes);
    QFETCH(QString, typedPassword);
    QFETCH(QStringList, boxes);
    QFETCH(bool, closes);
    QStringList texts;
    for (const QString &code : codes) {
        if (code == "!") {
            texts << "no code at all";
            continue;
        }
        // Every code is for a 10-byte file named by the part before the colon.
        HashcodeMaker maker = HashcodeMaker::ForFile(code.section(':', 0, 0), 10, 1);
        if (code.contains(':'))
            maker.SetPassword(code.section(':', 1));
        texts << maker.Text();
    }
    // Lines are joined with CRLF; the box holds them with '\n' as separators.
    AddDownloadDialog *dialog = Open(texts.join("\r\n"));
    // An absolute existing folder, so only code checks can raise messages.
    Child<MyComboEdit>(dialog, "lineEdit")->setEditText(m_dir->path());
    Child<QLineEdit>(dialog, "password")->setText(typedPassword);

    ModalAnswerer answerer;
    // One OK is queued for each expected message.
    for (int i = 0; i < boxes.size(); ++i)
        answerer.answer("OK");
    QTest::mouseClick(Child<QPushButton>(dialog, "downloadButton"), Qt::LeftButton);
    QTRY_COMPARE(answerer.pending(), 0);
    QStringList shown;
    for (const ModalAnswerer::Seen &seen : qAsConst(answerer.seen))
        shown << seen.text;
    QCOMPARE(shown, boxes);
    if (closes) {
        QTRY_VERIFY(!m_dialog);
    } else {
        QVERIFY(m_dialog && m_dialog->isVisible());
        // A refused Download leaves the text and the typed password as they were.
        QCOMPARE(Child<QTextEdit>(dialog, "textEdit")->toPlainText(), texts.join("\n"));
        QCOMPARE(Child<QLineEdit>(dialog, "password")->text(), typedPassword);
    }
    // The typed password is stored whether or not the dialog closes.
    QCOMPARE(m_data->settings()->value("Main/LastDownloadPassword").toString(), typedPassword);
    // Without a main window as parent nothing is added.
    QVERIFY(Tasks::instance()->tasks.isEmpty());
}

void TestAddDownload::folderChooser()
{
    AddDownloadDialog *dialog = Open();
    auto *folders = Child<MyComboEdit>(dialog, "lineEdit");
    const QString before = folders->currentText();
    ModalAnswerer answerer;
    // A cancelled chooser must leave the current folder unchanged.
    answerer.cancelFileDialog();
    QTest::mouseClick(Child<QToolButton>(dialog, "toolButton"), Qt::LeftButton);
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(folders->currentText(), before);

    QVERIFY(QDir(m_dir->path()).mkpath("chosen"));
    // The folder must exist before the chooser can return it.
    answerer.chooseFiles({ m_dir->path() + "/chosen" });
    QTest::mouseClick(Child<QToolButton>(dialog, "toolButton"), Qt::LeftButton);
    QTRY_COMPARE(answerer.pending(), 0);
    // The chosen folder is shown in the form FixPath gives it.
    QCOMPARE(folders->currentText(), Tools::instance()->FixPath(m_dir->path() + "/chosen"));
    // The chooser's title is checked as recorded by the answerer.
    QCOMPARE(answerer.seen.last().title, QStringLiteral("Select download folder"));
}

void TestAddDownload::premiumButtonOpensPayments()
{
    // The web site is set to a local address on the port ClosedPort gives.
    m_data->settings()->setValue("Connection/WebSite", QStringLiteral("http://127.0.0.1:%1").arg(ClosedPort()));
    Global::UserAccount.accountFlags = 0;
    AddDownloadDialog *dialog = Open();
    // Records URLs the dialog asks to open.
    UrlCapture capture;
    QTest::mouseClick(Child<QPushButton>(dialog, "premiumDownloadBtn"), Qt::LeftButton);
    // A single payments URL is opened, carrying a guid query item, and the dialog stays open.
    QCOMPARE(capture.urls.size(), 1);
    QCOMPARE(capture.urls.first().path(), QStringLiteral("/payments.html"));
    QVERIFY2(QUrlQuery(capture.urls.first()).hasQueryItem("guid"), qPrintable(capture.urls.first().toString()));
    QVERIFY(m_dialog && m_dialog->isVisible());
}

// Creates the application, runs every slot and exits with the result; the moc include is needed
// because the class is declared in this file.
QTEST_MAIN(TestAddDownload)
#include "tst_adddownload.moc"
