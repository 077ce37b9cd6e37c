// Checks and deletions of stored files without a window, against a
// stand-in file server on loopback: what each request answers, that no
// answer comes from inside the call, that a request left unanswered is told
// from one that never reached its server, the bound on requests at once,
// and that a cancelled request stays silent.
#include "core/Global.h"
#include "standin/HashcodeMaker.h"
#include "support/LoopbackServer.h"
#include "support/ProgramState.h"
#include "support/SilentPort.h"
#include "support/StandinModeratorService.h"
#include "support/TestDataFolder.h"
#include "transfer/Hashcode.h"
#include "transfer/StoredFiles.h"

#include <QMetaEnum>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Lets QFETCH and QVariant::value<>() handle the two StoredFiles types in test data and spied
// signal arguments.
Q_DECLARE_METATYPE(StoredFiles::Verb)
Q_DECLARE_METATYPE(StoredFiles::Found)

namespace {
const int ServerId = StandinModeratorService::FileServerId;
const int RefusingServerId = StandinModeratorService::RefusingServerId;
// A loopback entry that init adds to the server list, backed by a SilentPort.
const int NeverAcceptingServerId = 3; // its port neither accepts nor refuses
// The longest time, in milliseconds, that a test waits for any outcome.
const int Wait = 20000;
// The moderator value the service accepts for a deletion by moderator.
const qint64 ModeratorValue = StandinModeratorService::ModeratorValue;
} // namespace

class TestStoredFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void answers_data();
    void answers();
    void boundedAndCancelled();

private:
    // A file of `stored` bytes on the stand-in (none when negative), named by
    // a hashcode that says `size` bytes.
    Hashcode Store(const QString &name, qint64 size, qint64 stored, int serverId = ServerId);

    std::unique_ptr<TestDataFolder> m_data;
    std::unique_ptr<StandinModeratorService> m_service;
    std::unique_ptr<SilentPort> m_neverAccepting;
};

void TestStoredFiles::initTestCase()
{
    // QSignalSpy can only record signal arguments of these types once they are registered.
    qRegisterMetaType<AbstractProvider::Error>();
    qRegisterMetaType<StoredFiles::Verb>();
    qRegisterMetaType<StoredFiles::Found>();
}

void TestStoredFiles::init()
{
    m_data = std::make_unique<TestDataFolder>();
    // The program state is reset before the service is made and before the extra server is
    // appended, so the reset cannot wipe either.
    ResetProgramState();
    m_service = std::make_unique<StandinModeratorService>(m_data->settings());
    m_neverAccepting = std::make_unique<SilentPort>();
    // Adds server id 3 to the list. Its port never completes a connection, so a request to it can
    // only end at the time-out.
    Servers::instance()->servers << LoopbackServer(NeverAcceptingServerId, m_neverAccepting->port());
}

void TestStoredFiles::cleanup()
{
    // Objects freed with deleteLater are deleted now, while the service and ports they may still
    // use exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_neverAccepting.reset();
    m_service.reset();
    m_data.reset();
}

// HashcodeMaker derives the remote name, key and IV from name, size and server. The server then
// holds `stored` bytes of 'z' under that name. A hashcode size larger than what is stored, 1001
// against 1000, is what makes a check answer incomplete.
Hashcode TestStoredFiles::Store(const QString &name, qint64 size, qint64 stored, int serverId)
{
    const HashcodeMaker maker = HashcodeMaker::ForFile(name, size, serverId);
    if (stored >= 0)
        m_service->files.Store(maker.remoteName, QByteArray(int(stored), 'z'), maker.FileKey(), maker.FileIv());
    return Hashcode(maker.Text());
}

