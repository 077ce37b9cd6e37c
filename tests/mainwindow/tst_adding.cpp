// Downloads and uploads entering the real main window, offscreen, against
// the stand-in service: AddDownloadTask and its checks, the limits, hashcodes
// in text and on the clipboard, second-start messages, dropped files and
// UploadFiles with its registrations and receipts.
#include "WindowWorld.h"

#include "core/Global.h"
#include "core/LocalPeer.h"
#include "core/Tools.h"
#include "dialogs/AddDownloadDialog.h"
#include "mainwindow/Zevra.h"
#include "support/LocalDiskFaults.h"
#include "support/ModalAnswerer.h"
#include "support/TaskMetaTypes.h"
#include "support/TestFiles.h"
#include "support/ThreadCpu.h"
#include "transfer/Adding.h"
#include "transfer/QueueFile.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>
#include <QTextEdit>
#include <QUrl>

namespace {
QList<AddDownloadDialog *> OpenDialogs()
{
    QList<AddDownloadDialog *> found;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<AddDownloadDialog *>(widget))
            found << dialog;
    }
    return found;
}

QString DialogText(AddDownloadDialog *dialog)
{
    return dialog->findChild<QTextEdit *>(QStringLiteral("textEdit"))->toPlainText();
}

QStringList Texts(const QList<ModalAnswerer::Seen> &seen)
{
    QStringList texts;
    for (const ModalAnswerer::Seen &box : seen)
        texts << box.title + QLatin1String(" / ") + box.text;
    return texts;
}

// The texts of the boxes with this title that the window shows beside its
// work (what a text's hashcodes were cut to, say); closes them.
QStringList TakenTexts(QWidget *window, const QString &title = QStringLiteral("Hashcodes"))
{
    QStringList texts;
    for (QMessageBox *box : window->findChildren<QMessageBox *>()) {
        if (box->isVisible() && box->windowTitle() == title) {
            texts << box->text();
            box->close();
        }
    }
    return texts;
}

// A task that counts as running, without any transfer behind it.
Task *Running(bool upload)
{
    auto *task = new Task(Tasks::instance());
    task->SetUpload(upload);
    task->status = Task::Transferring;
    Tasks::instance()->tasks << task;
    return task;
}
} // namespace

class TestAdding : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void addDownloadTask_data();
    void addDownloadTask();
    void askedDownloadsReachTheWindow();
    void checkLimit_data();
    void checkLimit();
    void downloadFromText_data();
    void downloadFromText();
    void textIsBounded();
    void clipboardWatching();
    void clipboardTakesWhatATextMay_data();
    void clipboardTakesWhatATextMay();
    void tooLongCodesOpenNoDialog_data();
    void tooLongCodesOpenNoDialog();
    void processMessage_data();
    void processMessage();
    void tooLongHashcodeIsRefused_data();
    void tooLongHashcodeIsRefused();
    void uploadMessagePassword_data();
    void uploadMessagePassword();
    void uploadFiles_data();
    void uploadFiles();
    void uploadRefusals_data();
    void uploadRefusals();
    void uploadShapesAndReceipts();
    void chooserAndDrops();
    void manyFilesChosenAtOnce();
    void nothingEntersWhileQuitting();

private:
    bool Start(const WindowWorld::Options &options = WindowWorld::Options());
    std::unique_ptr<WindowWorld> world;
};

void TestAdding::initTestCase()
{
    RegisterTaskMetaTypes();
}

void TestAdding::cleanup()
{
    world.reset();
}

bool TestAdding::Start(const WindowWorld::Options &options)
{
    world = std::make_unique<WindowWorld>();
    return world->Start(options);
}

void TestAdding::addDownloadTask_data()
{
    QTest::addColumn<quint8>("permissions");
    QTest::addColumn<QString>("code"); // "file", "", "invalid", a name, or "server:<id>"
    QTest::addColumn<QString>("folder"); // relative to the temporary folder
    QTest::addColumn<bool>("queueOnly");
    QTest::addColumn<int>("alreadyActive");
    QTest::addColumn<QString>("status"); // empty: no task
    QTest::addColumn<QString>("box");
    QTest::newRow("no download right") << quint8(0x02) << "file"
                                       << "in" << false << 0 << ""
                                       << "";
    QTest::newRow("empty code") << quint8(0x03) << ""
                                << "in" << false << 0 << ""
                                << "";
    QTest::newRow("empty folder") << quint8(0x03) << "file"
                                  << "" << false << 0 << ""
                                  << "";
    QTest::newRow("invalid") << quint8(0x03) << "invalid"
                             << "in" << false << 0 << ""
                             << "Invalid hashcode! / Invalid hashcode!";
    QTest::newRow("name leading out of the folder") << quint8(0x03) << "../x"
                                                    << "in" << false << 0 << "Starting"
                                                    << "";
    // A code naming a server the list lacks is tried on the first server.
    QTest::newRow("unknown server") << quint8(0x03) << "server:42"
                                    << "in" << false << 0 << "Starting"
                                    << "";
    QTest::newRow("downloads off") << quint8(0x03) << "server:3"
                                   << "in" << false << 0 << ""
                                   << "Cannot download this file! / Unfortunately downloads from this server were "
                                      "disabled.";
    QTest::newRow("first starts") << quint8(0x03) << "file"
                                  << "in/new/deep" << false << 0 << "Starting"
                                  << "";
    QTest::newRow("second queued") << quint8(0x03) << "file"
                                   << "in" << false << 1 << "Queued"
                                   << "";
    QTest::newRow("queue only") << quint8(0x03) << "file"
                                << "in" << true << 0 << "Queued"
                                << "";
}

