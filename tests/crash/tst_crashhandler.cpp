// The crash handler's message log, custom fields and serialised block, and
// the reader of the ".details" file that carries them to the reporter.
#include "core/Logging.h"
#include "crash/CrashDetails.h"
#include "crash/CrashHandler.h"
#include "crash/CrashMessageLog.h"

#include <QDataStream>
#include <QDesktopServices>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <atomic>

namespace {
QList<QPair<QtMsgType, QString>> g_forwarded;

void Recorder(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    g_forwarded << qMakePair(type, message);
}

std::atomic<int> g_forwardedCount { 0 };

void Counter(QtMsgType, const QMessageLogContext &, const QString &)
{
    ++g_forwardedCount;
}

QString LastLine(const QString &log)
{
    QStringList lines = log.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.value(lines.size() - 1);
}

// What `act` adds to the crash handler's log with its message handler in
// place; what the handler hands on to the one before it is in g_forwarded.
template<typename Act>
QString Logged(Act act)
{
    const QtMessageHandler testHandler = qInstallMessageHandler(Recorder);
    CrashHandler::InstallMessageHandler();
    g_forwarded.clear();
    const QString before = CrashHandler::instance()->Log();
    act();
    CrashHandler::UninstallMessageHandler();
    qInstallMessageHandler(testHandler);
    return CrashHandler::instance()->Log().mid(before.size());
}

// A details file as the crash handler writes it.
QByteArray Details(const QByteArray &block, const QByteArray &tail = "77\n1700000000\n1234\n-5\n")
{
    return QByteArray::number(block.size()) + '\n' + block + tail;
}

QByteArray Block(const CustomCrashFields &fields, const QString &log)
{
    QByteArray block;
    QDataStream stream(&block, QIODevice::WriteOnly);
    stream << fields << log;
    return block;
}
} // namespace

class CrashHandlerTest : public QObject
{
    Q_OBJECT

private slots:
    void messageLine_data();
    void messageLine();
    void messagesHideSecrets_data();
    void messagesHideSecrets();
    void maskSecrets_data();
    void maskSecrets();
    void outsideTextStaysOneLine_data();
    void outsideTextStaysOneLine();
    void blockRoundTrip();
    void readerRefusesTooLargeCount();
    void setCustomFieldReplaces();
    void logKeepsNewestLines();
    void messagesFromThreads();
    void details_data();
    void details();
};

void CrashHandlerTest::messageLine_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("categorised");
    QTest::addColumn<QString>("expected"); // empty: nothing logged

    QTest::newRow("debug") << int(QtDebugMsg) << false << "qDebug: one 1";
    QTest::newRow("warning") << int(QtWarningMsg) << false << "qWarning: one 1";
    QTest::newRow("critical") << int(QtCriticalMsg) << false << "qCritical: one 1";
    QTest::newRow("categorised warning") << int(QtWarningMsg) << true << "qWarning: zevra.crash: one 1";
    QTest::newRow("info is not logged") << int(QtInfoMsg) << false << QString();
}

void CrashHandlerTest::messageLine()
{
    QFETCH(int, type);
    QFETCH(bool, categorised);
    QFETCH(QString, expected);

    const QString log = Logged([categorised, type] {
        const QMessageLogger logger(nullptr, 0, nullptr, categorised ? lcCrash().categoryName() : "default");
        switch (QtMsgType(type)) {
        case QtDebugMsg: logger.debug("one %d", 1); break;
        case QtWarningMsg: logger.warning("one %d", 1); break;
        case QtCriticalMsg: logger.critical("one %d", 1); break;
        default: logger.info("one %d", 1); break;
        }
    });

    // Every message also reaches the handler that was there before.
    QCOMPARE(g_forwarded.size(), 1);
    QCOMPARE(g_forwarded.first().second, QStringLiteral("one 1"));

    if (expected.isEmpty()) {
        QCOMPARE(log, QString());
        return;
    }
    QVERIFY(log.endsWith(QLatin1String("\r\n")));
    QCOMPARE(log.size(), 26 + expected.size() + 2);
    const QRegularExpression line(
        QRegularExpression::anchoredPattern(QStringLiteral("\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] ")
            + QRegularExpression::escape(expected)));
    QVERIFY2(line.match(LastLine(log)).hasMatch(), qPrintable(LastLine(log)));
}

