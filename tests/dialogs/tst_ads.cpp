/*
 * Tests the ad widgets (AdWidget, the AdToolBar that holds one, and AdsPopup) against a loopback
 * web site and host server. init points the cache and temp folders at fresh temporary folders
 * through the environment, serves a still PNG and an animated GIF drawn by the helpers below, and
 * writes the site and host addresses into the settings. cleanup deletes every top-level window,
 * waits for the thread pool and then undoes init in reverse order. Each test reads back what
 * happened from the site's request lines, the host's AdShown packets and the files left in the ad
 * cache. The same binary also runs as a child process for programEndsWithAFetchUnderWay when main
 * is given the --fetch-then-end argument.
 */
#include "core/Global.h"
#include "core/ZevraHostClient.h"
#include "dialogs/AdToolBar.h"
#include "dialogs/AdWidget.h"
#include "dialogs/AdsPopup.h"
#include "standin/StandinHostServer.h"
#include "standin/StandinWebSite.h"
#include "support/ProgramSandbox.h"
#include "support/ProgramState.h"
#include "support/Screenshot.h"
#include "support/TestDataFolder.h"
#include "support/UrlCapture.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMovie>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <memory>

namespace {
// The ad id used unless a test gives another; 4321 comes back in the AdShown packet body and in
// the click address.
const quint16 AdId = 4321;

// The still tool-bar ad of the demo: 468 x 60.
QByteArray BannerPng(const QSize &size = QSize(468, 60))
{
    // The picture is drawn in memory and saved as PNG through a QBuffer, so no file is written;
    // oversizedPictureIsNotShown reuses it at 2049 x 8.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), 0);
    gradient.setColorAt(0, QColor(0x01, 0x83, 0x83));
    gradient.setColorAt(1, QColor(0x0b, 0x3d, 0x5c));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    // The text is a third of the picture's height but never below 8 px: at 60 px high it is 20 px,
    // at 8 px high it is 8 px.
    font.setPixelSize(qMax(8, size.height() / 3));
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Zevra Premium: no waiting, no limits"));
    // The painter is ended before saving so that all drawing is in the image.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The animated pop-up ad of the demo: a GIF of a few frames in which a
// band of colour moves across stripes. Qt writes no GIF, so it is encoded
// here: four colours, and a clear code after every two codes so that the
// LZW codes stay three bits wide.
QByteArray PopupGif(int width = 200, int height = 100, int frames = 4)
{
    // Width and height follow the signature little-endian, as GIF stores them, and the four
    // palette colours follow as RGB triples.
    QByteArray gif("GIF89a");
    QDataStream out(&gif, QIODevice::Append);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(width) << quint16(height) << quint8(0x91) << quint8(0) << quint8(0);
    const quint8 palette[4][3]
        = { { 0xff, 0xff, 0xff }, { 0x01, 0x83, 0x83 }, { 0x0b, 0x3d, 0x5c }, { 0xf2, 0xa9, 0x00 } };
    for (const auto &colour : palette)
        out << colour[0] << colour[1] << colour[2];
    out.writeRawData("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);

    for (int frame = 0; frame < frames; ++frame) {
        out << quint8(0x21) << quint8(0xf9) << quint8(4) << quint8(0) << quint16(20) << quint8(0) << quint8(0);
        // Each frame's image covers the whole canvas, from position 0,0 at the full width and
        // height.
        out << quint8(0x2c) << quint16(0) << quint16(0) << quint16(width) << quint16(height) << quint8(0);
        out << quint8(2); // minimum code size

        QByteArray codes;
        quint32 bits = 0;
        int bitCount = 0;
        // put packs each three-bit code into bits, lowest bits first, and moves every full byte
        // into codes; for example clear 4 then colour 2 give bits 4 | 2 << 3 = 20 with 6 bits
        // pending, and the next code completes the first byte.
        const auto put = [&](int code) {
            bits |= quint32(code) << bitCount;
            bitCount += 3;
            while (bitCount >= 8) {
                codes.append(char(bits & 0xff));
                bits >>= 8;
                bitCount -= 8;
            }
        };
        // Starting the counter at 2 puts a clear code before the very first pixel as well.
        int sinceClear = 2;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (sinceClear == 2) {
                    put(4); // clear
                    sinceClear = 0;
                }
                // The frame number shifts which 25 px column holds the band: a width of 200 gives
                // 8 columns, and the band (colour 3) sits in column 0 at frame 0, 7 at frame 1, 6
                // at frame 2 and 5 at frame 3; other cells alternate colours 1 and 2 in a 25 x 20
                // checker.
                const int band = (x / 25 + frame) % 8;
                put(band == 0 ? 3 : (y / 20 + x / 25) % 2 + 1);
                ++sinceClear;
            }
        }
        put(5); // end
        // A last partial byte is written out too; its unused high bits are zero because bits was
        // shifted down.
        if (bitCount > 0)
            codes.append(char(bits & 0xff));
        // The code bytes go out in sub-blocks of at most 255 bytes, each led by its length, and a
        // zero length ends the frame's data.
        for (int at = 0; at < codes.size(); at += 255) {
            const QByteArray block = codes.mid(at, 255);
            out << quint8(block.size());
            out.writeRawData(block.constData(), block.size());
        }
        out << quint8(0);
    }
    out << quint8(0x3b);
    return gif;
}

// Only showsByType passes 468 x 60, for the tool bar; with the default 0 x 0 the pop-up takes its
// size from the picture.
Ad MakeAd(const QString &url, int type, quint16 id = AdId, qint16 width = 0, qint16 height = 0)
{
    Ad ad;
    ad.url = url;
    ad.id = id;
    ad.type = quint8(type);
    ad.width = width;
    ad.height = height;
    return ad;
}
} // namespace