void TestAdding::addDownloadTask()
{
    QFETCH(quint8, permissions);
    QFETCH(QString, code);
    QFETCH(QString, folder);
    QFETCH(bool, queueOnly);
    QFETCH(int, alreadyActive);
    QFETCH(QString, status);
    QFETCH(QString, box);
    WindowWorld::Options options;
    options.permissionFlags = permissions;
    options.downloadsOffServer = true;
    QVERIFY(Start(options));
    for (int i = 0; i < alreadyActive; ++i)
        Running(false);

    QString text;
    if (code == "file")
        text = WindowWorld::Code("a file.bin");
    else if (code == "invalid")
        text = "<-hnothing->";
    else if (code.startsWith("server:"))
        text = WindowWorld::Code("a.bin", 10, code.mid(7).toInt());
    else if (!code.isEmpty())
        text = WindowWorld::Code(code);
    const QString path = folder.isEmpty() ? QString() : world->Path(folder);

    ModalAnswerer answerer;
    if (!box.isEmpty())
        answerer.answer("OK");
    world->window->AddDownloadTask(text, path, queueOnly);
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(Texts(answerer.seen), box.isEmpty() ? QStringList() : QStringList { box });

    const QList<Task *> added = world->Downloads();
    if (status.isEmpty()) {
        QVERIFY(added.isEmpty());
        QCOMPARE(world->DownloadList()->topLevelItemCount(), 0);
        return;
    }
    QCOMPARE(added.size(), 1);
    Task *task = added.first();
    QCOMPARE(QString::fromLatin1(QMetaEnum::fromType<Task::TaskStatus>().valueToKey(task->status)), status);
    QCOMPARE(task->folder(), path);
    QVERIFY(!task->isUpload());
    QVERIFY(QFileInfo(path).isDir());
    QCOMPARE(world->DownloadList()->getAllTasks(), added);
    // The file stays inside the folder, whatever the hashcode names.
    QVERIFY(task->LocalPath().startsWith(QDir::toNativeSeparators(path + "/")));
    if (status == "Queued")
        QCOMPARE(task->activeRow->text(Task::StatusColumn), QStringLiteral("Queued"));
}

void TestAdding::askedDownloadsReachTheWindow()
{
    // The add-download dialog and the settings dialog's feed check hand
    // their codes over through the task collection.
    QVERIFY(Start());
    ModalAnswerer answerer;
    answerer.answer("OK");
    emit Tasks::instance()->downloadAsked("<-hnothing->", world->Path("in"), false);
    emit Tasks::instance()->downloadAsked(WindowWorld::Code("asked.bin"), world->Path("in"), true);
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(Texts(answerer.seen), QStringList { "Invalid hashcode! / Invalid hashcode!" });
    QCOMPARE(world->Downloads().size(), 1);
    QCOMPARE(world->Downloads().first()->status, Task::Queued);
    QCOMPARE(world->DownloadList()->getAllTasks(), world->Downloads());
}

void TestAdding::checkLimit_data()
{
    QTest::addColumn<bool>("premium");
    QTest::addColumn<bool>("download");
    QTest::addColumn<int>("active");
    QTest::addColumn<QString>("box"); // empty: allowed
    QTest::newRow("premium, 2 downloads") << true << true << 2 << "";
    QTest::newRow("premium, 3 downloads") << true << true << 3 << "You can download max. 3 files at once.";
    QTest::newRow("free, none") << false << true << 0 << "";
    QTest::newRow("free, 1 download") << false << true << 1 << "Free accounts users can download only one file";
    QTest::newRow("4 uploads") << false << false << 4 << "";
    QTest::newRow("5 uploads") << true << false << 5 << "You can upload max. 5 files at once.";
}

void TestAdding::checkLimit()
{
    QFETCH(bool, premium);
    QFETCH(bool, download);
    QFETCH(int, active);
    QFETCH(QString, box);
    WindowWorld::Options options;
    options.accountFlags = premium ? 0x02 : 0x00;
    QVERIFY(Start(options));
    for (int i = 0; i < active; ++i)
        Running(!download);
    Running(download); // the other direction does not count

    ModalAnswerer answerer;
    if (!box.isEmpty())
        answerer.answer("OK");
    QCOMPARE(world->window->CheckLimit(download), box.isEmpty());
    QTRY_COMPARE(answerer.pending(), 0);
    if (!box.isEmpty()) {
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.first().title, QStringLiteral("Limit"));
        QVERIFY2(answerer.seen.first().text.startsWith(box), qPrintable(answerer.seen.first().text));
    }
}

