// Transfer benchmark: uploads a file to the stand-in service, which runs as
// a process of its own (zevra-standin), and downloads it back through the
// whole client path (task, transfer manager, provider, rate controller
// without a limit, AES, file reads and writes). The CPU counted is this
// process's alone, so it is the client's. Each transfer is set beside a
// plain copy of the same bytes in the same direction: the upload beside a
// loop that reads the file in the client's blocks and sends them on a
// loopback socket, the download beside one that receives from a loopback
// socket and writes a file in the same folder. A copy's CPU is that of its
// copying thread; the other end has a thread of its own. A ratio of 1 would
// mean that the client costs no more than its copy, cipher included.
// One sample swings widely on a shared machine: each round runs the upload,
// the download and both copies back to back, and the figures are the
// medians of the rounds.
// Usage: bench_transfer [megabytes, default 512] [rounds, default 3]
#include "BenchSetup.h"
#include "core/Global.h"
#include "core/HostCrypto.h"
#include "core/Tools.h"
#include "standin/HashcodeMaker.h"
#include "transfer/RateController.h"
#include "transfer/Servers.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"
#include "transfer/ZFSProvider.h"
#include "widgets/MyListWidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr double Gigabyte = 1073741824.0;
// The download's copy receives in blocks of this size.
constexpr size_t ReceiveBlock = 64 * 1024;

struct Figure
{
    double mbPerSecond = 0;
    double cpuPerGb = 0;
};

Figure Measured(qint64 bytes, double seconds, double cpuSeconds)
{
    return { bytes / 1048576.0 / seconds, cpuSeconds / (bytes / Gigabyte) };
}

[[noreturn]] void Fail(const char *what)
{
    std::perror(what);
    std::exit(1);
}

// Runs the task to its end; the figure covers the transfer only.
Figure Run(Task *task, qint64 bytes)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (task->status == Task::Done || task->status == Task::Reconnecting || task->status == Task::Failed)
            loop.quit();
    });
    check.start(20);
    const double cpu = ProcessCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    task->status = Task::Starting;
    task->Start();
    loop.exec();
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (task->status != Task::Done) {
        std::fprintf(stderr, "transfer failed: %s\n", qPrintable(task->activeRow->text(Task::StatusColumn)));
        std::exit(1);
    }
    return Measured(bytes, seconds, ProcessCpuSeconds() - cpu);
}

// A TCP connection over loopback, both ends in this process: the sending
// end first.
std::pair<int, int> LoopbackConnection()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        Fail("plain copy: listen");
    // The kernel completes a loopback connection to a listening socket
    // before it is accepted.
    const int sending = ::socket(AF_INET, SOCK_STREAM, 0);
    if (sending < 0 || ::connect(sending, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        Fail("plain copy: connect");
    const int receiving = ::accept(listener, nullptr, nullptr);
    if (receiving < 0)
        Fail("plain copy: accept");
    ::close(listener);
    return { sending, receiving };
}

int OpenFile(const QString &path, int flags)
{
    const int file = ::open(QFile::encodeName(path).constData(), flags, 0600);
    if (file < 0)
        Fail("plain copy: open");
    return file;
}

// What a download does at least: receives `bytes` on a loopback socket,
// which a thread of its own fills from `source`, and writes them to
// `target`.
Figure ReceiveCopy(const QString &source, const QString &target, qint64 bytes)
{
    const auto [sending, receiving] = LoopbackConnection();
    std::thread sender([&, sending = sending] {
        const int in = OpenFile(source, O_RDONLY);
        off_t offset = 0;
        while (offset<bytes && ::sendfile(sending, in, &offset, size_t(bytes - offset))> 0) { }
        ::close(in);
        ::close(sending);
    });

    const int file = OpenFile(target, O_WRONLY | O_CREAT | O_TRUNC);
    std::vector<char> buffer(ReceiveBlock);
    qint64 received = 0;
    const double cpu = ThreadCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    for (ssize_t got; (got = ::read(receiving, buffer.data(), buffer.size())) > 0; received += got) {
        if (::write(file, buffer.data(), size_t(got)) != got)
            Fail("plain copy: write");
    }
    ::close(file);
    const Figure figure = Measured(bytes, timer.nsecsElapsed() / 1e9, ThreadCpuSeconds() - cpu);
    sender.join();
    ::close(receiving);
    if (received != bytes) {
        std::fprintf(stderr, "plain copy: received %lld of %lld bytes\n", received, bytes);
        std::exit(1);
    }
    return figure;
}

// What an upload does at least: reads `source` in the client's blocks and
// sends each on a loopback socket, whose other end a thread of its own
// reads and drops.
Figure SendCopy(const QString &source, qint64 bytes)
{
    const auto [sending, receiving] = LoopbackConnection();
    qint64 received = 0;
    std::thread receiver([&, receiving = receiving] {
        std::vector<char> sink(ReceiveBlock);
        for (ssize_t got; (got = ::read(receiving, sink.data(), sink.size())) > 0;)
            received += got;
        ::close(receiving);
    });

    const int file = OpenFile(source, O_RDONLY);
    std::vector<char> buffer(size_t(ZFSProvider::UploadBatch));
    qint64 sent = 0;
    const double cpu = ThreadCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    for (ssize_t got; sent < bytes && (got = ::read(file, buffer.data(), buffer.size())) > 0;) {
        for (ssize_t done = 0; done < got;) {
            const ssize_t now = ::write(sending, buffer.data() + done, size_t(got - done));
            if (now <= 0)
                Fail("plain copy: send");
            done += now;
        }
        sent += got;
    }
    ::close(sending);
    const Figure figure = Measured(bytes, timer.nsecsElapsed() / 1e9, ThreadCpuSeconds() - cpu);
    ::close(file);
    receiver.join();
    if (received != bytes) {
        std::fprintf(stderr, "plain copy: sent %lld of %lld bytes\n", received, bytes);
        std::exit(1);
    }
    return figure;
}

bool SameContent(const QString &a, const QString &b)
{
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) || first.size() != second.size())
        return false;
    while (!first.atEnd()) {
        if (first.read(1 << 20) != second.read(1 << 20))
            return false;
    }
    return true;
}

