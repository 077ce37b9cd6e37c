// The show-hashcode dialog against the stand-in file server on loopback:
// what it shows to whom, how saving rewrites a hashcode (and when it must
// not), and the deletion of a file with its key.
#include "core/Global.h"
#include "core/ZevraHostClient.h"
#include "dialogs/ShowHashcode.h"
#include "standin/HashcodeMaker.h"
#include "standin/StandinFileServer.h"
#include "standin/StandinHostServer.h"
#include "standin/StandinUploadRegister.h"
#include "support/ClosedPort.h"
#include "support/LoopbackServer.h"
#include "support/ModalAnswerer.h"
#include "support/ProgramState.h"
#include "support/RandomBytes.h"
#include "support/Screenshot.h"
#include "support/StandinTransferService.h"
#include "support/TaskLists.h"
#include "support/TestDataFolder.h"
#include "support/TestFiles.h"
#include "transfer/Hashcode.h"
#include "transfer/Servers.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <memory>

namespace {
// The server id the file service answers as; init hands it to m_service->files, and StoreFile
// writes it into each hashcode unless a test passes another id.
const int ServerId = StandinTransferService::FileServerId;
// Registered in init against a closed loopback port, so any connection for a hashcode naming this
// id is refused at once; id 99 in deletion has no entry at all.
const int RefusingServerId = 2;
// Milliseconds allowed for qWaitFor and QTRY waits on transfers, deletions and host requests.
const int Wait = 20000;

// The hashcode text a dialog shows, without the line breaks of its
// readable form.
QString Shown(const QWidget *dialog)
{
    // Hashcode::Match turns the readable form back into whole hashcodes; value(0) gives the first
    // match, or an empty string when the text edit holds none, so a failed parse shows up as a
    // mismatch instead of a crash.
    return Hashcode::Match(dialog->findChild<QTextEdit *>(QStringLiteral("textEdit"))->toPlainText()).value(0);
}
} // namespace

// Each slot runs against its own data folder, file service, task lists and modal answerer, all
// made in init and torn down in cleanup; each *_data slot supplies the rows its namesake runs once
// each.
class TestShowHashcode : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void visibility_data();
    void visibility();
    void save_data();
    void save();
    void editedHashcodeDownloadsTheSameFile();
    void taskHashcode_data();
    void taskHashcode();
    void closesWhenItsTaskLeaves();
    void deletion_data();
    void deletion();
    void repeatedClicksShowOneBoxPerOutcome();
    void keyOfANewUploadDeletes();
    void invalidTextGivesAnEmptyDisabledDialog();
    void copyIsNoNewInput();

private:
    // A stored file of the stand-in and its hashcode, with password "old".
    HashcodeMaker StoreFile(char variant = 'd', int serverId = ServerId);
    // Adds a task for the hashcode text that targets the test's temporary folder, then forces its
    // status, so nothing transfers unless the test calls Start itself.
    Task *MakeTask(const QString &text, Task::TaskStatus status);
    // Looks up a child by object name; if the dialog's form renames a widget this returns null,
    // and the test crashes at its first use.
    template<typename T>
    static T *Child(QWidget *dialog, const char *name)
    {
        return dialog->findChild<T *>(QLatin1String(name));
    }

    // Created first in init and destroyed last in cleanup, because the service reads the settings
    // it holds.
    std::unique_ptr<TestDataFolder> m_data;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<StandinTransferService> m_service;
    std::unique_ptr<TaskLists> m_tasks;
    // Tests queue answers here before the click that opens a box, since the boxes are modal; seen
    // records every box in order, with its title, text and echo mode.
    std::unique_ptr<ModalAnswerer> m_answerer;
};

