// The crash reporter window: the XML report, the upload to the stand-in web
// site, the clean-up, the details dialog with its viewers, and the checks on
// the dump path it is given.
#include "crash/CrashHandler.h"
#include "crash/CrashReporter.h"
#include "crash/ReportDetailsDialog.h"
#include "crash/ReportViewer.h"
#include "standin/StandinWebSite.h"
#include "support/ModalAnswerer.h"
#include "support/ProcessRecorder.h"
#include "support/Screenshot.h"
#include "support/TestDataFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QMovie>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QXmlStreamReader>

#include <memory>

namespace {
// Every dump MakeDump writes uses this GUID-style name with ".dmp". The side files add a suffix to
// the full dump path: ".details" and ".png" are written here, ".xml" by the reporter. CrashGUID in
// the report is the GUID part in upper case.
const char DumpName[] = "0f3c2a1e-5b6d-4e7f-8a9b-0c1d2e3f4a5b.dmp";

// Returns the marker "<missing>" when the file cannot be opened, so a comparison against expected
// content fails with a readable value rather than with empty bytes.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A failed open is recorded as a failure of the running test. QVERIFY returns only from this
// helper, so the caller carries on.
void WriteFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Gives 48 bytes: the eight letters "ZEVRADMP", then the values 0 to 39. detailsDialog expects its
// hex view to begin with the first four of them, "5A 45 56 52".
QByteArray DumpBytes()
{
    QByteArray bytes("ZEVRADMP");
    for (int i = 0; i < 40; ++i)
        bytes += char(i);
    return bytes;
}

// The details the crash handler writes; the process id is never this test's
// parent, so nothing is ended or pictured.
QByteArray Details(const CustomCrashFields &fields, const QString &log, quint64 startTime, qint64 pid = 1234)
{
    // The fields and the log are serialized into one block, whose byte length goes on its own line
    // in front of it.
    QByteArray block;
    QDataStream stream(&block, QIODevice::WriteOnly);
    stream << fields << log;
    // After the block come a "0" line, the start time in seconds since the epoch, the process id,
    // and 255 as the thread id. reportOfFixture reads the last two back as "1234 (0x4d2)" and "255
    // (0xff)".
    return QByteArray::number(block.size()) + '\n' + block + "0\n" + QByteArray::number(startTime) + '\n'
        + QByteArray::number(pid) + "\n255\n";
}

CustomCrashFields FixtureFields()
{
    CustomCrashFields fields;
    // The markup characters in this report field must come out escaped, as "jan&lt;&amp;&gt;"
    // under CustomFields.
    fields.insert("Login", CustomCrashField { "jan<&>", CustomCrashField::ReportField, true });
    // A form field is not written into the XML. It travels as its own "build" part of the upload.
    fields.insert("build", CustomCrashField { "nightly 7", CustomCrashField::FormField, true });
    // Neither a name that is not an XML name, nor a file the crashed
    // program names, nor one of the reporter's own parts is taken.
    fields.insert("bad name", CustomCrashField { "x", CustomCrashField::ReportField, true });
    // Once the reporter has read the fields, this entry is gone altogether; reportOfFixture checks
    // that.
    fields.insert("steal", CustomCrashField { "/etc/hostname", CustomCrashField::AttachedFile, true });
    // The reporter replaces this entry with its own: the dump's path, typed TemporaryFile.
    fields.insert("minidump", CustomCrashField { "/etc/hostname", CustomCrashField::ReportField, true });
    return fields;
}

// One section of a multipart body. headers holds the raw header lines without the blank line.
// content holds the bytes up to the CRLF that precedes the next boundary.
struct Part
{
    QByteArray headers;
    QByteArray content;
};

// The parts of a multipart/form-data body by field name.
QMap<QString, Part> Parts(const QByteArray &contentType, const QByteArray &body)
{
    QMap<QString, Part> parts;
    // The boundary is everything after "boundary=". If it is not exactly 36 characters, or the
    // body lacks the closing "--boundary--\r\n", the map stays empty, so bad framing shows up as
    // missing parts rather than garbled ones.
    const QByteArray boundary = contentType.mid(contentType.indexOf("boundary=") + 9);
    if (boundary.size() != 36 || !body.endsWith("--" + boundary + "--\r\n"))
        return parts;
    int at = 0;
    const QByteArray delimiter = "--" + boundary + "\r\n";
    // The loop runs while a "--boundary\r\n" opener stands at the cursor. The closing line ends in
    // "--" instead of CRLF, so it stops the loop.
    while (body.mid(at, delimiter.size()) == delimiter) {
        at += delimiter.size();
        const int headerEnd = body.indexOf("\r\n\r\n", at);
        const int next = body.indexOf("\r\n--" + boundary, headerEnd);
        // If any part lacks a blank line after its headers or a boundary after its content, the
        // whole result is emptied.
        if (headerEnd < 0 || next < 0)
            return {};
        Part part { body.mid(at, headerEnd - at), body.mid(headerEnd + 4, next - headerEnd - 4) };
        const QRegularExpression name("form-data; name=\"([^\"]*)\"");
        // The key is the name="..." value from Content-Disposition. A later part with the same
        // name replaces an earlier one.
        parts.insert(name.match(QString::fromLatin1(part.headers)).captured(1), part);
        // Steps past the CRLF that belongs to the delimiter, so the cursor lands on "--boundary"
        // again.
        at = next + 2;
    }
    return parts;
}
} // namespace

