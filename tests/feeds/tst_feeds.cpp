// Feeds: the stored list, which codes a check keeps and marks new, how pages
// are fetched, the hand-over to downloads, and the results dialog.
#include "core/Tools.h"
#include "dialogs/ShowHashcode.h"
#include "feeds/FeedCheckGuard.h"
#include "feeds/FeedFetch.h"
#include "feeds/FeedResultsDialog.h"
#include "feeds/RssController.h"
#include "standin/HashcodeMaker.h"
#include "standin/StandinHostServer.h"
#include "standin/StandinLoginService.h"
#include "standin/StandinWebSite.h"
#include "support/ClosedPort.h"
#include "support/ProgramSandbox.h"
#include "support/ProgramState.h"
#include "support/Screenshot.h"
#include "support/SilentPort.h"
#include "support/StandinStartService.h"
#include "support/TestDataFolder.h"
#include "support/TestFiles.h"
#include "support/UseStandinHost.h"
#include "support/WhenFeedResultsShow.h"
#include "transfer/QueueFile.h"
#include "transfer/Tasks.h"
#include "widgets/MyHeaderView.h"
#include "widgets/MyListWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

#include <ctime>
#include <functional>
#include <memory>

#include <sys/inotify.h>
#include <unistd.h>

namespace {
using Page = StandinFeedPages::Page;

// The lines logged under the feeds' category while it lives; the others go
// on to the test's log.
class FeedsLog
{
public:
    // The captured lines and the previous handler are static because a Qt message handler is a
    // plain function pointer. Only one FeedsLog should live at a time, since a second would clear
    // the first's lines and chain onto its handler.
    FeedsLog()
    {
        s_lines.clear();
        s_previous = qInstallMessageHandler(&FeedsLog::Handle);
    }
    // Restores whatever handler was installed before, so later tests log normally.
    ~FeedsLog() { qInstallMessageHandler(s_previous); }
    FeedsLog(const FeedsLog &) = delete;
    FeedsLog &operator=(const FeedsLog &) = delete;

    QStringList lines() const { return s_lines; }

private:
    // context.category can be null, so it is checked before comparing. Only messages from the
    // zevra.feeds category are kept; everything else is passed on unchanged.
    static void Handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (context.category && QByteArray(context.category) == "zevra.feeds")
            s_lines << message;
        else
            s_previous(type, context, message);
    }

    static QtMessageHandler s_previous;
    static QStringList s_lines;
};
QtMessageHandler FeedsLog::s_previous = nullptr;
QStringList FeedsLog::s_lines;

// "1|source|cache" entries: group number, source, cache text.
void WriteGroups(QSettings *settings, const QStringList &groups)
{
    // Each entry must split into exactly three parts. For example, "3|t|0001" writes
    // Feed-3/Source=t, Feed-3/Active=true and Feed-3/DownloadCache=0001.
    for (const QString &group : groups) {
        const QStringList parts = group.split('|');
        settings->setValue(QString("Feed-%1/Source").arg(parts.at(0)), parts.at(1));
        settings->setValue(QString("Feed-%1/Active").arg(parts.at(0)), true);
        settings->setValue(QString("Feed-%1/DownloadCache").arg(parts.at(0)), parts.at(2));
    }
}

// Scans groups 1 to 9 in order and skips missing ones, so gaps stay visible in the numbers. Groups
// 1 and 3 read back as "1|s|" and "3|t|0001".
QStringList ReadGroups(QSettings *settings)
{
    QStringList groups;
    for (int number = 1; number <= 9; ++number) {
        const QString source = QString("Feed-%1/Source").arg(number);
        if (settings->contains(source))
            groups << QString("%1|%2|%3")
                          .arg(number)
                          .arg(settings->value(source).toString())
                          .arg(settings->value(QString("Feed-%1/DownloadCache").arg(number)).toString());
    }
    return groups;
}

// Counts the saves of a file from now on. A save writes a temporary file
// that Qt then links or renames into place: each one shows as the file
// being created or moved there.
class FileWrites
{
public:
    // The directory is watched, not the file, because a save shows up as a create or move-to of
    // the file's name in its folder. IN_NONBLOCK lets count() drain events without waiting. If
    // inotify_init1 or inotify_add_watch fails, watching() stays false, and the test checks it.
    explicit FileWrites(const QString &path)
        : m_name(QFile::encodeName(QFileInfo(path).fileName()))
        , m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            m_watching = inotify_add_watch(m_fd, QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                             IN_CREATE | IN_MOVED_TO)
                >= 0;
    }
    ~FileWrites()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileWrites(const FileWrites &) = delete;
    FileWrites &operator=(const FileWrites &) = delete;

    bool watching() const { return m_watching; }

    // Reads until read() returns 0 or -1 (no more queued events on the non-blocking descriptor)
    // and returns the running total since construction. Each record is an inotify_event header
    // followed by len bytes of NUL-padded name, so the offset advances by sizeof(inotify_event) +
    // len. With no descriptor, read fails at once and the count stays 0.
    int count()
    {
        // The buffer is aligned to inotify_event so the cast headers are read at a proper
        // alignment.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
            if (length <= 0)
                return m_count;
            for (ssize_t at = 0; at < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                // event->name is NUL-terminated within len, so QByteArray stops before the
                // padding. Events for the temporary file's own name do not match and are not
                // counted.
                if (event->len > 0 && QByteArray(event->name) == m_name)
                    ++m_count;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    QByteArray m_name;
    int m_fd;
    bool m_watching = false;
    int m_count = 0;
};

} // namespace

class FeedsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void store_data();
    void store();
    void saveKeepsWhatAnotherSaved();
    void checksumIsX25();

    void selection_data();
    void selection();

    void cookiesStayWithTheFeedsHost();
    void redirectToItselfCarriesTheSetCookie();
    void relativeRedirect();
    void cookieFloodEndsInTime();
    void redirectRules_data();
    void redirectRules();
    void failedFeedsYieldNothing_data();
    void failedFeedsYieldNothing();
    void unreadableCodesAreSkipped();

    void downloadHandsOverTheSelected_data();
    void downloadHandsOverTheSelected();
    void newCodesStayNewUntilHandedOver();
    void oneCheckAtATime();
    void twoControllersHandOverACodeOnce_data();
    void twoControllersHandOverACodeOnce();
    void controllerDestroyedDuringCheck();
    void checkFeedStartWithoutWindowKeepsCaches_data();
    void checkFeedStartWithoutWindowKeepsCaches();
    void checkFeedStartHandsNewCodesToItsWindow();

    void resultsDialog();
    void resultsDialogDownloadsBeforeClosing();
    void resultsDialogTallList();