// Builds a fresh setup for one slot: settings in a new data folder, reset program state, a
// temporary download folder, the file service on those settings, and the refusing server entry.
void TestShowHashcode::init()
{
    m_data = std::make_unique<TestDataFolder>();
    ResetProgramState();
    m_dir = std::make_unique<QTemporaryDir>();
    QSettings *settings = m_data->settings();
    m_service = std::make_unique<StandinTransferService>(settings);
    m_service->files.serverId = ServerId;
    // Only the ports a server names are tried: a refused one fails at once.
    const quint16 closed = ClosedPort();
    settings->setValue("Connection/FSPort", closed);
    settings->setValue("Connection/FSFallbackPorts", QString::number(closed));
    // The "refused port" deletion row relies on this entry.
    Servers::instance()->servers << LoopbackServer(RefusingServerId, closed);

    m_tasks = std::make_unique<TaskLists>();
    // Loaded fresh for each slot, so tasks added in one row are gone by the next.
    m_tasks->Load();
    m_answerer = std::make_unique<ModalAnswerer>();
}

// Deletes any ShowHashcode window still open, such as one left when a failing QCOMPARE returns
// from visibility before its delete, then releases members in the reverse of their creation order.
void TestShowHashcode::cleanup()
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (qobject_cast<ShowHashcode *>(window))
            delete window;
    }
    m_answerer.reset();
    m_tasks.reset();
    m_service.reset();
    m_dir.reset();
    m_data.reset();
}

// Builds a 5000-byte hashcode for file.bin and stores 5000 random bytes under its remote name with
// the same key and IV, so the hashcode can really download or delete them; the returned maker
// gives callers the remote name and text.
HashcodeMaker TestShowHashcode::StoreFile(char variant, int serverId)
{
    HashcodeMaker maker = HashcodeMaker::ForFile(QStringLiteral("file.bin"), 5000, serverId, variant);
    maker.uploader = QStringLiteral("alice");
    maker.passwordHash = Hashcode::PasswordDigest(QStringLiteral("old"));
    m_service->files.Store(maker.remoteName, RandomBytes(5000), maker.FileKey(), maker.FileIv());
    return maker;
}

Task *TestShowHashcode::MakeTask(const QString &text, Task::TaskStatus status)
{
    Task *task = m_tasks->AddTask(text, m_dir->path());
    // The status is assigned directly, which lets a test put a task in any state without running
    // it.
    task->status = status;
    return task;
}

// A row expects the edit button when the viewer is the uploader or the dialog is editable, and
// expects the edit group to be open from the start only for dialogs built from text; for example,
// "object, own" shows the button with the group closed until it is clicked.
void TestShowHashcode::visibility_data()
{
    QTest::addColumn<bool>("editable");
    QTest::addColumn<bool>("owner");
    QTest::addColumn<bool>("fromObject");
    QTest::addColumn<bool>("editButton");
    QTest::addColumn<bool>("editGroup");

    QTest::newRow("object, someone else's") << false << false << true << false << false;
    QTest::newRow("object, own") << false << true << true << true << false;
    QTest::newRow("object, editable") << true << false << true << true << false;
    QTest::newRow("text, someone else's") << false << false << false << false << false;
    QTest::newRow("text, own") << false << true << false << true << true;
    QTest::newRow("text, editable") << true << false << false << true << true;
}

void TestShowHashcode::visibility()
{
    QFETCH(bool, editable);
    QFETCH(bool, owner);
    QFETCH(bool, fromObject);
    QFETCH(bool, editButton);
    QFETCH(bool, editGroup);

    // StoreFile records the uploader's login, so this choice alone decides ownership.
    Global::UserAccount.login = owner ? QStringLiteral("alice") : QStringLiteral("bob");
    const QString text = StoreFile().Text();
    Hashcode hashcode(text);
    ShowHashcode *dialog
        = fromObject ? new ShowHashcode(nullptr, &hashcode, editable) : new ShowHashcode(nullptr, text, editable);
    dialog->show();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Hashcode of file \"file.bin\""));
    QCOMPARE(Shown(dialog), text);
    // The shown form is split across lines, which is why Shown goes through Hashcode::Match.
    QVERIFY(Child<QTextEdit>(dialog, "textEdit")->toPlainText().contains(QLatin1Char('\n')));
    QCOMPARE(Child<QPushButton>(dialog, "edit")->isVisible(), editButton);
    QCOMPARE(Child<QGroupBox>(dialog, "groupBox")->isVisible(), editGroup);
    if (editButton) {
        // Clicking edit flips the group: a dialog that opened with it hides it, and one that hid
        // it shows it.
        Child<QPushButton>(dialog, "edit")->click();
        QCOMPARE(Child<QGroupBox>(dialog, "groupBox")->isVisible(), !editGroup);
    }
    delete dialog;
}

