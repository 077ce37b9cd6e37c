// The stand-in service as a program, for the demo and the benchmarks. It
// prints each port it listens on, one "name port" line each.
#include "standin/StandinHostServer.h"
#include "standin/StandinLoginService.h"
#include "standin/StandinWebSite.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zevra-standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in Zevra service on 127.0.0.1"));
    parser.addHelpOption();
    const QCommandLineOption hostPort(QStringLiteral("host-port"),
        QStringLiteral("Host-server port (0: any free one)."), QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption tunnelPort(QStringLiteral("tunnel-port"),
        QStringLiteral("Also play an HTTP CONNECT proxy on this port."), QStringLiteral("port"));
    const QCommandLineOption webPort(QStringLiteral("web-port"), QStringLiteral("Web-site port (0: any free one)."),
        QStringLiteral("port"), QStringLiteral("0"));
    parser.addOption(hostPort);
    parser.addOption(tunnelPort);
    parser.addOption(webPort);
    parser.process(app);

    QTextStream out(stdout);
    StandinHostServer host;
    const quint16 port = host.Listen(quint16(parser.value(hostPort).toUInt()));
    if (port == 0) {
        QTextStream(stderr) << "cannot listen on the host-server port\n";
        return 1;
    }
    out << "host-port " << port << '\n';
    // The anonymous account is always there.
    StandinLoginService logins(&host);
    StandinLoginService::AccountRecord anonymous;
    anonymous.password = QStringLiteral("Quiltwork");
    logins.AddAccount(QStringLiteral("Anonymous"), anonymous);

    StandinWebSite site;
    site.AddAccount(QStringLiteral("Anonymous"), anonymous.password);
    if (!site.Listen(quint16(parser.value(webPort).toUInt()))) {
        QTextStream(stderr) << "cannot listen on the web-site port\n";
        return 1;
    }
    out << "web-port " << site.Url().port() << '\n';
    if (parser.isSet(tunnelPort)) {
        const quint16 tunnel = host.ListenTunnel(quint16(parser.value(tunnelPort).toUInt()));
        if (tunnel == 0) {
            QTextStream(stderr) << "cannot listen on the tunnel port\n";
            return 1;
        }
        out << "tunnel-port " << tunnel << '\n';
    }
    out.flush();
    return app.exec();
}