private:
    // A feed of this site's page at `path`.
    RssItem &AddFeed(RssController &controller, const QString &path, const QString &password = QString(),
        const QString &filter = QString());
    QString Code(const QString &name, qint64 size = 1000, const QString &password = QString()) const;

    // Both are rebuilt for every test in init and dropped in cleanup, so no settings or served
    // pages carry over between tests.
    std::unique_ptr<TestDataFolder> data;
    std::unique_ptr<StandinWebSite> site;
};

void FeedsTest::init()
{
    // Program state is reset before the data folder is made, so the settings used below are the
    // fresh folder's.
    ResetProgramState();
    data = std::make_unique<TestDataFolder>();
    // A 1 s stall time-out and a 3 s feed time-out keep failing feeds short; cookieFloodEndsInTime
    // and the drip row override them.
    data->settings()->setValue("Connection/FeedStallTimeout", 1000);
    data->settings()->setValue("Connection/FeedTimeout", 3000);
    site = std::make_unique<StandinWebSite>();
    // Listen returns the port, and 0 means the site could not start.
    QVERIFY(site->Listen() != 0);
}

void FeedsTest::cleanup()
{
    site.reset();
    data.reset();
}

// Every feed added here has the destination /tmp/feed, which downloadHandsOverTheSelected expects
// for its first feed.
RssItem &FeedsTest::AddFeed(
    RssController &controller, const QString &path, const QString &password, const QString &filter)
{
    return controller.Add(site->Url().toString() + path, "/tmp/feed", password, filter);
}

// A null password adds no digest. An empty but non-null one would still set one, so callers pass
// the default for unprotected codes.
QString FeedsTest::Code(const QString &name, qint64 size, const QString &password) const
{
    HashcodeMaker maker = HashcodeMaker::ForFile(name, size, 1);
    if (!password.isNull())
        maker.passwordHash = Hashcode::PasswordDigest(password);
    return maker.Text();
}

void FeedsTest::store_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QStringList>("loaded"); // source|cache as numbers
    QTest::addColumn<QStringList>("saved");

    QTest::newRow("empty store") << QStringList() << "" << QStringList() << QStringList();
    // Cache text is read in four-hex-digit pieces: "00ff00ab0001" gives 0x00ff, 0x00ab and 0x0001,
    // which is 255,171,1 in the loaded column.
    QTest::newRow("round trip") << QStringList { "1|s|00ff00ab0001" } << "" << QStringList { "s|255,171,1" }
                                << QStringList { "1|s|00ff00ab0001" };
    // A three-character cache is read as one piece, 0xabc = 2748, and saved back padded to four
    // digits as "0abc".
    QTest::newRow("three characters") << QStringList { "1|s|abc" } << "" << QStringList { "s|2748" }
                                      << QStringList { "1|s|0abc" };
    // The piece "zz01" is not hex and loads as 0, so the save writes 0000 in its place.
    QTest::newRow("non-hex piece") << QStringList { "1|s|00ffzz010002" } << "" << QStringList { "s|255,0,2" }
                                   << QStringList { "1|s|00ff00000002" };
    // Loading stops at the missing group 2, so only "s" is loaded. The save still leaves group 3
    // in the settings.
    QTest::newRow("groups 1 and 3") << QStringList { "1|s|", "3|t|0001" } << "" << QStringList { "s|" }
                                    << QStringList { "1|s|", "3|t|0001" };
    QTest::newRow("shrunk to one") << QStringList { "1|a|", "2|b|", "3|c|" } << "remove 1; remove 1"
                                   << QStringList { "a|", "b|", "c|" } << QStringList { "1|a|" };
    // Indexes outside 0 to count-1 are ignored, so both out-of-range rows save the list unchanged.
    QTest::newRow("RemoveAt(-1)") << QStringList { "1|a|", "2|b|" } << "remove -1" << QStringList { "a|", "b|" }
                                  << QStringList { "1|a|", "2|b|" };
    QTest::newRow("RemoveAt(count)") << QStringList { "1|a|", "2|b|" } << "remove 2" << QStringList { "a|", "b|" }
                                     << QStringList { "1|a|", "2|b|" };
    // An added feed becomes the next group number with an empty cache.
    QTest::newRow("added") << QStringList { "1|a|0001" } << "add b" << QStringList { "a|1" }
                           << QStringList { "1|a|0001", "2|b|" };
}

void FeedsTest::store()
{
    QFETCH(QStringList, stored);
    QFETCH(QString, edit);
    QFETCH(QStringList, loaded);
    QFETCH(QStringList, saved);
    WriteGroups(data->settings(), stored);

    RssController controller;
    QStringList got;
    for (const RssItem &item : controller.m_items) {
        QStringList cache;
        for (quint16 checksum : item.downloadCache)
            cache << QString::number(checksum);
        got << item.source + '|' + cache.join(',');
    }
    QCOMPARE(got, loaded);

    // Steps are separated by "; " and SkipEmptyParts makes an empty edit a no-op. "remove N" calls
    // RemoveAt(N) and "add S" calls Add with S as the source.
    for (const QString &step : edit.split("; ", Qt::SkipEmptyParts)) {
        if (step.startsWith("remove "))
            controller.RemoveAt(step.mid(7).toInt());
        else if (step.startsWith("add ")) {
            // Add must return a reference to the item it appended at the end of m_items, already
            // active.
            RssItem &item = controller.Add(step.mid(4), "d", "p", "*.*");
            QVERIFY(item.active);
            QCOMPARE(&item, &controller.m_items.last());
        }
    }
    controller.Save();
    QCOMPARE(ReadGroups(data->settings()), saved);
}

void FeedsTest::saveKeepsWhatAnotherSaved()
{
    WriteGroups(data->settings(), { "1|a|0001", "2|b|0002" });
    // Both controllers load the same two groups before either saves, as two copies of the feed
    // list would.
    RssController dialogCopy; // the settings dialog's, loaded first
    RssController checkRun;
    checkRun.m_items[0].AddToCache(3);
    checkRun.m_items[1].AddToCache(4);
    checkRun.Save();

    dialogCopy.m_items[0].AddToCache(5);
    dialogCopy.m_items[1].source = "b2"; // another feed now: its cache is its own
    // The result shows the save merging caches: feed 1 keeps checkRun's 3 and adds 5, giving 0001,
    // 0003, 0005. Feed 2's source changed, so only the dialog copy's cache, 0002, is kept and
    // checkRun's 4 is dropped.
    dialogCopy.Save();
    QCOMPARE(ReadGroups(data->settings()), QStringList({ "1|a|000100030005", "2|b2|0002" }));
}

void FeedsTest::checksumIsX25()
{
    // "123456789" is the common check input for CRC algorithms, and 0x906E is CRC-16/X-25's result
    // for it.
    QCOMPARE(RssController::Checksum("123456789"), quint16(0x906E));
}