// Each row edits the name, the password field and the removal box on a hashcode with password
// "old". A successful row expects the rewritten text to carry validPassword's digest. A null
// validPassword expects a "Cannot save" box and no change. The rename row checks that a space and
// angle brackets in a name survive being read back.
void TestShowHashcode::save_data()
{
    QTest::addColumn<char>("variant");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("removePassword");
    QTest::addColumn<QString>("validPassword"); // null: the hashcode stays as it was

    QTest::newRow("empty field keeps the password") << 'd' << "file.bin"
                                                    << "" << false << "old";
    QTest::newRow("typed password") << 'd' << "file.bin"
                                    << "new one" << false << "new one";
    QTest::newRow("remove password") << 'd' << "file.bin"
                                     << "ignored" << true << "";
    QTest::newRow("rename") << 'd' << "renamed <1>.bin"
                            << "" << false << "old";
    // This row is named as an older hashcode, made with variant 'a'; saving must be refused even
    // with a valid name and password.
    QTest::newRow("older hashcode cannot be rewritten") << 'a' << "renamed.bin"
                                                        << "new one" << false << QString();
}

void TestShowHashcode::save()
{
    QFETCH(char, variant);
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(bool, removePassword);
    QFETCH(QString, validPassword);

    const QString original = StoreFile(variant).Text();
    Hashcode hashcode(original);
    // Kept to prove that a refused save leaves the object's digest alone.
    const QByteArray oldDigest = hashcode.passwordHash;
    ShowHashcode dialog(nullptr, &hashcode, true);
    dialog.show();
    // Opens the edit group, which starts hidden for a dialog built from an object.
    Child<QPushButton>(&dialog, "edit")->click();
    auto *password = Child<QLineEdit>(&dialog, "password");
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    Child<QLineEdit>(&dialog, "filename")->setText(name);
    password->setText(typed);
    // Ticking removal disables the password field, and the "remove password" row shows that its
    // text is then ignored.
    Child<QCheckBox>(&dialog, "deletePassword")->setChecked(removePassword);
    QCOMPARE(password->isEnabled(), !removePassword);
    // Only the refused row expects a box; it is answered in advance because the modal box would
    // otherwise block the click.
    if (validPassword.isNull())
        m_answerer->answer(QStringLiteral("OK"));
    Child<QPushButton>(&dialog, "saveHashcode")->click();

    const QString shown = Shown(&dialog);
    if (validPassword.isNull()) {
        QCOMPARE(m_answerer->seen.size(), 1);
        QCOMPARE(m_answerer->seen.first().title, QStringLiteral("Cannot save"));
        // A refused save must leave the object's text, name, digest and the displayed text exactly
        // as they were.
        QCOMPARE(hashcode.text, original);
        QCOMPARE(hashcode.fileName, QStringLiteral("file.bin"));
        QCOMPARE(hashcode.passwordHash, oldDigest);
        QCOMPARE(shown, original);
        return;
    }
    QVERIFY(m_answerer->seen.isEmpty());
    // A successful save rewrites the very object passed in, and the dialog displays the new text.
    QVERIFY(hashcode.text != original);
    QCOMPARE(shown, hashcode.text);
    // What the new text carries, read back from the text alone.
    const Hashcode reread(hashcode.text);
    QCOMPARE(reread.fileName, name);
    QCOMPARE(reread.passwordHash, Hashcode::PasswordDigest(validPassword));
    // Rules out an empty digest in every successful row, password removal included.
    QVERIFY(!reread.passwordHash.isEmpty());
    // Remote name, file key and uploader must survive, so the new text still points at the same
    // stored file.
    QCOMPARE(reread.remoteName, hashcode.remoteName);
    QCOMPARE(reread.fileKey, Hashcode(original).fileKey);
    QCOMPARE(reread.uploader, QStringLiteral("alice"));
    // One screenshot per row, named after its data tag.
    SaveScreenshot(&dialog, QStringLiteral("showhashcode-edited-") + QString::fromLatin1(QTest::currentDataTag()));
}

