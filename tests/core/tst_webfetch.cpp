// The one web fetch: what it hands back whole, and every way a server can
// fail it, each given up within its bounds and told without the address.
#include "core/WebFetch.h"
#include "standin/StandinWebSite.h"
#include "support/ClosedPort.h"
#include "support/PackedZeros.h"
#include "support/PeakMemory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>

#include <time.h>

namespace {
using Failure = WebFetch::Failure;
using Page = StandinFeedPages::Page;
using HeaderEnd = StandinFeedPages::HeaderEnd;
using Framing = StandinFeedPages::Framing;

const qint64 MiB = 1024 * 1024;

// The processor time the whole process has used, in seconds.
double ProcessCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

int ThreadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}
} // namespace

Q_DECLARE_METATYPE(StandinFeedPages::Page)
Q_DECLARE_METATYPE(StandinFeedPages::HeaderEnd)
Q_DECLARE_METATYPE(StandinFeedPages::Framing)

class WebFetchTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void answerArrivesWhole_data();
    void answerArrivesWhole();
    void postSendsItsBody();
    void plainHttpGoesThroughAnHttpProxy();
    void failures_data();
    void failures();
    void heldMemoryStaysUnderTheCap_data();
    void heldMemoryStaysUnderTheCap();
    void endlessHeaderLeavesNothingRunning_data();
    void endlessHeaderLeavesNothingRunning();

private:
    std::unique_ptr<StandinWebSite> site;
};

void WebFetchTest::init()
{
    site = std::make_unique<StandinWebSite>();
    QVERIFY(site->Listen() != 0);
}

void WebFetchTest::cleanup()
{
    site.reset();
}

void WebFetchTest::answerArrivesWhole_data()
{
    QTest::addColumn<bool>("sink");
    QTest::addColumn<Framing>("framing");
    QTest::newRow("into the body") << false << Framing::Length;
    QTest::newRow("into a sink") << true << Framing::Length;
    QTest::newRow("in chunks") << false << Framing::Chunks;
    QTest::newRow("up to the close, into a sink") << true << Framing::Close;
}

void WebFetchTest::answerArrivesWhole()
{
    QFETCH(bool, sink);
    QFETCH(Framing, framing);
    // Big enough to come in many pieces; the redirect's own body is no part
    // of the answer.
    QByteArray content;
    for (int line = 0; content.size() < 300000; ++line)
        content += "line " + QByteArray::number(line) + '\n';
    site->feeds.Set("/start", { 302, { "Location: /page" }, "not the page", 0 });
    Page page { 200, {}, content, 0 };
    page.framing = framing;
    site->feeds.Set("/page", page);

    QByteArray pieces;
    qint64 lastDone = -1;
    qint64 lastTotal = -1;
    WebFetch fetch(QUrl(site->Url().toString() + "/start"));
    fetch.Stall(2000).Deadline(5000).Cap(content.size()).Redirects(1).OnProgress([&](qint64 done, qint64 total) {
        lastDone = done;
        lastTotal = total;
    });
    if (sink) {
        fetch.Into([&](const QByteArray &piece) {
            pieces += piece;
            return true;
        });
    }
    const WebFetch::Result result = fetch.Get();
    QVERIFY2(result.Ok(), qPrintable(result.why));
    QCOMPARE(result.status, 200);
    QCOMPARE(result.received, qint64(content.size()));
    QCOMPARE(lastDone, qint64(content.size()));
    QCOMPARE(lastTotal, qint64(content.size()));
    if (sink) {
        QVERIFY(result.body.isEmpty());
        QCOMPARE(pieces, content);
    } else {
        QCOMPARE(result.body, content);
    }
    QCOMPARE(site->feeds.requests.size(), 2);
}

