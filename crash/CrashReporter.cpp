/*
 * Runs the crash mode's window for one dump. The constructor registers the dump, the XML report
 * and the screenshot as temporary file fields. GenerateReport then reads and deletes the
 * ".details" file the crashed run left, takes over its text fields, pictures and ends the crashed
 * parent, and writes the report. The details dialog may change which fields go out, after which
 * the report is written again. Accept or reject disables the buttons, uploads the included parts
 * as a multipart form when asked and deletes the temporary files; only accept restarts the
 * program.
 */
#include "CrashReporter.h"

#include "core/Clock.h"
#include "core/Logging.h"
#include "core/ServiceConfig.h"
#include "core/WebFetch.h"
#include "core/WireFormat.h"
#include "crash/CrashHandler.h"
#include "crash/ReportDetailsDialog.h"

#include <QBuffer>
#include <QDir>
#include <QEasingCurve>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMovie>
#include <QPixmap>
#include <QProcess>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QScreen>
#include <QSysInfo>
#include <QUuid>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {
// These three keys are in m_fields before the crashed program's fields are read, so fields of that
// program with these names are left out.
const char MinidumpField[] = "minidump";
const char ReportFieldName[] = "report";
const char ScreenshotField[] = "screenshot";

// The text with every character that XML 1.0 cannot carry, even as a
// reference, replaced by U+FFFD: C0 controls but tab, CR and LF, U+FFFE,
// U+FFFF and surrogates without their other half. A log or field of the
// crashed program may hold any of them.
QString XmlChars(const QString &text)
{
    // A valid surrogate pair is skipped whole, while a lone surrogate fails the ranges below and
    // is replaced. Example: a, U+0001, b becomes a, U+FFFD, b.
    QString clean = text;
    const int size = clean.size();
    for (int i = 0; i < size; ++i) {
        const ushort c = clean.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(clean.at(i + 1).unicode())) {
            ++i;
            continue;
        }
        const bool allowed
            = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c < 0xD800) || (c >= 0xE000 && c < 0xFFFE);
        if (!allowed)
            clean[i] = QChar::ReplacementCharacter;
    }
    return clean;
}

// Text for an XML element: markup escaped, characters XML cannot carry
// replaced.
QString XmlText(const QString &text)
{
    return XmlChars(text).toHtmlEscaped();
}

// Field names become element names and multipart headers: only plain names.
bool IsPlainName(const QString &name)
{
    // A letter or underscore, then up to 63 letters, digits, dots, underscores or hyphens:
    // "e-mail" passes, while "1x" and "a b" do not.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9._-]{0,63}$"));
    return plain.match(name).hasMatch();
}

// Crash files are created new and readable by the owner only; a file or link
// left under the name is removed first, never written through.
bool WriteNewFile(const QString &path, const QByteArray &bytes)
{
    const QByteArray name = QFile::encodeName(path);
    // ENOENT means nothing was there, which is fine; any other unlink failure stops before
    // anything is opened.
    if (::unlink(name.constData()) != 0 && errno != ENOENT) {
        qCWarning(lcCrash) << "Cannot replace" << QFileInfo(path).fileName() << strerror(errno);
        return false;
    }
    // With O_EXCL and O_NOFOLLOW, a file or link that appears again between unlink and open makes
    // the open fail.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        qCWarning(lcCrash) << "Cannot create" << QFileInfo(path).fileName() << strerror(errno);
        return false;
    }
    QFile file;
    // AutoCloseHandle hands the descriptor to the QFile, so close below also closes fd. A short
    // write or a failed flush counts as failure.
    bool ok = file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) && file.write(bytes) == bytes.size()
        && file.flush();
    if (!ok)
        qCWarning(lcCrash) << "Cannot write" << QFileInfo(path).fileName() << file.errorString();
    file.close();
    return ok;
}