void CrashHandlerTest::messagesHideSecrets_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QStringList>("secrets");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("web login guid") << QUrl("https://www.zevra.example/payments.html?plan=1&guid=0a1b-C2d3")
                                    << QStringList { "0a1b-C2d3" } << QStringList { "plan=1", "guid=***" };
    QTest::newRow("feed cookies") << QUrl("http://feeds.example/list?x=1&cookies=session=S3cr3t;uid=9876&y=2")
                                  << QStringList { "S3cr3t", "9876" } << QStringList { "x=1", "cookies=***", "y=2" };
    QTest::newRow("password-like item") << QUrl("https://site.example/in?user=jan&encpass=abc123XYZ&Password=hunter2")
                                        << QStringList { "abc123XYZ", "hunter2" } << QStringList { "user=jan" };
    QTest::newRow("signed address") << QUrl("https://cdn.example/f?id=7&key=K3y9&auth=A7h&session=S3s5&sig=5iG")
                                    << QStringList { "K3y9", "A7h", "S3s5", "5iG" }
                                    << QStringList { "id=7", "key=***", "sig=***" };
    QTest::newRow("user and password") << QUrl("ftp://jan:hunter2@files.example/a.txt") << QStringList { "hunter2" }
                                       << QStringList { "jan:***@files.example/a.txt" };
}

void CrashHandlerTest::messagesHideSecrets()
{
    QFETCH(QUrl, url);
    QFETCH(QStringList, secrets);
    QFETCH(QStringList, kept);

    // With no browser to start, Qt's own warning quotes the whole address.
    const QString logged = Logged([&url] { QDesktopServices::openUrl(url); });
    QVERIFY2(logged.contains(url.host()), qPrintable(logged));
    QCOMPARE(g_forwarded.size(), 1);
    for (const QString &text : { logged, g_forwarded.first().second }) {
        for (const QString &secret : secrets)
            QVERIFY2(!text.contains(secret), qPrintable(text));
        for (const QString &part : kept)
            QVERIFY2(text.contains(part), qPrintable(text));
    }
}