// An edited hashcode must still fetch the stored bytes; only the local name and the password
// change.
void TestShowHashcode::editedHashcodeDownloadsTheSameFile()
{
    const QByteArray plain = RandomBytes(40000);
    HashcodeMaker maker = HashcodeMaker::ForFile(QStringLiteral("film.avi"), plain.size(), ServerId);
    maker.uploader = QStringLiteral("alice");
    m_service->files.Store(maker.remoteName, plain, maker.FileKey(), maker.FileIv());

    // No edit click and no show: an editable dialog built from text opens with its edit group, as
    // visibility checks.
    ShowHashcode dialog(nullptr, maker.Text(), true);
    Child<QLineEdit>(&dialog, "filename")->setText(QStringLiteral("holiday.avi"));
    Child<QLineEdit>(&dialog, "password")->setText(QStringLiteral("s3cret"));
    Child<QPushButton>(&dialog, "saveHashcode")->click();
    const QString edited = Shown(&dialog);
    QVERIFY(!edited.isEmpty());

    // Starting first and then Start, so that the task really transfers.
    Task *task = MakeTask(edited, Task::Starting);
    QCOMPARE(task->hashcode().passwordHash, Hashcode::PasswordDigest(QStringLiteral("s3cret")));
    task->Start();
    QVERIFY(QTest::qWaitFor([task] { return task->status == Task::Done; }, Wait));
    // The download lands under the edited name, byte for byte.
    QCOMPARE(ReadFile(m_dir->path() + QStringLiteral("/holiday.avi")), plain);
}

// Saving a task's own hashcode. While the task is starting, transferring or reconnecting, the save
// is refused. A paused task with an unchanged name is rewritten in place. A renamed task, paused
// or done, stays as it was, and the dialog shows a renamed copy with a "Hashcode saved" box.
void TestShowHashcode::taskHashcode_data()
{
    QTest::addColumn<Task::TaskStatus>("status");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("outcome");

    QTest::newRow("starting") << Task::Starting << "file.bin"
                              << "refused";
    QTest::newRow("transferring") << Task::Transferring << "other.bin"
                                  << "refused";
    QTest::newRow("reconnecting") << Task::Reconnecting << "file.bin"
                                  << "refused";
    QTest::newRow("paused, password only") << Task::Paused << "file.bin"
                                           << "in place";
    QTest::newRow("paused, renamed") << Task::Paused << "other.bin"
                                     << "copy";
    QTest::newRow("done, renamed") << Task::Done << "other.bin"
                                   << "copy";
}

void TestShowHashcode::taskHashcode()
{
    QFETCH(Task::TaskStatus, status);
    QFETCH(QString, name);
    QFETCH(QString, outcome);

    const QString original = StoreFile().Text();
    Task *task = MakeTask(original, status);
    // Recorded to prove that a renamed save does not move the task's local file.
    const QString path = task->LocalPath();
    // The dialog gets the address of the task's own hashcode, so an in-place save shows through
    // task->hashcode().
    ShowHashcode dialog(nullptr, &task->hashcode(), false);
    Child<QPushButton>(&dialog, "edit")->click();
    Child<QLineEdit>(&dialog, "filename")->setText(name);
    Child<QLineEdit>(&dialog, "password")->setText(QStringLiteral("new one"));
    // The refused and copy outcomes each show one box, answered in advance; in place shows none.
    if (outcome != QLatin1String("in place"))
        m_answerer->answer(QStringLiteral("OK"));
    Child<QPushButton>(&dialog, "saveHashcode")->click();
    const QString shown = Shown(&dialog);

    if (outcome == QLatin1String("refused")) {
        QCOMPARE(m_answerer->seen.value(0).title, QStringLiteral("Cannot save"));
        QCOMPARE(task->hashcode().text, original);
        QCOMPARE(shown, original);
    } else if (outcome == QLatin1String("in place")) {
        QVERIFY(m_answerer->seen.isEmpty());
        QVERIFY(task->hashcode().text != original);
        QCOMPARE(task->hashcode().passwordHash, Hashcode::PasswordDigest(QStringLiteral("new one")));
        QCOMPARE(shown, task->hashcode().text);
    } else {
        // The task keeps its file; the renamed hashcode is there to copy.
        QCOMPARE(m_answerer->seen.value(0).title, QStringLiteral("Hashcode saved"));
        QCOMPARE(task->hashcode().text, original);
        QCOMPARE(task->LocalPath(), path);
        const Hashcode copy(shown);
        QCOMPARE(copy.fileName, name);
        QCOMPARE(copy.passwordHash, Hashcode::PasswordDigest(QStringLiteral("new one")));
        // The copy keeps the task's file key, so it points at the same stored file under a new
        // name.
        QCOMPARE(copy.fileKey, task->hashcode().fileKey);
    }
}