// The ad widgets against the stand-in web site and host server.
class TestAds : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsByType_data();
    void showsByType();
    void eachShowingIsReportedOnce();
    void cacheIsPrivateAndReused();
    void failedFetchesKeepNothing_data();
    void failedFetchesKeepNothing();
    void oversizedPictureIsNotShown();
    void fetchTimeoutOfNothingIsClamped_data();
    void fetchTimeoutOfNothingIsClamped();
    void deletedMidFetch();
    void overlappingAdsFetchOneAtATime();
    void clicksOpenTheAdPage();
    void animationDecodesItsFramesOnce();
    void hiddenAnimationRests();
    void programEndsWithAFetchUnderWay();

private:
    // Absolute URL of a path on the loopback site, built from the site's base URL.
    QString address(const QString &path) const { return m_site->Url().toString() + path; }
    int requestsFor(const QString &path) const;
    QList<StandinHostRequest> adShownPackets() const;
    QStringList cacheFiles() const;

    std::unique_ptr<TestDataFolder> m_data;
    std::unique_ptr<QTemporaryDir> m_cache;
    std::unique_ptr<QTemporaryDir> m_temp;
    // The environment values from before init, put back by cleanup.
    QByteArray m_oldCache;
    QByteArray m_oldTemp;
    std::unique_ptr<StandinWebSite> m_site;
    std::unique_ptr<StandinHostServer> m_host;
    // Records the URLs the widgets ask to open; clicksOpenTheAdPage reads its urls list.
    std::unique_ptr<UrlCapture> m_urls;
};

void TestAds::init()
{
    m_data = std::make_unique<TestDataFolder>();
    m_cache = std::make_unique<QTemporaryDir>();
    m_temp = std::make_unique<QTemporaryDir>();
    // The old values are kept so that cleanup can restore them.
    m_oldCache = qgetenv("XDG_CACHE_HOME");
    m_oldTemp = qgetenv("TMPDIR");
    // Pointing XDG_CACHE_HOME and TMPDIR at private folders puts the ad cache under m_cache, where
    // cacheFiles looks, and lets cacheIsPrivateAndReused check that nothing is left in the temp
    // folder.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache->path()));
    qputenv("TMPDIR", QFile::encodeName(m_temp->path()));

    m_site = std::make_unique<StandinWebSite>();
    // A port of 0 fails the test here, before any picture is served.
    QVERIFY(m_site->Listen() != 0);
    m_site->SetFile(QStringLiteral("/ads/bar.png"), BannerPng(), "image/png");
    m_site->SetFile(QStringLiteral("/ads/pop.gif"), PopupGif(), "image/gif");
    m_host = std::make_unique<StandinHostServer>();
    const quint16 port = m_host->Listen();
    QVERIFY(port != 0);

    QSettings *settings = m_data->settings();
    settings->setValue(QStringLiteral("Connection/WebSite"), m_site->Url().toString());
    settings->setValue(QStringLiteral("Connection/HostName"), QStringLiteral("127.0.0.1"));
    settings->setValue(QStringLiteral("Connection/LSPort"), port);
    settings->setValue(QStringLiteral("Connection/HostFallbackPorts"), QString());
    ResetProgramState();
    // The account id travels in each AdShown packet; eachShowingIsReportedOnce expects 77.
    Global::UserAccount.id = 77;
    m_urls = std::make_unique<UrlCapture>();
}