// The details file is read only when it is a plain file of this user.
QByteArray ReadDetailsFile(const QString &path)
{
    // O_NOFOLLOW makes a link at the path fail to open; the failure is logged unless the file is
    // simply absent.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            qCWarning(lcCrash) << "Cannot open the crash details:" << strerror(errno);
        return QByteArray();
    }
    QFile file;
    struct stat info = {};
    // The checks run on the opened descriptor, so they hold for the very file that is read, not
    // for whatever the path names later.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()
        || info.st_size > CrashDetails::MaxFileSize) {
        qCWarning(lcCrash) << "The crash details are not a plain file of this user, or too large";
        ::close(fd);
        return QByteArray();
    }
    file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    // At most MaxFileSize bytes are read, even if the file grew after fstat.
    return file.read(CrashDetails::MaxFileSize);
}
} // namespace

CrashReporter::CrashReporter(const QString &dumpPath, QWidget *parent)
    : QDialog(parent)
    , m_dumpPath(dumpPath)
{
    // All three are TemporaryFile fields, so SendReport deletes these files whether they were
    // written or not.
    m_fields.insert(
        QLatin1String(MinidumpField), CustomCrashField { dumpPath.toUtf8(), CustomCrashField::TemporaryFile, true });
    m_fields.insert(QLatin1String(ReportFieldName),
        CustomCrashField { (dumpPath + QLatin1String(".xml")).toUtf8(), CustomCrashField::TemporaryFile, true });
    m_fields.insert(QLatin1String(ScreenshotField),
        CustomCrashField { (dumpPath + QLatin1String(".png")).toUtf8(), CustomCrashField::TemporaryFile, true });

    GenerateReport();

    setWindowFlags(Qt::Window);
    setWindowIcon(QIcon(QStringLiteral(":/CrashReporter/icon")));
    ui.setupUi(this);
    setMinimumSize(460, 245);

    connect(ui.okButton, &QPushButton::clicked, this, &CrashReporter::accept);
    connect(ui.cancelButton, &QPushButton::clicked, this, &CrashReporter::reject);

    QFont bold = ui.okButton->font();
    bold.setWeight(QFont::Bold);
    const QFontMetrics metrics(bold);
    // Each button is at least as wide as its text in the bold font plus 18 pixels.
    for (QPushButton *button : { ui.okButton, ui.cancelButton })
        button->setMinimumWidth(metrics.horizontalAdvance(button->text()) + 18);
    // Translated texts may need more room than the form's size.
    resize(size().expandedTo(sizeHint()));
}

CrashReporter::~CrashReporter() = default;