void FeedsTest::selection_data()
{
    // Pages list codes by letter: A "a.txt", B "b" (no dot), P "p.txt"
    // protected by "pw". Feeds: "page|password|filter|active|seeded letters".
    // Expected: per feed the kept codes, letter and + for new, - for seen.
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("feeds");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("newFiles");

    // "||||" means no password, no filter, active and no seeds. A code seen a second time on one
    // page is kept but not selected.
    QTest::newRow("code twice on a page") << "AA" << QStringList { "||||" } << QStringList { "A+A-" } << true;
    // Each feed keeps its own copy of a shared code and marks it new.
    QTest::newRow("one code from two feeds")
        << "A" << QStringList { "||||", "||||" } << QStringList { "A+", "A+" } << true;
    // With a wrong or empty password, the protected code P is dropped entirely rather than kept
    // unselected.
    QTest::newRow("protected, wrong password") << "PA" << QStringList { "|x|||" } << QStringList { "A+" } << true;
    QTest::newRow("protected, empty password") << "PA" << QStringList { "||||" } << QStringList { "A+" } << true;
    QTest::newRow("protected, its password") << "PA" << QStringList { "|pw|||" } << QStringList { "P+A+" } << true;
    // "*.*" rejects "b", which has no dot. "*.TXT" still matches "a.txt", so the filter ignores
    // case.
    QTest::newRow("filter *.*") << "AB" << QStringList { "||*.*||" } << QStringList { "A+" } << true;
    QTest::newRow("empty filter") << "AB" << QStringList { "||||" } << QStringList { "A+B+" } << true;
    QTest::newRow("filter *.TXT") << "AB" << QStringList { "||*.TXT||" } << QStringList { "A+" } << true;
    // An inactive feed keeps nothing and is not fetched, so newFiles stays false.
    QTest::newRow("inactive feed") << "A" << QStringList { "|||off|" } << QStringList { "" } << false;
    QTest::newRow("seeded checksum") << "AB" << QStringList { "||||A" } << QStringList { "A-B+" } << true;
    QTest::newRow("all seen") << "AB" << QStringList { "||||AB" } << QStringList { "A-B-" } << false;
}

void FeedsTest::selection()
{
    QFETCH(QString, page);
    QFETCH(QStringList, feeds);
    QFETCH(QStringList, expected);
    QFETCH(bool, newFiles);

    // Letters map to codes here, and line-by-line results map back through codes.key, so each kept
    // code is shown by its letter.
    const QHash<QChar, QString> codes {
        { 'A', Code("a.txt") },
        { 'B', Code("b") },
        { 'P', Code("p.txt", 1000, "pw") },
    };
    QByteArray body = "<html><body>";
    for (const QChar letter : page)
        body += "<p>" + codes.value(letter).toLatin1() + "</p>\n";
    site->feeds.Set("/feed", { 200, {}, body, 0 });

    RssController controller;
    for (const QString &feed : feeds) {
        const QStringList parts = feed.split('|');
        RssItem &item = AddFeed(controller, "/feed", parts.at(1), parts.at(2));
        // Any value but "off" leaves the feed active.
        item.active = parts.at(3) != "off";
        for (const QChar letter : parts.at(4))
            item.AddToCache(RssController::Checksum(codes.value(letter)));
    }
    QVERIFY(controller.Check(true));

    QStringList got;
    for (const RssItem &item : controller.m_items) {
        QString kept;
        for (const Hashcode &hashcode : item.found)
            kept += QString(codes.key(hashcode.text)) + (hashcode.selected ? '+' : '-');
        got << kept;
    }
    QCOMPARE(got, expected);
    QCOMPARE(controller.m_newFiles, newFiles);
    // One request per active feed is expected, even when two feeds share a page, and none for
    // inactive feeds.
    int active = 0;
    for (const QString &feed : feeds)
        active += feed.split('|').at(3) != "off";
    QCOMPARE(site->feeds.requests.size(), active);
}

void FeedsTest::cookiesStayWithTheFeedsHost()
{
    const QByteArray port = QByteArray::number(site->Url().port());
    const QString code = Code("a.txt");
    site->feeds.Set("/feed", { 302, { "Location: /page" }, {}, 0 });
    site->feeds.Set("/page", { 302, { "Location: http://localhost:" + port + "/other" }, {}, 0 });
    site->feeds.Set("/other", { 200, {}, code.toLatin1(), 0 });

    RssController controller;
    // The cookies query item must be taken out of the target and sent as a Cookie header:
    // "a=1;b=2" becomes "a=1; b=2", and the request target is just /feed?x=1.
    controller.Add(site->Url().toString() + "/feed?x=1&cookies=a=1;b=2", "", "", "");
    QVERIFY(controller.Check(true));
    QCOMPARE(controller.m_items.first().found.size(), 1);

    const QList<StandinFeedPages::Request> requests = site->feeds.requests;
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests.at(0).target, QByteArray("/feed?x=1"));
    QCOMPARE(requests.at(0).host, "127.0.0.1:" + port);
    QCOMPARE(requests.at(0).cookie, QByteArray("a=1; b=2"));
    QCOMPARE(requests.at(1).target, QByteArray("/page"));
    QCOMPARE(requests.at(1).cookie, QByteArray("a=1; b=2"));
    // Another host: none of the feed's cookies.
    QCOMPARE(requests.at(2).host, "localhost:" + port);
    QCOMPARE(requests.at(2).cookie, QByteArray());
}

void FeedsTest::redirectToItselfCarriesTheSetCookie()
{
    const QString code = Code("a.txt");
    // The sequence answers in order: first a redirect to the same path that sets a cookie, then
    // the page. The second request must carry session=42.
    site->feeds.SetSequence("/self",
        {
            { 302, { "Set-Cookie: session=42; Path=/", "Location: /self" }, {}, 0 },
            { 200, {}, code.toLatin1(), 0 },
        });
    RssController controller;
    AddFeed(controller, "/self");
    QVERIFY(controller.Check(true));
    QCOMPARE(controller.m_items.first().found.size(), 1);
    QCOMPARE(site->feeds.requests.size(), 2);
    QCOMPARE(site->feeds.requests.at(0).cookie, QByteArray());
    QCOMPARE(site->feeds.requests.at(1).cookie, QByteArray("session=42"));
}