void TestAdding::downloadFromText_data()
{
    QTest::addColumn<QString>("location"); // absent when empty
    QTest::addColumn<QStringList>("history"); // "-" leaves it unset
    QTest::addColumn<QString>("expectedFolder");
    QTest::newRow("Default") << "Default" << QStringList { "/h/first" } << "@Downloads";
    QTest::newRow("Last") << "Last" << QStringList { "/h/first", "/h/second" } << "/h/first";
    QTest::newRow("any other text") << "Elsewhere" << QStringList { "/h/first" } << "/h/first";
    QTest::newRow("empty history") << "Last" << QStringList() << "/h/last";
    QTest::newRow("no history") << "" << QStringList { "-" } << "/h/last";
}

void TestAdding::downloadFromText()
{
    QFETCH(QString, location);
    QFETCH(QStringList, history);
    QFETCH(QString, expectedFolder);
    QVERIFY(Start());
    QSettings *settings = world->data->settings();
    settings->setValue("Main/ClipboardAutoDownload", true);
    if (!location.isEmpty())
        settings->setValue("Main/ClipboardAutoLocation", location);
    if (history != QStringList { "-" })
        settings->setValue("Main/DownloadDirHistory", history);
    settings->setValue("Main/DownloadLastDir", world->Path("h/last"));
    settings->setValue("Main/LastDownloadPassword", "right");
    expectedFolder.replace("@", world->Path(""));
    expectedFolder.replace("/h/", world->Path("h/"));
    for (QString &entry : history)
        entry.replace("/h/", world->Path("h/"));
    if (history != QStringList { "-" })
        settings->setValue("Main/DownloadDirHistory", history);

    HashcodeMaker wrong = HashcodeMaker::ForFile("locked.bin", 10, 1);
    wrong.SetPassword("other");
    HashcodeMaker right = HashcodeMaker::ForFile("open.bin", 10, 1);
    right.SetPassword("right");
    const QString plain = WindowWorld::Code("plain.bin");
    const QString bad = "<-hAAAAbroken1ad->";
    const QString refused = wrong.Text();
    world->window->downloadFromText(
        "see " + plain + " and " + refused + "\n" + bad + " " + right.Text() + " again " + plain);

    QStringList added;
    for (const Task *task : world->Downloads()) {
        added << task->hashcode().fileName;
        QCOMPARE(task->folder(), expectedFolder);
    }
    // The same code twice is added twice, the second under a free name.
    QCOMPARE(added, QStringList({ "plain.bin", "open.bin", "plain (2).bin" }));
    const QList<AddDownloadDialog *> dialogs = OpenDialogs();
    QCOMPARE(dialogs.size(), 1);
    QCOMPARE(DialogText(dialogs.first()), refused + "\n" + bad);
    QCOMPARE(dialogs.first()->parentWidget(), world->window.get());
}

void TestAdding::textIsBounded()
{
    QVERIFY(Start());
    world->data->settings()->setValue("Main/ClipboardAutoDownload", true);
    QStringList codes;
    for (int i = 0; i < 600; ++i)
        codes << WindowWorld::Code(QStringLiteral("f%1.bin").arg(i));
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(codes.join(' ')));
    world->window->ProcessMessage("zevra://download?hashcode=" + encoded);
    QCOMPARE(world->Downloads().size(), 500);
    QCOMPARE(world->Downloads().last()->hashcode().text, codes.at(499));
    QCOMPARE(TakenTexts(world->window.get()), QStringList { "Only the first 500 hashcodes of the text were taken." });

    // A message longer than the channel allows is not read at all.
    const QString huge = "zevra://download?hashcode=" + QString(200 * 1024, 'x') + codes.first();
    world->window->ProcessMessage(huge);
    QCOMPARE(world->Downloads().size(), 500);
}

void TestAdding::clipboardWatching()
{
    QVERIFY(Start());
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString code = WindowWorld::Code("clip.bin");
    // Never written: on, as the settings dialog and the status bar show it.
    QVERIFY(!world->data->settings()->contains("Main/LookForHashcodeInClipboard"));
    clipboard->setText("copied " + code);
    QTRY_COMPARE(OpenDialogs().size(), 1);
    QCOMPARE(DialogText(OpenDialogs().first()), code);
    QVERIFY(OpenDialogs().first()->windowFlags() & Qt::WindowStaysOnTopHint);
    OpenDialogs().first()->close();
    QTRY_VERIFY(OpenDialogs().isEmpty());

    // Switched off: the clipboard is not looked at.
    world->data->settings()->setValue("Main/LookForHashcodeInClipboard", false);
    clipboard->setText("copied again " + code);
    QCoreApplication::processEvents();
    QVERIFY(OpenDialogs().isEmpty());
    clipboard->clear();
}