// Each slot runs between init and cleanup, so every test gets a fresh temporary folder, data
// folder and web site. m_program lives for the whole run and records each start of the program
// path handed to CrashHandler.
class CrashReporterTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void acceptableDump_data();
    void acceptableDump();
    void reportOfFixture();
    void reportWithoutDetails();
    void charactersXmlCannotCarry_data();
    void charactersXmlCannotCarry();
    void endsOnlyItsParent();
    void upload_data();
    void upload();
    void notSendingDeletesFiles();
    void restartStartsProgram();
    void detailsDialog();
    void hexDump_data();
    void hexDump();
    void xmlView();
    void readableSize_data();
    void readableSize();
    void pictures();

private:
    QString MakeDump(const QByteArray &details);
    // The path of the current test's temporary folder. It is valid only between init and cleanup.
    QString tmp() const { return m_tmp->path(); }

    // init exports this folder as TMPDIR, so dumps MakeDump places here count as lying in the
    // temporary folder that IsAcceptableDump looks for.
    std::unique_ptr<QTemporaryDir> m_tmp;
    std::unique_ptr<TestDataFolder> m_data;
    // Receives the crash uploads. init stores its URL as Connection/WebSite.
    std::unique_ptr<StandinWebSite> m_site;
    // Its program path becomes the crash handler's program path, so a restart shows up in its
    // calls.
    ProcessRecorder m_program;
};

void CrashReporterTest::initTestCase()
{
    // Sets the default locale to C once for the run, so any locale-aware number formatting matches
    // texts such as "1.50 KB" and "9.00 B".
    QLocale::setDefault(QLocale::c());
    CrashHandler::instance()->SetProgramPath(m_program.program());
}

void CrashReporterTest::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    // TMPDIR is set before anything else is created, so every later lookup of the temporary folder
    // gets this test's folder.
    qputenv("TMPDIR", QFile::encodeName(m_tmp->path()));
    m_data = std::make_unique<TestDataFolder>();
    // This is the AppVersion that reportOfFixture expects in the report.
    QCoreApplication::setApplicationVersion("1.99");
    m_site = std::make_unique<StandinWebSite>();
    // A zero from Listen fails the test here, before any upload is tried.
    QVERIFY(m_site->Listen() != 0);
    m_data->settings()->setValue("Connection/WebSite", m_site->Url().toString());
    // A generous upload time-out. Only the silent row of upload lowers it.
    m_data->settings()->setValue("Connection/CrashUploadTimeout", 20000);
}

void CrashReporterTest::cleanup()
{
    // Teardown runs in reverse order of setup, and TMPDIR is unset before its folder is removed.
    m_site.reset();
    m_data.reset();
    qunsetenv("TMPDIR");
    m_tmp.reset();
}

QString CrashReporterTest::MakeDump(const QByteArray &details)
{
    // Every call uses the same name, so a second call in one test overwrites the first dump.
    const QString dump = QDir(tmp()).filePath(DumpName);
    WriteFile(dump, DumpBytes());
    // A null array writes no details file, which reportWithoutDetails and restartStartsProgram
    // rely on. An empty but non-null array would still create an empty file.
    if (!details.isNull())
        WriteFile(dump + ".details", details);
    return dump;
}

void CrashReporterTest::acceptableDump_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("dump in the temporary folder") << "good" << true;
    QTest::newRow("upper-case id") << "upper" << true;
    QTest::newRow("outside the temporary folder") << "outside" << false;
    QTest::newRow("in a folder below it") << "below" << false;
    QTest::newRow("link to a dump") << "link" << false;
    QTest::newRow("not a GUID name") << "name" << false;
    QTest::newRow("a folder") << "folder" << false;
    QTest::newRow("relative path") << "relative" << false;
    QTest::newRow("missing") << "missing" << false;
}