// A task for `hashcode` shown in `list`, added to the queue.
Task *MakeTask(QObject *owner, const QString &hashcode, bool upload, const QString &folder, MyListWidget *list)
{
    auto *task = new Task(owner);
    task->SetHashcode(hashcode);
    task->SetUpload(upload);
    task->SetFolder(folder);
    task->PrepareRow(list, Task::ActiveRow);
    Tasks::instance()->Add(task);
    return task;
}

struct Round
{
    Figure up;
    Figure down;
    Figure sendCopy;
    Figure receiveCopy;
    // What a copy's CPU is of the client's: 1 would be as cheap as the copy.
    double downVsCopy() const { return receiveCopy.cpuPerGb / down.cpuPerGb; }
    double upVsSendCopy() const { return sendCopy.cpuPerGb / up.cpuPerGb; }
};

struct Spread
{
    double min;
    double median;
    double max;
};

Spread SpreadOf(const std::vector<Round> &rounds, double (*value)(const Round &))
{
    std::vector<double> values;
    for (const Round &round : rounds)
        values.push_back(value(round));
    std::sort(values.begin(), values.end());
    // An even count takes the mean of the middle two.
    const size_t middle = values.size() / 2;
    const double median = values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    return { values.front(), median, values.back() };
}

double Rounded(double value)
{
    return qRound(value * 1000) / 1000.0;
}
} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    UseThrowAwayDataFolder(home);
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Zevra"));
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 512;
    const int roundCount = qMax(1, argc > 2 ? QByteArray(argv[2]).toInt() : 3);
    const qint64 size = megabytes * 1048576;

    StandinProcess standin;
    if (!standin.Start(home.path()))
        return 1;
    QSettings *settings = Tools::instance()->Settings();
    standin.Configure(settings);
    const quint16 filePort = standin.Port("file-port");
    settings->setValue(QStringLiteral("Connection/FSFallbackPorts"), QString::number(filePort));
    Global::UserAccount.id = 1;
    Global::UserAccount.login = QStringLiteral("bench");
    Global::UserAccount.accountFlags = Account::Premium;
    Server server;
    server.id = 1;
    server.address = HostCrypto::Encrypt(QByteArray("127.0.0.1:") + QByteArray::number(filePort));
    Servers::instance()->servers = { server };
    RateController::instance()->setDownloadLimit(0);
    RateController::instance()->setUploadLimit(0);

    QObject owner;
    BenchTaskLists taskLists(&owner);
    const QList<MyListWidget *> &lists = taskLists.lists;

    const QString source = home.path() + QStringLiteral("/source.bin");
    {
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 written = 0; written < size; written += block.size()) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            file.write(block);
        }
    }

    std::vector<Round> rounds;
    bool identical = true;
    const QString folder = home.path() + QStringLiteral("/down");
    QDir(home.path()).mkpath(QStringLiteral("down"));
    for (int i = 0; i < roundCount; ++i) {
        Round round;
        // A new name each round: the stand-in keeps what it was sent, and
        // would take the same upload again as complete.
        const QString hashcode = HashcodeMaker::ForFile(QStringLiteral("source.bin"), size, 1).Text();
        round.up = Run(MakeTask(&owner, hashcode, true, home.path(), lists.at(Tasks::UploadList)), size);
        // The client is done once its last byte is sent; the stand-in may
        // still be taking it in.
        if (!standin.WaitForStored(60000))
            return 1;
        Task *download = MakeTask(&owner, hashcode, false, folder, lists.at(Tasks::DownloadList));
        round.down = Run(download, size);
        identical = identical && SameContent(source, download->LocalPath());
        QFile::remove(download->LocalPath());

        round.sendCopy = SendCopy(source, size);
        const QString copied = folder + QStringLiteral("/copy.bin");
        round.receiveCopy = ReceiveCopy(source, copied, size);
        QFile::remove(copied);
        rounds.push_back(round);
    }

    std::printf("%-6s %-18s %10s %14s %10s\n", "round", "path", "MB/s", "CPU s per GB", "copy/this");
    for (size_t i = 0; i < rounds.size(); ++i) {
        const Round &r = rounds[i];
        std::printf("%-6zu %-18s %10.1f %14.3f %10.3f\n", i + 1, "client upload", r.up.mbPerSecond, r.up.cpuPerGb,
            r.upVsSendCopy());
        std::printf("%-6s %-18s %10.1f %14.3f\n", "", "send copy", r.sendCopy.mbPerSecond, r.sendCopy.cpuPerGb);
        std::printf("%-6s %-18s %10.1f %14.3f %10.3f\n", "", "client download", r.down.mbPerSecond, r.down.cpuPerGb,
            r.downVsCopy());
        std::printf(
            "%-6s %-18s %10.1f %14.3f\n", "", "receive copy", r.receiveCopy.mbPerSecond, r.receiveCopy.cpuPerGb);
    }

    struct Named
    {
        const char *key;
        const char *label;
        double (*value)(const Round &);
    };
    const Named figures[] = {
        { "up_vs_send_copy", "upload vs send copy", [](const Round &r) { return r.upVsSendCopy(); } },
        { "down_vs_copy", "download vs receive copy", [](const Round &r) { return r.downVsCopy(); } },
        { "up_cpu_s_per_gb", "upload CPU s/GB", [](const Round &r) { return r.up.cpuPerGb; } },
        { "send_copy_cpu_s_per_gb", "send copy CPU s/GB", [](const Round &r) { return r.sendCopy.cpuPerGb; } },
        { "down_cpu_s_per_gb", "download CPU s/GB", [](const Round &r) { return r.down.cpuPerGb; } },
        { "copy_cpu_s_per_gb", "receive copy CPU s/GB", [](const Round &r) { return r.receiveCopy.cpuPerGb; } },
        { "up_mb_s", "upload MB/s", [](const Round &r) { return r.up.mbPerSecond; } },
        { "down_mb_s", "download MB/s", [](const Round &r) { return r.down.mbPerSecond; } },
    };
    std::printf("\n%-26s %10s %10s %10s\n", "over the rounds", "min", "median", "max");
    QJsonObject machine;
    for (const Named &figure : figures) {
        const Spread spread = SpreadOf(rounds, figure.value);
        std::printf("%-26s %10.3f %10.3f %10.3f\n", figure.label, spread.min, spread.median, spread.max);
        machine.insert(QLatin1String(figure.key), Rounded(spread.median));
    }
    std::printf("file %lld MB, %d rounds%s; the stand-in runs in its own process\n", megabytes, roundCount,
        identical ? ", downloaded files identical" : ", A DOWNLOADED FILE DIFFERS");
    machine.insert(QStringLiteral("rounds"), roundCount);
    machine.insert(QStringLiteral("identical"), identical);
    std::printf("BENCH transfer %s\n", QJsonDocument(machine).toJson(QJsonDocument::Compact).constData());
    return identical ? 0 : 1;
}