void TestAdding::clipboardTakesWhatATextMay_data()
{
    QTest::addColumn<int>("codes");
    QTest::addColumn<int>("nameLength");
    QTest::addColumn<int>("textAfter"); // characters after the codes
    QTest::addColumn<QStringList>("told");
    QTest::newRow("500 with long names") << 500 << 200 << 0 << QStringList();
    QTest::newRow("600") << 600 << 8 << 0 << QStringList { "Only the first 500 hashcodes of the text were taken." };
    QTest::newRow("a few before a huge text")
        << 3 << 8 << 1100 * 1000 << QStringList { "Only the first 3 hashcodes of the text were taken." };
}

void TestAdding::clipboardTakesWhatATextMay()
{
    // A copy holds as many hashcodes as any text may add, or the user learns
    // that only the first ones were taken.
    QFETCH(int, codes);
    QFETCH(int, nameLength);
    QFETCH(int, textAfter);
    QFETCH(QStringList, told);
    QVERIFY(Start());
    QSettings *settings = world->data->settings();
    settings->setValue("Main/ClipboardAutoDownload", true);
    settings->setValue("Main/LookForHashcodeInClipboard", true);
    QStringList texts;
    for (int i = 0; i < codes; ++i)
        texts << WindowWorld::Code(QStringLiteral("f%1").arg(i).leftJustified(nameLength, 'x') + ".bin");
    QGuiApplication::clipboard()->setText(texts.join("\n") + QString(textAfter, 'x'));
    QTRY_COMPARE(world->Downloads().size(), qMin(codes, 500));
    QCOMPARE(world->Downloads().last()->hashcode().text, texts.at(qMin(codes, 500) - 1));
    QCOMPARE(TakenTexts(world->window.get()), told);
    QGuiApplication::clipboard()->clear();
}

void TestAdding::tooLongCodesOpenNoDialog_data()
{
    QTest::addColumn<int>("codes"); // copied beside a good one
    QTest::addColumn<int>("length"); // of each
    QTest::addColumn<QString>("told");
    QTest::newRow("one of a million characters")
        << 1 << 1000 * 1000
        << "This hashcode is too long: 1000000 characters, where a file's hashcode has at most 8192. It was not "
           "added.";
    QTest::newRow("three just too long") << 3 << 8193
                                         << "3 hashcodes are too long: a file's hashcode has at most 8192 characters. "
                                            "They were not added.";
}

void TestAdding::tooLongCodesOpenNoDialog()
{
    // A copy shaped like a hashcode longer than any download takes opened
    // the add-download dialog with it, whose layout of a million characters
    // held the window's thread for a minute. Such codes are refused before
    // any dialog, with one box for the copy; a good code beside them still
    // opens it. The window's thread spends well under a second on it.
    QFETCH(int, codes);
    QFETCH(int, length);
    QFETCH(QString, told);
    QVERIFY(Start());
    QStringList texts;
    for (int i = 0; i < codes; ++i)
        texts << "<-h" + QString(length - 6, QChar('A' + i)) + "a->";
    const QString good = WindowWorld::Code("good.bin");
    texts << good;

    ModalAnswerer answerer;
    answerer.answer("OK");
    const qint64 before = ThreadCpuMs();
    QGuiApplication::clipboard()->setText(texts.join("\n"));
    QTRY_COMPARE(OpenDialogs().size(), 1);
    const qint64 spent = ThreadCpuMs() - before;
    QGuiApplication::clipboard()->clear();
    QCOMPARE(Texts(answerer.seen), QStringList { "Invalid hashcode! / " + told });
    QCOMPARE(DialogText(OpenDialogs().first()), good);
    QVERIFY2(spent < 1000, qPrintable(QString("%1 ms of the thread's time").arg(spent)));
}

void TestAdding::processMessage_data()
{
    QTest::addColumn<QString>("message"); // "=@" stands for "=" and the code encoded, "=@@" as it stands
    QTest::addColumn<QString>("outcome"); // "dialog", "chooser", "nothing", or "told " and the text told
    QTest::newRow("download") << "zevra://download?hashcode=@"
                              << "dialog";
    QTest::newRow("host in capitals") << "zevra://DownLoad?hashcode=@"
                                      << "dialog";
    QTest::newRow("code as it stands") << "x://download?hashcode=@@"
                                       << "dialog";
    QTest::newRow("upload") << "zevra://upload"
                            << "chooser";
    QTest::newRow("UPLOAD with password") << "any://UPLOAD?password=abc"
                                          << "chooser";
    // The program's own word after it replaced itself.
    QTest::newRow("update") << "update"
                            << "nothing";
    // Anything else is told, without the query, which may carry a password.
    QTest::newRow("check-feed in capitals") << "CHECK-FEED"
                                            << "told CHECK-FEED";
    QTest::newRow("other host") << "zevra://delete?hashcode=@&password=secret"
                                << "told zevra://delete";
    QTest::newRow("edit of a bad code") << "zevra://edit?hashcode=nothing"
                                        << "told zevra://edit";
    QTest::newRow("bare text") << "look at this"
                               << "told look at this";
    QTest::newRow("download of no code") << "zevra://download?hashcode=<b>nothing</b>"
                                         << "told zevra://download";
    QTest::newRow("long link, no host") << "zevra://" + QString(150, 'x') + "?password=secret"
                                        << "told zevra://" + QString(92, 'x') + "\u2026";
    // Of a link, its scheme and host alone: nothing a person could be
    // misled by, nothing that breaks the line.
    QTest::newRow("escape and line break") << "zevra://x y/a\x1b[31mRED\nFAKE: injected line"
                                           << "told zevra://x y";
    QTest::newRow("user info, port, path and fragment") << "zevra://jan:secret@files.example:81/a/b#secret"
                                                        << "told zevra://files.example";
    QTest::newRow("bidi override in the host") << QString("zevra://files") + QChar(0x202e) + "exe.txt/a"
                                               << "told zevra://filesexe.txt";
    QTest::newRow("no authority") << "zevra:download/a\x1b[2J"
                                  << "told zevra:";
    QTest::newRow("controls in plain text") << QString("look\tat") + QChar(0x2067) + " this#x"
                                            << "told lookat this";
}