void CrashReporterTest::acceptableDump()
{
    QFETCH(QString, kind);
    QFETCH(bool, accepted);
    // A separate folder that only the "outside" row uses; it is removed when the row ends.
    QTemporaryDir elsewhere;
    const QString good = MakeDump(QByteArray());
    QString path = good;
    if (kind == "upper") {
        // Upper-cases only the GUID. toUpper also turns the extension into ".DMP", and replace
        // turns it back into ".dmp".
        path = QDir(tmp()).filePath(QString::fromLatin1(DumpName).toUpper().replace(".DMP", ".dmp"));
        QFile::rename(good, path);
    } else if (kind == "outside") {
        path = elsewhere.filePath(DumpName);
        QFile::copy(good, path);
    } else if (kind == "below") {
        QDir(tmp()).mkdir("sub");
        path = QDir(tmp()).filePath(QStringLiteral("sub/") + DumpName);
        QFile::copy(good, path);
    } else if (kind == "link") {
        // The link gets a GUID name of its own, so the path is refused for being a link, not for
        // its name.
        path = QDir(tmp()).filePath("1f3c2a1e-5b6d-4e7f-8a9b-0c1d2e3f4a5b.dmp");
        QFile::link(good, path);
    } else if (kind == "name") {
        path = QDir(tmp()).filePath("crash.dmp");
        QFile::copy(good, path);
    } else if (kind == "folder") {
        // A directory that carries a valid dump name.
        path = QDir(tmp()).filePath("2f3c2a1e-5b6d-4e7f-8a9b-0c1d2e3f4a5b.dmp");
        QDir(tmp()).mkdir(QFileInfo(path).fileName());
    } else if (kind == "relative") {
        // The file exists relative to the new current directory, yet a relative path is still
        // refused.
        QDir::setCurrent(tmp());
        path = DumpName;
    } else if (kind == "missing") {
        // A valid name with no file behind it.
        path = QDir(tmp()).filePath("3f3c2a1e-5b6d-4e7f-8a9b-0c1d2e3f4a5b.dmp");
    }
    QCOMPARE(CrashReporter::IsAcceptableDump(path), accepted);
}

void CrashReporterTest::reportOfFixture()
{
    // 90061 seconds is 1 day, 1 hour, 1 minute and 1 second. AppRunningTime therefore reads "1
    // days 01:01:01", or ":02" if the clock ticks before the reporter reads it.
    const qint64 start = QDateTime::currentSecsSinceEpoch() - 90061;
    // The log mixes a CRLF, a bare LF and "]]>", which cannot sit inside a single CDATA section.
    const QString dump = MakeDump(Details(FixtureFields(), "a\r\nb ]]> c\nd", quint64(start)));
    CrashReporter reporter(dump);

    // The details file is read once and deleted.
    QVERIFY(!QFile::exists(dump + ".details"));
    // The report file must be byte-for-byte the reporter's in-memory XML.
    const QByteArray xml = ReadFile(dump + ".xml");
    QCOMPARE(xml, reporter.ReportXml());
    // 0x0077 masks the group and other permission bits, and none of them may be set on the report.
    QCOMPARE(QFile::permissions(dump + ".xml") & 0x0077, QFileDevice::Permissions());

    // Each log line is indented by two tabs inside CDATA. "]]>" is split so that "]]" ends one
    // section and ">" opens the next. Only Login appears under CustomFields, because build is a
    // form field and the other fixture entries are dropped.
    QString expected = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<CrashReport>\r\n"
        "\t<AppName>Zevra</AppName>\r\n\t<AppVersion>1.99</AppVersion>\r\n"
        "\t<AppImageName>QQPROGRAMQQ</AppImageName>\r\n"
        "\t<CrashGUID>0F3C2A1E-5B6D-4E7F-8A9B-0C1D2E3F4A5B</CrashGUID>\r\n"
        "\t<OperatingSystem>QQANYQQ</OperatingSystem>\r\n\t<OSArchitecture>QQANYQQ</OSArchitecture>\r\n"
        "\t<AppPlatform>QQPLATFORMQQ</AppPlatform>\r\n\t<SystemTimeUTC>QQTIMEQQ</SystemTimeUTC>\r\n"
        "\t<AppStartTimeUTC>QQTIMEQQ</AppStartTimeUTC>\r\n\t<AppRunningTime>1 days "
        "01:01:0QQSECONDQQ</AppRunningTime>\r\n"
        "\t<ProcessId>1234 (0x4d2)</ProcessId>\r\n\t<ThreadId>255 (0xff)</ThreadId>\r\n"
        "\t<ApplicationLog><![CDATA[\r\n\t\ta\r\n\t\tb ]]]]><![CDATA[> c\r\n\t\td\r\n\t]]></ApplicationLog>\r\n"
        "\t<CustomFields>\r\n\t\t<Login>jan&lt;&amp;&gt;</Login>\r\n\t</CustomFields>\r\n"
        "</CrashReport>\r\n");
    // The whole text is escaped first. The placeholders are plain letters, so they survive
    // escaping and are then swapped for their own patterns; QQANYQQ accepts any text without a
    // '<'.
    QString pattern = QRegularExpression::escape(expected);
    pattern.replace("QQPROGRAMQQ", QRegularExpression::escape(m_program.program()))
        .replace("QQANYQQ", "[^<]*")
        .replace("QQPLATFORMQQ", sizeof(void *) == 8 ? "64-bit" : "32-bit")
        .replace("QQTIMEQQ", "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ")
        .replace("QQSECONDQQ", "[12]");
    // The match is anchored, so an extra or missing element anywhere fails it. The XML itself is
    // printed on failure.
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(QString::fromUtf8(xml)).hasMatch(),
        xml.constData());

    // Well-formed, and the log reads back whole through the split section.
    QXmlStreamReader reader(xml);
    QString log;
    while (!reader.atEnd()) {
        // readElementText joins the split CDATA sections back into one string.
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("ApplicationLog"))
            log = reader.readElementText();
    }
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    // The reader turns each CRLF into LF. With the tabs removed, the log comes back with its own
    // CRLF also reduced to LF.
    QCOMPARE(log.remove('\t'), QString("\na\nb ]]> c\nd\n"));

    // Only texts come over from the crashed program, never its own parts.
    const CustomCrashFields &fields = reporter.ReportFields();
    // The reporter's own minidump entry points at the dump and is typed as a file to delete
    // afterwards.
    QCOMPARE(fields.value("minidump").value, dump.toUtf8());
    QCOMPARE(fields.value("minidump").type, CustomCrashField::TemporaryFile);
    QVERIFY(!fields.contains("steal"));
    QCOMPARE(fields.value("build").type, CustomCrashField::FormField);

    reporter.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reporter));
    SaveScreenshot(&reporter, "crashreporter");
}