void FeedsTest::relativeRedirect()
{
    // The relative Location resolves against /dir/feed and keeps its query, giving
    // /dir/next/page?y=2.
    site->feeds.Set("/dir/feed", { 301, { "Location: next/page?y=2" }, {}, 0 });
    site->feeds.Set("/dir/next/page", { 200, {}, Code("a.txt").toLatin1(), 0 });
    RssController controller;
    AddFeed(controller, "/dir/feed");
    QVERIFY(controller.Check(true));
    QCOMPARE(controller.m_items.first().found.size(), 1);
    QCOMPARE(site->feeds.requests.last().target, QByteArray("/dir/next/page?y=2"));
}

void FeedsTest::cookieFloodEndsInTime()
{
    // Ten redirects, each setting 3,000 new cookies (a header just under its
    // cap), then the page: the check's jar stays bounded, the check ends on
    // time, and the window's thread is never held long. The hold is the
    // thread's own time between two ticks, which other busy programs on
    // the machine do not lengthen; the flood once took seconds of it.
    const int deadline = 20000;
    data->settings()->setValue("Connection/FeedTimeout", deadline);
    data->settings()->setValue("Connection/FeedStallTimeout", deadline);
    const QString digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    QList<Page> pages;
    for (int redirect = 0, name = 0; redirect < 10; ++redirect) {
        Page page { 302, { "Location: /flood" }, {}, 0 };
        for (int cookie = 0; cookie < 3000; ++cookie, ++name) {
            // Three base-36 digits name each cookie uniquely, since the 30,000 names stay below
            // 36^3 = 46,656. For example, name 1297 gives digits 1297/1296 = 1, 1297/36 % 36 = 0,
            // 1297 % 36 = 1, which is "101".
            const QString text = QString(digits[name / 1296]) + digits[name / 36 % 36] + digits[name % 36];
            page.headers << "Set-Cookie: " + text.toLatin1() + "=1";
        }
        pages << page;
    }
    pages << Page { 200, {}, Code("a.txt").toLatin1(), 0 };
    site->feeds.SetSequence("/flood", pages);

    // CLOCK_THREAD_CPUTIME_ID counts only the processor time of the calling thread, in
    // milliseconds here.
    const auto threadMs = [] {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    };
    qint64 lastTick = 0;
    qint64 longestHold = 0;
    QTimer ticks;
    // Ticks run on this thread's event loop, so a large gap of the thread's own processor time
    // between two ticks means one piece of work held the loop that long.
    connect(&ticks, &QTimer::timeout, this, [&] {
        const qint64 now = threadMs();
        longestHold = qMax(longestHold, now - lastTick);
        lastTick = now;
    });
    RssController controller;
    AddFeed(controller, "/flood");
    QElapsedTimer timer;
    timer.start();
    // The baseline is taken just before the timer starts, so the first gap is measured from the
    // start of the check.
    lastTick = threadMs();
    ticks.start(10);
    QVERIFY(controller.Check(true));
    ticks.stop();
    QVERIFY2(timer.elapsed() < deadline, qPrintable(QString("%1 ms").arg(timer.elapsed())));
    QCOMPARE(controller.m_items.first().found.size(), 1);
    // The 11 requests are the ten redirects plus the final page.
    QCOMPARE(site->feeds.requests.size(), 11);
    // Never more than a few of one answer's cookies go back.
    QVERIFY(site->feeds.requests.last().cookie.count('=') <= WebFetch::MaxJarCookies);
    QVERIFY2(longestHold < 1500, qPrintable(QString("held %1 ms").arg(longestHold)));
}

void FeedsTest::redirectRules_data()
{
    QTest::addColumn<QUrl>("from");
    QTest::addColumn<QUrl>("to");
    QTest::addColumn<bool>("followed");
    // Redirects are followed unless they go down from https to http, leave http(s) altogether, or
    // have no host. RedirectRefusal returns null when it allows the redirect.
    QTest::newRow("http to http") << QUrl("http://a.example/feed") << QUrl("http://b.example/page") << true;
    QTest::newRow("http to https") << QUrl("http://a.example/feed") << QUrl("https://a.example/feed") << true;
    QTest::newRow("https to https") << QUrl("https://a.example/feed") << QUrl("https://b.example/") << true;
    QTest::newRow("https down to http") << QUrl("https://a.example/feed") << QUrl("http://a.example/feed") << false;
    QTest::newRow("https to a file") << QUrl("https://a.example/feed") << QUrl("file:///etc/hostname") << false;
    QTest::newRow("http to no host") << QUrl("http://a.example/feed") << QUrl("http:page") << false;
}

void FeedsTest::redirectRules()
{
    // (The stand-in site speaks plain http: the rule is asked directly.)
    QFETCH(QUrl, from);
    QFETCH(QUrl, to);
    QFETCH(bool, followed);
    QCOMPARE(FeedFetch::RedirectRefusal(from, to) == nullptr, followed);
}

void FeedsTest::failedFeedsYieldNothing_data()
{
    QTest::addColumn<QString>("failure");
    // This column counts requests for /bad only. Refused, silent and no-address feeds never reach
    // the site, and a file: feed is not fetched over http.
    QTest::addColumn<int>("requests"); // to the bad feed's paths
    QTest::newRow("status 500") << "500" << 1;
    QTest::newRow("refused port") << "refused" << 0;
    QTest::newRow("silent site") << "silent" << 0;
    QTest::newRow("dripping site") << "drip" << 1;
    QTest::newRow("9 MB page") << "big" << 1;
    // Eleven requests for /bad: the feed gives up after ten followed redirects.
    QTest::newRow("endless redirect") << "endless" << 11;
    // The good feed after it is still fetched, on time.
    QTest::newRow("an endless header line") << "endless header line" << 1;
    QTest::newRow("endless header lines") << "endless header lines" << 1;
    QTest::newRow("file: feed") << "file" << 0;
    // One request, then the redirect to file: is refused, so the local file's code is never found.
    QTest::newRow("redirect to file:") << "to file" << 1;
    QTest::newRow("no address") << "empty" << 0;
}