void TestStoredFiles::answers_data()
{
    QTest::addColumn<StoredFiles::Verb>("verb");
    // Only the hashcode's size changes between rows. The file on the server is always 1000 bytes.
    QTest::addColumn<qint64>("size"); // the hashcode's; the server holds 1000 bytes
    QTest::addColumn<int>("serverId");
    QTest::addColumn<QString>("key"); // a deletion by key's; the right one is "the-key"
    QTest::addColumn<qint64>("value"); // the moderator's
    // "complete", "incomplete", "deleted", "unanswered" or the error
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("asked"); // a request reached the server
    QTest::addColumn<bool>("silent"); // the server takes the request and never answers

    const auto check = StoredFiles::Verb::Check;
    const auto byKey = StoredFiles::Verb::DeleteByKey;
    const auto moderator = StoredFiles::Verb::DeleteByModerator;
    QTest::newRow("check, whole") << check << qint64(1000) << ServerId << "" << ModeratorValue << "complete" << true
                                  << false;
    QTest::newRow("check, a byte short") << check << qint64(1001) << ServerId << "" << ModeratorValue << "incomplete"
                                         << true << false;
    // Server 99 is not in the list: the request fails with ConnectionError before anything is
    // sent.
    QTest::newRow("check, server not listed")
        << check << qint64(1000) << 99 << "" << ModeratorValue << "ConnectionError" << false << false;
    // The listed server refuses the connection: also ConnectionError, and no request reaches it.
    QTest::newRow("check, server refuses")
        << check << qint64(1000) << RefusingServerId << "" << ModeratorValue << "ConnectionError" << false << false;
    QTest::newRow("key") << byKey << qint64(1000) << ServerId << "the-key" << ModeratorValue << "deleted" << true
                         << false;
    // The server rejects a wrong key with UnknownError, so the request was made.
    QTest::newRow("wrong key") << byKey << qint64(1000) << ServerId << "not-the-key" << ModeratorValue << "UnknownError"
                               << true << false;
    QTest::newRow("moderator") << moderator << qint64(1000) << ServerId << "" << ModeratorValue << "deleted" << true
                               << false;
    // One more than the accepted value is rejected the same way as a wrong key.
    QTest::newRow("wrong moderator value")
        << moderator << qint64(1000) << ServerId << "" << ModeratorValue + 1 << "UnknownError" << true << false;
    // Every verb ends by the request's deadline, however long the server
    // keeps the connection open. A request that went out may have been
    // carried out; one whose connection was never made was not.
    const std::pair<const char *, StoredFiles::Verb> verbs[]
        = { { "check", check }, { "key", byKey }, { "moderator", moderator } };
    // Each verb gets two rows. Against a silent server the request arrives and the outcome is
    // "unanswered". Against a server that never accepts, nothing arrives and the outcome is
    // ConnectionError.
    for (const auto &verb : verbs) {
        QTest::addRow("%s, silent server", verb.first)
            << verb.second << qint64(1000) << ServerId << "the-key" << ModeratorValue << "unanswered" << true << true;
        QTest::addRow("%s, server never accepts", verb.first)
            << verb.second << qint64(1000) << NeverAcceptingServerId << "the-key" << ModeratorValue << "ConnectionError"
            << false << false;
    }
}