void TestShowHashcode::closesWhenItsTaskLeaves()
{
    Task *task = MakeTask(StoreFile().Text(), Task::Paused);
    QPointer<ShowHashcode> dialog = new ShowHashcode(nullptr, &task->hashcode(), false);
    // Closing then schedules deletion, so the QPointer turns null once deferred deletes run.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    Tasks::instance()->RemoveFromList(task, false);
    // Runs the pending deferred deletes now, with no event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(dialog.isNull());
}

// Each row deletes the stored file whose delete key is "the-key", either from a task that holds
// the key or from text that asks for it. For example, "wrong key" sends "not-the-key|1", is turned
// down, and the file stays.
void TestShowHashcode::deletion_data()
{
    QTest::addColumn<QString>("source"); // "task" with its stored key, or "text"
    QTest::addColumn<QString>("typed"); // the key typed when asked
    QTest::addColumn<int>("serverId");
    QTest::addColumn<QString>("box"); // the outcome's box text; empty: none
    QTest::addColumn<bool>("sent"); // a deletion reached the server
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<bool>("silent"); // the server takes the request and never answers

    QTest::newRow("task's key, unasked") << "task"
                                         << "" << ServerId << "File has been removed from server." << true << true
                                         << false;
    QTest::newRow("typed key") << "text"
                               << "the-key" << ServerId << "File has been removed from server." << true << true
                               << false;
    QTest::newRow("empty key") << "text"
                               << "" << ServerId << "" << false << false << false;
    QTest::newRow("wrong key") << "text"
                               << "not-the-key" << ServerId << "Cannot delete this file!" << true << false << false;
    QTest::newRow("refused port") << "text"
                                  << "the-key" << RefusingServerId << "Cannot connect to server!" << false << false
                                  << false;
    QTest::newRow("server not in the list")
        << "text"
        << "the-key" << 99 << "Cannot connect to server!" << false << false << false;
    // The request went out: the server may yet carry it out.
    QTest::newRow("silent server") << "text"
                                   << "the-key" << ServerId
                                   << "The server did not answer in time; the file may have been deleted." << true
                                   << false << true;
}

