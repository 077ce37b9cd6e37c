// Zevra: every way a download enters the queue (dialog, clipboard, second
// start, feeds) and the texts handed over by later starts.
#include "Zevra.h"

#include "core/Global.h"
#include "core/LocalPeer.h"
#include "core/Logging.h"
#include "core/ServiceConfig.h"
#include "core/SettingKeys.h"
#include "core/Tools.h"
#include "dialogs/AddDownloadDialog.h"
#include "dialogs/ShowHashcode.h"
#include "feeds/RssController.h"
#include "transfer/Adding.h"
#include "transfer/Hashcode.h"
#include "transfer/Tasks.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSettings>
#include <QUrl>
#include <QUrlQuery>

namespace {
// The clipboard watcher searches so many characters of a copy: room for the
// most hashcodes a text may add, each up to about 1,100 characters with a
// long file name, and the text between them. A longer copy is cut there.
const int MaxClipboardText = Adding::MaxCodesFromText * 2048;
// A text not understood is named with at most so many characters.
const int MaxLinkShown = 100;

// A query item as a second start sends it: Qt's pretty-decoded value,
// percent-decoded once more. The text is UTF-8 throughout, so that a
// password such as "café" arrives as it was typed.
QString QueryValue(const QUrlQuery &query, const QString &key)
{
    return QUrl::fromPercentEncoding(query.queryItemValue(key, QUrl::PrettyDecoded).toUtf8());
}

// What is shown and logged of a start's text that names nothing this
// program does: of a link its scheme and host alone, for its user info,
// path, query and fragment may carry a password, a whole hashcode or a text
// made to mislead; of any other text what comes before a query or fragment.
// Never a character that could break the line or turn the text around.
QString ShownLink(const QString &message)
{
    static const QRegularExpression linkStart(QStringLiteral(R"(^([A-Za-z][A-Za-z0-9+.-]*):(?://([^/?#\\]*))?)"));
    const QString text = message.trimmed();
    QString link;
    const QRegularExpressionMatch match = linkStart.match(text);
    if (match.hasMatch()) {
        link = match.captured(1) + QLatin1Char(':');
        if (match.capturedStart(2) >= 0) {
            // The host without the user info before it or the port after it.
            QString host = match.captured(2).section(QLatin1Char('@'), -1);
            const int port = host.lastIndexOf(QLatin1Char(':'));
            if (port > host.lastIndexOf(QLatin1Char(']')))
                host.truncate(port);
            link += QLatin1String("//") + host;
        }
    } else {
        link = text.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
    }
    QString shown;
    for (const QChar c : qAsConst(link)) {
        if (!IsControlOrBidi(c.unicode()))
            shown += c;
    }
    if (shown.size() > MaxLinkShown)
        shown = shown.left(MaxLinkShown) + QChar(0x2026);
    return shown;
}

// A start's text that names nothing this program does: a person clicked a
// broken link or typed a wrong word, and must hear that it was not lost.
void TellUnusable(QWidget *window, const QString &message)
{
    const QString link = ShownLink(message);
    qCWarning(lcStartup).noquote() << "Ignored a start's text that names nothing this program can do:" << link;
    // Not modal: it may come while a dialog of the window is open.
    auto *box = new QMessageBox(QMessageBox::Warning, QCoreApplication::translate("Zevra", "Unknown link"),
        QCoreApplication::translate("Zevra", "Zevra cannot act on \"%1\": it names nothing Zevra knows.").arg(link),
        QMessageBox::Ok, window);
    // Outside text: shown as it stands, never as markup.
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}
} // namespace

void Zevra::AddDownloadTask(const QString &hashcode, const QString &folder, bool queueOnly)
{
    const Adding::Result result = Adding::AddDownload(this, hashcode, folder, queueOnly);
    if (result.outcome == Adding::Outcome::InvalidHashcode)
        QMessageBox::information(this, tr("Invalid hashcode!"), result.text, QMessageBox::Ok);
    else if (result.outcome == Adding::Outcome::DownloadsDisabled)
        QMessageBox::information(this, tr("Cannot download this file!"), result.text, QMessageBox::Ok);
}

int Zevra::ActiveLimit(bool download, QString &message)
{
    const Tasks::ActiveLimit limit = Tasks::ActiveLimitOf(download);
    if (limit.freeAccount) {
        const QString site = ServiceConfig::WebSite().toString();
        message = tr("Free accounts users can %1 only one file simultaneously. Buy premium account at %2 to %1 more "
                     "files simultaneously.")
                      .arg(tr("download", "limit2"),
                          QStringLiteral("<a href=\"%1\">%2</a>").arg(site.toHtmlEscaped(), site.toHtmlEscaped()));
        return limit.count;
    }
    message = tr("You can %1 max. %2 %3 at once.")
                  .arg(download ? tr("download", "limit") : tr("upload", "limit"))
                  .arg(limit.count)
                  .arg(download ? tr("files") : tr("files", "5"));
    return limit.count;
}

bool Zevra::CheckLimit(bool download)
{
    QString message;
    if (Tasks::instance()->GetActiveTasks(download) < ActiveLimit(download, message))
        return true;
    QMessageBox::information(this, tr("Limit"), message, QMessageBox::Ok);
    return false;
}