void WebFetchTest::postSendsItsBody()
{
    const QByteArray body(200000, 'b');
    // What the upload moved, not the answer's download.
    QList<qint64> totals;
    const WebFetch::Result result = WebFetch(QUrl(site->Url().toString() + "/crash"))
                                        .Deadline(5000)
                                        .OnProgress([&](qint64, qint64 total) { totals << total; })
                                        .Post(body, "application/x-test");
    QVERIFY2(result.Ok(), qPrintable(result.why));
    QCOMPARE(result.body, QByteArray("OK"));
    QCOMPARE(site->crashUploads.size(), 1);
    QCOMPARE(site->crashUploads.first().contentType, QByteArray("application/x-test"));
    QCOMPARE(site->crashUploads.first().body, body);
    QVERIFY(!totals.isEmpty());
    for (const qint64 total : qAsConst(totals))
        QVERIFY2(total == 0 || total == body.size(), qPrintable(QString::number(total)));
}

void WebFetchTest::plainHttpGoesThroughAnHttpProxy()
{
    // The stand-in site plays the proxy: it is asked for the whole address.
    site->feeds.Set("/page", { 200, {}, "the page", 0 });
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", site->Url().port()));
    const auto noProxy = qScopeGuard([] { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); });
    const WebFetch::Result result = WebFetch(QUrl("http://far.example/page?a=1")).Deadline(5000).Get();
    QVERIFY2(result.Ok(), qPrintable(result.why));
    QCOMPARE(result.body, QByteArray("the page"));
    QCOMPARE(site->feeds.requests.size(), 1);
    QCOMPARE(site->feeds.requests.first().target, QByteArray("http://far.example/page?a=1"));
    QCOMPARE(site->feeds.requests.first().host, QByteArray("far.example"));
}

void WebFetchTest::failures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("failure");
    QTest::addColumn<int>("requests"); // that reached the site

    QTest::newRow("status 500") << "500" << int(Failure::Status) << 1;
    QTest::newRow("a redirect, not followed") << "302" << int(Failure::Status) << 1;
    QTest::newRow("203 where only 200 counts") << "203" << int(Failure::Status) << 1;
    QTest::newRow("refused port") << "refused" << int(Failure::Network) << 0;
    QTest::newRow("silent site, deadline") << "silent" << int(Failure::TooSlow) << 1;
    QTest::newRow("silent site, stall only") << "silent stall" << int(Failure::Stalled) << 1;
    QTest::newRow("dripping within the stall, past the deadline") << "drip" << int(Failure::TooSlow) << 1;
    QTest::newRow("dripping slower than the stall") << "slow drip" << int(Failure::Stalled) << 1;
    QTest::newRow("over the cap") << "big" << int(Failure::TooLarge) << 1;
    // The redirect's body is not kept, yet counts.
    QTest::newRow("a followed redirect over the cap") << "big redirect" << int(Failure::TooLarge) << 1;
    QTest::newRow("a header over its cap") << "long header" << int(Failure::TooLarge) << 1;
    QTest::newRow("a header dripping past the deadline") << "slow header" << int(Failure::TooSlow) << 1;
    QTest::newRow("cut off before its length") << "cut" << int(Failure::Network) << 1;
    QTest::newRow("an endless error page") << "endless 500" << int(Failure::Status) << 1;
    QTest::newRow("endless redirects") << "loop" << int(Failure::Redirect) << 3;
    QTest::newRow("a redirect without a target") << "no target" << int(Failure::Redirect) << 1;
    QTest::newRow("a redirect to an empty target") << "empty target" << int(Failure::Redirect) << 1;
    QTest::newRow("redirect to a file") << "to file" << int(Failure::Redirect) << 1;
    QTest::newRow("a file address") << "file" << int(Failure::Address) << 0;
    QTest::newRow("the sink refuses") << "sink" << int(Failure::NotStored) << 1;
}