void TestAdding::processMessage()
{
    QFETCH(QString, message);
    QFETCH(QString, outcome);
    QVERIFY(Start());
    const QString code = WindowWorld::Code("msg.bin");
    const QString once = QString::fromLatin1(QUrl::toPercentEncoding(code));
    message.replace("=@@", "=" + code);
    message.replace("=@", "=" + once);

    ModalAnswerer answerer;
    if (outcome == "chooser")
        answerer.cancelFileDialog();
    const QString told = outcome.startsWith("told ") ? outcome.mid(5) : QString();
    if (!told.isEmpty())
        QTest::ignoreMessage(
            QtWarningMsg, qPrintable("Ignored a start's text that names nothing this program can do: " + told));
    world->window->ProcessMessage(message);
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(OpenDialogs().size(), outcome == "dialog" ? 1 : 0);
    if (outcome == "dialog")
        QCOMPARE(DialogText(OpenDialogs().first()), code);
    QCOMPARE(answerer.seen.size(), outcome == "chooser" ? 1 : 0);
    if (outcome == "chooser")
        QCOMPARE(answerer.seen.first().title, QStringLiteral("Select file to upload"));
    // Outside text, shown as it stands.
    for (const QMessageBox *box : world->window->findChildren<QMessageBox *>())
        QCOMPARE(box->textFormat(), Qt::PlainText);
    QCOMPARE(TakenTexts(world->window.get(), "Unknown link"),
        told.isEmpty() ? QStringList()
                       : QStringList { "Zevra cannot act on \"" + told + "\": it names nothing Zevra knows." });
    QVERIFY(world->Downloads().isEmpty() && world->Uploads().isEmpty());
}

void TestAdding::tooLongHashcodeIsRefused_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("atOnce"); // "Main/ClipboardAutoDownload"
    QTest::newRow("add dialog") << "dialog" << false;
    QTest::newRow("clipboard") << "clipboard" << true;
    QTest::newRow("clipboard, through the dialog") << "clipboard" << false;
    QTest::newRow("link of a second start") << "link" << true;
    QTest::newRow("feed check") << "feed" << true;
}

void TestAdding::tooLongHashcodeIsRefused()
{
    // A hashcode far longer than a file's (its login is free text) is
    // refused with its reason wherever it enters; a good one beside it is
    // added, and the queue saved with it reads back whole.
    QFETCH(QString, entry);
    QFETCH(bool, atOnce);
    QVERIFY(Start());
    QSettings *settings = world->data->settings();
    settings->setValue("Main/ClipboardAutoDownload", atOnce);
    settings->setValue("Main/LookForHashcodeInClipboard", true);
    settings->setValue("Main/DownloadDirHistory", QStringList { world->Path("in") });
    HashcodeMaker maker = HashcodeMaker::ForFile("long.bin", 10, 1);
    maker.uploader = QString(3500, 'u');
    const QString tooLong = maker.Text();
    const QString good = WindowWorld::Code("good.bin");
    const QString text = tooLong + "\n" + good;

    ModalAnswerer answerer;
    answerer.answer("OK");
    if (entry == "dialog") {
        auto *dialog = new AddDownloadDialog(world->window.get(), text);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->findChild<QPushButton *>("downloadButton")->click();
    } else if (entry == "clipboard") {
        QGuiApplication::clipboard()->setText(text);
        if (!atOnce) {
            QTRY_COMPARE(OpenDialogs().size(), 1);
            OpenDialogs().first()->findChild<QPushButton *>("downloadButton")->click();
        }
    } else if (entry == "link") {
        world->window->ProcessMessage("zevra://download?hashcode=" + QUrl::toPercentEncoding(text));
    } else {
        // As a feed check hands over each new code.
        for (const QString &code : { tooLong, good })
            emit Tasks::instance()->downloadAsked(code, world->Path("in"), false);
    }
    QTRY_COMPARE(answerer.pending(), 0);
    QGuiApplication::clipboard()->clear();
    QCOMPARE(Texts(answerer.seen),
        QStringList { QStringLiteral("Invalid hashcode! / This hashcode is too long: %1 characters, where a file's "
                                     "hashcode has at most 8192. It was not added.")
                          .arg(tooLong.size()) });
    QCOMPARE(world->Downloads().size(), 1);
    QCOMPARE(world->Downloads().first()->hashcode().text, good);

    QList<QueueFile::Record> records;
    QVERIFY(Tasks::instance()->WaitForSaves());
    QCOMPARE(QueueFile::Read(ReadQueue(Tools::instance()->GetSettingsFile("tasks.bin")), &records),
        QueueFile::Outcome::Complete);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().hashcode, good);
}

