// The stand-in service as a program, for trying the client by hand and for
// the benchmarks. It prints each port it listens on, one "name port" line
// each, on stdout, then a "stored <remote name>" line for each upload that
// has arrived whole, and logs what it serves on stderr. It keeps no files.
#include "core/ServiceSecrets.h"
#include "standin/HashcodeMaker.h"
#include "standin/StandinAdPictures.h"
#include "standin/StandinDownloadSlots.h"
#include "standin/StandinFileServer.h"
#include "standin/StandinHostServer.h"
#include "standin/StandinLog.h"
#include "standin/StandinLoginService.h"
#include "standin/StandinUploadRegister.h"
#include "standin/StandinWebSite.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QLoggingCategory>
#include <QPair>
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
start without a stored login, and those added with --account; a moderator
account may check and delete any file on the file server.
With --samples the file server holds a few sample files, and a
"hashcode <file name> <hashcode>" line for each follows the ports; the web
site then serves a feed page listing them, named by a "feed <address>" line:
a feed in the client's settings ("Feed-1/Source") picks them up.

The web site also serves what "Create new translation" downloads: the two
translation templates, a small Qt translation and the flags.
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

// The largest file any account may upload: a login that names none lets
// the client upload nothing.
const qint64 MaxUploadSize = Q_INT64_C(4) << 30;
// What a premium account may still download, in bytes.
const qint64 PremiumTransfer = Q_INT64_C(100) << 30;

// The path of the page that lists the sample files' hashcodes.
const char SamplesFeedPath[] = "/feeds/samples.html";

QByteArray SampleContent(const SampleFile &sample)
{
    if (sample.size == 0)
        return QByteArrayLiteral("These notes came from the Zevra stand-in service.\n").repeated(40);
    QByteArray bytes(int(sample.size), Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return bytes;
}

// A page a browser shows as a list, with the hashcodes escaped as HTML text:
// the client reads them from the page's raw text either way.
QByteArray SamplesFeedPage(const QList<QPair<QString, QString>> &namedCodes)
{
    QByteArray page = "<!DOCTYPE html>\n<html><head><title>Zevra stand-in samples</title></head><body>\n"
                      "<h1>Sample files</h1>\n<ul>\n";
    for (const auto &namedCode : namedCodes)
        page += "<li>" + namedCode.first.toHtmlEscaped().toUtf8() + ": " + namedCode.second.toHtmlEscaped().toUtf8()
            + "</li>\n";
    page += "</ul>\n</body></html>\n";
    return page;
}

// "login:password", "login:password:premium" or "login:password:moderator"
// (a premium account with moderator rights on the file server).
bool AddAccount(const QString &text, StandinLoginService &logins, StandinWebSite &site, StandinFileServer &files)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    const QString kind = parts.value(2);
    if (parts.size() < 2 || parts.size() > 3 || parts.at(0).isEmpty() || parts.at(1).isEmpty()
        || (parts.size() == 3 && kind != QLatin1String("premium") && kind != QLatin1String("moderator")))
        return false;
    StandinLoginService::AccountRecord account;
    account.password = parts.at(1);
    account.id = qint32(qHash(parts.at(0)) & 0x7fffffff);
    account.maxUploadSize = MaxUploadSize;
    if (parts.size() == 3) {
        // A premium account runs for a year; without a date the client
        // greets it with the transfer left, and shows none left in red.
        account.accountFlags = 0x02;
        account.expiryDate = QDate::currentDate().addYears(1);
        account.transfer = PremiumTransfer;
    }
    if (kind == QLatin1String("moderator")) {
        account.permissionFlags = 0x07;
        account.moderatorValue = qint64(QRandomGenerator::global()->bounded(1, 1 << 30));
        files.moderators.insert(parts.at(0), account.moderatorValue);
    }
    logins.AddAccount(parts.at(0), account);
    site.AddAccount(parts.at(0), account.password);
    return true;
}

// The account every client may log in with when it has none of its own.
void AddAnonymous(StandinLoginService &logins, StandinWebSite &site)
{
    StandinLoginService::AccountRecord anonymous;
    anonymous.password = QLatin1String(ServiceSecrets::AnonymousPassword);
    anonymous.maxUploadSize = MaxUploadSize;
    // An account without pages of its own: the client offers its login form
    // for the other accounts instead of the account information.
    anonymous.accountFlags = 0x04;
    logins.AddAccount(QLatin1String(ServiceSecrets::AnonymousLogin), anonymous);
    site.AddAccount(QLatin1String(ServiceSecrets::AnonymousLogin), anonymous.password);
}