void CrashHandlerTest::maskSecrets_data()
{
    // What the program's own lines and Qt's may quote: a value runs to the
    // end of its item, and a cookie header's cookies to the last.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("masked");
    QTest::newRow("cookies with a space") << "fetching cookies=a=1; b=2 now"
                                          << "fetching cookies=*** now";
    QTest::newRow("cookies then an item") << "?cookies=a=1;b=2&page=3"
                                          << "?cookies=***&page=3";
    QTest::newRow("quoted address") << "\"http://u:p4ss@h.example:81/x?api_key=abc\""
                                    << "\"http://u:***@h.example:81/x?api_key=***\"";
    QTest::newRow("port, no user") << "http://h.example:8080/a@b"
                                   << "http://h.example:8080/a@b";
    QTest::newRow("nothing secret") << "size=12 name=a.txt mail to jan@example.org"
                                    << "size=12 name=a.txt mail to jan@example.org";
    // A forum feed's address carries its session and its login.
    QTest::newRow("forum session items") << "http://forum.example/feed.php?sid=ab12&PHPSESSID=cd34&t=5"
                                         << "http://forum.example/feed.php?sid=***&PHPSESSID=***&t=5";
    QTest::newRow("short login items") << "?user=jan&pw=hunter2&pin=1234&spin=3&pinned=1"
                                       << "?user=jan&pw=***&pin=***&spin=3&pinned=1";
    QTest::newRow("cookie header") << "sent Cookie: a=1; b=\"x y\"\r\nHost: h.example"
                                   << "sent Cookie: ***\r\nHost: h.example";
    QTest::newRow("set-cookie header") << "answer set-cookie:sid=S3cr3t; Path=/; HttpOnly"
                                       << "answer set-cookie: ***";
    QTest::newRow("authorization header") << "Authorization: Basic amFuOmh1bnRlcjI="
                                          << "Authorization: ***";
    QTest::newRow("json members") << "{\"user\":\"jan\",\"password\":\"hun\\\"ter2\",\"token\": 12345}"
                                  << "{\"user\":\"jan\",\"password\": \"***\",\"token\": \"***\"}";
    QTest::newRow("quoted cookie value") << "fetching cookies=sid=\"ab cd\"; b=2 now"
                                         << "fetching cookies=*** now";
    QTest::newRow("quoted value") << "session='ab cd' next"
                                  << "session=*** next";
    QTest::newRow("spaced name and value") << "password = hunter2 and size = 12"
                                           << "password=*** and size = 12";
    // A surrogate without its partner, from an address or a page, shows as
    // U+FFFD and masks nothing less.
    const QChar high(0xD83D);
    const QChar low(0xDE00);
    QTest::newRow("a lone high surrogate")
        << QString("?guid=abc&t=") + high + "x" << QString("?guid=***&t=") + QChar(QChar::ReplacementCharacter) + "x";
    QTest::newRow("a lone low surrogate, a pair kept") << QString(low) + "?sid=1 " + high
            + low << QString(QChar(QChar::ReplacementCharacter)) + "?sid=*** " + high + low;
}

void CrashHandlerTest::maskSecrets()
{
    QFETCH(QString, text);
    QFETCH(QString, masked);
    QCOMPARE(MaskSecrets(text), masked);
}

void CrashHandlerTest::outsideTextStaysOneLine_data()
{
    // Text from outside quoted in a message: it must neither make a line of
    // the log of its own nor reach a terminal as a command.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("escape and line break") << "zevra://x y/a\x1b[31mRED\nFAKE: injected line"
                                           << "zevra://x y/a\\x1b[31mRED\\nFAKE: injected line";
    QTest::newRow("carriage return and tab") << "a\r\nb\tc"
                                             << "a\\r\\nb\\tc";
    QTest::newRow("C1 control and DEL") << QString("a") + QChar(0x9b) + "2J" + QChar(0x7f) << "a\\x9b2J\\x7f";
    QTest::newRow("bidi override and isolate")
        << QString("file") + QChar(0x202e) + "txt.exe" + QChar(0x2066) << "file\\u202etxt.exe\\u2066";
    QTest::newRow("line separator") << QString("a") + QChar(0x2028) + "b"
                                    << "a\\u2028b";
    QTest::newRow("letters of every script") << QString::fromUtf8("żółć ש 名") << QString::fromUtf8("żółć ש 名");
}

void CrashHandlerTest::outsideTextStaysOneLine()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    const QString logged = Logged([&text] { qCWarning(lcStartup).noquote() << "Ignored:" << text; });
    QCOMPARE(logged.count(QLatin1Char('\n')), 1);
    QCOMPARE(logged.count(QLatin1Char('\r')), 1);
    QVERIFY(logged.endsWith(QStringLiteral("] qWarning: zevra.startup: Ignored: ") + shown + QStringLiteral("\r\n")));
    QCOMPARE(g_forwarded.size(), 1);
    QCOMPARE(g_forwarded.first().second, "Ignored: " + shown);
}

