// The queue's files as a kill or a damaged disk may leave them: the queue
// file and the journal of the saves after it, read back to the last whole
// state after a cut or damaged journal, beside a newer queue file, and
// after a kill at each step of a fold.
#include "support/ProgramState.h"
#include "support/TestFiles.h"
#include "transfer/QueueFile.h"
#include "transfer/QueueJournal.h"
#include "transfer/QueueWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
using Entries = QVector<std::shared_ptr<const QueueFile::Entry>>;

// A record told apart by its hashcode text and its status, with a folder
// path of `folderSize` characters.
std::shared_ptr<const QueueFile::Entry> Record(quint64 key, int status, int folderSize = 20)
{
    QueueFile::Record record;
    record.hashcode = QStringLiteral("<-h%1->").arg(key);
    record.folder = QStringLiteral("/downloads/folder %1").arg(key).leftJustified(folderSize, QLatin1Char('f'));
    record.status = status;
    record.elapsedMs = double(key) * 10;
    return std::make_shared<const QueueFile::Entry>(record, key);
}

QueueFile::Parts Parts(const Entries &entries)
{
    QueueFile::Parts parts;
    for (int at = 0; at < entries.size(); at += QueueFile::PartSize)
        parts.append(entries.mid(at, QueueFile::PartSize));
    return parts;
}

QByteArray Bytes(const Entries &entries)
{
    QList<QueueFile::Record> records;
    for (const auto &entry : entries)
        records << entry->fields;
    return QueueFile::Write(records);
}

// Versions of a queue that change a record, remove one, add one and reorder.
QVector<Entries> Versions()
{
    Entries queue { Record(0, 6), Record(1, 6), Record(2, 8) };
    QVector<Entries> versions { queue };
    queue[1] = Record(1, 5);
    versions << queue;
    queue.removeFirst();
    queue << Record(3, 6);
    versions << queue;
    std::swap(queue[0], queue[2]);
    queue[1] = Record(2, 7);
    versions << queue;
    return versions;
}
} // namespace

class QueueJournalTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readBackToTheLastWholeState_data();
    void readBackToTheLastWholeState();
    void killAtEachStepOfAFold_data();
    void killAtEachStepOfAFold();

private:
    QString QueuePath() const { return m_dir->path() + QStringLiteral("/tasks.bin"); }
    QString JournalPath() const { return QueueJournal::PathBeside(QueuePath()); }
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QueueWriter> m_writer;
};

void QueueJournalTest::init()
{
    ResetProgramState();
    m_dir = std::make_unique<QTemporaryDir>();
    m_writer = std::make_unique<QueueWriter>([] {});
    m_writer->Start(QueuePath(), {});
}

void QueueJournalTest::cleanup()
{
    m_writer.reset();
    QueueWriter::foldHook = nullptr;
    m_dir.reset();
}

void QueueJournalTest::readBackToTheLastWholeState_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("state"); // the version read back
    QTest::newRow("whole") << "" << 3;
    QTest::newRow("cut in the last save") << "cut" << 2;
    QTest::newRow("last save damaged") << "flip last" << 2;
    QTest::newRow("a save amid the journal damaged") << "flip second" << 1;
    QTest::newRow("journal older than the queue file") << "newer file" << -1;
    QTest::newRow("journal of another program") << "foreign" << 0;
}

void QueueJournalTest::readBackToTheLastWholeState()
{
    QFETCH(QString, damage);
    QFETCH(int, state);
    const QVector<Entries> versions = Versions();
    // Where each save's entry ends in the journal.
    QVector<qint64> ends;
    for (const Entries &version : versions) {
        m_writer->Write(QueuePath(), Parts(version), {}, false);
        QVERIFY(m_writer->Wait(10000));
        ends << QFileInfo(JournalPath()).size();
    }
    QCOMPARE(ends.first(), qint64(0)); // the first version is written whole
    QByteArray journal = ReadFile(JournalPath());
    QCOMPARE(journal.size(), ends.last());
    const QByteArray newer = Bytes({ Record(7, 6) });
    if (damage == QLatin1String("cut"))
        journal.chop(5);
    else if (damage == QLatin1String("flip last"))
        journal[int(ends.at(2)) + 30] = char(journal.at(int(ends.at(2)) + 30) ^ 1);
    else if (damage == QLatin1String("flip second"))
        journal[int(ends.at(1)) + 30] = char(journal.at(int(ends.at(1)) + 30) ^ 1);
    else if (damage == QLatin1String("newer file"))
        WriteFile(QueuePath(), newer);
    else if (damage == QLatin1String("foreign"))
        journal[0] = char(journal.at(0) ^ 1);
    WriteFile(JournalPath(), journal);

    const QueueJournal::Files files = QueueJournal::ReadFiles(QueuePath());
    QVERIFY(files.damage.isEmpty());
    QCOMPARE(QueueFile::Write(files.queue.records), state < 0 ? newer : Bytes(versions.at(state)));
    QCOMPARE(files.notes.isEmpty(), damage.isEmpty());
}

void QueueJournalTest::killAtEachStepOfAFold_data()
{
    QTest::addColumn<int>("killedAt"); // a FoldStep, or -1: none
    QTest::newRow("marked") << int(QueueWriter::FoldStep::Marked);
    QTest::newRow("queue file replaced") << int(QueueWriter::FoldStep::Replaced);
    QTest::newRow("journal replaced") << int(QueueWriter::FoldStep::Switched);
    QTest::newRow("not killed") << -1;
}

void QueueJournalTest::killAtEachStepOfAFold()
{
    // The first save grows the journal past the queue file and folds it. A
    // save comes at each step of the fold taken on its own thread, and the
    // kill after it; what is read back is the last version written.
    QFETCH(int, killedAt);
    m_writer->SetFoldBound(1);
    Entries queue { Record(0, 6), Record(1, 6) };
    m_writer->Write(QueuePath(), Parts(queue), {}, false);
    QVERIFY(m_writer->Wait(10000));
    quint64 next = 2;
    QMutex mutex;
    Entries last;
    QList<QueueWriter::FoldStep> steps;
    QueueWriter *writer = m_writer.get();
    const QString path = QueuePath();
    QueueWriter::foldHook = [&](QueueWriter::FoldStep step) {
        const QMutexLocker locker(&mutex);
        if (steps.contains(step))
            return true; // a later fold
        steps << step;
        // The new journal is put in place on the writing thread itself.
        if (step != QueueWriter::FoldStep::Switched) {
            queue << Record(next++, 6);
            queue[0] = Record(0, int(step));
            writer->Write(path, Parts(queue), {}, false);
            writer->Wait(10000);
            last = queue;
        }
        return int(step) != killedAt;
    };
    {
        const QMutexLocker locker(&mutex);
        queue[1] = Record(1, 5, 2000);
        last = queue;
    }
    m_writer->Write(QueuePath(), Parts(last), {}, false);
    QTRY_VERIFY_WITH_TIMEOUT(m_writer->Settle(100), 10000);
    QCOMPARE(steps.size(), killedAt < 0 ? 3 : killedAt + 1);
    QByteArray expected;
    {
        const QMutexLocker locker(&mutex);
        expected = Bytes(last);
    }
    QCOMPARE(ReadQueue(QueuePath()), expected);
    if (killedAt < 0) {
        // The saves made during the fold are in the new journal.
        QCOMPARE(QueueJournal::ReadFiles(QueuePath()).saves, quint32(2));
    }
}

QTEST_MAIN(QueueJournalTest)
#include "tst_queuejournal.moc"