// The pages and pictures the client's browser and ads are sent to, and the
// ads the login answer names.
void ServePages(StandinWebSite &site, StandinLoginService &logins, quint16 webListening)
{
    // Small pages where the program sends the browser: an ad's click and the
    // account pages.
    const QList<QPair<QString, QString>> pages {
        { QStringLiteral("/click.php"), QStringLiteral("The ad's advertiser") },
        { QStringLiteral("/payments.html"), QStringLiteral("Buy premium or transfer") },
        { QStringLiteral("/give_transfer.html"), QStringLiteral("Hand over transfer") },
        { QStringLiteral("/give_points.html"), QStringLiteral("Hand over points") },
        { QStringLiteral("/redeem_points.html"), QStringLiteral("Redeem points") },
    };
    for (const auto &page : pages) {
        site.SetPage(page.first,
            QStringLiteral("<html><head><title>%1</title></head><body><h1>%1</h1><p>A page of the stand-in "
                           "service.</p></body></html>")
                .arg(page.second)
                .toUtf8());
    }

    // Free accounts see a still banner in the tool bar and an animated one
    // in the pop-up, shown at once after the login and every 10 minutes.
    site.SetFile(QStringLiteral("/ads/banner.png"), StandinAdPictures::StillBanner(468, 60), "image/png");
    site.SetFile(QStringLiteral("/ads/popup.gif"), StandinAdPictures::AnimatedBanner(300, 250, 12), "image/gif");
    const QString webSite = QStringLiteral("http://127.0.0.1:%1").arg(webListening);
    logins.toolbarAd = { webSite + QStringLiteral("/ads/banner.png"), 1, 468, 60, 0 };
    logins.popupAd = { webSite + QStringLiteral("/ads/popup.gif"), 2, 300, 250, 1 };
    logins.popupInterval = 10;
    logins.popupAtStart = true;
}

// Stores the sample files on the file server, prints their hashcodes and
// serves a feed page that lists them.
void ServeSamples(StandinFileServer &files, StandinWebSite &site, qint32 serverId, QTextStream &out)
{
    QList<QPair<QString, QString>> namedCodes;
    for (const SampleFile &sample : SampleFiles) {
        const QByteArray content = SampleContent(sample);
        const HashcodeMaker maker = HashcodeMaker::ForFile(QLatin1String(sample.name), content.size(), serverId);
        files.Store(maker.remoteName, content, maker.FileKey(), maker.FileIv());
        out << "hashcode " << sample.name << ' ' << maker.Text() << '\n';
        namedCodes.append({ QLatin1String(sample.name), maker.Text() });
    }
    StandinFeedPages::Page feed;
    feed.body = SamplesFeedPage(namedCodes);
    site.feeds.Set(QLatin1String(SamplesFeedPath), feed);
    QUrl feedUrl = site.Url();
    feedUrl.setPath(QLatin1String(SamplesFeedPath));
    out << "feed " << feedUrl.toString() << '\n';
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
        QStringLiteral("Adds an account; \"premium\" makes it a premium one, \"moderator\" a premium one with "
                       "moderator rights. May be repeated."),
        QStringLiteral("login:password[:premium|:moderator]"));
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

    AddAnonymous(logins, site);
    site.ServeTranslations();
    const QStringList accounts = parser.values(account);
    for (const QString &text : accounts) {
        if (!AddAccount(text, logins, site, files)) {
            err << "--account wants login:password, login:password:premium or login:password:moderator, not " << text
                << '\n';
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
    files.serverId = fileServer.id;
    // Uploads made through the host server can be deleted with their keys.
    StandinUploadRegister uploads(&host);
    uploads.AddFileServer(&files);
    // Free accounts (the anonymous one too) ask for a slot before each download.
    StandinDownloadSlots downloadSlots(&host);
    fileServer.address = QStringLiteral("127.0.0.1:%1").arg(fileListening);
    fileServer.spaceQuery = QStringLiteral("store/");
    fileServer.freeSpace = files.freeSpace;
    logins.fileServers.append(fileServer);

    ServePages(site, logins, webListening);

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
        ServeSamples(files, site, fileServer.id, out);
    }
    out.flush();
    QObject::connect(&files, &StandinFileServer::stored, &app, [&out](const QString &remoteName) {
        out << "stored " << remoteName << '\n';
        out.flush();
    });
    return app.exec();
}