void CrashHandlerTest::blockRoundTrip()
{
    CrashHandler *handler = CrashHandler::instance();
    handler->SetCustomField(QStringLiteral("Login"), "jan", CustomCrashField::ReportField);
    handler->SetCustomField(QStringLiteral("note"), QByteArray("a\0b", 3), CustomCrashField::FormField);
    const QtMessageHandler testHandler = qInstallMessageHandler(Recorder);
    CrashHandler::InstallMessageHandler();
    qWarning("first");
    qWarning("second");
    CrashHandler::UninstallMessageHandler();
    qInstallMessageHandler(testHandler);

    QDataStream stream(handler->Rendered());
    CustomCrashFields fields;
    QString log;
    stream >> fields >> log;
    QCOMPARE(stream.status(), QDataStream::Ok);
    QVERIFY(stream.atEnd());
    QCOMPARE(fields.value("Login").value, QByteArray("jan"));
    QCOMPARE(fields.value("Login").type, CustomCrashField::ReportField);
    QCOMPARE(fields.value("note").value, QByteArray("a\0b", 3));
    QCOMPARE(fields.value("note").type, CustomCrashField::FormField);
    // The last line end is cut.
    QVERIFY2(log.endsWith(QLatin1String("] qWarning: first\r\n[") + LastLine(log).mid(1)), qPrintable(log.right(80)));
    QVERIFY(log.endsWith(QLatin1String("qWarning: second")));
}

void CrashHandlerTest::readerRefusesTooLargeCount()
{
    CustomCrashFields fields;
    fields.insert("a", CustomCrashField { "1", CustomCrashField::ReportField, false });
    fields.insert("b", CustomCrashField { "2", CustomCrashField::FormField, false });
    QByteArray block = Block(fields, QString());

    // Read back, every field is included whatever it was.
    {
        QDataStream stream(block);
        CustomCrashFields read;
        stream >> read;
        QCOMPARE(read.size(), 2);
        QVERIFY(read.value("a").include && read.value("b").include);
    }
    // One more field counted than present.
    block[3] = 3;
    QDataStream stream(block);
    CustomCrashFields read;
    read.insert("old", CustomCrashField());
    stream >> read;
    QVERIFY(read.isEmpty());
    // A type out of range is corrupt data.
    QByteArray badType = Block({ { "a", CustomCrashField { "1", CustomCrashField::FormField, true } } }, QString());
    badType[4 + 4 + 2] = 9; // after the count and the key
    QDataStream typeStream(badType);
    typeStream >> read;
    QVERIFY(read.isEmpty());
}

void CrashHandlerTest::setCustomFieldReplaces()
{
    CrashHandler *handler = CrashHandler::instance();
    handler->SetCustomField(QStringLiteral("key"), "one", CustomCrashField::FormField);
    handler->SetCustomField(QStringLiteral("key"), "two", CustomCrashField::ReportField);
    const CustomCrashField field = handler->Field(QStringLiteral("key"));
    QCOMPARE(field.value, QByteArray("two"));
    QCOMPARE(field.type, CustomCrashField::ReportField);
    QVERIFY(field.include);

    QDataStream stream(handler->Rendered());
    CustomCrashFields fields;
    stream >> fields;
    QCOMPARE(fields.count(QStringLiteral("key")), 1);
    QCOMPARE(fields.value(QStringLiteral("key")).value, QByteArray("two"));
}

void CrashHandlerTest::logKeepsNewestLines()
{
    // 64 bytes hold 32 UTF-16 characters.
    CrashMessageLog log(64);
    for (int i = 0; i < 100; ++i)
        log.Append(QStringLiteral("line %1\r\n").arg(i, 3, 10, QLatin1Char('0')));
    const QString text = log.Text();
    QVERIFY(text.size() <= 32);
    QVERIFY2(text.startsWith(QLatin1String("line ")), qPrintable(text));
    QVERIFY(text.endsWith(QLatin1String("line 099\r\n")));
    QCOMPARE(text.count(QLatin1String("\r\n")), text.size() / 10);

    // What the crash path reads is the same text, in UTF-16 big-endian.
    const CrashMessageLog::View view = log.Published();
    QCOMPARE(int(view.size), text.size() * 2);
    QCOMPARE(QByteArray(view.data, int(view.size)),
        QByteArray("\0l\0i\0n\0e", 8) + QByteArray(view.data + 8, int(view.size) - 8));

    // A text longer than the whole log keeps its end.
    log.Append(QString(100, QLatin1Char('x')) + QStringLiteral("end\r\n"));
    QVERIFY(log.Text().endsWith(QLatin1String("xxend\r\n")));
    QVERIFY(log.Text().size() <= 32);
}