void TestAdding::uploadMessagePassword_data()
{
    QTest::addColumn<QString>("query"); // after "zevra://upload"
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << "?password=abc"
                           << "abc";
    QTest::newRow("encoded space") << "?password=a%20b"
                                   << "a b";
    QTest::newRow("percent sign") << "?password=100%25"
                                  << "100%";
    QTest::newRow("non-ASCII, encoded") << "?password=caf%C3%A9" << QString::fromUtf8("café");
    QTest::newRow("non-ASCII as typed") << QString::fromUtf8("?password=café") << QString::fromUtf8("café");
    QTest::newRow("none: the default") << ""
                                       << "default";
}

void TestAdding::uploadMessagePassword()
{
    QFETCH(QString, query);
    QFETCH(QString, password);
    QVERIFY(Start());
    world->data->settings()->setValue("Main/DefaultPassword", "default");
    WriteFile(world->Path("sent.bin"), "sent");
    ModalAnswerer answerer;
    answerer.chooseFiles({ world->Path("sent.bin") });

    world->window->ProcessMessage("zevra://upload" + query);

    QTRY_COMPARE(answerer.pending(), 0);
    QTRY_COMPARE(world->host.uploads.size(), 1);
    QCOMPARE(world->host.uploads.first().password, password);
}

void TestAdding::uploadFiles_data()
{
    QTest::addColumn<QList<qint64>>("sizes");
    QTest::addColumn<qint64>("maximum");
    QTest::addColumn<qint64>("freeSpace");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QStringList>("boxes");
    const qint64 plenty = Q_INT64_C(1) << 40;
    const QString cannot = "Cannot upload. / Cannot upload this file right now. Please try again later.";
    QTest::newRow("at the maximum") << QList<qint64> { 1000 } << qint64(1000) << plenty << QStringList()
                                    << QStringList { "File is too big! / \"f0.bin\" size is "
                                           + Tools::instance()->ReadableSize(1000) + ". Maximum file size is "
                                           + Tools::instance()->ReadableSize(1000) + "!" };
    QTest::newRow("one byte less") << QList<qint64> { 999 } << qint64(1000) << plenty << QStringList { "Starting" }
                                   << QStringList();
    QTest::newRow("three files") << QList<qint64> { 10, 20, 30 } << plenty << plenty
                                 << QStringList { "Starting", "Queued", "Queued" } << QStringList();
    // Each of the two servers has room for one of them.
    QTest::newRow("room taken by the earlier files")
        << QList<qint64> { 600, 600, 600 } << plenty << qint64(1000) << QStringList { "Starting", "Queued" }
        << QStringList { cannot + "\nf2.bin" };
    QTest::newRow("empty file") << QList<qint64> { 0 } << plenty << plenty << QStringList()
                                << QStringList { "Cannot upload. / \"f0.bin\" is empty: there is nothing to upload." };
}

void TestAdding::uploadFiles()
{
    QFETCH(QList<qint64>, sizes);
    QFETCH(qint64, maximum);
    QFETCH(qint64, freeSpace);
    QFETCH(QStringList, statuses);
    QFETCH(QStringList, boxes);
    WindowWorld::Options options;
    options.maxUploadSize = maximum;
    options.freeSpace = freeSpace;
    QVERIFY(Start(options));
    QStringList files;
    for (int i = 0; i < sizes.size(); ++i) {
        files << world->Path(QStringLiteral("f%1.bin").arg(i));
        WriteFile(files.last(), QByteArray(int(sizes.at(i)), 'u'));
    }
    ModalAnswerer answerer;
    for (int i = 0; i < boxes.size(); ++i)
        answerer.answer("OK");
    QString password = "pw";
    world->window->UploadFiles(files, password);
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(Texts(answerer.seen), boxes);

    // A box's loop may have let the first one start already, or even end
    // and hand its place to the next: a start after an earlier end was a
    // queued task.
    QStringList shown;
    bool earlierDone = false;
    for (const Task *task : world->Uploads()) {
        const bool started
            = task->status == Task::Starting || task->status == Task::Transferring || task->status == Task::Done;
        if (started)
            shown << (earlierDone ? QStringLiteral("Queued") : QStringLiteral("Starting"));
        else
            shown << QString::fromLatin1(QMetaEnum::fromType<Task::TaskStatus>().valueToKey(task->status));
        earlierDone = task->status == Task::Done;
    }
    QCOMPARE(shown, statuses);
    QCOMPARE(world->UploadList()->topLevelItemCount(), statuses.size());
    QTRY_COMPARE(world->host.uploads.size(), statuses.size());
    QVERIFY(Adding::FinishReceipts(10000));
    QSet<QUuid> ids;
    QSet<QString> keys;
    for (int i = 0; i < statuses.size(); ++i) {
        const StandinHostServer::UploadRegistration &upload = world->host.uploads.at(i);
        const Task *task = world->Uploads().at(i);
        ids << upload.requestId;
        keys << upload.deleteKey;
        QVERIFY(upload.complete);
        QCOMPARE(upload.serverId, task->hashcode().serverId);
        QCOMPARE(upload.remoteName, task->hashcode().remoteName);
        QCOMPARE(upload.hashcode, task->hashcode().text);
        QCOMPARE(upload.password, password);
        QCOMPARE(upload.deleteKey, task->deleteKey());
        QVERIFY(QFile::exists(world->Path("Receipts/") + task->hashcode().fileName + ".txt"));
    }
    QCOMPARE(ids.size(), statuses.size());
    QCOMPARE(keys.size(), statuses.size());
}