void TestAds::cleanup()
{
    // Top-level windows go first, so that no widget is left to receive a fetch's result once the
    // site and host are gone.
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows)
        delete window;
    // Fetches still running finish against a site that is gone.
    QThreadPool::globalInstance()->waitForDone(10000);
    m_urls.reset();
    // The host client is reset before the host server it connects to is destroyed.
    ZevraHostClient::ResetInstance();
    m_host.reset();
    m_site.reset();
    // The environment is restored before the temporary folders it named are removed.
    qputenv("XDG_CACHE_HOME", m_oldCache);
    qputenv("TMPDIR", m_oldTemp);
    m_temp.reset();
    m_cache.reset();
    m_data.reset();
}

// Counts the site's requests for a path by taking the second space-separated field of each request
// line: "GET /ads/bar.png HTTP/1.1" gives /ads/bar.png, and a line with no second field gives an
// empty value that never matches.
int TestAds::requestsFor(const QString &path) const
{
    int count = 0;
    for (const QByteArray &line : qAsConst(m_site->requestLines))
        count += line.split(' ').value(1) == path.toLatin1();
    return count;
}

// Only AdShown packets are kept, so other traffic with the host does not change the counts the
// tests check.
QList<StandinHostRequest> TestAds::adShownPackets() const
{
    QList<StandinHostRequest> packets;
    for (const StandinHostRequest &request : qAsConst(m_host->requests)) {
        if (request.command == ZevraHostPacket::AdShownCommand)
            packets << request;
    }
    return packets;
}

// Lists the files in the ad cache folder under m_cache, dot-named ones included; a folder that
// does not exist gives an empty list.
QStringList TestAds::cacheFiles() const
{
    return QDir(m_cache->path() + QStringLiteral("/Zevra/ads")).entryList(QDir::Files | QDir::Hidden);
}

// Types 0 and 1 are fetched and shown, 2 and 3 are neither, 5 is fetched into the cache but not
// shown, and an id of 0 stops even the fetch of a still picture.
void TestAds::showsByType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("fetched");
    QTest::addColumn<bool>("shown");

    QTest::newRow("0 still") << 0 << int(AdId) << "/ads/bar.png" << true << true;
    QTest::newRow("1 animation") << 1 << int(AdId) << "/ads/pop.gif" << true << true;
    QTest::newRow("2 nothing") << 2 << int(AdId) << "/ads/bar.png" << false << false;
    QTest::newRow("3 nothing") << 3 << int(AdId) << "/ads/bar.png" << false << false;
    QTest::newRow("5 fetched only") << 5 << int(AdId) << "/ads/bar.png" << true << false;
    QTest::newRow("id 0") << 0 << 0 << "/ads/bar.png" << false << false;
}

