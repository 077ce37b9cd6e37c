// The stand-in service as a program, for trying the client by hand and for
// the benchmarks. It prints each port it listens on, one "name port" line
// each, on stdout, and logs what it serves on stderr. It keeps no files.
#include "core/ServiceSecrets.h"
#include "standin/HashcodeMaker.h"
#include "standin/StandinFileServer.h"
#include "standin/StandinHostServer.h"
#include "standin/StandinLog.h"
#include "standin/StandinLoginService.h"
#include "standin/StandinWebSite.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTextStream>

namespace {
const char Description[] = R"(Stand-in Zevra service on 127.0.0.1: host server, web site and one file server.

Point the client at it in its "settings.ini" (~/.local/share/Zevra/, or beside
the program for a portable copy), with the ports this program prints:

  [Connection]
  HostName=127.0.0.1
  LSPort=<host-port>
  HostFallbackPorts=<host-port>
  TunnelPort=0
  WebSite=http://127.0.0.1:<web-port>
  FSPort=<file-port>

LSPort is the port tried first, HostFallbackPorts the comma-separated list
tried after it (the built-in list names the real service's ports), TunnelPort
the port that goes through an HTTP CONNECT proxy (0: none; with --tunnel-port,
set it and LSPort to the tunnel port). FSPort is the file servers' port.

Accounts: "Anonymous" with the built-in anonymous password, used by every
start without a stored login, and those added with --account.
With --samples the file server holds a few sample files, and a
"hashcode <file name> <hashcode>" line for each follows the ports.

Each request served is logged on stderr.)";

// Files to try downloads with: a short text and two larger ones of
// random bytes.
struct SampleFile
{
    const char *name;
    qint64 size;
};
const SampleFile SampleFiles[] = {
    { "sample-notes.txt", 0 },
    { "sample-photos.zip", 3 * 1024 * 1024 },
    { "sample-video.mp4", 24 * 1024 * 1024 },
};

QByteArray SampleContent(const SampleFile &sample)
{
    if (sample.size == 0)
        return QByteArrayLiteral("These notes came from the Zevra stand-in service.\n").repeated(40);
    QByteArray bytes(int(sample.size), Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return bytes;
}

// "login:password" or "login:password:premium".
bool AddAccount(const QString &text, StandinLoginService &logins, StandinWebSite &site)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3 || parts.at(0).isEmpty() || parts.at(1).isEmpty()
        || (parts.size() == 3 && parts.at(2) != QLatin1String("premium")))
        return false;
    StandinLoginService::AccountRecord account;
    account.password = parts.at(1);
    account.id = qint32(qHash(parts.at(0)) & 0x7fffffff);
    if (parts.size() == 3)
        account.accountFlags = 0x02;
    logins.AddAccount(parts.at(0), account);
    site.AddAccount(parts.at(0), account.password);
    return true;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zevra-standin"));
    QLoggingCategory::setFilterRules(QStringLiteral("zevra.standin.info=true"));
    qSetMessagePattern(QStringLiteral("%{time hh:mm:ss.zzz} %{message}"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(Description));
    parser.addHelpOption();
    const QCommandLineOption hostPort(QStringLiteral("host-port"),
        QStringLiteral("Host-server port (0: any free one)."), QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption tunnelPort(QStringLiteral("tunnel-port"),
        QStringLiteral("Also play an HTTP CONNECT proxy on this port."), QStringLiteral("port"));
    const QCommandLineOption webPort(QStringLiteral("web-port"), QStringLiteral("Web-site port (0: any free one)."),
        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption filePort(QStringLiteral("file-port"),
        QStringLiteral("File-server port (0: any free one)."), QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption account(QStringLiteral("account"),
        QStringLiteral("Adds an account; \"premium\" makes it a premium one. May be repeated."),
        QStringLiteral("login:password[:premium]"));
    parser.addOption(hostPort);
    parser.addOption(tunnelPort);
    parser.addOption(webPort);
    parser.addOption(filePort);
    parser.addOption(account);
    const QCommandLineOption samples(
        QStringLiteral("samples"), QStringLiteral("Stores a few sample files and prints their hashcodes."));
    parser.addOption(samples);
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    StandinHostServer host;
    StandinLoginService logins(&host);
    StandinWebSite site;
    StandinFileServer files;

    StandinLoginService::AccountRecord anonymous;
    anonymous.password = QLatin1String(ServiceSecrets::AnonymousPassword);
    logins.AddAccount(QLatin1String(ServiceSecrets::AnonymousLogin), anonymous);
    site.AddAccount(QLatin1String(ServiceSecrets::AnonymousLogin), anonymous.password);
    const QStringList accounts = parser.values(account);
    for (const QString &text : accounts) {
        if (!AddAccount(text, logins, site)) {
            err << "--account wants login:password or login:password:premium, not " << text << '\n';
            return 2;
        }
    }

    const quint16 hostListening = host.Listen(quint16(parser.value(hostPort).toUInt()));
    const quint16 webListening = site.Listen(quint16(parser.value(webPort).toUInt()));
    const quint16 fileListening = files.Listen(quint16(parser.value(filePort).toUInt()));
    if (hostListening == 0 || webListening == 0 || fileListening == 0) {
        err << "cannot listen on the "
            << (hostListening == 0         ? "host-server"
                       : webListening == 0 ? "web-site"
                                           : "file-server")
            << " port\n";
        return 1;
    }
    // The login answer names the file server; its free-space query comes to
    // the client's "Connection/FSPort" and is also the folder part of the
    // remote names of the files uploaded to it.
    StandinLoginService::FileServer fileServer;
    fileServer.id = 1;
    fileServer.address = QStringLiteral("127.0.0.1:%1").arg(fileListening);
    fileServer.spaceQuery = QStringLiteral("store/");
    fileServer.freeSpace = files.freeSpace;
    logins.fileServers.append(fileServer);

    out << "host-port " << hostListening << '\n';
    out << "web-port " << webListening << '\n';
    out << "file-port " << fileListening << '\n';
    if (parser.isSet(tunnelPort)) {
        const quint16 tunnel = host.ListenTunnel(quint16(parser.value(tunnelPort).toUInt()));
        if (tunnel == 0) {
            err << "cannot listen on the tunnel port\n";
            return 1;
        }
        out << "tunnel-port " << tunnel << '\n';
    }
    if (parser.isSet(samples)) {
        for (const SampleFile &sample : SampleFiles) {
            const QByteArray content = SampleContent(sample);
            const HashcodeMaker maker
                = HashcodeMaker::ForFile(QLatin1String(sample.name), content.size(), fileServer.id);
            files.Store(maker.remoteName, content, maker.FileKey(), maker.FileIv());
            out << "hashcode " << sample.name << ' ' << maker.Text() << '\n';
        }
    }
    out.flush();
    return app.exec();
}