void FeedsTest::failedFeedsYieldNothing()
{
    QFETCH(QString, failure);
    QFETCH(int, requests);
    const QByteArray code = Code("a.txt").toLatin1();
    site->feeds.Set("/good", { 200, {}, code, 0 });

    // The local file holds a code for local.txt, so finding any code in the first feed would show
    // that it was read.
    SilentPort silent;
    // A followed redirect, or a feed read from a file, would find this code.
    QTemporaryDir files;
    const QString local = files.filePath("feed.html");
    WriteFile(local, Code("local.txt").toLatin1());
    const QByteArray localUrl = QUrl::fromLocalFile(local).toEncoded();
    QString source = site->Url().toString() + "/bad";
    if (failure == "500")
        site->feeds.Set("/bad", { 500, {}, code, 0 });
    else if (failure == "refused")
        source = QString("http://127.0.0.1:%1/bad").arg(ClosedPort());
    else if (failure == "silent")
        source = QString("http://127.0.0.1:%1/bad").arg(silent.port());
    else if (failure == "drip") {
        // Each byte comes within the stall time-out, the page not within the feed's.
        data->settings()->setValue("Connection/FeedTimeout", 1500);
        site->feeds.Set("/bad", { 200, {}, code, 100000 });
    } else if (failure == "big")
        site->feeds.Set("/bad", { 200, {}, code, 9 * 1024 * 1024 });
    else if (failure == "endless")
        site->feeds.Set("/bad", { 302, { "Location: /bad" }, {}, 0 });
    else if (failure == "endless header line")
        site->feeds.Set("/bad", { 200, {}, {}, 0, false, StandinFeedPages::HeaderEnd::NeverInOneLine });
    else if (failure == "endless header lines")
        site->feeds.Set("/bad", { 200, {}, {}, 0, false, StandinFeedPages::HeaderEnd::NeverInLines });
    else if (failure == "file")
        source = QString::fromLatin1(localUrl);
    else if (failure == "to file")
        site->feeds.Set("/bad", { 302, { "Location: " + localUrl }, {}, 0 });
    else
        source.clear();

    // The bad feed comes first, so the good feed is fetched only after the bad one has failed.
    // This shows that a failure does not hold up the feeds after it.
    RssController controller;
    controller.Add(source, "", "", "");
    AddFeed(controller, "/good");
    // The good page is shorter than one drip.
    if (failure == "drip") {
        // At 1000 bytes every 20 ms, each byte arrives well within the 1000 ms stall time-out,
        // while the 1500 ms feed time-out ends the page.
        site->feeds.dripBytes = 1000;
        site->feeds.dripIntervalMs = 20;
    }
    QElapsedTimer timer;
    timer.start();
    QVERIFY(controller.Check(true));
    // The 8 s bound covers the bad feed's time-out plus the good fetch; a failure that waited
    // longer would break it.
    QVERIFY2(timer.elapsed() < 8000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(controller.m_items.at(0).found.size(), 0);
    QCOMPARE(controller.m_items.at(1).found.size(), 1);
    int bad = 0;
    for (const StandinFeedPages::Request &request : site->feeds.requests)
        bad += request.target == "/bad";
    QCOMPARE(bad, requests);
}

void FeedsTest::unreadableCodesAreSkipped()
{
    // A broken or hostile page: a code, a code cut short in its middle, and
    // 100,000 more tokens that look like codes; none of these reads.
    const QString good = Code("good.txt");
    // Removing 16 characters from the middle leaves text of code shape that does not decrypt, as
    // the next check confirms.
    const QString cut = good.left(good.size() / 2) + good.mid(good.size() / 2 + 16);
    QVERIFY(!Hashcode().Decrypt(cut));
    QByteArray body = good.toLatin1() + '\n' + cut.toLatin1() + '\n';
    for (int i = 0; i < 100000; ++i)
        body += "<-hZm9vYmFyYmF6cXV4" + QByteArray::number(i) + "a1a-> ";
    QVERIFY(!Hashcode().Decrypt("<-hZm9vYmFyYmF6cXV4123a1a->"));
    site->feeds.Set("/feed", { 200, {}, body, 0 });
    site->feeds.Set("/other", { 200, {}, good.toLatin1() + cut.toLatin1(), 0 });
    RssController controller;
    AddFeed(controller, "/feed");
    // The second feed's filter matches neither code's name, so its readable code is filtered out
    // too.
    AddFeed(controller, "/other").filter = "*.none";
    QSignalSpy handed(&controller, &RssController::UpdateReady);

    FeedsLog log;
    QElapsedTimer timer;
    timer.start();
    // The processor time the check takes, which a busy machine does not
    // stretch as it stretches the time on the clock.
    const std::clock_t processorBefore = std::clock();
    QVERIFY(controller.CheckAndDownload());
    const qint64 elapsed = timer.elapsed();
    // std::clock gives the process's processor time; it is converted to milliseconds through
    // CLOCKS_PER_SEC.
    const qint64 processorMs = qint64(std::clock() - processorBefore) * 1000 / CLOCKS_PER_SEC;

    QCOMPARE(controller.m_items.at(0).found.size(), 1);
    QCOMPARE(controller.m_items.at(0).found.first().text, good);
    QVERIFY(controller.m_items.at(1).found.isEmpty());
    QCOMPARE(handed.size(), 1);
    QCOMPARE(handed.first().first().toString(), good);
    // One line for the whole check, both pages.
    QCOMPARE(log.lines().size(), 1);
    // The unreadable codes must be reported as one summary carrying the count 100002, not a line
    // each.
    QVERIFY2(log.lines().first().contains("100002"), qPrintable(log.lines().first()));
    // Milliseconds per thousand tokens, also with the sanitizers; never a
    // wait per token.
    QVERIFY2(processorMs < 60000, qPrintable(QString::number(processorMs)));
    qInfo("Checked a page of 100,002 codes in %lld ms (%lld ms of processor time)", elapsed, processorMs);
}

void FeedsTest::downloadHandsOverTheSelected_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<bool>("seenBefore");
    QTest::newRow("downloads at once") << true << false;
    QTest::newRow("only queued") << false << false;
    QTest::newRow("nothing new") << true << true;
}

void FeedsTest::downloadHandsOverTheSelected()
{
    QFETCH(bool, automatic);
    QFETCH(bool, seenBefore);
    data->settings()->setValue("Feed/DownloadAutomatically", automatic);
    data->settings()->setValue("Main/DownloadsFolder", "/downloads");
    const QString a = Code("a.txt"), b = Code("b.txt"), c = Code("c.txt");
    site->feeds.Set("/one", { 200, {}, (a + b).toLatin1(), 0 });
    site->feeds.Set("/two", { 200, {}, c.toLatin1(), 0 });

    RssController controller;
    RssItem &one = AddFeed(controller, "/one");
    // Feed one's page lists a and b, and b is seeded as seen, so only a can be new. seenBefore
    // also seeds a and c, leaving nothing to hand over.
    one.AddToCache(RssController::Checksum(b));
    if (seenBefore)
        one.AddToCache(RssController::Checksum(a));
    controller.Add(site->Url().toString() + "/two", "", "", "").AddToCache(seenBefore ? RssController::Checksum(c) : 0);
    QVERIFY(controller.Check(true));

    Tasks *tasks = Tasks::instance();
    tasks->Load(this);
    const QString queue = Tools::instance()->GetSettingsFile("tasks.bin");
    QVERIFY(QDir().mkpath(QFileInfo(queue).absolutePath()));
    // The watch starts before the hand-over, so only saves of tasks.bin made by Download are
    // counted.
    FileWrites queueWrites(queue);
    QVERIFY(queueWrites.watching());
    QList<QStringList> handed;
    // The lambda runs for each handed code. tasks->batch must be set while it runs, and
    // Save(false) is called inside to show that per-code saves are held until the batch ends.
    connect(&controller, &RssController::UpdateReady, this, [&](QString code, QString folder, bool queueOnly) {
        QVERIFY(tasks->batch);
        // What the window does after adding each download: held back.
        tasks->Save(false);
        handed << QStringList { code, folder, queueOnly ? "queue" : "start" };
    });
    controller.Download();
    QVERIFY(!tasks->batch);
    // WaitForSaves lets the held save finish writing before the count is read.
    QVERIFY(tasks->WaitForSaves());
    // Once for the whole hand-over, none or many codes.
    QCOMPARE(queueWrites.count(), 1);
    const QString how = automatic ? "start" : "queue";
    if (seenBefore)
        QCOMPARE(handed, QList<QStringList>());
    else
        QCOMPARE(handed, QList<QStringList>({ { a, "/tmp/feed", how }, { c, "/downloads", how } }));
}