void TestAds::showsByType()
{
    QFETCH(int, type);
    QFETCH(int, id);
    QFETCH(QString, path);
    QFETCH(bool, fetched);
    QFETCH(bool, shown);
    // The tool bar ad gets the 468 x 60 slot; the pop-up's copy below has no size.
    const Ad ad = MakeAd(address(path), type, quint16(id), 468, 60);

    auto *window = new QMainWindow;
    auto *bar = new AdToolBar(window);
    window->addToolBar(Qt::BottomToolBarArea, bar);
    window->setCentralWidget(new QLabel(QStringLiteral("Transfers"), window));
    window->resize(640, 200);
    window->show();
    // The spy is made before setAd, so a load that ends quickly is still counted.
    auto *barAd = bar->findChild<AdWidget *>();
    QSignalSpy barLoaded(barAd, &AdWidget::adLoaded);
    bar->setAd(ad);

    if (shown) {
        QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible(), 5000);
        QCOMPARE(barLoaded.count(), 1);
        QCOMPARE(barAd->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(barAd->height(), 60);
        QCOMPARE(barAd->minimumWidth(), 468);
        auto *picture = barAd->findChild<QLabel *>();
        QCOMPARE(picture->size(), QSize(468, 60));
        // Only the animation puts a QMovie on the label; a still picture sets a pixmap instead.
        QCOMPARE(picture->movie() != nullptr, type == 1);
        if (type == 1)
            QCOMPARE(picture->movie()->state(), QMovie::Running);
        else
            QVERIFY(!picture->pixmap(Qt::ReturnByValue).isNull());
        SaveScreenshot(window, QStringLiteral("ad-toolbar-type%1").arg(type));
    } else if (fetched) {
        // A fetched-only ad leaves one file in the cache even though nothing is shown.
        QTRY_VERIFY_WITH_TIMEOUT(cacheFiles().size() == 1, 5000);
    }
    QCOMPARE(requestsFor(path), fetched ? 1 : 0);

    // The pop-up takes the same picture from the cache.
    auto *popup = new AdsPopup(nullptr);
    popup->setAd(MakeAd(address(path), type, quint16(id)));
    if (shown) {
        QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(adShownPackets().size(), 1, 5000);
        // With no size given, the pop-up takes the picture's: 200 x 100 for the GIF, 468 x 60 for
        // the PNG.
        QCOMPARE(popup->size(), type == 1 ? QSize(200, 100) : QSize(468, 60));
        SaveScreenshot(popup, QStringLiteral("ad-popup-type%1").arg(type));
    }
    // Still the same count: the pop-up read the cached file rather than fetching again.
    QCOMPARE(requestsFor(path), fetched ? 1 : 0);

    // Whatever is still to come would have come by now.
    QTest::qWait(200);
    QCOMPARE(bar->isVisible(), shown);
    QCOMPARE(popup->isVisible(), shown);
    QCOMPARE(barLoaded.count(), shown ? 1 : 0);
    // The pointing hand is set only for types 0 and 1 with a non-zero id, whether or not anything
    // was shown; type 5 keeps the arrow.
    QCOMPARE(barAd->cursor().shape(), type <= 1 && id != 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Across both showings, the tool bar's and the pop-up's, exactly one AdShown packet has come.
    QCOMPARE(adShownPackets().size(), shown ? 1 : 0);
    delete popup;
}

void TestAds::eachShowingIsReportedOnce()
{
    AdsPopup popup(nullptr);
    const Ad ad = MakeAd(address(QStringLiteral("/ads/pop.gif")), 1);
    // Each round shows the pop-up, waits for its packet, repeats setAd while it is visible and
    // closes it; the count must grow by exactly one per round.
    for (int showing = 1; showing <= 3; ++showing) {
        popup.setAd(ad);
        QTRY_VERIFY_WITH_TIMEOUT(popup.isVisible(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(adShownPackets().size(), showing, 5000);
        // Given again while it is on screen: no second report.
        popup.setAd(ad);
        QTest::qWait(100);
        popup.close();
    }
    QTest::qWait(200);
    const QList<StandinHostRequest> packets = adShownPackets();
    QCOMPARE(packets.size(), 3);
    for (const StandinHostRequest &packet : packets) {
        QCOMPARE(packet.accountId, 77);
        QCOMPARE(packet.body, QByteArray::fromHex("10e1")); // 4321 as a big-endian qint16
    }
    // All three showings use the one cached file.
    QCOMPARE(requestsFor(QStringLiteral("/ads/pop.gif")), 1);
}

void TestAds::cacheIsPrivateAndReused()
{
    AdWidget widget(nullptr);
    QSignalSpy loaded(&widget, &AdWidget::adLoaded);
    const Ad ad = MakeAd(address(QStringLiteral("/ads/bar.png")), 0);
    widget.setAd(ad);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 5000);
    // The same ad given again loads again from the cache, without a second request.
    widget.setAd(ad);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 2, 5000);
    QCOMPARE(requestsFor(QStringLiteral("/ads/bar.png")), 1);

    const QFileInfo folder(m_cache->path() + QStringLiteral("/Zevra/ads"));
    // The ReadUser, WriteUser and ExeUser bits are masked out; what remains must be exactly read,
    // write and execute for the owner, with nothing for group or others.
    QCOMPARE(folder.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(cacheFiles().size(), 1);
    // The cached name starts with a tilde and keeps the address's .png suffix.
    QVERIFY(cacheFiles().first().startsWith(QLatin1Char('~')));
    QVERIFY(cacheFiles().first().endsWith(QLatin1String(".png")));
    // No entry is left in the TMPDIR folder, hidden ones included.
    QCOMPARE(QDir(m_temp->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());

    // A path without a suffix still gets its dot.
    QVERIFY(AdWidget::CacheFile(address(QStringLiteral("/ads/banner"))).endsWith(QLatin1Char('.')));
}

void TestAds::failedFetchesKeepNothing_data()
{
    QTest::addColumn<QString>("url"); // with "SITE" for the stand-in's address
    QTest::addColumn<int>("status"); // the site's answer for the path
    QTest::addColumn<bool>("silent");
    QTest::addColumn<int>("requests"); // made to the site

    QTest::newRow("404") << "SITE/ads/bar.png" << 404 << false << 1;
    QTest::newRow("500") << "SITE/ads/bar.png" << 500 << false << 1;
    QTest::newRow("302 with the picture as its body") << "SITE/ads/bar.png" << 302 << false << 1;
    QTest::newRow("204") << "SITE/ads/bar.png" << 204 << false << 1;
    QTest::newRow("no answer") << "SITE/ads/bar.png" << 0 << true << 1;
    // The over-2 MiB row serves a file one byte over AdWidget::MaxPictureBytes; the ftp, file and
    // relative rows must not reach the site at all.
    QTest::newRow("over 2 MiB") << "SITE/ads/huge.png" << 0 << false << 1;
    QTest::newRow("ftp") << "ftp://127.0.0.1/ads/bar.png" << 0 << false << 0;
    QTest::newRow("file") << "file:///etc/passwd" << 0 << false << 0;
    QTest::newRow("relative") << "/ads/bar.png" << 0 << false << 0;
}

void TestAds::failedFetchesKeepNothing()
{
    QFETCH(QString, url);
    QFETCH(int, status);
    QFETCH(bool, silent);
    QFETCH(int, requests);
    // SITE becomes the site's base URL; rows without it keep their own address.
    url.replace(QLatin1String("SITE"), m_site->Url().toString());
    const QString path = QUrl(url).path();
    // The oversized file is served in every row but requested only by the row that names it.
    m_site->SetFile(QStringLiteral("/ads/huge.png"), QByteArray(AdWidget::MaxPictureBytes + 1, 'x'), "image/png");
    // The path's answer for this row is set from status and silent.
    m_site->pathKnobs[path] = { status, 0, silent };
    // A short fetch timeout lets the no-answer row end within the waits below.
    m_data->settings()->setValue(QStringLiteral("Connection/AdFetchTimeout"), 300);

    auto *window = new QMainWindow;
    auto *bar = new AdToolBar(window);
    window->addToolBar(Qt::BottomToolBarArea, bar);
    window->show();
    bar->setAd(MakeAd(url, 0));
    if (requests > 0)
        QTRY_COMPARE_WITH_TIMEOUT(requestsFor(path), requests, 5000);
    // The wait is twice the timeout value; then the thread pool must drain, and queued results get
    // 50 ms to arrive before the bar is checked.
    QTest::qWait(600);
    QVERIFY(QThreadPool::globalInstance()->waitForDone(5000));
    QTest::qWait(50);
    QVERIFY(!bar->isVisible());
    QCOMPARE(cacheFiles(), QStringList());
    QCOMPARE(requestsFor(path), requests);

    // The next showing tries again, and a good answer then shows.
    if (requests > 0 && path == QLatin1String("/ads/bar.png")) {
        // Without the knob the site serves the picture normally, so the second setAd must make one
        // more request and show the bar.
        m_site->pathKnobs.remove(path);
        bar->setAd(MakeAd(url, 0));
        QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible(), 5000);
        QCOMPARE(requestsFor(path), requests + 1);
    }
}

void TestAds::fetchTimeoutOfNothingIsClamped_data()
{
    QTest::addColumn<int>("timeout");
    QTest::newRow("0") << 0;
    QTest::newRow("negative") << -1000;
}

void TestAds::fetchTimeoutOfNothingIsClamped()
{
    QFETCH(int, timeout);
    m_data->settings()->setValue(QStringLiteral("Connection/AdFetchTimeout"), timeout);
    // With a 50 ms delay, a fetch that a zero or negative timeout ended at once would fail; the
    // picture must still load and be cached.
    m_site->pathKnobs[QStringLiteral("/ads/bar.png")].delay = 50;
    AdWidget widget(nullptr);
    QSignalSpy loaded(&widget, &AdWidget::adLoaded);
    widget.setAd(MakeAd(address(QStringLiteral("/ads/bar.png")), 0));
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 5000);
    QCOMPARE(cacheFiles().size(), 1);
}

void TestAds::oversizedPictureIsNotShown()
{
    // A picture 2049 x 8 px.
    m_site->SetFile(QStringLiteral("/ads/wide.png"), BannerPng(QSize(2049, 8)), "image/png");
    AdWidget widget(nullptr);
    QSignalSpy loaded(&widget, &AdWidget::adLoaded);
    widget.setAd(MakeAd(address(QStringLiteral("/ads/wide.png")), 0));
    // The fetch succeeds and leaves a cache file, so it is the picture's dimensions that keep it
    // from showing.
    QTRY_COMPARE_WITH_TIMEOUT(cacheFiles().size(), 1, 5000);
    QVERIFY(QThreadPool::globalInstance()->waitForDone(5000));
    QTest::qWait(100);
    // No adLoaded, no IsLoaded, and no picture label is created.
    QCOMPARE(loaded.count(), 0);
    QVERIFY(!widget.IsLoaded());
    QVERIFY(!widget.findChild<QLabel *>());
}

void TestAds::deletedMidFetch()
{
    // The 200 ms delay keeps the answer pending when the widget is deleted.
    m_site->pathKnobs[QStringLiteral("/ads/bar.png")].delay = 200;
    QPointer<AdWidget> widget = new AdWidget(nullptr);
    widget->setAd(MakeAd(address(QStringLiteral("/ads/bar.png")), 0));
    QTRY_COMPARE_WITH_TIMEOUT(requestsFor(QStringLiteral("/ads/bar.png")), 1, 5000);
    delete widget;
    // The fetch finishes on its own and keeps the picture for next time.
    QTRY_COMPARE_WITH_TIMEOUT(cacheFiles().size(), 1, 5000);
    // The pool is drained here so that the fetch does not run on into cleanup.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(5000));
}

void TestAds::overlappingAdsFetchOneAtATime()
{
    // The first fetch is held 300 ms so the next ads arrive while it runs.
    m_site->pathKnobs[QStringLiteral("/ads/bar.png")].delay = 300;
    AdWidget widget(nullptr);
    QSignalSpy loaded(&widget, &AdWidget::adLoaded);
    widget.setAd(MakeAd(address(QStringLiteral("/ads/bar.png")), 0));
    QTRY_COMPARE_WITH_TIMEOUT(requestsFor(QStringLiteral("/ads/bar.png")), 1, 5000);
    widget.setAd(MakeAd(address(QStringLiteral("/ads/pop.gif")), 1));
    // The same address twice in a row.
    widget.setAd(MakeAd(address(QStringLiteral("/ads/pop.gif")), 1));
    QTest::qWait(100);
    // The second address waits for the first fetch.
    QCOMPARE(requestsFor(QStringLiteral("/ads/pop.gif")), 0);

    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 5000);
    // Two requests in all: the repeated pop.gif ad did not add a third.
    QCOMPARE(m_site->requestLines.size(), 2);
    QCOMPARE(requestsFor(QStringLiteral("/ads/pop.gif")), 1);
    // The widget ends on the last ad given, the animation.
    QVERIFY(widget.findChild<QLabel *>()->movie());
}

