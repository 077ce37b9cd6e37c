// The one web fetch: what it hands back whole, and every way a server can
// fail it, each given up within its bounds and told without the address.
#include "core/WebFetch.h"
#include "standin/StandinWebSite.h"
#include "support/ClosedPort.h"
#include "support/PackedZeros.h"
#include "support/PeakMemory.h"
#include "support/RawWebSite.h"
#include "support/SilentPort.h"
#include "support/StalledLookup.h"
#include "support/TestCertificates.h"
#include "support/TunnelProxy.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>

#include <time.h>

namespace {
using Failure = WebFetch::Failure;
using Page = StandinFeedPages::Page;
using HeaderEnd = StandinFeedPages::HeaderEnd;
using Framing = StandinFeedPages::Framing;

// One mebibyte, 1048576 bytes; the caps below are counted in it, so 16 * MiB is 16777216 bytes.
const qint64 MiB = 1024 * 1024;

// The processor time the whole process has used, in seconds.
double ProcessCpuSeconds()
{
    // Zeroed first, so if clock_gettime fails the function reads zero seconds rather than
    // uninitialised fields.
    timespec now {};
    // This clock counts processor time across every thread of the process and does not advance
    // while they sleep, so an idle wait adds almost nothing to it.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    // Seconds and nanoseconds joined into one number: 2 s and 500000000 ns give 2.5.
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The number of threads in the process, one entry per thread under /proc/self/task on Linux; an
// unreadable directory gives 0.
int ThreadCount()
{
    // Dirs with NoDotAndDotDot leaves out "." and "..", so they are not counted as threads.
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// Builds a raw HTTP/1.1 answer byte for byte: the status line, each field ended by CR LF, an empty
// line, then the body as given. No length is added, so the fields alone decide the framing. For
// example, Answer("200 OK", { "Content-Length: 2" }, "ok") gives "HTTP/1.1 200
// OK\r\nContent-Length: 2\r\n\r\nok".
QByteArray Answer(const QByteArray &status, const QList<QByteArray> &fields, const QByteArray &body)
{
    QByteArray answer = "HTTP/1.1 " + status + "\r\n";
    for (const QByteArray &field : fields)
        answer += field + "\r\n";
    return answer + "\r\n" + body;
}

QByteArray Md5(const QByteArray &text)
{
    // Digest hashes are compared as lowercase hex text, which is what toHex gives.
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// The value of a field in a request's header.
QByteArray Field(const QByteArray &header, const QByteArray &name)
{
    // Splitting on LF leaves each line's CR at its end; trimmed() drops it. The name is matched
    // without regard to case and must be followed at once by the colon. The first line that
    // matches wins.
    for (const QByteArray &line : header.split('\n')) {
        if (line.toLower().startsWith(name.toLower() + ':'))
            return line.mid(name.size() + 1).trimmed();
    }
    // A null array when no line carries the name, and the credentials test counts that as a
    // request sent without credentials.
    return QByteArray();
}

// Whether `authorization` answers a Digest challenge of `realm` and `nonce`
// with `user` and `password` for `method`, checking the response itself.
bool AnswersDigest(const QByteArray &authorization, const QByteArray &method, const QByteArray &user,
    const QByteArray &password, const QByteArray &realm, const QByteArray &nonce)
{
    // "Digest " is 7 bytes, which is why the items are read from mid(7).
    if (!authorization.startsWith("Digest "))
        return false;
    QHash<QByteArray, QByteArray> items;
    for (QByteArray item : authorization.mid(7).split(',')) {
        item = item.trimmed();
        const int equals = item.indexOf('=');
        // Each item is split at its first '='; the value loses its quotes only when it both starts
        // and ends with one.
        QByteArray value = item.mid(equals + 1);
        if (value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        items.insert(item.left(equals), value);
    }
    // The response is rebuilt in the qop form: MD5 of user:realm:password, MD5 of method:uri, then
    // MD5 of first:nonce:nc:cnonce:qop:second. The uri, nc, cnonce and qop are taken from the
    // client's own header.
    const QByteArray first = Md5(user + ':' + realm + ':' + password);
    const QByteArray second = Md5(method + ':' + items.value("uri"));
    const QByteArray expected = Md5(first + ':' + nonce + ':' + items.value("nc") + ':' + items.value("cnonce") + ':'
        + items.value("qop") + ':' + second);
    // The username and the nonce the client echoed are checked too, so a correct hash over the
    // wrong nonce or name still fails.
    return items.value("username") == user && items.value("nonce") == nonce && items.value("response") == expected;
}

// The names of the cookies `jar` would send to the loopback site on `port`,
// over http and over https, and to another address of numbers.
QStringList CookieNames(const QNetworkCookieJar &jar, int port)
{
    QStringList names;
    for (const QString &address : { QString("http://127.0.0.1:%1/").arg(port),
             QString("https://127.0.0.1:%1/").arg(port), QString("http://10.0.0.1/") }) {
        for (const QNetworkCookie &cookie : jar.cookiesForUrl(QUrl(address))) {
            if (!names.contains(QString::fromLatin1(cookie.name())))
                names << QString::fromLatin1(cookie.name());
        }
    }
    names.sort();
    return names;
}

// A jar whose cookies a test may set and count, up front filled with
// `count` cookies of another site, the oldest first.
class Jar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::allCookies;

    // Fills the jar with cookies named o0 to o(count-1) on other.test. setAllCookies replaces
    // whatever the jar held before, and count 0 leaves it empty.
    explicit Jar(int count)
    {
        QList<QNetworkCookie> cookies;
        for (int i = 0; i < count; ++i) {
            QNetworkCookie cookie("o" + QByteArray::number(i), "v");
            cookie.setDomain("other.test");
            cookie.setPath("/");
            cookies << cookie;
        }
        setAllCookies(cookies);
    }

    // Looks a cookie up by name alone, on any domain.
    bool Holds(const QByteArray &name) const
    {
        const QList<QNetworkCookie> cookies = allCookies();
        return std::any_of(cookies.cbegin(), cookies.cend(), [&](const QNetworkCookie &c) { return c.name() == name; });
    }
};
} // namespace

// These types must be declared metatypes before they can serve as QTest data columns and be read
// back with QFETCH.
Q_DECLARE_METATYPE(StandinFeedPages::Page)
Q_DECLARE_METATYPE(StandinFeedPages::HeaderEnd)
Q_DECLARE_METATYPE(StandinFeedPages::Framing)
Q_DECLARE_METATYPE(RawWebSite::End)
Q_DECLARE_METATYPE(TestCertificates::Kind)

class WebFetchTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls initTestCase once, and init and cleanup around every row of every test
    // function. Each pair named with _data supplies the rows for the function of the same name.
    void initTestCase();
    void init();
    void cleanup();

    void answerArrivesWhole_data();
    void answerArrivesWhole();
    void postSendsItsBody();
    void proxyTakesEveryFetch_data();
    void proxyTakesEveryFetch();
    void failures_data();
    void failures();
    void heldMemoryStaysUnderTheCap_data();
    void heldMemoryStaysUnderTheCap();
    void endlessHeaderLeavesNothingRunning_data();
    void endlessHeaderLeavesNothingRunning();
    void framing_data();
    void framing();
    void everyAnswerCutShortFails();
    void tls_data();
    void tls();
    void credentials_data();
    void credentials();
    void postRedirected_data();
    void postRedirected();
    void cookiesTaken_data();
    void cookiesTaken();
    void cookieOfARedirectKeptInAFullJar();
    void connectionClosesOnReturn();
    void connectionThatNeverCompletesStalls();
    void lookupThatNeverAnswers_data();
    void lookupThatNeverAnswers();

private:
    std::unique_ptr<StandinWebSite> site;
    TestCertificates certificates;
    // TLS and credentials rows check this flag, so a failed Make fails those rows alone and the
    // rest of the run still proceeds.
    bool certificatesMade = false;
};

void WebFetchTest::initTestCase()
{
    certificatesMade = certificates.Make();
}

void WebFetchTest::init()
{
    // The row fails at once if the site gets no port, as Listen then returns 0.
    site = std::make_unique<StandinWebSite>();
    QVERIFY(site->Listen() != 0);
}

void WebFetchTest::cleanup()
{
    // The site is torn down first. Then the trusted authority file and the application proxy are
    // reset, because tls, credentials and proxy rows change them for the whole process and would
    // otherwise sway the rows that follow.
    site.reset();
    WebFetch::TrustAuthorities(QString());
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

void WebFetchTest::answerArrivesWhole_data()
{
    // When sink is true, the body is handed piece by piece to the Into callback instead of being
    // kept in result.body.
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
    // Numbered lines are appended until the content passes 300000 bytes, so every line is distinct
    // and a piece lost or repeated would show in the comparison.
    for (int line = 0; content.size() < 300000; ++line)
        content += "line " + QByteArray::number(line) + '\n';
    site->feeds.Set("/start", { 302, { "Location: /page" }, "not the page", 0 });
    Page page { 200, {}, content, 0 };
    // The page is sent once with a length field, once in chunks, and once up to the close,
    // depending on the row.
    page.framing = framing;
    site->feeds.Set("/page", page);

    QByteArray pieces;
    qint64 lastDone = -1;
    qint64 lastTotal = -1;
    WebFetch fetch(QUrl(site->Url().toString() + "/start"));
    // The cap is exactly the page's size, so one byte more of the page would end the fetch.
    // Redirects(1) allows the single hop from /start to /page.
    fetch.Stall(2000).Deadline(5000).Cap(content.size()).Redirects(1).OnProgress([&](qint64 done, qint64 total) {
        lastDone = done;
        lastTotal = total;
    });
    if (sink) {
        fetch.Into([&](const QByteArray &piece) {
            pieces += piece;
            // Returning true lets the fetch go on; the failures test shows that false ends it with
            // NotStored.
            return true;
        });
    }
    const WebFetch::Result result = fetch.Get();
    QVERIFY2(result.Ok(), qPrintable(result.why));
    QCOMPARE(result.status, 200);
    QCOMPARE(result.received, qint64(content.size()));
    // The last progress report must give done and total both equal to the size in every row, even
    // when the page is chunked or read up to the close with no length field.
    QCOMPARE(lastDone, qint64(content.size()));
    QCOMPARE(lastTotal, qint64(content.size()));
    if (sink) {
        // With a sink, nothing is kept in the result; every byte went through the callback.
        QVERIFY(result.body.isEmpty());
        QCOMPARE(pieces, content);
    } else {
        QCOMPARE(result.body, content);
    }
    // Exactly two requests: the redirect and the page.
    QCOMPARE(site->feeds.requests.size(), 2);
}

void WebFetchTest::postSendsItsBody()
{
    // 200000 bytes, large enough that the upload cannot go in a single write.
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
    // Every total reported is 0 or the upload's 200000 bytes, never the 2 bytes of the "OK"
    // answer.
    for (const qint64 total : qAsConst(totals))
        QVERIFY2(total == 0 || total == body.size(), qPrintable(QString::number(total)));
}

void WebFetchTest::proxyTakesEveryFetch_data()
{
    QTest::addColumn<QString>("host"); // of the address asked
    QTest::addColumn<bool>("proxySet"); // in the settings
    QTest::addColumn<QByteArray>("environment"); // a variable set meanwhile, "name=value"
    QTest::addColumn<bool>("proxied");
    // The proxy in the settings takes any other host, whatever NO_PROXY or no_proxy says, as these
    // two rows expect.
    QTest::newRow("a far host") << "far.test" << true << QByteArray() << true;
    QTest::newRow("a far host, NO_PROXY=*") << "far.test" << true << QByteArray("NO_PROXY=*") << true;
    QTest::newRow("a far host, no_proxy naming it") << "far.test" << true << QByteArray("no_proxy=far.test") << true;
    // Only the loopback address and the bare name localhost skip the proxy; a longer name that
    // begins with "localhost." is still sent through it.
    QTest::newRow("a name that begins with localhost.") << "localhost.example.test" << true << QByteArray() << true;
    QTest::newRow("the loopback address") << "127.0.0.1" << true << QByteArray() << false;
    QTest::newRow("localhost") << "localhost" << true << QByteArray() << false;
    // The site itself would be the proxy the environment names.
    QTest::newRow("none set, one in the environment")
        << "127.0.0.1" << false << QByteArray("http_proxy=http://127.0.0.1:%1") << false;
}

void WebFetchTest::proxyTakesEveryFetch()
{
    QFETCH(QString, host);
    QFETCH(bool, proxySet);
    QFETCH(QByteArray, environment);
    QFETCH(bool, proxied);
    // The stand-in site plays the proxy too: a proxy is asked for the whole
    // address.
    const int port = site->Url().port();
    site->feeds.Set("/page", { 200, {}, "the page", 0 });
    if (proxySet)
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", quint16(port)));
    // The variable's name is the text before '='. An empty environment column gives -1 from
    // indexOf and an empty name, and then no variable is touched.
    const QByteArray name = environment.left(environment.indexOf('='));
    // The old value, and whether the variable was set at all, are captured before the change. The
    // guard puts them back when the function leaves, even when a QVERIFY returns early, so the
    // environment does not carry over to later rows.
    const auto restore = qScopeGuard([name, old = qgetenv(name.constData()), was = qEnvironmentVariableIsSet(name)] {
        if (was)
            qputenv(name.constData(), old);
        else if (!name.isEmpty())
            qunsetenv(name.constData());
    });
    if (!name.isEmpty())
        qputenv(name.constData(), QString(environment.mid(name.size() + 1)).arg(port).toLatin1());

    // The query is part of the address, so a proxied target must carry it too.
    const QString address = QString("http://%1:%2/page?a=1").arg(host).arg(port);
    const WebFetch::Result result = WebFetch(address).Deadline(5000).Get();
    QVERIFY2(result.Ok(), qPrintable(result.why));
    QCOMPARE(result.body, QByteArray("the page"));
    QCOMPARE(site->feeds.requests.size(), 1);
    // Through a proxy, the request line holds the full encoded address; sent directly, it holds
    // only the path and query, "/page?a=1".
    QCOMPARE(site->feeds.requests.first().target, proxied ? QUrl(address).toEncoded() : QByteArray("/page?a=1"));
}

void WebFetchTest::failures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("failure");
    QTest::addColumn<int>("requests"); // that reached the site

    // The requests column counts the requests that reached the site. The refused and file rows
    // never reach it, and the loop row makes three: the first request and the two redirects
    // allowed.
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
    // These defaults are the baseline; each row below changes only what it needs. The cap equals
    // the 1000-byte body, so the plain page would just fit.
    fetch.Stall(1000).Deadline(3000).Cap(content.size());

    // The directory is made but "page" in it is never created; it only supplies a local file
    // address.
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
        // 10 bytes every 20 ms is 500 bytes a second, so the 1000-byte body alone needs about 2 s.
        // Each 20 ms gap is well within the 300 ms stall, so it is the 500 ms deadline that ends
        // the fetch.
        fetch.Stall(300).Deadline(500);
    }
    if (fault == "slow drip") {
        site->feeds.dripBytes = 10;
        site->feeds.dripIntervalMs = 500;
        // With 500 ms between drips, the 150 ms stall runs out before the second piece arrives.
        fetch.Stall(150);
    }
    if (fault == "big")
        fetch.Cap(content.size() - 1);
    if (fault == "big redirect") {
        site->feeds.Set("/page", { 302, { "Location: /other" }, {}, MiB });
        site->feeds.Set("/other", { 200, {}, content, 0 });
        // Redirects(1) lets the fetch follow the hop to /other, so the failure must come from the
        // redirect itself.
        fetch.Redirects(1);
    }
    if (fault == "long header" || fault == "slow header")
        site->feeds.Set("/page", { 200, { "X-Long: " + QByteArray(WebFetch::MaxHeaderBytes, 'h') }, content, 0 });
    if (fault == "slow header") {
        site->feeds.dripBytes = 10;
        site->feeds.dripIntervalMs = 20;
        // The same long header, dripped slowly: the row expects TooSlow, so the 500 ms deadline
        // ends the fetch before enough of the header arrives to pass its cap.
        fetch.Stall(300).Deadline(500);
    }
    if (fault == "cut") {
        site->SetPage("/file", content);
        site->cutAfter = 10;
        // The site cuts the connection after 10 bytes of the file page, and the fetch is rebuilt
        // for that address.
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
        // The page sends the fetch back to itself with the marker in the address, so the Redirect
        // failure must not reveal it either.
        site->feeds.Set("/page", { 302, { "Location: /page?" + secret.toLatin1() }, {}, 0 });
        fetch.Redirects(2);
    }
    if (fault == "to file") {
        // A file: address in Location must be refused as a redirect target.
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
    // 2500 ms is below the 3000 ms default deadline, so each row must fail for its own cause, such
    // as the 150 ms stall, well before that.
    QVERIFY2(timer.elapsed() < 2500, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(int(result.failure), failure);
    QVERIFY(!result.Ok());
    QVERIFY(result.body.isEmpty());
    QVERIFY(!result.why.isEmpty());
    QVERIFY2(!result.why.contains("SECRET"), qPrintable(result.why));
    if (fault == "long header")
        QVERIFY2(result.why.contains("header larger than"), qPrintable(result.why));
    // requestLines counts every request the site saw, including those for /file.
    QCOMPARE(site->requestLines.size(), requests);
}

void WebFetchTest::heldMemoryStaysUnderTheCap_data()
{
    QTest::addColumn<Page>("page");
    QTest::addColumn<int>("failure");
    // The packed page comes from PackedZeros(256); the row name says it unpacks to 256 MiB.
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
    // 16 MiB cap plus 8 MiB slack: the process peak may grow by less than 24 MiB during the fetch.
    const qint64 cap = 16 * MiB;
    // Room for Qt's own buffers and pieces on their way beside the cap.
    const qint64 slack = 8 * MiB;
    site->feeds.Set("/page", page);
    // The reset is only tried when PeakIsHeld is true. When it fails, the fetch still runs and its
    // failure is checked, but the memory bound is skipped.
    const bool measured = PeakIsHeld && ResetPeakMemory();
    if (PeakIsHeld && !measured)
        qWarning("The kernel does not let the peak memory be reset: it is not measured");
    const qint64 before = PeakMemory();

    // The fetch waits on a thread of its own while the site sends from this
    // one, as fast as the connection takes it: a site on another machine is
    // not held up by the program's own wait either.
    WebFetch::Result result;
    const QUrl address(site->Url().toString() + "/page");
    // The fetch runs on a worker thread while this thread's event loop lets the site send. Running
    // the fetch here would block the site, and the fetch would see a stall instead of a flood.
    std::unique_ptr<QThread> worker(
        QThread::create([&] { result = WebFetch(address).Deadline(10000).Cap(cap).Get(); }));
    QEventLoop loop;
    connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    // A 30 s timer ends the loop even if the worker never finishes, and wait(30000) then fails the
    // row instead of hanging it.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    QVERIFY(worker->wait(30000));
    // The growth of the peak over the whole fetch, which includes the site's own sending on this
    // thread.
    const qint64 held = PeakMemory() - before;
    if (measured)
        QVERIFY2(held < cap + slack, qPrintable(QString("%1 MiB").arg(held / MiB)));
    QCOMPARE(int(result.failure), failure);
    // Only the packed row ends Ok, and its body must match what was sent byte for byte.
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
    // A default page with only its header end changed, so the site never finishes the header.
    Page page;
    page.headerEnd = headerEnd;
    site->feeds.Set("/page", page);
    const int threads = ThreadCount();
    // The stall and the deadline are both 1000 ms, so any failure that comes later than that would
    // be TooSlow or Stalled.
    const int deadline = 1000;

    QElapsedTimer timer;
    timer.start();
    const WebFetch::Result result
        = WebFetch(QUrl(site->Url().toString() + "/page")).Stall(1000).Deadline(deadline).Cap(MiB).Get();
    const qint64 elapsed = timer.elapsed();
    // The bound is 2000 ms, and the row expects TooLarge, so the 1 MiB cap on the header ends the
    // fetch before either timer.
    QVERIFY2(elapsed < deadline + 1000, qPrintable(QString("%1 ms").arg(elapsed)));
    QCOMPARE(int(result.failure), int(Failure::TooLarge));
    QVERIFY2(result.why.contains("header"), qPrintable(result.why));
    // Status 0: the fetch ended before a complete status line and header were taken.
    QCOMPARE(result.status, 0);

    // Nothing reads on after the fetch: the site, sending from this thread,
    // sees the connection gone and stops, and no thread is left busy.
    const double cpuBefore = ProcessCpuSeconds();
    // The wait keeps this thread's event loop turning, so the site runs while the process CPU
    // clock is watched. Under 0.5 s of CPU in 2 s shows nothing keeps reading or spinning.
    QTest::qWait(2000);
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    QVERIFY2(cpu < 0.5, qPrintable(QString("%1 s of processor time while idle").arg(cpu)));
    // No thread started by the fetch may still be alive afterwards.
    QVERIFY2(ThreadCount() <= threads, qPrintable(QString("%1 threads, %2 before").arg(ThreadCount()).arg(threads)));
}

void WebFetchTest::framing_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<RawWebSite::End>("end");
    QTest::addColumn<bool>("knownLength"); // as the self-update asks
    QTest::addColumn<QByteArray>("body"); // taken, or null when the fetch fails
    // Two chunks of 5 and 6 bytes, "hello" and " world", then the zero chunk that ends the body.
    const QByteArray chunks = "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n";
    const auto close = RawWebSite::End::Close;
    QTest::newRow("a length") << Answer("200 OK", { "Content-Length: 11" }, "hello world") << close << true
                              << QByteArray("hello world");
    QTest::newRow("chunks to the last") << Answer("200 OK", { "Transfer-Encoding: chunked" }, chunks) << close << true
                                        << QByteArray("hello world");
    QTest::newRow("up to the close") << Answer("200 OK", {}, "hello world") << close << false
                                     << QByteArray("hello world");
    // The same answer read up to the close fails once KnownLength is set, because it gives no
    // length.
    QTest::newRow("up to the close, where the length must be known")
        << Answer("200 OK", {}, "hello world") << close << true << QByteArray();
    // Two Content-Length fields that disagree make the framing unknowable, so the fetch fails.
    QTest::newRow("two lengths that differ") << Answer("200 OK", { "Content-Length: 5", "Content-Length: 11" },
        "hello world") << close << false << QByteArray();
    QTest::newRow("a coding that cannot be read")
        << Answer("200 OK", { "Transfer-Encoding: x-unknown" }, "hello world") << close << false << QByteArray();
    QTest::newRow("codings on two lines")
        << Answer("200 OK", { "Transfer-Encoding: gzip", "Transfer-Encoding: chunked" }, chunks) << close << false
        << QByteArray();
    QTest::newRow("a body shorter than its length")
        << Answer("200 OK", { "Content-Length: 20" }, "hello world") << close << false << QByteArray();
    QTest::newRow("chunks cut short") << Answer("200 OK", { "Transfer-Encoding: chunked" }, chunks.left(10)) << close
                                      << false << QByteArray();
    // A status of four digits is not a status line.
    QTest::newRow("a status of four digits")
        << Answer("2000 OK", { "Content-Length: 11" }, "hello world") << close << false << QByteArray();
    // libcurl ends the header at a line that begins with a carriage return,
    // and frames the body from there.
    const QByteArray start = "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n";
    QTest::newRow("a header ended by CR CR LF, as a text-mode layer writes it")
        << start + "\r\r\nhello world" << close << true << QByteArray("hello world");
    QTest::newRow("a header ended by a line led by CR")
        << start + "\rjunk\r\nhello world" << close << false << QByteArray("hello world");
    // A length libcurl cannot read is no length: it reads to the close.
    QTest::newRow("a length with a space before its colon, where the length must be known")
        << Answer("200 OK", { "Content-Length : 100" }, "hello") << close << true << QByteArray();
    // 12345678901234567890 is greater than the largest signed 64-bit value, 9223372036854775807,
    // so it cannot be read as a length.
    QTest::newRow("a length of 20 digits, where the length must be known")
        << Answer("200 OK", { "Content-Length: 12345678901234567890" }, "hello") << close << true << QByteArray();
    // A single field line without a colon fails the whole answer, even though it is followed by a
    // valid length.
    QTest::newRow("a header line without a colon")
        << Answer("200 OK", { "junk", "Content-Length: 5" }, "hello") << close << false << QByteArray();
}

void WebFetchTest::framing()
{
    QFETCH(QByteArray, answer);
    QFETCH(RawWebSite::End, end);
    QFETCH(bool, knownLength);
    QFETCH(QByteArray, body);
    // A plain socket server that sends the answer bytes exactly as given and ends the connection
    // as `end` says.
    RawWebSite raw;
    QVERIFY(raw.Listen());
    raw.answers = { answer };
    raw.end = end;
    WebFetch fetch(raw.Url());
    fetch.Stall(2000).Deadline(5000);
    if (knownLength)
        fetch.KnownLength();
    const WebFetch::Result result = fetch.Get();
    // A null body in the row means the fetch must fail. Rows pass QByteArray(), never "", so a
    // real empty body would not be mistaken for a failure.
    QCOMPARE(result.Ok(), !body.isNull());
    QCOMPARE(result.body, body);
    if (body.isNull())
        QCOMPARE(int(result.failure), int(Failure::Network));
}

void WebFetchTest::everyAnswerCutShortFails()
{
    // Cut anywhere, in the status line, in a field, before the empty line
    // or in the body, an answer is no answer.
    const QByteArray whole
        = Answer("200 OK", { "Content-Type: text/plain", "Content-Length: 20" }, "twenty bytes of text");
    RawWebSite raw;
    QVERIFY(raw.Listen());
    // Every prefix is tried, from the empty answer up to the full one, so a cut at any byte is
    // covered.
    for (int size = 0; size <= whole.size(); ++size) {
        raw.answers = { whole.left(size) };
        const WebFetch::Result result = WebFetch(raw.Url()).Stall(2000).Deadline(5000).Get();
        // CR LF becomes "|" so a failing prefix reads on one line in the test output.
        const QByteArray cut = whole.left(size).replace("\r\n", "|");
        QVERIFY2(result.Ok() == (size == whole.size()), cut.constData());
        QVERIFY2(result.body.isEmpty() == (size < whole.size()), cut.constData());
        if (size < whole.size())
            QCOMPARE(int(result.failure), int(Failure::Network));
    }
}

void WebFetchTest::tls_data()
{
    QTest::addColumn<TestCertificates::Kind>("kind");
    QTest::addColumn<bool>("tunnel"); // through an HTTP proxy
    QTest::addColumn<RawWebSite::End>("end");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("cause"); // what the failure names
    using Kind = TestCertificates::Kind;
    const auto close = RawWebSite::End::Close;
    // Each certificate kind is tried twice, once directly and once through a CONNECT tunnel,
    // giving ten rows before the last.
    for (const bool tunnel : { false, true }) {
        const char *way = tunnel ? ", through a proxy" : "";
        // An empty cause is contained in any text, so the cause check passes for the good
        // certificate.
        QTest::addRow("a certificate of the trusted authority%s", way) << Kind::Good << tunnel << close << true << "";
        QTest::addRow("a self-signed certificate%s", way)
            << Kind::SelfSigned << tunnel << close << false << "self-signed";
        QTest::addRow("an unknown authority's certificate%s", way)
            << Kind::UnknownAuthority << tunnel << close << false << "issuer";
        QTest::addRow("a certificate for another name%s", way) << Kind::WrongName << tunnel << close << false << "name";
        QTest::addRow("an expired certificate%s", way) << Kind::Expired << tunnel << close << false << "expired";
    }
    // Cutting TCP needs no key, and an answer up to the close is taken
    // whole also without TLS's closing message: the self-update takes
    // only an answer that says its length.
    QTest::newRow("an answer up to the close, cut without TLS's closing message, its length asked")
        << Kind::Good << false << RawWebSite::End::Abort << false << "how long";
}

void WebFetchTest::tls()
{
    QFETCH(TestCertificates::Kind, kind);
    QFETCH(bool, tunnel);
    QFETCH(RawWebSite::End, end);
    QFETCH(bool, answered);
    QFETCH(QString, cause);
    QVERIFY(certificatesMade);
    // The test authority becomes the trusted one; cleanup sets it back to an empty path.
    WebFetch::TrustAuthorities(certificates.AuthorityFile());
    RawWebSite raw;
    // The certificate and key are chosen before Listen, so the site speaks TLS from its first
    // connection.
    raw.UseTls(certificates.Certificate(kind), certificates.Key(kind));
    QVERIFY(raw.Listen());
    raw.answers = { Answer("200 OK", {}, "the page") };
    raw.end = end;
    TunnelProxy proxy;
    const quint16 proxyPort = proxy.Listen();
    QVERIFY(proxyPort);
    // The proxy always listens, but it is only made the application proxy for tunnelled rows.
    if (tunnel)
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", proxyPort));
    // The program asks no proxy for a loopback address: the proxy brings
    // the name here.
    const QUrl address = raw.Url("/page?guid=SECRET", tunnel ? "site.test" : "127.0.0.1");
    WebFetch fetch(address);
    fetch.Stall(3000).Deadline(5000);
    // KnownLength makes an answer that runs up to a cut connection unacceptable, as in the
    // self-update.
    if (end == RawWebSite::End::Abort)
        fetch.KnownLength();
    const WebFetch::Result result = fetch.Get();
    QCOMPARE(result.Ok(), answered);
    QVERIFY2(result.why.contains(cause), qPrintable(result.why));
    QVERIFY2(!result.why.contains("SECRET"), qPrintable(result.why));
    // Refused before any request went out.
    QCOMPARE(raw.requests.size(), answered ? 1 : (end == RawWebSite::End::Abort ? 1 : 0));
    if (answered)
        QCOMPARE(result.body, QByteArray("the page"));
    if (tunnel)
        QVERIFY(!proxy.requests.isEmpty() && proxy.requests.first().line.startsWith("CONNECT site.test:"));
}

void WebFetchTest::credentials_data()
{
    // Whose challenge, in which scheme; the credentials go out only once
    // asked for, and only to whoever asked.
    QTest::addColumn<QString>("asker");
    QTest::addColumn<QByteArray>("challenge");
    QTest::newRow("the site, Basic") << "site" << QByteArray("Basic realm=\"site\"");
    QTest::newRow("the site, Digest") << "site" << QByteArray("Digest realm=\"site\", nonce=\"n0nce\", qop=\"auth\"");
    QTest::newRow("the site after a redirect within it, Basic")
        << "site, redirected" << QByteArray("Basic realm=\"site\"");
    QTest::newRow("a proxy, Basic") << "proxy" << QByteArray("Basic realm=\"proxy\"");
    QTest::newRow("a proxy, Digest") << "proxy" << QByteArray("Digest realm=\"proxy\", nonce=\"n0nce\", qop=\"auth\"");
    QTest::newRow("a proxy's tunnel, Basic") << "tunnel" << QByteArray("Basic realm=\"proxy\"");
}

void WebFetchTest::credentials()
{
    QFETCH(QString, asker);
    QFETCH(QByteArray, challenge);
    // Rows whose asker begins with "site" are challenged by the site; the others are challenged by
    // the proxy, either forwarding or tunnelling.
    const bool site = asker.startsWith("site");
    const bool redirected = asker.endsWith("redirected"); // first to another page of the site
    const QByteArray realm = site ? "site" : "proxy";
    QVERIFY(certificatesMade);
    WebFetch::TrustAuthorities(certificates.AuthorityFile());
    RawWebSite raw;
    // Only the tunnel row uses TLS, so the proxy has to open a CONNECT tunnel; the plain proxy
    // rows send the request straight to the proxy.
    if (asker == "tunnel")
        raw.UseTls(
            certificates.Certificate(TestCertificates::Kind::Good), certificates.Key(TestCertificates::Kind::Good));
    QVERIFY(raw.Listen());
    const QByteArray page = Answer("200 OK", { "Content-Length: 8" }, "the page");
    raw.answers = { page };
    // The answers are prepended in turn, so the site sends them in this order: the redirect if
    // any, then the 401 challenge, then the page.
    if (site)
        raw.answers.prepend(Answer("401 Unauthorized", { "WWW-Authenticate: " + challenge, "Content-Length: 0" }, {}));
    if (redirected)
        raw.answers.prepend(Answer("302 Found", { "Location: /next", "Content-Length: 0" }, {}));
    TunnelProxy proxy;
    const quint16 proxyPort = proxy.Listen();
    QVERIFY(proxyPort);
    QUrl address = raw.Url("/page", site ? "127.0.0.1" : "site.test");
    if (site) {
        address.setUserName("user");
        // A space in the password tests that it reaches the Basic header exactly as given; the
        // expected value is the Base64 of "user:pa ss".
        address.setPassword("pa ss");
    } else {
        proxy.challenge = challenge;
        // The proxy's credentials are held only in the application proxy setting; the proxy
        // challenges with `challenge`.
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", proxyPort, "pu", "pp"));
    }

    const WebFetch::Result result = WebFetch(address).Stall(3000).Deadline(5000).Redirects(1).Get();
    QVERIFY2(result.Ok(), qPrintable(result.why));
    // With a plain proxy, the answer comes from the proxy itself, "proxied"; a tunnel brings back
    // the site's page.
    QCOMPARE(result.body, QByteArray(asker == "proxy" ? "proxied" : "the page"));
    QList<QByteArray> sent; // the credentials of each request, none before the challenge
    if (site) {
        for (const QByteArray &request : qAsConst(raw.requests))
            sent << Field(request, "Authorization");
    } else {
        for (const TunnelProxy::Request &request : qAsConst(proxy.requests))
            sent << request.authorization;
        // Proxy credentials must never reach the site, even through the tunnel.
        for (const QByteArray &request : qAsConst(raw.requests))
            QCOMPARE(Field(request, "Proxy-Authorization"), QByteArray());
    }
    // One request before the challenge, then one with credentials, plus one more when the redirect
    // comes first; every request but the last must carry none.
    QCOMPARE(sent.size(), redirected ? 3 : 2);
    for (int request = 0; request + 1 < sent.size(); ++request)
        QCOMPARE(sent.at(request), QByteArray());
    const QByteArray user = site ? "user" : "pu";
    const QByteArray password = site ? "pa ss" : "pp";
    if (challenge.startsWith("Basic"))
        QCOMPARE(sent.last(), "Basic " + (user + ':' + password).toBase64());
    else
        QVERIFY2(AnswersDigest(sent.last(), "GET", user, password, realm, "n0nce"), sent.last().constData());
}

void WebFetchTest::postRedirected_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QByteArray>("then"); // the request line that follows
    QTest::newRow("see other: a get") << QByteArray("303 See Other") << QByteArray("GET /done HTTP/1.1");
    QTest::newRow("temporary: the post again")
        << QByteArray("307 Temporary Redirect") << QByteArray("POST /done HTTP/1.1");
}

void WebFetchTest::postRedirected()
{
    QFETCH(QByteArray, status);
    QFETCH(QByteArray, then);
    RawWebSite raw;
    QVERIFY(raw.Listen());
    raw.answers = { Answer(status, { "Location: /done", "Content-Length: 0" }, {}),
        Answer("200 OK", { "Content-Length: 2" }, "ok") };
    WebFetch fetch(raw.Url("/form"));
    // Redirects(1) allows the single hop from /form to /done.
    const WebFetch::Result result = fetch.Deadline(5000).Redirects(1).Post("a=1", "application/x-www-form-urlencoded");
    QVERIFY2(result.Ok(), qPrintable(result.why));
    QCOMPARE(result.body, QByteArray("ok"));
    QCOMPARE(raw.requests.size(), 2);
    QVERIFY(raw.requests.first().startsWith("POST /form HTTP/1.1"));
    // After a 303 the next request is a GET; after a 307 the POST is sent again.
    QVERIFY2(raw.requests.last().startsWith(then), raw.requests.last().constData());
}

void WebFetchTest::cookiesTaken_data()
{
    // The Set-Cookie fields of one answer from 127.0.0.1, and the names of
    // the cookies kept.
    QTest::addColumn<QList<QByteArray>>("fields");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<int>("others"); // cookies of another site in the jar before
    const QByteArray good = "Set-Cookie: good=1";
    QTest::newRow("plain") << QList<QByteArray> { good } << QStringList { "good" } << 0;
    // Only the cookie with the control character is dropped; "good" in the same answer is still
    // kept.
    QTest::newRow("a control character") << QList<QByteArray> { "Set-Cookie: a=1\x01x", good } << QStringList { "good" }
                                         << 0;
    QTest::newRow("a bare carriage return")
        << QList<QByteArray> { "Set-Cookie: a=1\rInjected: yes", good } << QStringList { "good" } << 0;
    // A Secure cookie set over plain http is dropped; CookieNames also asks with an https address,
    // so it would show if it had been kept.
    QTest::newRow("Secure over plain http")
        << QList<QByteArray> { "Set-Cookie: s=1; Secure", good } << QStringList { "good" } << 0;
    // Neither a partial numeric domain nor the full address is accepted as a Domain attribute for
    // an address of numbers.
    QTest::newRow("a domain on an address of numbers")
        << QList<QByteArray> { "Set-Cookie: d=1; Domain=.0.0.1", "Set-Cookie: e=1; Domain=127.0.0.1", good }
        << QStringList { "good" } << 0;
    // Older cookies of the other site make room.
    QTest::newRow("one into a jar another site filled")
        << QList<QByteArray> { good } << QStringList { "good" } << WebFetch::MaxJarCookies;
    QList<QByteArray> many;
    QStringList first;
    // Sixty fields named c00 to c59. The two-digit names sort in numeric order, so the first
    // MaxCookiesPerAnswer names match the sorted list that CookieNames returns.
    for (int i = 0; i < 60; ++i) {
        many << QString("Set-Cookie: c%1=1").arg(i, 2, 10, QChar('0')).toLatin1();
        if (i < WebFetch::MaxCookiesPerAnswer)
            first << QString("c%1").arg(i, 2, 10, QChar('0'));
    }
    QTest::newRow("more than a few in one answer") << many << first << 0;
    QTest::newRow("more than a few in one answer, into a nearly full jar")
        << many << first << WebFetch::MaxJarCookies - 20;
}

void WebFetchTest::cookiesTaken()
{
    QFETCH(QList<QByteArray>, fields);
    QFETCH(QStringList, kept);
    QFETCH(int, others);
    site->feeds.Set("/page", { 200, fields, "the page", 0 });
    Jar jar(others);
    const WebFetch::Result result = WebFetch(QUrl(site->Url().toString() + "/page")).Deadline(5000).Get(jar);
    QVERIFY2(result.Ok(), qPrintable(result.why));
    QCOMPARE(CookieNames(jar, site->Url().port()), kept);
    // The jar never holds more than MaxJarCookies; in the full-jar row, 0 + 1 new cookie is capped
    // back to the maximum.
    QCOMPARE(jar.allCookies().size(), qMin(WebFetch::MaxJarCookies, others + kept.size()));
    // The newest cookie of the other site, o(others-1), survives, so room is made from the oldest.
    if (others > 0)
        QVERIFY(jar.Holds("o" + QByteArray::number(others - 1)));
}

void WebFetchTest::cookieOfARedirectKeptInAFullJar()
{
    // The site sets the cookie it wants back on a redirect to itself; an
    // earlier site of the same feed check filled the jar.
    site->feeds.SetSequence(
        "/page", { { 302, { "Location: /page", "Set-Cookie: needed=1" }, {}, 0 }, { 200, {}, "the page", 0 } });
    Jar jar(WebFetch::MaxJarCookies);
    const WebFetch::Result result
        = WebFetch(QUrl(site->Url().toString() + "/page")).Deadline(5000).Redirects(10).Get(jar);
    QVERIFY2(result.Ok(), qPrintable(result.why));
    QCOMPARE(site->feeds.requests.size(), 2);
    // The second request carries the cookie from the redirect, so a jar already full still takes
    // it in time for the hop.
    QCOMPARE(site->feeds.requests.last().cookie, QByteArray("needed=1"));
}

void WebFetchTest::connectionClosesOnReturn()
{
    // The site leaves the connection open after a whole answer: the fetch
    // closes it before it returns, whatever it read.
    RawWebSite raw;
    QVERIFY(raw.Listen());
    raw.end = RawWebSite::End::KeepOpen;
    raw.answers = { Answer("200 OK", { "Content-Length: 8" }, "the page") };
    // Cap 0 takes the 8-byte page, while cap 4 refuses it, yet both fetches must close the
    // connection the site kept open.
    for (const qint64 cap : { 0, 4 }) {
        const WebFetch::Result result = WebFetch(raw.Url()).Deadline(5000).Cap(cap).Get();
        QCOMPARE(result.Ok(), cap == 0);
    }
    // Both closes are counted within 2 s, and two connections show that the second fetch did not
    // reuse the first.
    QTRY_COMPARE_WITH_TIMEOUT(raw.closedByClient, 2, 2000);
    QCOMPARE(raw.connections, 2);
}

void WebFetchTest::connectionThatNeverCompletesStalls()
{
    SilentPort silent;
    QElapsedTimer timer;
    timer.start();
    const WebFetch::Result result
        = WebFetch(QUrl(QString("http://127.0.0.1:%1/page").arg(silent.port()))).Stall(300).Deadline(10000).Get();
    QCOMPARE(int(result.failure), int(Failure::Stalled));
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
}

void WebFetchTest::lookupThatNeverAnswers_data()
{
    QTest::addColumn<QString>("way"); // to the name that never answers
    QTest::addColumn<int>("failure");
    QTest::newRow("asked at once, until the stall") << "stall" << int(Failure::Stalled);
    QTest::newRow("asked at once, until the deadline") << "deadline" << int(Failure::TooSlow);
    QTest::newRow("a redirect to it, until the deadline") << "redirect" << int(Failure::TooSlow);
}

void WebFetchTest::lookupThatNeverAnswers()
{
    QFETCH(QString, way);
    QFETCH(int, failure);
    // The thread count is taken before the lookup, to check afterwards that the resolver's thread
    // is gone.
    const int threads = ThreadCount();
    const QString far = QString("http://never.stalled.test:%1/page").arg(site->Url().port());
    // The redirect row starts at the site, which then sends the fetch on to the name that never
    // resolves.
    WebFetch fetch(way == "redirect" ? site->Url().toString() + "/page" : far);
    if (way == "stall")
        fetch.Stall(300);
    else
        fetch.Deadline(way == "redirect" ? 1000 : 300);
    if (way == "redirect") {
        site->feeds.Set("/page", { 302, { "Location: " + far.toLatin1() }, {}, 0 });
        fetch.Redirects(1);
    }
    {
        // While this object lives, the name's lookup never answers; the braces end it before the
        // thread count is checked.
        StalledLookup stalled("never.stalled.test");
        const WebFetch::Result result = fetch.Get();
        QCOMPARE(int(result.failure), failure);
        // It returned while the lookup still waited, not once it gave up.
        QCOMPARE(stalled.WaitedOut(), 0);
    }
    // The resolver thread, let go, ends on its own.
    QTRY_VERIFY_WITH_TIMEOUT(ThreadCount() <= threads, 5000);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI, which gives the event
// loop the sites and timers need.
QTEST_GUILESS_MAIN(WebFetchTest)
#include "tst_webfetch.moc"