void TestAdding::uploadRefusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("box");
    QTest::newRow("empty file") << "empty"
                                << "\"chosen\" is empty: there is nothing to upload.";
    QTest::newRow("folder") << "folder"
                            << "\"chosen\" is a folder. Choose the files in it instead.";
    QTest::newRow("unreadable file") << "unreadable"
                                     << "\"chosen\" cannot be read: Permission denied.";
}

// What can never be uploaded is refused with its true reason, in a box and
// in the log; what can be goes on.
void TestAdding::uploadRefusals()
{
    QFETCH(QString, kind);
    QFETCH(QString, box);
    if (kind == "unreadable" && IgnoresPermissions())
        QSKIP("Root reads every file");
    QVERIFY(Start());
    const QString chosen = world->Path("chosen");
    if (kind == "folder")
        QVERIFY(QDir().mkpath(chosen));
    else
        WriteFile(chosen, kind == "empty" ? QByteArray() : QByteArray("secret"));
    if (kind == "unreadable")
        QVERIFY(QFile::setPermissions(chosen, QFileDevice::WriteOwner));
    WriteFile(world->Path("fine.bin"), "fine");
    ModalAnswerer answerer;
    answerer.answer("OK");
    QTest::ignoreMessage(QtWarningMsg, qPrintable("Not uploaded: " + chosen + " : " + box));
    QString password = "pw";
    world->window->UploadFiles({ chosen, world->Path("fine.bin") }, password);
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(Texts(answerer.seen), QStringList { "Cannot upload. / " + box });
    QCOMPARE(world->Uploads().size(), 1);
    QCOMPARE(world->Uploads().first()->hashcode().fileName, QStringLiteral("fine.bin"));
}

void TestAdding::uploadShapesAndReceipts()
{
    WindowWorld::Options options;
    options.anonymous = true;
    options.askFreeSpace = true;
    QVERIFY(Start(options));
    QVERIFY(Global::UserAccount.accountFlags & Account::NoAccountPages);
    const QString file = world->Path("same name.txt");
    WriteFile(file, "first");
    QString password;
    world->window->UploadFiles({ file }, password);
    WriteFile(file, "second, longer");
    world->window->UploadFiles({ file }, password);
    QTRY_COMPARE(world->host.uploads.size(), 2);

    // Both servers were asked for their space, by their prefixes; the
    // stand-in reads the queries in later passes of the event loop.
    QTRY_COMPARE(QSet<QByteArray>(world->files1.spaceQueries.begin(), world->files1.spaceQueries.end()),
        QSet<QByteArray>({ "s1/", "s2/" }));
    static const QRegularExpression key(QStringLiteral("^[0-9a-f]{32}$"));
    static const QRegularExpression name(QStringLiteral("^s[12]/[a-zA-Z0-9]{21,43}\\.bin$"));
    for (const StandinHostServer::UploadRegistration &upload : qAsConst(world->host.uploads)) {
        // An anonymous session registers no hashcode.
        QVERIFY(upload.hashcodeCipher.isNull());
        QVERIFY2(key.match(upload.deleteKey).hasMatch(), qPrintable(upload.deleteKey));
        QVERIFY2(name.match(upload.remoteName).hasMatch(), qPrintable(upload.remoteName));
        QCOMPARE(upload.remoteName.count(QRegularExpression("[0-9]")), 10); // "sN/" and nine digits
    }

    // The second upload of a name replaced the first receipt; only the
    // user may read it, in a folder only the user may enter.
    const QString receipt = world->Path("Receipts/same name.txt.txt");
    const Task *second = world->Uploads().last();
    QVERIFY(Adding::FinishReceipts(10000));
    QCOMPARE(ReadFile(receipt),
        QStringLiteral("File name: same name.txt\r\nFile size: %1\r\nPassword to file: \r\nDelete key: %2\r\n"
                       "Hashcode: %3\r\n")
            .arg(Tools::instance()->ReadableSize(14), second->deleteKey(), Hashcode::Readable(second->hashcode().text))
            .toLocal8Bit());
    QCOMPARE(QFile::permissions(receipt) & 0x0077, QFile::Permissions());
    QCOMPARE(QFile::permissions(world->Path("Receipts")) & 0x0077, QFile::Permissions());
}