void WebFetchTest::failures()
{
    QFETCH(QString, fault);
    QFETCH(int, failure);
    QFETCH(int, requests);
    // Every address carries a secret, which no failure may tell.
    const QString secret = "guid=SECRET";
    QString address = site->Url().toString() + "/page?" + secret;
    const QByteArray content(1000, 'x');
    site->feeds.Set("/page", { 200, {}, content, 0 });
    WebFetch fetch(address);
    fetch.Stall(1000).Deadline(3000).Cap(content.size());

    QTemporaryDir files;
    if (fault == "500" || fault == "302" || fault == "203")
        site->feeds.Set("/page", { fault.toInt(), { "Location: /other" }, content, 0 });
    if (fault == "203")
        fetch.Accept(200, 200);
    if (fault == "refused")
        fetch = WebFetch(QString("http://127.0.0.1:%1/page?%2").arg(ClosedPort()).arg(secret)).Deadline(3000);
    if (fault.startsWith("silent"))
        site->silent = true;
    if (fault == "silent")
        fetch.Deadline(300);
    if (fault == "silent stall")
        fetch.Deadline(0).Stall(300);
    if (fault == "drip") {
        site->feeds.dripBytes = 10;
        site->feeds.dripIntervalMs = 20;
        fetch.Stall(300).Deadline(500);
    }
    if (fault == "slow drip") {
        site->feeds.dripBytes = 10;
        site->feeds.dripIntervalMs = 500;
        fetch.Stall(150);
    }
    if (fault == "big")
        fetch.Cap(content.size() - 1);
    if (fault == "big redirect") {
        site->feeds.Set("/page", { 302, { "Location: /other" }, {}, MiB });
        site->feeds.Set("/other", { 200, {}, content, 0 });
        fetch.Redirects(1);
    }
    if (fault == "long header" || fault == "slow header")
        site->feeds.Set("/page", { 200, { "X-Long: " + QByteArray(WebFetch::MaxHeaderBytes, 'h') }, content, 0 });
    if (fault == "slow header") {
        site->feeds.dripBytes = 10;
        site->feeds.dripIntervalMs = 20;
        fetch.Stall(300).Deadline(500);
    }
    if (fault == "cut") {
        site->SetPage("/file", content);
        site->cutAfter = 10;
        fetch = WebFetch(site->Url().toString() + "/file?" + secret).Deadline(3000);
    }
    if (fault == "endless 500")
        site->feeds.Set("/page", { 500, {}, content, 0, true });
    if (fault == "no target" || fault == "empty target") {
        const QList<QByteArray> location
            = fault == "empty target" ? QList<QByteArray> { "Location: " } : QList<QByteArray>();
        site->feeds.Set("/page", { 302, location, {}, 0 });
        fetch.Redirects(2);
    }
    if (fault == "loop") {
        site->feeds.Set("/page", { 302, { "Location: /page?" + secret.toLatin1() }, {}, 0 });
        fetch.Redirects(2);
    }
    if (fault == "to file") {
        const QByteArray file = QUrl::fromLocalFile(files.filePath("page")).toEncoded();
        site->feeds.Set("/page", { 302, { "Location: " + file }, {}, 0 });
        fetch.Redirects(2);
    }
    if (fault == "file")
        fetch = WebFetch(QUrl::fromLocalFile(files.filePath("page")));
    if (fault == "sink")
        fetch.Into([](const QByteArray &) { return false; });

    QElapsedTimer timer;
    timer.start();
    const WebFetch::Result result = fetch.Get();
    QVERIFY2(timer.elapsed() < 2500, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(int(result.failure), failure);
    QVERIFY(!result.Ok());
    QVERIFY(result.body.isEmpty());
    QVERIFY(!result.why.isEmpty());
    QVERIFY2(!result.why.contains("SECRET"), qPrintable(result.why));
    if (fault == "long header")
        QVERIFY2(result.why.contains("header larger than"), qPrintable(result.why));
    QCOMPARE(site->requestLines.size(), requests);
}

void WebFetchTest::heldMemoryStaysUnderTheCap_data()
{
    QTest::addColumn<Page>("page");
    QTest::addColumn<int>("failure");
    const QByteArray packed = PackedZeros(256);
    QVERIFY(!packed.isEmpty());
    // Taken as it came: nothing is unpacked, so it is well under the cap.
    QTest::newRow("a packed page that unpacks to 256 MiB")
        << Page { 200, { "Content-Encoding: gzip" }, packed, 0 } << int(Failure::None);
    QTest::newRow("an endless page") << Page { 200, {}, QByteArray(65536, 'x'), 0, true } << int(Failure::TooLarge);
    QTest::newRow("an endless error page") << Page { 500, {}, QByteArray(65536, 'x'), 0, true } << int(Failure::Status);
}

void WebFetchTest::heldMemoryStaysUnderTheCap()
{
    QFETCH(Page, page);
    QFETCH(int, failure);
    const qint64 cap = 16 * MiB;
    // Room for Qt's own buffers and pieces on their way beside the cap.
    const qint64 slack = 8 * MiB;
    site->feeds.Set("/page", page);
    const bool measured = PeakIsHeld && ResetPeakMemory();
    if (PeakIsHeld && !measured)
        qWarning("The kernel does not let the peak memory be reset: it is not measured");
    const qint64 before = PeakMemory();

    // The fetch waits on a thread of its own while the site sends from this
    // one, as fast as the connection takes it: a site on another machine is
    // not held up by the program's own wait either.
    WebFetch::Result result;
    const QUrl address(site->Url().toString() + "/page");
    std::unique_ptr<QThread> worker(
        QThread::create([&] { result = WebFetch(address).Deadline(10000).Cap(cap).Get(); }));
    QEventLoop loop;
    connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    QVERIFY(worker->wait(30000));
    const qint64 held = PeakMemory() - before;
    if (measured)
        QVERIFY2(held < cap + slack, qPrintable(QString("%1 MiB").arg(held / MiB)));
    QCOMPARE(int(result.failure), failure);
    if (result.Ok())
        QCOMPARE(result.body, page.body);
}

void WebFetchTest::endlessHeaderLeavesNothingRunning_data()
{
    QTest::addColumn<HeaderEnd>("headerEnd");
    QTest::newRow("an endless header line") << HeaderEnd::NeverInOneLine;
    QTest::newRow("endless header lines") << HeaderEnd::NeverInLines;
}

void WebFetchTest::endlessHeaderLeavesNothingRunning()
{
    QFETCH(HeaderEnd, headerEnd);
    Page page;
    page.headerEnd = headerEnd;
    site->feeds.Set("/page", page);
    const int threads = ThreadCount();
    const int deadline = 1000;

    QElapsedTimer timer;
    timer.start();
    const WebFetch::Result result
        = WebFetch(QUrl(site->Url().toString() + "/page")).Stall(1000).Deadline(deadline).Cap(MiB).Get();
    const qint64 elapsed = timer.elapsed();
    QVERIFY2(elapsed < deadline + 1000, qPrintable(QString("%1 ms").arg(elapsed)));
    QCOMPARE(int(result.failure), int(Failure::TooLarge));
    QVERIFY2(result.why.contains("header"), qPrintable(result.why));
    QCOMPARE(result.status, 0);

    // Nothing reads on after the fetch: the site, sending from this thread,
    // sees the connection gone and stops, and no thread is left busy.
    const double cpuBefore = ProcessCpuSeconds();
    QTest::qWait(2000);
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    QVERIFY2(cpu < 0.5, qPrintable(QString("%1 s of processor time while idle").arg(cpu)));
    QVERIFY2(ThreadCount() <= threads, qPrintable(QString("%1 threads, %2 before").arg(ThreadCount()).arg(threads)));
}

QTEST_GUILESS_MAIN(WebFetchTest)
#include "tst_webfetch.moc"