bool CrashReporter::IsAcceptableDump(const QString &dumpPath)
{
    // Accepts, for example, <temp>/0123abcd-0123-0123-0123-0123456789ab.dmp. lstat makes a link
    // fail the regular-file test, and comparing canonical folder paths rejects a dump in a
    // subfolder of the temporary folder.
    static const QRegularExpression dumpName(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\.dmp$"));
    const QFileInfo dump(dumpPath);
    struct stat info = {};
    const bool ok = dump.isAbsolute() && dumpName.match(dump.fileName()).hasMatch()
        && ::lstat(QFile::encodeName(dumpPath).constData(), &info) == 0 && S_ISREG(info.st_mode)
        && info.st_uid == ::geteuid()
        && QFileInfo(dump.absolutePath()).canonicalFilePath() == QFileInfo(QDir::tempPath()).canonicalFilePath();
    if (!ok)
        qCWarning(lcCrash) << "Refusing to report" << dump.fileName()
                           << "- not a dump file of this user directly in the temporary folder";
    return ok;
}

QString CrashReporter::GetSystemVersion() const
{
    return QSysInfo::prettyProductName();
}

void CrashReporter::GenerateReport()
{
    // The crash time is when the reporter starts, not a time read from the dump.
    m_crashTime = Clock::Now().toUTC();
    const QString detailsPath = m_dumpPath + QLatin1String(".details");
    const QByteArray bytes = ReadDetailsFile(detailsPath);
    // The details file is deleted whether or not it could be read. exists() follows links, so
    // isSymLink also catches a link whose target is gone.
    if ((QFileInfo(detailsPath).exists() || QFileInfo(detailsPath).isSymLink()) && !QFile::remove(detailsPath))
        qCWarning(lcCrash) << "Cannot delete the crash details" << QFileInfo(detailsPath).fileName();
    if (!bytes.isEmpty())
        m_details = CrashDetails::Parse(bytes);

    if (m_details.present) {
        for (auto it = m_details.fields.constBegin(); it != m_details.fields.constEnd(); ++it) {
            // The crashed program hands over texts only: a file field would
            // make the reporter upload or delete any file it names.
            const bool text
                = it.value().type == CustomCrashField::ReportField || it.value().type == CustomCrashField::FormField;
            // A key already present, such as one of the three files, keeps its own value.
            if (text && IsPlainName(it.key()) && !m_fields.contains(it.key()))
                m_fields.insert(it.key(), it.value());
            else
                qCWarning(lcCrash) << "A field of the crashed program is left out: not a text with a plain name";
        }
        // The ids come from a file: only the process that started this one is
        // ended, and only its window is pictured (0 and -1 would address
        // every process of the user).
        const bool crashedParent = m_details.processId > 1 && m_details.processId == qint64(::getppid());
        if (crashedParent && m_details.windowId != 0) {
            if (QScreen *screen = QGuiApplication::primaryScreen()) {
                const QPixmap picture = screen->grabWindow(WId(m_details.windowId));
                QByteArray png;
                QBuffer buffer(&png);
                // The PNG is written only when the grab gave a picture and encoding succeeded.
                // Otherwise the screenshot field names a missing file, which uploads as an empty
                // part.
                if (!picture.isNull() && buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"))
                    WriteNewFile(m_dumpPath + QLatin1String(".png"), png);
            }
        }
        // SIGKILL cannot be caught or ignored by the target.
        if (crashedParent && ::kill(pid_t(m_details.processId), SIGKILL) != 0)
            qCWarning(lcCrash) << "Cannot end the crashed process:" << strerror(errno);
    }
    // The report is written even without details; it then carries only what the reporter itself
    // knows.
    WriteReport();
}

void CrashReporter::WriteReport()
{
    WriteNewFile(m_dumpPath + QLatin1String(".xml"), ReportXml());
}

QByteArray CrashReporter::ReportXml() const
{
    // Every line ends in CR LF, and elements are tab-indented throughout.
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<CrashReport>\r\n");
    const auto element = [&xml](const char *name, const QString &value) {
        xml += QStringLiteral("\t<%1>%2</%1>\r\n").arg(QLatin1String(name), XmlText(value));
    };
    element("AppName", QCoreApplication::applicationName());
    element("AppVersion", QCoreApplication::applicationVersion());
    element("AppImageName", QDir::toNativeSeparators(CrashHandler::instance()->ProgramPath()));
    // The dump's file name up to its first dot, upper-cased: "0123abcd-….dmp" gives "0123ABCD-…".
    element("CrashGUID", QFileInfo(m_dumpPath).fileName().section(QLatin1Char('.'), 0, 0).toUpper());
    element("OperatingSystem", GetSystemVersion());
    utsname system {};
    element("OSArchitecture", ::uname(&system) == 0 ? QString::fromUtf8(system.machine) : QString());
    element("AppPlatform", QLatin1String(sizeof(void *) == 8 ? "64-bit" : "32-bit"));
    element("SystemTimeUTC", m_crashTime.toString(Qt::ISODate));

    if (m_details.present) {
        const QDateTime start
            = QDateTime::fromSecsSinceEpoch(qint64(qMin<quint64>(m_details.startTime, 253402300799ull)), Qt::UTC);
        element("AppStartTimeUTC", start.toString(Qt::ISODate));
        const qint64 elapsed = start.secsTo(m_crashTime);
        // floor keeps the remainder in 0 to 86399. 90061 s gives "1 days 01:01:01", and -10 s
        // gives days -1 with a rest of 86390, so "-1 days 23:59:50".
        const qint64 days = qint64(std::floor(double(elapsed) / 86400.0));
        const QTime rest = QTime(0, 0).addSecs(int(elapsed - days * 86400));
        element(
            "AppRunningTime", QStringLiteral("%1 days %2").arg(days).arg(rest.toString(QStringLiteral("hh:mm:ss"))));
        // Decimal then hexadecimal: 1234 gives "1234 (0x4d2)".
        element("ProcessId", QStringLiteral("%1 (0x%2)").arg(m_details.processId).arg(m_details.processId, 0, 16));
        element("ThreadId", QStringLiteral("%1 (0x%2)").arg(m_details.threadId).arg(m_details.threadId, 0, 16));
        if (!m_details.log.isEmpty()) {
            QString log = XmlChars(m_details.log);
            // "]]>" would end the section early: split it across two.
            log.replace(QLatin1String("]]>"), QLatin1String("]]]]><![CDATA[>"));
            // Each LF or CR LF becomes CR LF plus two tabs, so every log line is indented inside
            // the element.
            log.replace(QRegularExpression(QStringLiteral("\r?\n")), QStringLiteral("\r\n\t\t"));
            xml += QLatin1String("\t<ApplicationLog><![CDATA[\r\n\t\t") + log
                + QLatin1String("\r\n\t]]></ApplicationLog>\r\n");
        }
    }

    QString custom;
    for (auto it = m_fields.constBegin(); it != m_fields.constEnd(); ++it) {
        // Only included report fields go into the XML; form and file fields go into the upload
        // instead.
        if (it.value().type != CustomCrashField::ReportField || !it.value().include)
            continue;
        if (!IsPlainName(it.key())) {
            qCWarning(lcCrash) << "A report field is left out: its name is not an XML name";
            continue;
        }
        custom += QStringLiteral("\t\t<%1>%2</%1>\r\n").arg(it.key(), XmlText(TextUpToZero(it.value().value)));
    }
    // The CustomFields element is left out entirely when no field qualifies.
    if (!custom.isEmpty())
        xml += QLatin1String("\t<CustomFields>\r\n") + custom + QLatin1String("\t</CustomFields>\r\n");
    xml += QLatin1String("</CrashReport>\r\n");
    return xml.toUtf8();
}

void CrashReporter::on_addComment_linkActivated(const QString &)
{
    ui.addComment->hide();
    // The comment group grows from its current height to 230 pixels over half a second; the link
    // is hidden so it cannot start this twice.
    auto *animation = new QPropertyAnimation(ui.commentGroup, "maximumHeight", this);
    animation->setDuration(500);
    animation->setStartValue(ui.commentGroup->maximumHeight());
    animation->setEndValue(230);
    animation->setEasingCurve(QEasingCurve::OutQuad);
    connect(animation, &QPropertyAnimation::finished, this, [this] {
        // Once grown, the group keeps at least 170 pixels and may then grow with the window
        // without limit.
        ui.commentGroup->setMinimumHeight(170);
        ui.commentGroup->setMaximumHeight(QWIDGETSIZE_MAX);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void CrashReporter::on_reportDetails_linkActivated(const QString &)
{
    // The dialog edits m_fields through the pointer, so its choices act on this report directly.
    ReportDetailsDialog dialog(&m_fields, this);
    if (dialog.exec() == QDialog::Accepted)
        WriteReport(); // a report field may have been left out
}

bool CrashReporter::SendReport(bool send)
{
    const auto deleteTemporaryFiles = [this] {
        // Every TemporaryFile field is deleted, included or not; AttachedFile paths are kept.
        for (const CustomCrashField &field : qAsConst(m_fields)) {
            const QString path = TextUpToZero(field.value);
            if (field.type == CustomCrashField::TemporaryFile && QFileInfo::exists(path) && !QFile::remove(path))
                qCWarning(lcCrash) << "Cannot delete the crash file" << QFileInfo(path).fileName();
        }
    };
    if (!send) {
        deleteTemporaryFiles();
        return true;
    }

    // Added only when sending; they replace any fields of the same names taken from the crashed
    // program.
    m_fields.insert(QStringLiteral("description"),
        CustomCrashField { ui.comments->toPlainText().toUtf8(), CustomCrashField::FormField, true });
    m_fields.insert(
        QStringLiteral("e-mail"), CustomCrashField { ui.email->text().toUtf8(), CustomCrashField::FormField, true });

    auto *movie = new QMovie(QStringLiteral(":/CrashReporter/uploading"), QByteArray(), ui.progressLabel);
    ui.progressLabel->setMovie(movie);
    movie->start();

    const QByteArray boundary = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    QByteArray body;
    for (auto it = m_fields.constBegin(); it != m_fields.constEnd(); ++it) {
        const CustomCrashField &field = it.value();
        // Report fields travel inside the XML file, so only form and file fields become parts.
        if (field.type == CustomCrashField::ReportField || !field.include)
            continue;
        if (!IsPlainName(it.key())) {
            qCWarning(lcCrash) << "A form field is left out: its name cannot go into the upload";
            continue;
        }
        // Each part is the boundary line and a disposition naming the field. Files add a file name
        // and the octet-stream type. Then comes the value or the compressed file, ended by CR LF.
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + it.key().toLatin1() + '"';
        if (field.type == CustomCrashField::FormField) {
            body += "\r\n\r\n" + field.value;
        } else {
            const QString path = TextUpToZero(field.value);
            body += "; filename=\"" + QFileInfo(path).fileName().toLatin1()
                + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
            QFile file(path);
            // qCompress at level 9; a file that cannot be opened still sends its part, with an
            // empty body.
            if (file.open(QIODevice::ReadOnly))
                body += qCompress(file.readAll(), 9);
        }
        body += "\r\n";
    }
    // The boundary followed by two hyphens closes the body.
    body += "--" + boundary + "--\r\n";

    // The site's answer says nothing the reporter needs: only its status
    // counts.
    const WebFetch::Result upload
        = WebFetch(ServiceConfig::WebPage(QStringLiteral("/crash")))
              .Deadline(ServiceConfig::CrashUploadTimeout())
              .Into([](const QByteArray &) { return true; })
              .OnProgress([this](qint64 sent, qint64 total) {
                  // Example: 512 of 2048 bytes sent shows "25%"; a total of 0 or less leaves the
                  // label as it is.
                  if (total > 0)
                      ui.progressLabel->setText(tr("%1%").arg(int(double(sent) * 100 / double(float(total)))));
              })
              .Post(body, "multipart/form-data; boundary=" + boundary);
    const bool sent = upload.Ok();
    if (!sent)
        qCWarning(lcCrash) << "The crash report was not sent:" << upload.why;
    // The temporary files are deleted whether or not the upload succeeded, so a failed report is
    // not kept for another try.
    deleteTemporaryFiles();
    movie->stop();
    ui.progressLabel->setMovie(nullptr);
    ui.progressLabel->setText(QString());
    if (!sent)
        QMessageBox::warning(this, tr("Crash report"), tr("The crash report could not be sent."));
    return sent;
}

void CrashReporter::accept()
{
    // Finish, which accept and reject both call first, disables okButton.
    if (!ui.okButton->isEnabled())
        return; // already closing (the upload runs a nested event loop)
    Finish();
    // The program is started before the upload, so it already runs while the report is being sent.
    const QString program = CrashHandler::instance()->ProgramPath();
    if (!QProcess::startDetached(program, QStringList())) {
        qCWarning(lcCrash) << "Cannot restart the program";
        QMessageBox::warning(this, tr("Zevra has failed to restart itself."),
            tr("Zevra has failed to restart itself. Please do it manually."));
    }
    // SendReport also deletes the temporary files when the box is unchecked.
    SendReport(ui.sendReport->isChecked());
    QDialog::accept();
}

void CrashReporter::reject()
{
    // The same guard as in accept: a second close request is ignored.
    if (!ui.okButton->isEnabled())
        return;
    Finish();
    SendReport(ui.sendReport->isChecked());
    QDialog::reject();
}

void CrashReporter::Finish()
{
    // Disabling okButton also serves accept and reject as the mark that the dialog is closing.
    ui.okButton->setEnabled(false);
    ui.cancelButton->setEnabled(false);
    ui.sendReport->setEnabled(false);
}