void TestShowHashcode::deletion()
{
    QFETCH(QString, source);
    QFETCH(QString, typed);
    QFETCH(int, serverId);
    QFETCH(QString, box);
    QFETCH(bool, sent);
    QFETCH(bool, deleted);
    QFETCH(bool, silent);

    if (silent) {
        // Only the silent row expects the warning logged when no answer comes; it sets the timeout
        // setting before the dialog exists.
        QTest::ignoreMessage(QtWarningMsg, "A file server did not answer a check or deletion of a file in time");
        m_data->settings()->setValue("Connection/ModeratorTimeout", 300);
    }
    m_service->files.silent = silent;
    // The file lies on the good server whatever the hashcode names.
    const HashcodeMaker maker = StoreFile('d', serverId);
    // The service accepts a deletion of this remote name only with this key.
    m_service->files.deleteKeys.insert(maker.remoteName, QStringLiteral("the-key"));
    std::unique_ptr<ShowHashcode> dialog;
    if (source == QLatin1String("task")) {
        Task *task = MakeTask(maker.Text(), Task::Done);
        // A task that holds the key deletes without asking for it.
        task->SetDeleteKey(QStringLiteral("the-key"));
        dialog.reset(new ShowHashcode(nullptr, &task->hashcode(), false));
    } else {
        dialog.reset(new ShowHashcode(nullptr, maker.Text(), false));
    }
    dialog->show();

    // Answers are used in order: Yes to the confirmation, then the typed key for the prompt that
    // only text dialogs show, then OK for the outcome box if the row expects one.
    m_answerer->answer(QStringLiteral("Yes"));
    if (source != QLatin1String("task"))
        m_answerer->type(typed);
    if (!box.isEmpty())
        m_answerer->answer(QStringLiteral("OK"));
    Child<QPushButton>(dialog.get(), "deleteFile")->click();
    // Once every queued answer is used, every expected box has appeared; the short wait then lets
    // any surplus box show up and be counted.
    QVERIFY(QTest::qWaitFor([this] { return m_answerer->pending() == 0; }, Wait));
    QTest::qWait(50); // nothing more may follow

    const int boxes = box.isEmpty() ? 0 : 1;
    const int asked = source == QLatin1String("task") ? 0 : 1;
    // One confirmation, plus a key prompt for text, plus an outcome box: "typed key" expects 3,
    // "task's key" 2, and "empty key" 2 with no outcome.
    QCOMPARE(m_answerer->seen.size(), 1 + asked + boxes);
    if (asked)
        QVERIFY(m_answerer->seen.at(1).passwordEcho);
    if (boxes)
        QCOMPARE(m_answerer->seen.last().text, box);
    QCOMPARE(m_service->files.requests.size(), sent ? 1 : 0);
    if (sent)
        QCOMPARE(m_service->files.requests.first().key, typed.isEmpty() ? QStringLiteral("the-key|1") : typed + "|1");
    // The stored file is gone only where the server accepted the deletion.
    QCOMPARE(m_service->files.files.contains(maker.remoteName), !deleted);
}

void TestShowHashcode::repeatedClicksShowOneBoxPerOutcome()
{
    // While a deletion runs the button says so, and a further click is told
    // so instead of asking again or being dropped; once its one outcome has
    // shown, the next click deletes.
    const HashcodeMaker maker = StoreFile();
    m_service->files.deleteKeys.insert(maker.remoteName, QStringLiteral("the-key"));
    // The first request is taken and never answered, which keeps the deletion running.
    m_service->files.silent = true;
    ShowHashcode dialog(nullptr, maker.Text(), false);
    dialog.show();
    QPushButton *button = Child<QPushButton>(&dialog, "deleteFile");
    // The idle label, checked again once each deletion ends.
    const QString idle = button->text();
    m_answerer->answer(QStringLiteral("Yes"));
    m_answerer->type(QStringLiteral("the-key"));
    button->click();
    QCOMPARE(button->text(), QStringLiteral("Deleting..."));
    // Each extra click shows a notice instead of a new confirmation, so seen holds the
    // confirmation, the key prompt and two notices.
    for (int click = 0; click < 2; ++click) {
        m_answerer->answer(QStringLiteral("OK"));
        button->click();
    }
    QCOMPARE(m_answerer->seen.size(), 4);
    QCOMPARE(m_answerer->seen.last().text,
        QStringLiteral("The file is being deleted; its outcome shows when the server has answered."));
    // Three clicks, yet only one request reaches the server.
    QVERIFY(QTest::qWaitFor([this] { return m_service->files.requests.size() == 1; }, Wait));

    // The server drops the request unanswered.
    m_answerer->answer(QStringLiteral("OK"));
    // Dropping the connection ends the deletion, with the no-answer outcome as the fifth box.
    m_service->files.CloseConnections();
    QVERIFY(QTest::qWaitFor([this] { return m_answerer->pending() == 0; }, Wait));
    QTest::qWait(50); // nothing more may follow
    QCOMPARE(m_answerer->seen.size(), 5);
    QCOMPARE(m_answerer->seen.last().text,
        QStringLiteral("The server did not answer in time; the file may have been deleted."));
    QCOMPARE(button->text(), idle);

    // The second run is answered normally: confirmation, key and outcome bring seen to 8, and the
    // file is deleted.
    m_service->files.silent = false;
    m_answerer->answer(QStringLiteral("Yes"));
    m_answerer->type(QStringLiteral("the-key"));
    m_answerer->answer(QStringLiteral("OK"));
    button->click();
    QVERIFY(QTest::qWaitFor([this] { return m_answerer->pending() == 0; }, Wait));
    QTest::qWait(50);
    QCOMPARE(m_answerer->seen.size(), 8);
    QCOMPARE(m_answerer->seen.last().title, QStringLiteral("File has been removed"));
    QVERIFY(!m_service->files.files.contains(maker.remoteName));
    QCOMPARE(button->text(), idle);
}

