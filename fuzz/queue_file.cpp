// The queue file "tasks.bin" as it is found at start-up: written by this
// program or an older one, cut short by a crash, or damaged on disk; and,
// with "J" first, its journal over an empty queue file.

#include "FuzzSupport.h"

#include "transfer/QueueFile.h"
#include "transfer/QueueJournal.h"

#include <QSet>

#include <cstring>

namespace {
// A damaged date reads as an invalid one, which may be saved in another
// invalid form: all invalid dates are the same. A double is compared by its
// bits, so that NaN equals itself.
bool Same(const QueueFile::Record &a, const QueueFile::Record &b)
{
    const bool sameDate = a.date.isValid() == b.date.isValid() && (!a.date.isValid() || a.date == b.date);
    return a.hashcode == b.hashcode && a.isUpload == b.isUpload && a.folder == b.folder && a.status == b.status
        && std::memcmp(&a.elapsedMs, &b.elapsedMs, sizeof(double)) == 0 && a.deleteKey == b.deleteKey && sameDate
        && a.tries == b.tries && a.ownFile == b.ownFile && a.chosenFolder == b.chosenFolder && a.failure == b.failure
        && a.failureCause == b.failureCause && a.failureShape == b.failureShape && a.failureCode == b.failureCode
        && a.failureSource == b.failureSource && a.failureFolder == b.failureFolder
        && a.moveLeftovers == b.moveLeftovers;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    StartFuzzProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QList<QueueFile::Record> records;
    if (bytes.startsWith('J')) {
        // Each record read has one key of its own.
        const QByteArray empty = QueueFile::Write({});
        QueueJournal::Queue queue;
        const QueueJournal::Reading reading
            = QueueJournal::Read(bytes.mid(1), empty.size(), QueueJournal::Digest(empty), &queue);
        FUZZ_CHECK(reading.length <= bytes.size() - 1);
        FUZZ_CHECK(queue.keys.size() == queue.records.size());
        FUZZ_CHECK(QSet<quint64>(queue.keys.cbegin(), queue.keys.cend()).size() == queue.keys.size());
        FUZZ_CHECK(reading.outcome == QueueJournal::Outcome::Applied || queue.records.isEmpty());
        records = queue.records;
    } else if (QueueFile::Read(bytes, &records) == QueueFile::Outcome::UnknownVersion) {
        FUZZ_CHECK(records.isEmpty());
    }

    // What was read is saved in the current version, and the save reads
    // back whole to the same records.
    QList<QueueFile::Record> again;
    FUZZ_CHECK(QueueFile::Read(QueueFile::Write(records), &again) == QueueFile::Outcome::Complete);
    FUZZ_CHECK(again.size() == records.size());
    for (int i = 0; i < records.size(); ++i)
        FUZZ_CHECK(Same(records.at(i), again.at(i)));
    return 0;
}