void CrashReporterTest::reportWithoutDetails()
{
    // No details: no times, ids, log or custom fields, and no picture.
    const QString dump = MakeDump(QByteArray());
    CrashReporter reporter(dump);
    const QString xml = QString::fromUtf8(ReadFile(dump + ".xml"));
    // The system time does not come from the details, so it is still written.
    QVERIFY(xml.contains("<SystemTimeUTC>"));
    for (const char *absent : { "AppStartTimeUTC", "ProcessId", "ApplicationLog", "CustomFields" })
        QVERIFY2(!xml.contains(absent), absent);
    QVERIFY(!QFile::exists(dump + ".png"));
    // Even without details, the report is closed properly.
    QVERIFY(xml.endsWith("</CrashReport>\r\n"));
}

void CrashReporterTest::charactersXmlCannotCarry_data()
{
    QTest::addColumn<QString>("logText");
    QTest::addColumn<QByteArray>("login"); // the field's bytes, read as UTF-8 up to a zero
    QTest::addColumn<QString>("expectedLog");
    QTest::addColumn<QString>("expectedLogin");

    // U+FFFD takes the place of each character that XML 1.0 cannot carry.
    const QString r(QChar::ReplacementCharacter);
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    // 0x01 and 0x1b in the log, and 0x07 and 0x1f in the field, each become one replacement
    // character.
    QTest::newRow("C0 controls") << QString("a") + QChar(0x01) + QChar(0x1b) + "b" << QByteArray("a\x07\x1f") + "b"
                                 << "a" + r + r + "b"
                                 << "a" + r + r + "b";
    // In the log a NUL is replaced like the other controls. In the field the bytes end at the
    // zero, which leaves "a".
    QTest::newRow("NUL") << QString("a") + QChar(0) + "b" << QByteArray("a\0b", 3) << "a" + r + "b" << QString("a");
    // U+FFFE and U+FFFF are not XML characters. In the field they arrive as their three-byte UTF-8
    // forms.
    QTest::newRow("U+FFFE and U+FFFF") << QString("a") + QChar(0xFFFE) + QChar(0xFFFF) + "b"
                                       << QByteArray("a\xEF\xBF\xBE\xEF\xBF\xBF") + "b"
                                       << "a" + r + r + "b"
                                       << "a" + r + r + "b";
    // Each lone half in the log becomes one replacement character. The field of this row only
    // checks that plain text survives.
    QTest::newRow("surrogates without their other half")
        << QString("a") + QChar(0xD83D) + "x" + QChar(0xDE00) + "b" << QByteArray("ab") << "a" + r + "x" + r + "b"
        << "ab";
    // A proper surrogate pair is a valid character and is kept unchanged.
    QTest::newRow("a whole pair stays") << "a" + smile + "b" << ("a" + smile + "b").toUtf8() << "a" + smile + "b"
                                        << "a" + smile + "b";
}

