// The stand-in service as a program, for the demo and the benchmarks. It
// prints each port it listens on, one "name port" line each.
#include "standin/StandinHostServer.h"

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
    parser.addOption(hostPort);
    parser.addOption(tunnelPort);
    parser.process(app);

    QTextStream out(stdout);
    StandinHostServer host;
    const quint16 port = host.Listen(quint16(parser.value(hostPort).toUInt()));
    if (port == 0) {
        QTextStream(stderr) << "cannot listen on the host-server port\n";
        return 1;
    }
    out << "host-port " << port << '\n';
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
