// Transfer benchmark: uploads a file to the stand-in service, which runs as
// a process of its own (zevra-standin), and downloads it back through the
// whole client path (task, transfer manager, provider, rate controller
// without a limit, AES, file writes). The CPU counted is this process's
// alone, so it is the client's. In the same run a plain copy receives as
// many bytes on a loopback socket and writes them to a file in the same
// folder; its CPU is that of the receiving thread, the sender having a
// thread of its own. A ratio of 1 would mean that the client costs no more
// than that copy, cipher included.
// Usage: bench_transfer [megabytes, default 512]
#include "BenchSetup.h"
#include "core/Global.h"
#include "core/HostCrypto.h"
#include "core/Tools.h"
#include "standin/HashcodeMaker.h"
#include "transfer/RateController.h"
#include "transfer/Servers.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"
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

#include <cstdio>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr double Gigabyte = 1073741824.0;

struct Figure
{
    double mbPerSecond = 0;
    double cpuPerGb = 0;
};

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
    return { bytes / 1048576.0 / seconds, (ProcessCpuSeconds() - cpu) / (bytes / Gigabyte) };
}

// Receives `bytes` from a sender thread on a loopback socket and writes
// them to `target`, 64 KiB at a time.
Figure PlainCopy(const QString &source, const QString &target, qint64 bytes)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(listener, 1) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        std::perror("plain copy: listen");
        std::exit(1);
    }
    std::thread sender([&] {
        const int out = ::socket(AF_INET, SOCK_STREAM, 0);
        const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY);
        if (out < 0 || in < 0 || ::connect(out, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            std::perror("plain copy: send");
            std::exit(1);
        }
        off_t offset = 0;
        while (offset<bytes && ::sendfile(out, in, &offset, size_t(bytes - offset))> 0) { }
        ::close(in);
        ::close(out);
    });

    const int peer = ::accept(listener, nullptr, nullptr);
    const int file = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (peer < 0 || file < 0) {
        std::perror("plain copy: receive");
        std::exit(1);
    }
    std::vector<char> buffer(64 * 1024);
    qint64 received = 0;
    const double cpu = ThreadCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    for (ssize_t got; (got = ::read(peer, buffer.data(), buffer.size())) > 0; received += got) {
        if (::write(file, buffer.data(), size_t(got)) != got) {
            std::perror("plain copy: write");
            std::exit(1);
        }
    }
    ::close(file);
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double cpuSeconds = ThreadCpuSeconds() - cpu;
    sender.join();
    ::close(peer);
    ::close(listener);
    if (received != bytes) {
        std::fprintf(stderr, "plain copy: %lld of %lld bytes\n", received, bytes);
        std::exit(1);
    }
    return { bytes / 1048576.0 / seconds, cpuSeconds / (bytes / Gigabyte) };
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
    task->hashcode.Decrypt(hashcode);
    task->isUpload = upload;
    task->folder = folder;
    task->PrepareRow(list, Task::ActiveRow);
    Tasks::instance()->Add(task);
    return task;
}
} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    UseThrowAwayDataFolder(home);
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Zevra"));
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 512;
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
    const QString hashcode = HashcodeMaker::ForFile(QStringLiteral("source.bin"), size, 1).Text();

    const Figure up = Run(MakeTask(&owner, hashcode, true, home.path(), lists.at(Tasks::UploadList)), size);

    // The client is done once its last byte is sent; the stand-in may still
    // be taking it in.
    if (!standin.WaitForStored(60000))
        return 1;
    QDir(home.path()).mkpath(QStringLiteral("down"));
    Task *download
        = MakeTask(&owner, hashcode, false, home.path() + QStringLiteral("/down"), lists.at(Tasks::DownloadList));
    const Figure down = Run(download, size);
    const bool identical = SameContent(source, download->LocalPath());
    QFile::remove(download->LocalPath());

    const QString copied = home.path() + QStringLiteral("/down/copy.bin");
    const Figure copy = PlainCopy(source, copied, size);
    QFile::remove(copied);

    std::printf("%-22s %12s %16s\n", "path", "MB/s", "CPU s per GB");
    std::printf("%-22s %12.1f %16.2f\n", "client download", down.mbPerSecond, down.cpuPerGb);
    std::printf("%-22s %12.1f %16.2f\n", "client upload", up.mbPerSecond, up.cpuPerGb);
    std::printf("%-22s %12.1f %16.2f\n", "plain copy", copy.mbPerSecond, copy.cpuPerGb);
    std::printf("file %lld MB%s; the stand-in runs in its own process\n", megabytes,
        identical ? ", downloaded file identical" : ", DOWNLOADED FILE DIFFERS");

    const auto ratio = [](double part, double whole) { return whole > 0 ? qRound(part / whole * 1000) / 1000.0 : 0; };
    const auto rounded = [](double value) { return qRound(value * 1000) / 1000.0; };
    QJsonObject machine;
    machine.insert(QStringLiteral("down_cpu_s_per_gb"), rounded(down.cpuPerGb));
    machine.insert(QStringLiteral("up_cpu_s_per_gb"), rounded(up.cpuPerGb));
    machine.insert(QStringLiteral("copy_cpu_s_per_gb"), rounded(copy.cpuPerGb));
    machine.insert(QStringLiteral("down_vs_copy"), ratio(copy.cpuPerGb, down.cpuPerGb));
    machine.insert(QStringLiteral("up_vs_copy"), ratio(copy.cpuPerGb, up.cpuPerGb));
    machine.insert(QStringLiteral("down_mb_s"), qRound(down.mbPerSecond * 10) / 10.0);
    machine.insert(QStringLiteral("up_mb_s"), qRound(up.mbPerSecond * 10) / 10.0);
    machine.insert(QStringLiteral("identical"), identical);
    std::printf("BENCH transfer %s\n", QJsonDocument(machine).toJson(QJsonDocument::Compact).constData());
    return identical ? 0 : 1;
}