void CrashReporterTest::charactersXmlCannotCarry()
{
    QFETCH(QString, logText);
    QFETCH(QByteArray, login);
    QFETCH(QString, expectedLog);
    QFETCH(QString, expectedLogin);
    CustomCrashFields fields;
    fields.insert("Login", CustomCrashField { login, CustomCrashField::ReportField, true });
    // The start time of 1 is arbitrary here; only the log and the field are read back.
    const QString dump = MakeDump(Details(fields, logText, 1));
    CrashReporter reporter(dump);

    const QByteArray xml = ReadFile(dump + ".xml");
    QXmlStreamReader reader(xml);
    QString log;
    QString field;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == QLatin1String("ApplicationLog"))
            log = reader.readElementText();
        else if (reader.name() == QLatin1String("Login"))
            field = reader.readElementText();
    }
    // A reader error would mean characters XML cannot parse were left in place.
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    // The CDATA layout adds tabs and line breaks, so they are removed before comparing.
    QCOMPARE(log.remove('\t').remove('\n'), expectedLog);
    QCOMPARE(field, expectedLogin);
}

void CrashReporterTest::endsOnlyItsParent()
{
    // The process id comes from a file: a process that did not start the
    // reporter is left alone.
    QProcess other;
    // A real process that did not start the reporter. Its id goes into the details.
    other.start("sleep", { "30" });
    QVERIFY(other.waitForStarted(5000));
    const QString dump = MakeDump(Details(FixtureFields(), "line", 1, other.processId()));
    CrashReporter reporter(dump);
    // It is still running 300 ms after the reporter was built, so it was not ended.
    QVERIFY(!other.waitForFinished(300));
    other.kill();
    QVERIFY(other.waitForFinished(5000));
}

void CrashReporterTest::upload_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("failureShown");
    // A 200 answer is taken, and no failure box appears.
    QTest::newRow("taken") << 200 << false << false;
    // A 500 answer shows the failure box, yet the upload is still recorded and inspected below.
    QTest::newRow("site error") << 500 << false << true;
    // The site never answers, the time-out runs out, and the failure box appears.
    QTest::newRow("site silent") << 200 << true << true;
}