void TestAds::clicksOpenTheAdPage()
{
    AdWidget still(nullptr);
    QSignalSpy loaded(&still, &AdWidget::adLoaded);
    still.setAd(MakeAd(address(QStringLiteral("/ads/bar.png")), 0));
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 5000);
    still.show();
    // A right click opens nothing.
    QTest::mouseClick(&still, Qt::RightButton);
    QCOMPARE(m_urls->urls.size(), 0);
    QTest::mouseClick(&still, Qt::LeftButton);
    QCOMPARE(m_urls->urls.size(), 1);
    // The left click opens the site's click.php with the ad's id, not the picture's address.
    QCOMPARE(m_urls->urls.first(), QUrl(address(QStringLiteral("/click.php?id=4321"))));

    AdWidget hidden(nullptr);
    // Type 2 is never fetched or shown, so a click on it opens nothing either.
    hidden.setAd(MakeAd(address(QStringLiteral("/ads/bar.png")), 2));
    hidden.show();
    QTest::mouseClick(&hidden, Qt::LeftButton);
    QCOMPARE(m_urls->urls.size(), 1);
}

namespace {
// The argument that makes main run FetchThenEndProgram instead of the tests.
const char FetchThenEnd[] = "--fetch-then-end";

// Run as a process of its own: starts fetching the ad at `address` and ends
// the program while the answer is still awaited.
int FetchThenEndProgram(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Zevra"));
    AdWidget widget(nullptr);
    widget.setAd(MakeAd(QString::fromLocal8Bit(argv[2]), 0));
    // The event loop runs 300 ms, long enough for the fetch to start; then the function returns
    // with it unanswered, and the widget and application are destroyed while the fetch still
    // waits.
    QTest::qWait(300);
    return 0;
}
} // namespace