void FeedsTest::newCodesStayNewUntilHandedOver()
{
    const QString a = Code("a.txt");
    site->feeds.Set("/feed", { 200, {}, a.toLatin1(), 0 });
    {
        RssController controller;
        AddFeed(controller, "/feed");
        // Each block builds a new controller from the settings the previous one saved, as separate
        // program starts would.
        controller.Save();
    }
    {
        // A start that ends before the hand-over (at the login, say).
        RssController controller;
        QVERIFY(controller.Check(true));
        QVERIFY(controller.m_newFiles);
        controller.Save();
        // Found but not handed over, a's checksum must not be saved into the cache, so the next
        // start still sees a as new.
        QCOMPARE(ReadGroups(data->settings()).first().section('|', 2), QString());
    }
    {
        RssController controller;
        QSignalSpy handed(&controller, &RssController::UpdateReady);
        QVERIFY(controller.CheckAndDownload());
        QCOMPARE(handed.size(), 1);
        // After the hand-over, the cache holds the checksum as four lowercase hex digits from
        // arg(..., 4, 16, '0').
        QCOMPARE(ReadGroups(data->settings()).first().section('|', 2),
            QString("%1").arg(RssController::Checksum(a), 4, 16, QChar('0')));
    }
    {
        RssController controller;
        QSignalSpy handed(&controller, &RssController::UpdateReady);
        QVERIFY(controller.CheckAndDownload());
        QVERIFY(!controller.m_newFiles);
        QCOMPARE(handed.size(), 0);
    }
}

void FeedsTest::oneCheckAtATime()
{
    site->feeds.Set("/slow", { 200, {}, Code("a.txt").toLatin1(), 0 });
    // The 500 ms delay keeps the first check waiting long enough for the poll to fire inside it.
    site->feeds.delayMs = 500;
    RssController first;
    AddFeed(first, "/slow");
    QSignalSpy running(FeedCheckGuard::instance(), &FeedCheckGuard::runningChanged);

    bool secondRan = true;
    int requestsBefore = -1;
    // A "check-feed" message arriving while the first page is awaited.
    QTimer poll;
    // The poll fires inside first.Check's wait, once the first request is logged. The second
    // controller's run must then return false without sending a request.
    connect(&poll, &QTimer::timeout, this, [&] {
        if (site->feeds.requests.isEmpty())
            return;
        poll.stop();
        RssController second;
        AddFeed(second, "/slow");
        requestsBefore = site->feeds.requests.size();
        secondRan = second.CheckAndDownload();
    });
    poll.start(5);
    QVERIFY(first.Check(true));
    QVERIFY(!secondRan);
    QCOMPARE(requestsBefore, 1);
    QCOMPARE(site->feeds.requests.size(), 1);
    QCOMPARE(first.m_items.first().found.size(), 1);
    // The guard must signal exactly twice, running true at the start and false at the end, with no
    // toggling for the refused second run.
    QCOMPARE(running.size(), 2);
    QCOMPARE(running.at(0).at(0).toBool(), true);
    QCOMPARE(running.at(1).at(0).toBool(), false);
    QVERIFY(!FeedCheckGuard::instance()->running());
}

void FeedsTest::twoControllersHandOverACodeOnce_data()
{
    // When a "check-feed" run checks the feed beside the settings dialog's
    // interactive check.
    QTest::addColumn<QString>("when");
    QTest::newRow("before the dialog's check") << "before";
    QTest::newRow("while its results are open") << "during";
    QTest::newRow("after its results, dialog still open") << "after";
    // The user clicks "Check for new files" while a message box of the
    // hand-over is open.
    QTest::newRow("while the run hands over") << "handing over";
}

void FeedsTest::twoControllersHandOverACodeOnce()
{
    QFETCH(QString, when);
    site->feeds.Set("/feed", { 200, {}, Code("new.bin").toLatin1(), 0 });
    {
        RssController setUp;
        AddFeed(setUp, "/feed");
        setUp.Save();
    }
    int handedOver = 0;
    // handedOver counts hand-overs from both controllers together; each timing must end with a
    // single one.
    const auto count = [&handedOver] { ++handedOver; };
    // The settings dialog's, loaded when the dialog opened.
    RssController dialogs;
    connect(&dialogs, &RssController::UpdateReady, this, count);
    // Declared before its body because dialogsCheck and checkFeedRun call each other.
    std::function<void()> checkFeedRun;
    const auto dialogsCheck = [&] {
        // The results dialog is modal. This callback runs while it shows, optionally runs the
        // check-feed run in the middle, and then clicks Download so the dialog's Check can return.
        WhenFeedResultsShow([&](FeedResultsDialog *results) {
            if (when == "during")
                checkFeedRun();
            results->downloadButton()->click();
        });
        return dialogs.Check(false);
    };
    checkFeedRun = [&] {
        RssController run;
        connect(&run, &RssController::UpdateReady, this, count);
        if (when == "handing over")
            connect(&run, &RssController::UpdateReady, this, [&] { QVERIFY(!dialogsCheck()); });
        run.CheckAndDownload();
    };

    if (when == "before" || when == "handing over")
        checkFeedRun();
    if (when != "handing over")
        QVERIFY(dialogsCheck());
    if (when == "after")
        checkFeedRun();

    QCOMPARE(handedOver, 1);
    QVERIFY(!FeedCheckGuard::instance()->running());
}