void TestShowHashcode::keyOfANewUploadDeletes()
{
    // The service learns an upload's key from the new-upload packet.
    StandinUploadRegister uploads(&m_service->host);
    // Links the host's upload register to the file service, whose key table the new key must
    // reach.
    uploads.AddFileServer(&m_service->files);
    const HashcodeMaker maker = StoreFile();
    ZevraHostPacket packet(ZevraHostPacket::NewUploadCommand);
    // In order: server id, remote name, an empty byte array, an empty string and the key; only the
    // id, name and key are checked.
    packet << qint32(ServerId) << maker.remoteName << QByteArray() << QString() << QStringLiteral("0123abcd");
    ZevraHostClient::instance()->Request(this, packet);
    // Waits until the packet has gone through the host client and the key sits in the file
    // service's table.
    QTRY_COMPARE_WITH_TIMEOUT(m_service->files.deleteKeys.value(maker.remoteName), QStringLiteral("0123abcd"), Wait);

    ShowHashcode dialog(nullptr, maker.Text(), false);
    m_answerer->answer(QStringLiteral("Yes"));
    m_answerer->type(QStringLiteral("0123abcd"));
    m_answerer->answer(QStringLiteral("OK"));
    Child<QPushButton>(&dialog, "deleteFile")->click();
    // Confirmation, key prompt and outcome make three boxes, with the dialog never shown.
    QTRY_COMPARE_WITH_TIMEOUT(m_answerer->seen.size(), 3, Wait);
    QCOMPARE(m_answerer->seen.last().title, QStringLiteral("File has been removed"));
    // Exactly one deletion, of this file.
    QCOMPARE(m_service->files.deletions, QStringList { maker.remoteName });
}

// Text holding no hashcode must give a disabled dialog with no child widgets at all, even when
// editable.
void TestShowHashcode::invalidTextGivesAnEmptyDisabledDialog()
{
    ShowHashcode dialog(nullptr, QStringLiteral("<-hnothing0d->"), true);
    QVERIFY(!dialog.isEnabled());
    QVERIFY(dialog.findChildren<QWidget *>().isEmpty());
}

void TestShowHashcode::copyIsNoNewInput()
{
    const QString text = StoreFile().Text();
    ShowHashcode dialog(nullptr, text, false);
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Stands for the main window's clipboard watcher.
    QSignalSpy watcher(clipboard, &QClipboard::dataChanged);
    // The copy button puts the readable text, line breaks included, on the clipboard, and Match
    // must find exactly this one hashcode in it.
    Child<QPushButton>(&dialog, "pushButton")->click();
    QCOMPARE(clipboard->text(), Child<QTextEdit>(&dialog, "textEdit")->toPlainText());
    QCOMPARE(Hashcode::Match(clipboard->text()), QStringList { text });
    // The dialog's own copy must fire no dataChanged, so a listener on that signal does not take
    // the copied hashcode as new input.
    QCOMPARE(watcher.size(), 0);
}

QTEST_MAIN(TestShowHashcode)
#include "tst_showhashcode.moc"