void TestAdding::chooserAndDrops()
{
    QVERIFY(Start());
    QSettings *settings = world->data->settings();
    settings->setValue("Main/DefaultPassword", "dropped");
    settings->setValue("Main/UploadLastDir", world->Path(""));
    QDir(world->Path("")).mkpath("folder");
    WriteFile(world->Path("one.bin"), "1");
    WriteFile(world->Path("two.bin"), "22");

    // A cancelled chooser changes nothing, not even the last folder.
    ModalAnswerer answerer;
    answerer.cancelFileDialog();
    world->window->ui.actionWyslij_plik->trigger();
    QTRY_COMPARE(answerer.pending(), 0);
    QVERIFY(world->Uploads().isEmpty());
    QCOMPARE(settings->value("Main/UploadLastDir").toString(), world->Path(""));

    // Dropped: files only, in order; folders and remote or missing files are
    // left out.
    world->window->processDroppedFiles({ QUrl::fromLocalFile(world->Path("folder")), QUrl("http://example.org/x.bin"),
        QUrl::fromLocalFile(world->Path("missing.bin")), QUrl::fromLocalFile(world->Path("two.bin")),
        QUrl::fromLocalFile(world->Path("one.bin")) });
    QCOMPARE(world->Uploads().size(), 2);
    QCOMPARE(world->Uploads().at(0)->hashcode().fileName, QStringLiteral("two.bin"));
    QTRY_COMPARE(world->host.uploads.size(), 2);
    QCOMPARE(world->host.uploads.first().password, QStringLiteral("dropped"));

    // The action's chooser starts in the last folder and uploads the choice.
    answerer.chooseFiles({ world->Path("one.bin") });
    world->window->ui.actionWyslij_plik->trigger();
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(world->Uploads().size(), 3);
    world->window->processDroppedFiles({ QUrl::fromLocalFile(world->Path("folder")) });
    QCOMPARE(world->Uploads().size(), 3);
}

void TestAdding::manyFilesChosenAtOnce()
{
    // Hundreds of files of mixed sizes chosen in one go, on two servers with
    // room for all of them together, the room each takes counted for the
    // next: each becomes an upload, registered and with its receipt, or the
    // user is told by its name and the log says why.
    WindowWorld::Options options;
    options.maxUploadSize = 256 << 10;
    options.freeSpace = 32 << 20;
    QVERIFY(Start(options));
    // Only the adding is looked at: no transfer runs meanwhile.
    world->files1.Refuse();
    world->files2.Refuse();
    QDir(world->Path("")).mkpath("many");
    QRandomGenerator random(300);
    QStringList files;
    QStringList tooBig;
    for (int i = 0; i < 300; ++i) {
        files << world->Path(QStringLiteral("many/file %1.bin").arg(i, 3, 10, QLatin1Char('0')));
        const int size = i % 100 == 7 ? 300 << 10 : 1 + random.bounded(256 << 10);
        WriteFile(files.last(), QByteArray(size, 'm'));
        if (size >= options.maxUploadSize) {
            tooBig << QFileInfo(files.last()).fileName();
            QTest::ignoreMessage(QtWarningMsg,
                QRegularExpression("Not uploaded, the account's maximum is 262144 bytes: .*" + tooBig.last()));
        }
    }
    QCOMPARE(tooBig.size(), 3);
    ModalAnswerer answerer;
    for (int i = 0; i < tooBig.size(); ++i)
        answerer.answer("OK");
    QString password;
    world->window->UploadFiles(files, password);
    QTRY_COMPARE(answerer.pending(), 0);
    QStringList named;
    for (const ModalAnswerer::Seen &box : qAsConst(answerer.seen)) {
        QCOMPARE(box.title, QStringLiteral("File is too big!"));
        named << box.text.section('"', 1, 1);
    }
    QCOMPARE(named, tooBig);
    QCOMPARE(world->Uploads().size(), files.size() - tooBig.size());
    QTRY_COMPARE_WITH_TIMEOUT(world->host.uploads.size(), world->Uploads().size(), 30000);
    QVERIFY(Adding::FinishReceipts(10000));
    QCOMPARE(QDir(world->Path("Receipts")).entryList(QDir::Files).size(), world->Uploads().size());
}

void TestAdding::nothingEntersWhileQuitting()
{
    QVERIFY(Start());
    WriteFile(world->Path("late.bin"), "late");
    Global::ProgramState.quitting = true;
    world->window->AddDownloadTask(WindowWorld::Code("late.bin"), world->Path("in"), false);
    QString password;
    world->window->UploadFiles({ world->Path("late.bin") }, password);
    world->window->downloadFromText(WindowWorld::Code("late.bin"));
    QVERIFY(Tasks::instance()->tasks.isEmpty());
    QVERIFY(OpenDialogs().isEmpty());
}

QTEST_MAIN(TestAdding)
#include "tst_adding.moc"