void FeedsTest::controllerDestroyedDuringCheck()
{
    site->feeds.Set("/slow", { 200, {}, Code("a.txt").toLatin1(), 0 });
    site->feeds.delayMs = 200;
    auto *controller = new RssController;
    AddFeed(*controller, "/slow");
    AddFeed(*controller, "/slow");
    // deleteLater fires within Check's wait, after the first request and before the second feed's.
    // Check must return false, release the guard, and leave the second feed unfetched, hence one
    // request.
    QTimer::singleShot(50, controller, &QObject::deleteLater);
    QVERIFY(!controller->Check(true));
    QVERIFY(!FeedCheckGuard::instance()->running());
    QCOMPARE(site->feeds.requests.size(), 1);
}

void FeedsTest::checkFeedStartWithoutWindowKeepsCaches_data()
{
    QTest::addColumn<bool>("hostListens");
    QTest::newRow("login refused") << true;
    QTest::newRow("no host listening") << false;
}

void FeedsTest::checkFeedStartWithoutWindowKeepsCaches()
{
    // New codes are found, the window never comes (its login is refused, or
    // nothing answers and the message closes itself): the start ends with 1
    // and the caches stay as they were.
    QFETCH(bool, hostListens);
    StandinHostServer host;
    // When the host does not listen, the port is a closed one, so the login cannot happen at all
    // and no login is recorded.
    const quint16 port = hostListens ? host.Listen() : ClosedPort();
    StandinLoginService service(&host);
    service.forcedStatus = 6; // maintenance for everyone
    ProgramSandbox root;
    QVERIFY(root.isValid());
    const QString ini = root.settingsFile();
    {
        QSettings settings(ini, QSettings::IniFormat);
        UseStandinHost(settings, port);
        // A 300 ms timeout lets the start-up message close itself, so the process can end without
        // a window.
        settings.setValue("Main/StartupMessageTimeout", 300);
        // The sandbox copies this test's Feed/CrontabProgram value, so the child sees the same
        // setting.
        settings.setValue("Feed/CrontabProgram", Tools::instance()->Settings()->value("Feed/CrontabProgram"));
        settings.setValue("Feed-1/Source", site->Url().toString() + "/feed");
        settings.setValue("Feed-1/Active", true);
        // The seeded cache must still read "0001" at the end, so new codes found without a window
        // are not recorded as seen.
        settings.setValue("Feed-1/DownloadCache", "0001");
    }
    site->feeds.Set("/feed", { 200, {}, Code("a.txt").toLatin1(), 0 });

    QProcess start;
    start.setProcessEnvironment(root.environment());
    start.start(ZEVRA_PROGRAM, { "check-feed" });
    QVERIFY(start.waitForStarted(10000));
    const bool ended = QTest::qWaitFor([&] { return start.state() == QProcess::NotRunning; }, 30000);
    // The process is killed before the assertion, so a hung start does not outlive the test.
    if (!ended) {
        start.kill();
        start.waitForFinished(5000);
    }
    QVERIFY(ended);
    QCOMPARE(start.exitStatus(), QProcess::NormalExit);
    QCOMPARE(start.exitCode(), 1);
    QCOMPARE(service.logins.size(), hostListens ? 1 : 0);
    QCOMPARE(site->feeds.requests.size(), 1);
    QSettings settings(ini, QSettings::IniFormat);
    QCOMPARE(settings.value("Feed-1/DownloadCache").toString(), QString("0001"));
    QCOMPARE(settings.value("Feed-1/Source").toString(), site->Url().toString() + "/feed");
}

void FeedsTest::checkFeedStartHandsNewCodesToItsWindow()
{
    // New codes are found before there is a window: the window that starts
    // then takes them as downloads into the feed's folder, queued as the
    // user chose, and the caches keep them from coming again.
    StandinStartService source;
    StandinLoginService::FileServer server; // the codes' server, never reached
    server.id = 1;
    // The file server points at a closed port, so the queued download cannot start and stays
    // Queued in the file.
    server.address = QStringLiteral("127.0.0.1:%1").arg(ClosedPort());
    source.service.fileServers << server;
    ProgramSandbox root;
    QVERIFY(root.isValid());
    const QString ini = root.settingsFile();
    const QString folder = root.filePath("from the feed");
    const QString code = Code("a.txt");
    {
        QSettings settings(ini, QSettings::IniFormat);
        UseStandinHost(settings, source.port);
        settings.setValue("Main/ShowSplashScreen", false);
        settings.setValue("Feed/CrontabProgram", Tools::instance()->Settings()->value("Feed/CrontabProgram"));
        settings.setValue("Feed/DownloadAutomatically", false);
        settings.setValue("Feed-1/Source", site->Url().toString() + "/feed");
        settings.setValue("Feed-1/Active", true);
        settings.setValue("Feed-1/Destination", folder);
    }
    site->feeds.Set("/feed", { 200, {}, code.toLatin1(), 0 });

    QProcess start;
    start.setProcessEnvironment(root.environment());
    start.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    start.start(ZEVRA_PROGRAM, { "check-feed" });
    // The guard kills the process on every way out, including a failed QVERIFY that returns early.
    const auto stop = qScopeGuard([&start] {
        start.kill();
        start.waitForFinished(10000);
    });
    QVERIFY(start.waitForStarted(10000));
    QList<QueueFile::Record> records;
    const auto saved = [&] {
        records.clear();
        // tasks.bin sits beside the sandbox's settings file and is polled for up to 60 s until a
        // record appears.
        QueueFile::Read(ReadQueue(QFileInfo(ini).absolutePath() + "/tasks.bin"), &records);
        return !records.isEmpty();
    };
    QVERIFY(QTest::qWaitFor(saved, 60000));
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().hashcode, code);
    // cleanPath removes separator differences, so the stored folder compares equal to the
    // configured one.
    QCOMPARE(QDir::cleanPath(records.first().folder), folder);
    QCOMPARE(records.first().status, int(Task::Queued));

    ::kill(pid_t(start.processId()), SIGTERM);
    QVERIFY(QTest::qWaitFor([&] { return start.state() == QProcess::NotRunning; }, 30000));
    QCOMPARE(start.exitStatus(), QProcess::NormalExit);
    QCOMPARE(start.exitCode(), 0);
    QCOMPARE(site->feeds.requests.size(), 1);
    const QSettings settings(ini, QSettings::IniFormat);
    QCOMPARE(settings.value("Feed-1/DownloadCache").toString(),
        QStringLiteral("%1").arg(RssController::Checksum(code), 4, 16, QLatin1Char('0')));
}

