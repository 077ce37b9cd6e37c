// Transfer benchmark: uploads a file to the stand-in file server on
// loopback and downloads it back through the whole client path (task,
// transfer manager, provider, rate controller without a limit, AES, file
// writes), next to curl fetching a file of the same size from a plain local
// HTTP server and this machine's own AES-256-CBC speed (openssl speed).
// CPU seconds are those of this process, which also runs the stand-in.
// Usage: bench_transfer [megabytes, default 512]
#include "BenchSetup.h"
#include "core/Global.h"
#include "core/HostCrypto.h"
#include "core/Tools.h"
#include "standin/HashcodeMaker.h"
#include "standin/StandinFileServer.h"
#include "standin/StandinHostServer.h"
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
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>

#include <sys/resource.h>

namespace {
double CpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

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
        if (task->status == Task::Done || task->status == Task::Reconnecting)
            loop.quit();
    });
    check.start(20);
    const double cpu = CpuSeconds();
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
    return { bytes / 1048576.0 / seconds, (CpuSeconds() - cpu) / (bytes / 1073741824.0) };
}

// "openssl speed" in MB/s for 16384-byte blocks.
double OpensslAes(bool decrypt)
{
    QProcess openssl;
    QStringList arguments = { "speed", "-evp", "aes-256-cbc", "-seconds", "2", "-bytes", "16384" };
    if (decrypt)
        arguments << "-decrypt";
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForFinished(60000))
        openssl.kill();
    // The last line: "AES-256-CBC  <n>k"
    const QString out = QString::fromLocal8Bit(openssl.readAllStandardOutput()).trimmed();
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("([0-9.]+)k\\s*$")).match(out);
    return match.hasMatch() ? match.captured(1).toDouble() * 1000 / 1048576.0 : 0;
}

// curl fetching `path` from a plain HTTP server run by python3, in MB/s.
double Curl(const QString &folder, const QString &name)
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    QProcess server;
    server.setWorkingDirectory(folder);
    server.start(QStringLiteral("python3"),
        { "-m", "http.server", QString::number(port), "--bind", "127.0.0.1", "--directory", folder });
    server.waitForStarted(10000);
    double speed = 0;
    for (int attempt = 0; attempt < 50 && speed == 0; ++attempt) {
        QProcess curl;
        curl.start(QStringLiteral("curl"),
            { "-s", "-o", "/dev/null", "-w", "%{http_code} %{speed_download}",
                QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(name) });
        curl.waitForFinished(600000);
        const QStringList out = QString::fromLatin1(curl.readAllStandardOutput()).split(QLatin1Char(' '));
        if (out.size() == 2 && out.at(0) == QLatin1String("200"))
            speed = out.at(1).toDouble() / 1048576.0;
        else
            QThread::msleep(100);
    }
    server.terminate();
    if (!server.waitForFinished(5000))
        server.kill();
    return speed;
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

    StandinHostServer host;
    const quint16 hostPort = host.Listen();
    StandinFileServer files;
    const quint16 filePort = files.Listen();
    QSettings *settings = Tools::instance()->Settings();
    settings->setValue("Connection/HostName", "127.0.0.1");
    settings->setValue("Connection/LSPort", hostPort);
    settings->setValue("Connection/HostFallbackPorts", QString::number(hostPort));
    settings->setValue("Connection/FSPort", filePort);
    settings->setValue("Connection/FSFallbackPorts", QString::number(filePort));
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
    const HashcodeMaker maker = HashcodeMaker::ForFile(QStringLiteral("source.bin"), size, 1);

    Task *upload = new Task(&owner);
    upload->hashcode.Decrypt(maker.Text());
    upload->isUpload = true;
    upload->folder = home.path();
    upload->PrepareRow(lists.at(Tasks::UploadList), Task::ActiveRow);
    Tasks::instance()->Add(upload);
    const Figure up = Run(upload, size);

    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();
    QDir(home.path()).mkpath(QStringLiteral("down"));
    Task *download = new Task(&owner);
    download->hashcode.Decrypt(maker.Text());
    download->folder = home.path() + QStringLiteral("/down");
    download->PrepareRow(lists.at(Tasks::DownloadList), Task::ActiveRow);
    Tasks::instance()->Add(download);
    const Figure down = Run(download, size);
    QFile::remove(download->LocalPath());
    files.files.clear();

    const double curl = Curl(home.path(), QStringLiteral("source.bin"));
    const double aesEncrypt = OpensslAes(false);
    const double aesDecrypt = OpensslAes(true);
    const double downLimit = qMin(curl, aesDecrypt);
    const double upLimit = qMin(curl, aesEncrypt);

    std::printf("%-22s %12s %16s\n", "path", "MB/s", "CPU s per GB");
    std::printf("%-22s %12.1f %16.2f\n", "client download", down.mbPerSecond, down.cpuPerGb);
    std::printf("%-22s %12.1f %16.2f\n", "client upload", up.mbPerSecond, up.cpuPerGb);
    std::printf("%-22s %12.1f %16s\n", "curl (plain HTTP)", curl, "-");
    std::printf("%-22s %12.1f %16s\n", "openssl AES decrypt", aesDecrypt, "-");
    std::printf("%-22s %12.1f %16s\n", "openssl AES encrypt", aesEncrypt, "-");
    std::printf("file %lld MB; the client's CPU includes the stand-in in the same process\n", megabytes);

    QJsonObject machine;
    machine.insert("megabytes", megabytes);
    machine.insert("download_mb_s", down.mbPerSecond);
    machine.insert("upload_mb_s", up.mbPerSecond);
    machine.insert("download_cpu_s_per_gb", down.cpuPerGb);
    machine.insert("upload_cpu_s_per_gb", up.cpuPerGb);
    machine.insert("curl_mb_s", curl);
    machine.insert("aes_decrypt_mb_s", aesDecrypt);
    machine.insert("aes_encrypt_mb_s", aesEncrypt);
    machine.insert("download_vs_limit", downLimit > 0 ? down.mbPerSecond / downLimit : 0);
    machine.insert("upload_vs_limit", upLimit > 0 ? up.mbPerSecond / upLimit : 0);
    std::printf("BENCH transfer %s\n", QJsonDocument(machine).toJson(QJsonDocument::Compact).constData());
    return 0;
}