// With exactly two arguments and the first being the flag, the binary runs as the child; otherwise
// it runs the test class as usual.
int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], FetchThenEnd) == 0)
        return FetchThenEndProgram(argc, argv);
    QTEST_MAIN_IMPL(TestAds)
}
#include "tst_ads.moc"

void TestAds::programEndsWithAFetchUnderWay()
{
    // A site that takes the connection and never answers: the program's end
    // comes while the fetch waits, and must not wait for ever.
    QTcpServer silent;
    // The server listens but never takes a connection from its queue or answers, so the child's
    // request gets no reply.
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    ProgramSandbox sandbox;
    QVERIFY(QDir().mkpath(QFileInfo(sandbox.settingsFile()).path()));
    QSettings settings(sandbox.settingsFile(), QSettings::IniFormat);
    // The timeout goes into the sandbox's settings file, and sync puts it on disk before the child
    // starts.
    settings.setValue(QStringLiteral("Connection/AdFetchTimeout"), 1000);
    settings.sync();

    QProcess program;
    program.setProcessEnvironment(sandbox.environment());
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QCoreApplication::applicationFilePath(),
        { QLatin1String(FetchThenEnd), QStringLiteral("http://127.0.0.1:%1/ads/bar.png").arg(silent.serverPort()) });
    QVERIFY(program.waitForStarted(10000));
    // Twenty seconds is far beyond the timeout value of 1000 plus the child's 300 ms run; a child
    // still alive then is killed so that no process outlives the test, and the test fails.
    const bool ended = program.waitForFinished(20000);
    if (!ended) {
        program.kill();
        program.waitForFinished(5000);
    }
    QVERIFY2(ended, "the program still waited for its ad fetch");
    // It must also end normally with code 0, not by a crash.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