QStringList Zevra::CodesFromText(const QString &text, bool textCut)
{
    QStringList codes = Hashcode::Match(text);
    const bool tooMany = codes.size() > Adding::MaxCodesFromText;
    if (tooMany) {
        qCWarning(lcTransfer) << "A text names" << codes.size() << "hashcodes; the"
                              << codes.size() - Adding::MaxCodesFromText << "after the first"
                              << Adding::MaxCodesFromText << "are dropped";
        codes = codes.mid(0, Adding::MaxCodesFromText);
    }
    // The codes past the cap or the cut must not go unseen. Not modal: the
    // codes taken are added meanwhile.
    if ((tooMany || (textCut && !codes.isEmpty())) && !Global::ProgramState.quitting) {
        auto *box = new QMessageBox(QMessageBox::Information, tr("Hashcodes"),
            tr("Only the first %n hashcodes of the text were taken.", nullptr, int(codes.size())), QMessageBox::Ok,
            this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
    }
    return codes;
}

void Zevra::downloadFromText(const QString &text)
{
    AddCodes(CodesFromText(text, false));
}

void Zevra::AddCodes(QStringList codes)
{
    if (codes.isEmpty() || Global::ProgramState.quitting)
        return;
    const QString tooLong = Adding::TakeTooLong(&codes);
    if (!tooLong.isEmpty()) {
        QMessageBox::information(this, tr("Invalid hashcode!"), tooLong, QMessageBox::Ok);
        // The box ran the event loop, in which the program may have begun
        // to quit.
        if (codes.isEmpty() || Global::ProgramState.quitting)
            return;
    }

    if (SettingKeys::ClipboardAutoDownload.value().toBool()) {
        const QString downloads = Tools::instance()->DownloadsFolder();
        const QString lastDir = SettingKeys::DownloadLastDir.value().toString();
        QStringList history = SettingKeys::DownloadDirHistory.value().toStringList();
        if (SettingKeys::ClipboardAutoLocation.value().toString() == QLatin1String("Default"))
            history.prepend(downloads);
        // A history stored empty names no folder: the last one used stands in.
        const QString folder = history.isEmpty() ? lastDir : history.first();
        const QByteArray digest = Hashcode::PasswordDigest(SettingKeys::LastDownloadPassword.value().toString());

        {
            const Tasks::Batch batch(Tasks::Batch::SaveAtEnd);
            ui.DownloadList->setSortingEnabled(false);
            const QStringList found = codes;
            for (const QString &code : found) {
                Hashcode hashcode;
                if (!hashcode.Decrypt(code) || (!hashcode.passwordHash.isEmpty() && hashcode.passwordHash != digest))
                    continue;
                codes.removeAll(code);
                AddDownloadTask(code, folder, false);
            }
            ui.DownloadList->setSortingEnabled(true);
        }
    }

    if (codes.isEmpty())
        return;
    auto *dialog = new AddDownloadDialog(this, codes.join(QLatin1String("\r\n")));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void Zevra::clipboardChanged()
{
    if (!SettingKeys::LookForHashcodeInClipboard.value().toBool())
        return;
    QString text = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    // Only the start of a huge copy is searched.
    const bool cut = text.size() > MaxClipboardText;
    if (cut) {
        qCInfo(lcTransfer) << "The clipboard holds" << text.size() << "characters; only the first" << MaxClipboardText
                           << "are searched for hashcodes";
        text.truncate(MaxClipboardText);
    }
    AddCodes(CodesFromText(text, cut));
}

void Zevra::ProcessMessage(const QString &message)
{
    // A message of a second start is outside text: bounded as the channel
    // bounds it, also when it is this start's own argument.
    if (message.size() > LocalPeer::MaxMessageSize || message.toUtf8().size() > LocalPeer::MaxMessageSize) {
        qCWarning(lcStartup) << "Ignored a message of" << message.size() << "characters";
        return;
    }
    if (Global::ProgramState.quitting)
        return;
    if (message == QLatin1String("check-feed")) {
        // The feed check's own guard drops it while another check runs.
        RssController feeds(this);
        connect(&feeds, &RssController::UpdateReady, this, &Zevra::AddDownloadTask);
        feeds.CheckAndDownload();
        return;
    }
    const QUrl url(message, QUrl::TolerantMode);
    const QUrlQuery query(url);
    const QString host = url.host().toLower();
    if (host == QLatin1String("upload")) {
        QString password = QueryValue(query, QStringLiteral("password"));
        if (password.isEmpty())
            password = SettingKeys::DefaultPassword.value().toString();
        UploadFiles(QStringList(), password);
    } else if (host == QLatin1String("download")) {
        const QStringList codes = CodesFromText(QueryValue(query, QStringLiteral("hashcode")), false);
        if (codes.isEmpty())
            TellUnusable(this, message);
        else
            AddCodes(codes);
    } else if (host == QLatin1String("edit")) {
        auto *dialog = new ShowHashcode(this, QueryValue(query, QStringLiteral("hashcode")), false);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // A text that is no hashcode leaves the dialog disabled: not shown.
        if (dialog->isEnabled()) {
            dialog->show();
        } else {
            dialog->deleteLater();
            TellUnusable(this, message);
        }
    } else if (message != QLatin1String("update")) {
        // "update" is the program's own word after it replaced itself.
        TellUnusable(this, message);
    }
}

void Zevra::checkFeed()
{
    ProcessMessage(QStringLiteral("check-feed"));
}

void Zevra::processDroppedFiles(const QList<QUrl> &urls)
{
    // Only files are uploaded: a dropped folder is no file of the service.
    QStringList files;
    for (const QUrl &url : urls) {
        const QString path = url.toLocalFile();
        if (!path.isEmpty() && QFileInfo(path).isFile())
            files << path;
    }
    if (files.isEmpty())
        return;
    QString password = SettingKeys::DefaultPassword.value().toString();
    UploadFiles(files, password);
}