void CrashHandlerTest::messagesFromThreads()
{
    // Messages come from any thread while the login answer sets a field.
    const QtMessageHandler testHandler = qInstallMessageHandler(Counter);
    g_forwardedCount = 0;
    CrashHandler::InstallMessageHandler();
    QVector<QThread *> threads;
    for (int t = 0; t < 4; ++t) {
        threads << QThread::create([t] {
            for (int i = 0; i < 500; ++i)
                qDebug("thread %d message %d", t, i);
        });
        threads.last()->start();
    }
    for (int i = 0; i < 200; ++i)
        CrashHandler::instance()->SetCustomField(
            QStringLiteral("Login"), QByteArray::number(i), CustomCrashField::ReportField);
    for (QThread *thread : threads) {
        QVERIFY(thread->wait(30000));
        delete thread;
    }
    CrashHandler::UninstallMessageHandler();
    qInstallMessageHandler(testHandler);

    QCOMPARE(g_forwardedCount.load(), 2000);
    const QString log = CrashHandler::instance()->Log();
    for (int t = 0; t < 4; ++t)
        QCOMPARE(log.count(QStringLiteral("] qDebug: thread %1 message ").arg(t)), 500);
    QDataStream stream(CrashHandler::instance()->Rendered());
    CustomCrashFields fields;
    QString text;
    stream >> fields >> text;
    QCOMPARE(stream.status(), QDataStream::Ok);
    QCOMPARE(fields.value("Login").value, QByteArray("199"));
}

void CrashHandlerTest::details_data()
{
    CustomCrashFields fields;
    fields.insert("Login", CustomCrashField { "jan", CustomCrashField::ReportField, true });
    const QByteArray block = Block(fields, QStringLiteral("a\r\nb"));

    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("present");
    QTest::addColumn<int>("fieldCount");

    QTest::newRow("good") << Details(block) << true << 1;
    QTest::newRow("no count") << QByteArray("x\n") << false << 0;
    QTest::newRow("count larger than the file") << QByteArray("900\nabc\n1\n2\n3\n4\n") << false << 0;
    QTest::newRow("huge count") << QByteArray("99999999999999999999\n1\n2\n3\n4\n") << false << 0;
    QTest::newRow("negative count") << QByteArray("-4\n1\n2\n3\n4\n") << false << 0;
    QTest::newRow("three lines") << Details(block, "77\n1700000000\n1234\n") << false << 0;
    QTest::newRow("last line without end") << Details(block, "77\n1700000000\n1234\n-5") << false << 0;
    QTest::newRow("pid not a number") << Details(block, "77\n1700000000\nabc\n-5\n") << false << 0;
    QTest::newRow("block cut inside") << Details(block.left(block.size() - 3)) << true << 0;
    QTest::newRow("empty block") << Details(QByteArray()) << true << 0;
}

void CrashHandlerTest::details()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, present);
    QFETCH(int, fieldCount);

    const CrashDetails details = CrashDetails::Parse(file);
    QCOMPARE(details.present, present);
    QCOMPARE(details.fields.size(), fieldCount);
    if (QByteArray(QTest::currentDataTag()) == "good") {
        QCOMPARE(details.log, QStringLiteral("a\r\nb"));
        QCOMPARE(details.windowId, 77);
        QCOMPARE(details.startTime, quint64(1700000000));
        QCOMPARE(details.processId, 1234);
        QCOMPARE(details.threadId, -5);
    }
}

QTEST_MAIN(CrashHandlerTest)
#include "tst_crashhandler.moc"