void TestAds::animationDecodesItsFramesOnce()
{
    AdWidget widget(nullptr);
    widget.setAd(MakeAd(address(QStringLiteral("/ads/pop.gif")), 1));
    QTRY_VERIFY_WITH_TIMEOUT(widget.IsLoaded(), 5000);
    QMovie *movie = widget.findChild<QLabel *>()->movie();
    QSignalSpy frames(movie, &QMovie::frameChanged);
    // PopupGif makes four frames, so last is 3.
    const int last = movie->frameCount() - 1;
    QVERIFY(last > 0);
    // By now every frame has been decoded at least once.
    QTRY_VERIFY_WITH_TIMEOUT(frames.contains({ last }), 5000);

    // Once every frame has been shown, the rounds that follow come from
    // memory: without its file the animation goes on.
    QVERIFY(QFile::remove(AdWidget::CacheFile(address(QStringLiteral("/ads/pop.gif")))));
    frames.clear();
    // Frames 0 and 1 come again after the file is gone, so they are played from memory.
    QTRY_VERIFY_WITH_TIMEOUT(frames.contains({ 0 }) && frames.contains({ 1 }), 5000);
    QCOMPARE(movie->state(), QMovie::Running);
}

void TestAds::hiddenAnimationRests()
{
    AdsPopup popup(nullptr);
    popup.setAd(MakeAd(address(QStringLiteral("/ads/pop.gif")), 1));
    QTRY_VERIFY_WITH_TIMEOUT(popup.isVisible(), 5000);
    QMovie *movie = popup.findChild<QLabel *>()->movie();
    QCOMPARE(movie->state(), QMovie::Running);

    // Closed, it shows nothing and takes no frame; shown again, it goes on
    // where it was.
    popup.close();
    // Closing pauses the movie rather than stopping it.
    QCOMPARE(movie->state(), QMovie::Paused);
    const int frame = movie->currentFrameNumber();
    popup.show();
    QCOMPARE(movie->state(), QMovie::Running);
    // The frame number is unchanged across the pause.
    QCOMPARE(movie->currentFrameNumber(), frame);
}