void CrashReporterTest::upload()
{
    QFETCH(int, status);
    QFETCH(bool, silent);
    QFETCH(bool, failureShown);
    m_site->pathKnobs["/crash"].status = status;
    m_site->silent = silent;
    // Only the silent site waits for the time-out.
    m_data->settings()->setValue("Connection/CrashUploadTimeout", silent ? 300 : 20000);

    const QString dump = MakeDump(Details(FixtureFields(), "line", quint64(QDateTime::currentSecsSinceEpoch())));
    // The bytes are only sent as they are, so they need not form a real image.
    WriteFile(dump + ".png", "not really a picture");
    CrashReporter reporter(dump);
    // Read before reject, which deletes the report file.
    const QByteArray report = ReadFile(dump + ".xml");
    // The non-ASCII description checks that the part is sent as UTF-8.
    reporter.findChild<QTextEdit *>("comments")->setPlainText(QString::fromUtf8("It broke — twice"));
    reporter.findChild<QLineEdit *>("email")->setText("jan@example.com");
    reporter.show();

    ModalAnswerer answerer;
    // Queues an OK for the failure box that the failing rows expect.
    if (failureShown)
        answerer.answer("OK");
    QElapsedTimer timer;
    timer.start();
    // sendReport is ticked unless unticked. Closing then uploads, waits for the answer or the
    // time-out, shows the failure box if needed, hides the window and deletes the files.
    reporter.reject();
    // The 300 ms time-out must keep the silent row well under 10 s.
    QVERIFY(!silent || timer.elapsed() < 10000); // the wait is bounded
    QCOMPARE(answerer.seen.size(), failureShown ? 1 : 0);
    if (failureShown)
        QVERIFY(answerer.seen.first().text.contains("The crash report could not be sent."));
    QVERIFY(!reporter.isVisible());

    // Tried or not, the temporary files are gone.
    QVERIFY(!QFile::exists(dump));
    QVERIFY(!QFile::exists(dump + ".xml"));
    QVERIFY(!QFile::exists(dump + ".png"));
    // A silent site records nothing to inspect.
    if (silent)
        return;

    QCOMPARE(m_site->crashUploads.size(), 1);
    const StandinWebSite::CrashUpload upload = m_site->crashUploads.first();
    QVERIFY(upload.contentType.startsWith("multipart/form-data; boundary="));
    const QMap<QString, Part> parts = Parts(upload.contentType, upload.body);
    // QMap orders the keys. Login is absent because report fields go into the XML only.
    QCOMPARE(QStringList(parts.keys()),
        QStringList({ "build", "description", "e-mail", "minidump", "report", "screenshot" }));
    // File parts carry a filename and an octet-stream type. The lambda uses the field name as the
    // filename, and the checks below swap in the real file names.
    const auto fileHeaders = [](const QString &name) {
        return "Content-Disposition: form-data; name=\"" + name.toLatin1() + "\"; filename=\"" + name.toLatin1()
            + "\"\r\nContent-Type: application/octet-stream";
    };
    QCOMPARE(parts["minidump"].headers,
        fileHeaders("minidump").replace("filename=\"minidump\"", "filename=\"" + QByteArray(DumpName) + '"'));
    // File parts are compressed. qUncompress reads them back, and the minidump must equal
    // DumpBytes exactly.
    QCOMPARE(qUncompress(parts["minidump"].content), DumpBytes());
    QCOMPARE(parts["report"].headers,
        fileHeaders("report").replace("filename=\"report\"", "filename=\"" + QByteArray(DumpName) + ".xml\""));
    QCOMPARE(qUncompress(parts["report"].content), report);
    // Only the screenshot's content is compared, not its headers.
    QCOMPARE(qUncompress(parts["screenshot"].content), QByteArray("not really a picture"));
    // A text part carries only Content-Disposition, with no filename or type.
    QCOMPARE(parts["description"].headers, QByteArray("Content-Disposition: form-data; name=\"description\""));
    QCOMPARE(parts["description"].content, QString::fromUtf8("It broke — twice").toUtf8());
    QCOMPARE(parts["e-mail"].content, QByteArray("jan@example.com"));
    QCOMPARE(parts["build"].content, QByteArray("nightly 7"));
}

void CrashReporterTest::notSendingDeletesFiles()
{
    const QString dump = MakeDump(Details(FixtureFields(), "line", 1));
    WriteFile(dump + ".png", "picture");
    CrashReporter reporter(dump);
    // With sendReport unticked, reject deletes the files without uploading.
    reporter.findChild<QCheckBox *>("sendReport")->setChecked(false);
    reporter.reject();
    QVERIFY(!QFile::exists(dump));
    QVERIFY(!QFile::exists(dump + ".xml"));
    QVERIFY(!QFile::exists(dump + ".png"));
    // Gives a stray upload 100 ms to arrive before checking that none came.
    QTest::qWait(100);
    QVERIFY(m_site->crashUploads.isEmpty());
}

void CrashReporterTest::restartStartsProgram()
{
    const QString dump = MakeDump(QByteArray());
    CrashReporter reporter(dump);
    reporter.findChild<QCheckBox *>("sendReport")->setChecked(false);
    // Counts the calls made so far, because m_program lives across tests.
    const int before = m_program.calls().size();
    // Accepting with sending off restarts the program, and that call is expected to have no
    // arguments.
    reporter.accept();
    QVERIFY(m_program.waitForCalls(before + 1));
    QCOMPARE(m_program.calls().last().arguments, QStringList());
}