void TestStoredFiles::answers()
{
    QFETCH(StoredFiles::Verb, verb);
    QFETCH(qint64, size);
    QFETCH(int, serverId);
    QFETCH(QString, key);
    QFETCH(qint64, value);
    QFETCH(QString, answer);
    QFETCH(bool, asked);
    QFETCH(bool, silent);

    // These rows end by time-out. They expect the one warning and shorten the deadline to 300 ms
    // so the test stays quick.
    if (silent || serverId == NeverAcceptingServerId) {
        QTest::ignoreMessage(QtWarningMsg, "A file server did not answer a check or deletion of a file in time");
        m_data->settings()->setValue("Connection/ModeratorTimeout", 300);
    }
    m_service->files.silent = silent;
    Global::UserAccount.moderatorValue = value;
    // Fixed times the server reports back in a check, compared at 606 and 607.
    const qint64 uploaded = 1614834367;
    const qint64 downloaded = 1660039872;
    const Hashcode hashcode = Store(QStringLiteral("file.bin"), size, 1000, serverId);
    m_service->files.files[hashcode.remoteName].uploadTime = uploaded;
    m_service->files.files[hashcode.remoteName].lastDownloadTime = downloaded;
    m_service->files.deleteKeys.insert(hashcode.remoteName, QStringLiteral("the-key"));

    // The argument bounds how many requests run at once. boundedAndCancelled shows this with 3.
    StoredFiles files(1);
    QSignalSpy checked(&files, &StoredFiles::checked);
    QSignalSpy deleted(&files, &StoredFiles::deleted);
    QSignalSpy failed(&files, &StoredFiles::failed);
    QSignalSpy unanswered(&files, &StoredFiles::unanswered);
    // The four outcome signals together. Every request must end in exactly one of them.
    const auto outcomes = [&] { return checked.size() + deleted.size() + failed.size() + unanswered.size(); };
    const int request = verb == StoredFiles::Verb::Check ? files.Check(hashcode)
        : verb == StoredFiles::Verb::DeleteByKey         ? files.DeleteByKey(hashcode, key)
                                                         : files.DeleteByModerator(hashcode);
    // A request id of 0 would mean no request.
    QVERIFY(request != 0);
    QVERIFY(files.Pending(request));
    // Not even a failure comes from inside the call.
    QCOMPARE(outcomes(), 0);
    QVERIFY(QTest::qWaitFor([&] { return outcomes() > 0; }, Wait));
    // A 50 ms wait for any second outcome, which would fail the count that follows.
    QTest::qWait(50); // nothing more may follow
    QCOMPARE(outcomes(), 1);
    QVERIFY(!files.Pending(request));

    QCOMPARE(m_service->files.requests.size(), asked ? 1 : 0);
    // The outcome that fired decides which arguments are checked.
    if (!failed.isEmpty()) {
        QCOMPARE(failed.first().at(0).toInt(), request);
        QCOMPARE(failed.first().at(1).value<StoredFiles::Verb>(), verb);
        const auto error = failed.first().at(2).value<AbstractProvider::Error>();
        // valueToKey turns the error into its enum name, for example "ConnectionError", which must
        // equal the row's answer.
        QCOMPARE(QString::fromLatin1(QMetaEnum::fromType<AbstractProvider::Error>().valueToKey(error)), answer);
        // A failed deletion leaves the file on the server.
        QVERIFY(m_service->files.files.contains(hashcode.remoteName));
    } else if (!unanswered.isEmpty()) {
        QCOMPARE(answer, QStringLiteral("unanswered"));
        QCOMPARE(unanswered.first().at(0).toInt(), request);
        QCOMPARE(unanswered.first().at(1).value<StoredFiles::Verb>(), verb);
    } else if (!deleted.isEmpty()) {
        QCOMPARE(answer, QStringLiteral("deleted"));
        QCOMPARE(deleted.first().at(0).toInt(), request);
        QCOMPARE(m_service->files.deletions, QStringList { hashcode.remoteName });
        // A deletion by key carries a value of 0.
        QCOMPARE(m_service->files.requests.first().value, verb == StoredFiles::Verb::DeleteByModerator ? value : 0);
    } else {
        QCOMPARE(checked.first().at(0).toInt(), request);
        const auto found = checked.first().at(1).value<StoredFiles::Found>();
        QCOMPARE(found.complete ? QStringLiteral("complete") : QStringLiteral("incomplete"), answer);
        // The size is what the server holds, 1000, even when the hashcode said 1001.
        QCOMPARE(found.size, qint64(1000));
        QCOMPARE(found.uploadTime, uploaded);
        QCOMPARE(found.lastDownloadTime, downloaded);
    }
}

void TestStoredFiles::boundedAndCancelled()
{
    // Every answer comes 40 ms late, so requests overlap and the bound of three comes into play.
    m_service->files.replyDelay = 40;
    StoredFiles files(3);
    QSignalSpy checked(&files, &StoredFiles::checked);
    QList<int> requests;
    // Ten checks of complete 100-byte files. Only three can be open at once; the rest wait.
    for (int i = 0; i < 10; ++i)
        requests << files.Check(Store(QStringLiteral("f%1.bin").arg(i), 100, 100));
    // The tenth is still waiting behind the bound when it is cancelled. The ninth, just before it,
    // stays pending.
    files.Cancel(requests.at(9)); // still waiting
    QVERIFY(!files.Pending(requests.at(9)));
    QVERIFY(files.Pending(requests.at(8)));
    // Nine answers, none for the cancelled tenth.
    QVERIFY(QTest::qWaitFor([&] { return checked.size() == 9; }, Wait));
    QList<int> answered;
    for (const QList<QVariant> &arguments : qAsConst(checked))
        answered << arguments.at(0).toInt();
    std::sort(answered.begin(), answered.end());
    // Answers may come in any order, so the ids are sorted before they are compared.
    QCOMPARE(answered, requests.mid(0, 9));
    // At most three connections were ever open at the same time.
    QCOMPARE(m_service->files.mostConnectionsOpen, 3);

    // Cancelled while its server holds the question: no answer follows.
    checked.clear();
    m_service->files.replyDelay = 300;
    const int running = files.Check(Store(QStringLiteral("late.bin"), 100, 100));
    // Nine earlier requests plus this one. Waiting for the tenth on the server makes the cancel
    // land while the server holds it.
    QVERIFY(QTest::qWaitFor([&] { return m_service->files.requests.size() == 10; }, Wait));
    files.Cancel(running);
    QVERIFY(!files.Pending(running));
    // Twice the 300 ms delay, so any answer that still came would be caught.
    QTest::qWait(600); // nothing may follow
    QCOMPARE(checked.size(), 0);
}

QTEST_MAIN(TestStoredFiles)
#include "tst_storedfiles.moc"