void FeedsTest::resultsDialog()
{
    // The sizes are chosen so selections add up clearly: first and second are new, giving 1024 +
    // 3072 = 4096, and checking seen too gives 6144.
    const QString seen = Code("seen.txt", 2048), first = Code("first.txt", 1024), second = Code("second.zip", 3072);
    site->feeds.Set("/feed", { 200, {}, (seen + first + second).toLatin1(), 0 });
    RssController controller;
    AddFeed(controller, "/feed").AddToCache(RssController::Checksum(seen));

    QSignalSpy clipboardChanged(QApplication::clipboard(), &QClipboard::dataChanged);
    bool inspected = false;
    WhenFeedResultsShow([&](FeedResultsDialog *dialog) {
        // The scope guard rejects the dialog even when a failed QCOMPARE returns early from the
        // lambda, so Check is never left waiting on it.
        const auto finish = qScopeGuard([&] { dialog->reject(); });
        MyListWidget *list = dialog->list();
        QCOMPARE(dialog->windowTitle(), QString("Feeds"));
        QCOMPARE(list->topLevelItemCount(), 3);
        // New codes are listed first and the seen code last, left unchecked.
        QCOMPARE(list->topLevelItem(0)->text(1), QString("first.txt"));
        QCOMPARE(list->topLevelItem(1)->text(1), QString("second.zip"));
        QCOMPARE(list->topLevelItem(2)->text(1), QString("seen.txt"));
        QCOMPARE(list->topLevelItem(2)->checkState(0), Qt::Unchecked);
        // Three rows give 21 * 4 = 84, and resultsDialogTallList's 25 rows give 420 = 21 * 20.
        QCOMPARE(list->minimumHeight(), 21 * 4);
        QCOMPARE(dialog->statusLabel()->text(), QString("New files are available!"));
        const QString twoNew = "Selected files: 2 (" + Tools::instance()->ReadableSize(4096) + ")";
        QCOMPARE(dialog->selectionLabel()->text(), twoNew);
        // As the steps below show, the header's checkState is 0 with none checked, 1 with all
        // checked and 2 with some checked.
        QCOMPARE(list->header()->checkState, 2);
        // No other check runs until the chosen codes are handed over.
        QVERIFY(FeedCheckGuard::instance()->running());
        SaveScreenshot(dialog, "feed-results");

        // A row toggle, then the header box both ways.
        list->topLevelItem(2)->setCheckState(0, Qt::Checked);
        QCOMPARE(list->header()->checkState, 1);
        QCOMPARE(dialog->selectionLabel()->text(), "Selected files: 3 (" + Tools::instance()->ReadableSize(6144) + ")");
        emit list->header()->checkBoxStateChanged(0);
        QCOMPARE(list->header()->checkState, 0);
        QCOMPARE(dialog->selectionLabel()->text(), "Selected files: 0 (" + Tools::instance()->ReadableSize(0) + ")");
        // Unchecking through the header also clears Hashcode::selected in the controller's own
        // items, not only in the list.
        for (const RssItem &item : controller.m_items)
            for (const Hashcode &hashcode : item.found)
                QVERIFY(!hashcode.selected);
        emit list->header()->checkBoxStateChanged(1);
        QCOMPARE(list->header()->checkState, 1);

        // Copy without telling the clipboard's watchers; Escape and Delete do nothing.
        list->setFocus();
        list->topLevelItem(0)->setSelected(true);
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        // The copy is the readable form of the selected row's code followed by CRLF.
        QCOMPARE(QApplication::clipboard()->text(), Hashcode::Readable(first) + "\r\n");
        QCOMPARE(clipboardChanged.size(), 0);
        QTest::keyClick(list, Qt::Key_Escape);
        QTest::keyClick(list, Qt::Key_Delete);
        QVERIFY(dialog->isVisible());
        QCOMPARE(list->topLevelItemCount(), 3);

        // "Show hashcode" opens a window per selected row, on its hashcode;
        // they are the dialog's own and go with it.
        list->topLevelItem(1)->setSelected(true);
        emit list->customContextMenuRequested(QPoint(5, 5));
        auto *menu = list->findChild<QMenu *>();
        QVERIFY(menu);
        // Rows 0 and 1 are now selected, so the first menu action opens two windows. They are
        // children of the dialog and are removed with it.
        menu->actions().value(0)->trigger();
        menu->close();
        QStringList titles;
        for (const ShowHashcode *shown : dialog->findChildren<ShowHashcode *>())
            titles << shown->windowTitle();
        titles.sort();
        QCOMPARE(titles, QStringList({ "Hashcode of file \"first.txt\"", "Hashcode of file \"second.zip\"" }));
        inspected = true;
    });
    QVERIFY(controller.Check(false));
    QVERIFY(inspected);
    // Shown codes count as seen, also those unchecked.
    QCOMPARE(controller.m_items.first().downloadCache.size(), 3);
}

void FeedsTest::resultsDialogDownloadsBeforeClosing()
{
    const QString a = Code("a.txt"), b = Code("b.txt");
    site->feeds.Set("/feed", { 200, {}, (a + b).toLatin1(), 0 });
    RssController controller;
    AddFeed(controller, "/feed");
    QStringList handed;
    bool visibleWhenHanded = false;
    connect(&controller, &RssController::UpdateReady, this, [&](QString code) {
        handed << code;
        // The hand-over happens while the modal results dialog is still visible, before it closes.
        visibleWhenHanded = QApplication::activeModalWidget() && QApplication::activeModalWidget()->isVisible();
    });
    WhenFeedResultsShow([&](FeedResultsDialog *dialog) {
        // Row 1 is unchecked before Download is clicked, so only a is handed over.
        dialog->list()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        dialog->downloadButton()->click();
    });
    QVERIFY(controller.Check(false));
    QCOMPARE(handed, QStringList { a });
    QVERIFY(visibleWhenHanded);
}

void FeedsTest::resultsDialogTallList()
{
    QByteArray body;
    // Twenty-five codes, enough rows to reach the list's height limit.
    for (int i = 0; i < 25; ++i)
        body += Code(QString("file%1.bin").arg(i)).toLatin1() + "\n";
    site->feeds.Set("/feed", { 200, {}, body, 0 });
    RssController controller;
    AddFeed(controller, "/feed");
    int height = 0;
    WhenFeedResultsShow([&](FeedResultsDialog *dialog) {
        height = dialog->list()->minimumHeight();
        dialog->reject();
    });
    QVERIFY(controller.Check(false));
    QCOMPARE(height, 420);

    // No active feed: an empty list and nothing new.
    controller.m_items.first().active = false;
    QString status, selection;
    WhenFeedResultsShow([&](FeedResultsDialog *dialog) {
        status = dialog->statusLabel()->text();
        selection = dialog->selectionLabel()->text();
        dialog->reject();
    });
    QVERIFY(controller.Check(false));
    QCOMPARE(status, QString("No new files available."));
    QCOMPARE(selection, "Selected files: 0 (" + Tools::instance()->ReadableSize(0) + ")");
}

QTEST_MAIN(FeedsTest)
#include "tst_feeds.moc"