void CrashReporterTest::detailsDialog()
{
    const QString dump = MakeDump(Details(FixtureFields(), "line", 1));
    // A 40×30 red PNG, so the screenshot row has a real image for the viewer.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(dump + ".png", "PNG"));
    CrashReporter reporter(dump);
    // A copy. The dialogs below edit it through a pointer and leave the reporter's own fields
    // untouched.
    CustomCrashFields fields = reporter.ReportFields();

    const auto rowNames = [](QTreeWidget *list) {
        QStringList names;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            names << list->topLevelItem(i)->text(0);
        return names;
    };
    // Leaves exactly one row selected, so the viewer shows that row's content.
    const auto select = [](QTreeWidget *list, const QString &name) {
        list->clearSelection();
        list->findItems(name, Qt::MatchExactly).first()->setSelected(true);
    };
    {
        ReportDetailsDialog dialog(&fields, &reporter);
        auto *list = dialog.findChild<QTreeWidget *>("fileList");
        auto *viewer = dialog.findChild<QTextBrowser *>("viewer");
        // Every part that would be sent, and the login the report carries.
        QStringList names = rowNames(list);
        names.sort();
        // "bad name" and "steal" have no row. report and screenshot are file parts, and Login is
        // the one report field.
        QCOMPARE(names, QStringList({ "Login", "build", "minidump", "report", "screenshot" }));
        // The dialog opens on the report, with its XML in the viewer.
        QCOMPARE(list->selectedItems().first()->text(0), QString("report"));
        QVERIFY(viewer->toPlainText().contains("<CrashReport>"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        SaveScreenshot(&dialog, "crashreportdetails");

        select(list, "minidump");
        // The dump is shown as a hex dump: the address, then the bytes of "ZEVR".
        QVERIFY2(viewer->toPlainText().startsWith("00000000 5A 45 56 52"), qPrintable(viewer->toPlainText().left(60)));
        select(list, "screenshot");
        // The image is referenced by its fully encoded file URL.
        QVERIFY(viewer->toHtml().contains(QUrl::fromLocalFile(dump + ".png").toString(QUrl::FullyEncoded)));
        // A text field leaves the viewer as it is.
        select(list, "build");
        QVERIFY(viewer->toHtml().contains("<img"));
        // The size column shows the value's length: "nightly 7" is 9 bytes, shown as "9.00 B".
        QCOMPARE(list->findItems("build", Qt::MatchExactly).first()->text(2), QString("9.00 B"));

        // Cancel changes nothing.
        list->findItems("screenshot", Qt::MatchExactly).first()->setCheckState(0, Qt::Unchecked);
        dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
        QVERIFY(fields.value("screenshot").include);
    }
    {
        ReportDetailsDialog dialog(&fields, &reporter);
        auto *list = dialog.findChild<QTreeWidget *>("fileList");
        list->findItems("screenshot", Qt::MatchExactly).first()->setCheckState(0, Qt::Unchecked);
        list->findItems("Login", Qt::MatchExactly).first()->setCheckState(0, Qt::Unchecked);
        // OK writes each row's tick back into the include flags.
        dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        QVERIFY(!fields.value("screenshot").include);
        QVERIFY(!fields.value("Login").include);
        // Rows left ticked keep include set to true.
        QVERIFY(fields.value("minidump").include);
    }
    {
        // Reopened, the earlier choice shows.
        ReportDetailsDialog dialog(&fields, &reporter);
        auto *list = dialog.findChild<QTreeWidget *>("fileList");
        QCOMPARE(list->findItems("screenshot", Qt::MatchExactly).first()->checkState(0), Qt::Unchecked);
    }

    // Through the reporter: an unticked login leaves the report, an unticked
    // screenshot is neither sent nor kept.
    QTimer::singleShot(0, &reporter, [&reporter] {
        // Runs from the event loop that the details dialog starts inside the slot call below, and
        // finds the dialog among the reporter's children.
        auto *dialog = reporter.findChild<ReportDetailsDialog *>();
        QVERIFY(dialog);
        auto *list = dialog->findChild<QTreeWidget *>("fileList");
        list->findItems("screenshot", Qt::MatchExactly).first()->setCheckState(0, Qt::Unchecked);
        list->findItems("Login", Qt::MatchExactly).first()->setCheckState(0, Qt::Unchecked);
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    // The slot is called through the meta-object. It returns only after the dialog is closed, so
    // the rewritten report can be read straight away.
    QMetaObject::invokeMethod(&reporter, "on_reportDetails_linkActivated", Q_ARG(QString, "#"));
    // The unticked login has been taken out of the rewritten report file.
    QVERIFY(!ReadFile(dump + ".xml").contains("Login"));
    reporter.reject();
    // reject sends with the reporter's own fields, which the dialog opened from the slot changed.
    // The local copy edited earlier plays no part.
    QCOMPARE(m_site->crashUploads.size(), 1);
    const QMap<QString, Part> parts
        = Parts(m_site->crashUploads.first().contentType, m_site->crashUploads.first().body);
    QVERIFY(parts.contains("minidump"));
    QVERIFY(!parts.contains("screenshot"));
    // The unticked screenshot is deleted with the rest even though it was not sent.
    QVERIFY(!QFile::exists(dump + ".png"));
}

void CrashReporterTest::hexDump_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    // Bytes 0x3a to 0x4d, all printable.
    QByteArray twenty;
    for (int i = 0; i < 20; ++i)
        twenty += char(0x3a + i);
    // The first line holds 16 bytes with " - " after the eighth, and the second holds 4. Padding
    // the second with 38 spaces starts its text at the same column: 9 + 11 + 1 + 38 + 1 = 9 + 49 +
    // 2 = 60.
    QTest::newRow("20 bytes: a full line and a padded one")
        << twenty
        << QString("00000000 3A 3B 3C 3D 3E 3F 40 41 - 42 43 44 45 46 47 48 49  :;<=>?@ABCDEFGHI\n"
                   "00000010 4A 4B 4C 4D %1 JKLM\n")
               .arg(QString(), 50 - 12);
    // Seven bytes take 20 characters, so 29 spaces pad them to the same column. 0x00, 0x1f, 0x7f
    // and 0xff show as dots, and the markup characters show as text.
    QTest::newRow("unprintable bytes and markup") << QByteArray(
        "\x00\x1f\x7f\xff&<>", 7) << QString("00000000 00 1F 7F FF 26 3C 3E %1 ....&<>\n").arg(QString(), 50 - 21);
    // No bytes give no lines, but the pre wrapper is still expected.
    QTest::newRow("empty") << QByteArray() << QString();
}

void CrashReporterTest::hexDump()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const QString html = ReportViewer::HexDumpHtml(bytes);
    QVERIFY(html.startsWith("<pre style=\"margin: 5px; padding: 15px;\">"));
    QVERIFY(html.endsWith("</pre>"));
    QTextDocument document;
    document.setHtml(html);
    // The document's plain text lacks the final newline, so one is chopped from a non-empty
    // expectation.
    QCOMPARE(document.toPlainText(), text.isEmpty() ? text : text.chopped(1));
    if (!bytes.isEmpty())
        QVERIFY(html.contains("<FONT COLOR=\"#00F\">00000000</FONT>"));
}

void CrashReporterTest::xmlView()
{
    const QByteArray xml = "<?xml version=\"1.0\" ?>\r\n<Report a=\"x\">\r\n\t<Login>j&amp;n &lt;b&gt;</Login>\r\n"
                           "\t<Log><![CDATA[\r\n\t\tq\r\n\t]]></Log>\r\n</Report>\r\n";
    const QString html = ReportViewer::XmlHtml(xml);
    // What shows is the source itself, tabs as four spaces.
    QTextDocument document;
    document.setHtml(html);
    // In the expectation, CRs are dropped and outer whitespace is trimmed.
    QCOMPARE(document.toPlainText(), QString::fromUtf8(xml).replace("\t", "    ").remove('\r').trimmed());
    // The declaration, element name, attribute name, equals sign and quoted value each get their
    // own colour.
    QVERIFY(html.contains("<font color=\"#800000\">&lt;?xml"));
    QVERIFY(html.contains("&lt;<font color=\"#00F\">Login</font>"));
    QVERIFY2(
        html.contains(
            "<font color=\"#F00\">a</font><font color=\"#000\">=</font><font color=\"#8000FF\">&quot;x&quot;</font>"),
        qPrintable(html));
    // Entities are shown as written, so "&amp;" from the source is escaped once more in the HTML.
    QVERIFY(html.contains("j&amp;amp;n"));

    // A picture is named by a file URL, whatever characters its path has.
    QCOMPARE(ReportViewer::ImageHtml("/tmp/a b#\"<.png"), QString("<img src=\"file:///tmp/a%20b%23%22%3C.png\" />"));
}

void CrashReporterTest::readableSize_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("text");
    // Sizes step by 1024. 1023 stays in bytes, and 1536 / 1024 gives "1.50 KB". The sign is kept.
    // 2^60 is exactly 1 EB, and the largest value, 2^63 − 1, falls just under 8 × 2^60 and rounds
    // to "8.00 EB".
    QTest::newRow("zero") << qint64(0) << "0.00 B";
    QTest::newRow("bytes") << qint64(1023) << "1023.00 B";
    QTest::newRow("one and a half KB") << qint64(1536) << "1.50 KB";
    QTest::newRow("negative") << qint64(-2048) << "-2.00 KB";
    QTest::newRow("EB") << (qint64(1) << 60) << "1.00 EB";
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "8.00 EB";
}

void CrashReporterTest::readableSize()
{
    QFETCH(qint64, size);
    QFETCH(QString, text);
    QCOMPARE(ReadableSize(size), text);
}

void CrashReporterTest::pictures()
{
    // Each picture the reporter uses must load from the resources.
    QVERIFY(!QIcon(":/CrashReporter/icon").pixmap(32, 32).isNull());
    QMovie uploading(":/CrashReporter/uploading");
    QVERIFY(uploading.isValid());
    // The upload animation must have exactly eight frames.
    QCOMPARE(uploading.frameCount(), 8);
    QVERIFY(!QPixmap(":/Zevra/Resources/hline.gif").isNull());
}

QTEST_MAIN(CrashReporterTest)
#include "tst_crashreporter.moc"
