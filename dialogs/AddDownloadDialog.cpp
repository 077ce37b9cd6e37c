#include "AddDownloadDialog.h"

#include "core/DesktopTools.h"
#include "core/Global.h"
#include "core/Logging.h"
#include "core/ServiceConfig.h"
#include "core/SettingKeys.h"
#include "core/Tools.h"
#include "transfer/Adding.h"
#include "transfer/Hashcode.h"
#include "transfer/Tasks.h"
#include "widgets/MyListWidget.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QStorageInfo>
#include <QTextDocument>

namespace {
const int HistorySize = 25;
// A paste takes room for the most hashcodes a text may add, each of a
// usual length, and is cut there: its layout takes the window's thread for
// a time that grows with its length, about a second for a million
// characters.
const int MaxPaste = Adding::MaxCodesFromText * 512;

// The file system a folder is on: that of the folder, or of its nearest
// existing ancestor when it is still to be made (Download makes it). Invalid
// for a relative or empty path, or when nothing of it can be examined.
QStorageInfo StorageOf(const QString &folder)
{
    QString path = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    if (path.isEmpty() || QDir::isRelativePath(path))
        return QStorageInfo();
    while (!QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            return QStorageInfo();
        path = parent;
    }
    QStorageInfo storage(path);
    return storage.isValid() && storage.isReady() ? storage : QStorageInfo();
}

// Whether two examined folders are on one file system.
bool SameFileSystem(const QStorageInfo &a, const QStorageInfo &b)
{
    return a.rootPath() == b.rootPath() && a.device() == b.device();
}

// Whether the folder text names a folder Download may use: an absolute path.
bool UsableFolder(const QString &folder)
{
    static const QRegularExpression separator(QStringLiteral("[/\\\\]"));
    return !folder.isEmpty() && folder.contains(separator) && !QDir::isRelativePath(QDir::fromNativeSeparators(folder));
}

bool PasswordMatches(const Hashcode &hashcode, const QString &password)
{
    return hashcode.passwordHash.isEmpty() || Hashcode::PasswordDigest(password) == hashcode.passwordHash;
}
} // namespace

// The completer's model is the file-system model Qt still offers with a
// synchronous listing, which popup completion needs.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
AddDownloadDialog::AddDownloadDialog(QWidget *parent, QString text)
    : QDialog(parent)
    , completer(this)
    , dirModel(&completer)
{
    ui.setupUi(this);
    setWindowFlags(Qt::Window);
    setAttribute(Qt::WA_QuitOnClose, false);

    sizeRefresh.setSingleShot(true);
    sizeRefresh.setInterval(0);
    connect(&sizeRefresh, &QTimer::timeout, this, &AddDownloadDialog::updateSizeInfoLabel);
    const auto refreshSoon = [this] { sizeRefresh.start(); };
    connect(ui.textEdit, &QTextEdit::textChanged, this, refreshSoon);
    connect(ui.lineEdit, &QComboBox::editTextChanged, this, refreshSoon);
    // The form has the text wrap anywhere: laid out as one word, a long
    // code took time that grows with the square of its length.
    ui.textEdit->SetMaxLength(MaxPaste);
    connect(ui.textEdit, &BoundedTextEdit::insertionCut, this, [this] {
        // Not modal: what was taken is shown meanwhile.
        auto *box = new QMessageBox(QMessageBox::Information, tr("Hashcodes"),
            tr("The text may hold at most %L1 characters; the rest of what was pasted was left out.")
                .arg(ui.textEdit->MaxLength()),
            QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
    });

    const QString folder = Tools::instance()->DownloadsFolder();
    if (Global::UserAccount.accountFlags & Account::Premium) {
        ui.premiumDownloadBtn->hide();
    } else {
        ui.downloadButton->setText(tr("Limited download"));
        ui.downloadButton->setStyleSheet(QStringLiteral("padding: 7px 15px; color: red;"));
        ui.premiumDownloadBtn->setStyleSheet(QStringLiteral("padding: 7px 15px; color: #3ead2c; font-weight: bold;"));
    }

    const QString lastDir = SettingKeys::DownloadLastDir.value().toString();
    const QStringList history = SettingKeys::DownloadDirHistory.value().toStringList();
    ui.lineEdit->insertItems(ui.lineEdit->count(), history);
    ui.lineEdit->setCurrentIndex(0);

    ui.textEdit->setPlainText(text);

    completer.setMaxVisibleItems(15);
    dirModel.setFilter(QDir::Dirs | QDir::Drives | QDir::AllDirs | QDir::NoDotAndDotDot);
    completer.setModel(&dirModel);
    completer.setCaseSensitivity(Qt::CaseInsensitive);
    completer.setCompletionMode(QCompleter::PopupCompletion);
    ui.lineEdit->setCompleter(&completer);
    ui.lineEdit->defaultText = folder;

    ui.password->setText(SettingKeys::LastDownloadPassword.value().toString());

    updateSizeInfoLabel();
    sizeRefresh.stop();

    if (!text.isEmpty()) {
        setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
        show();
        ui.downloadButton->setFocus(Qt::OtherFocusReason);
    }
}
QT_WARNING_POP

QStringList AddDownloadDialog::Codes() const
{
    const QString text = ui.textEdit->toPlainText();
    QStringList codes = Hashcode::Match(text);
    if (codes.isEmpty() && !text.isEmpty())
        codes << text;
    return codes;
}

void AddDownloadDialog::on_toolButton_clicked()
{
    const QString dir = QFileDialog::getExistingDirectory(
        this, tr("Select download folder"), ui.lineEdit->currentText(), QFileDialog::ShowDirsOnly);
    if (!dir.isEmpty())
        ui.lineEdit->setEditText(Tools::instance()->FixPath(dir));
}

void AddDownloadDialog::on_premiumDownloadBtn_clicked()
{
    // The link gets the guid of a web login, which signs the browser in.
    DesktopTools::instance()->OpenLink(ServiceConfig::WebPage(QStringLiteral("/payments.html")).toString());
}

void AddDownloadDialog::on_downloadButton_clicked()
{
    const QString folder = ui.lineEdit->currentText();
    if (!UsableFolder(folder)) {
        QMessageBox::information(this, tr("Incorrect path"), tr("Selected download folder path is invalid."));
        return;
    }

    // Message boxes below run nested event loops, in which the dialog may be
    // closed and deleted: everything it holds is read first.
    QPointer<AddDownloadDialog> alive(this);
    const QString password = ui.password->text();
    const bool queueOnly = ui.addToQueue->isChecked();
    const QStringList codes = Codes();
    QStringList history = SettingKeys::DownloadDirHistory.value().toStringList();

    Tasks *tasks = Tasks::instance();
    bool ok = true;
    {
        const Tasks::Batch batch(Tasks::Batch::SaveAtEnd);
        QPointer<MyListWidget> list = tasks->tables.value(Tasks::DownloadList);
        if (list)
            list->setSortingEnabled(false);
        for (const QString &code : codes) {
            Hashcode hashcode;
            if (!hashcode.Decrypt(code)) {
                QMessageBox::information(alive, tr("Invalid hashcode"), tr("Hashcode is invalid."));
                continue;
            }
            if (!PasswordMatches(hashcode, password)) {
                QMessageBox::information(alive, tr("Incorrect password"), tr("Incorrect password."));
                ok = false;
                continue;
            }
            emit tasks->downloadAsked(code, folder, queueOnly);
        }
        if (list)
            list->setSortingEnabled(true);
    }

    history.removeAll(folder);
    history.prepend(folder);
    SettingKeys::DownloadDirHistory.setValue(QVariant(history.mid(0, HistorySize)));
    SettingKeys::LastDownloadPassword.setValue(password);

    if (ok && alive)
        close();
}

void AddDownloadDialog::updateSizeInfoLabel()
{
    Tools *tools = Tools::instance();
    QString names;
    QString tip;
    qint64 total = 0;
    int count = 0;
    for (const QString &code : Codes()) {
        Hashcode hashcode;
        if (!hashcode.Decrypt(code))
            continue;
        if (names.isEmpty())
            names = hashcode.fileName;
        else if (count == 1)
            names += QLatin1String(" ...");
        tip += hashcode.fileName + QLatin1Char('\n');
        total += hashcode.fileSize;
        ++count;
    }
    tip.chop(1);
    ui.fnameLabel->SetFullText(names);
    // Names are shown as they are, never as markup.
    ui.fnameLabel->setToolTip(tip.isEmpty() ? QString() : Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal));
    ui.fSizeLabel->setText(tools->ReadableSize(total));

    const QStorageInfo target = StorageOf(ui.lineEdit->currentText());
    const qint64 free = target.isValid() ? qMax<qint64>(0, target.bytesAvailable()) : 0;

    // Many queued tasks share few folders: each folder is examined once.
    QHash<QString, bool> sameByFolder;
    qint64 queued = 0;
    if (MyListWidget *list = Tasks::instance()->tables.value(Tasks::DownloadList)) {
        for (const Task *task : list->getAllTasks()) {
            if (!task || task->status != Task::Queued)
                continue;
            auto known = sameByFolder.find(task->folder());
            if (known == sameByFolder.end()) {
                const QStorageInfo storage = StorageOf(task->folder());
                known = sameByFolder.insert(
                    task->folder(), !target.isValid() || !storage.isValid() || SameFileSystem(storage, target));
            }
            if (known.value())
                queued += task->hashcode().fileSize;
        }
    }
    ui.queuedLabel->setText(tools->ReadableSize(queued));

    const QString colour = free < total + queued ? QStringLiteral("red") : QStringLiteral("green");
    ui.availableLabel->setText(tr("<span style=\"color: %1;\">%2</span>").arg(colour, tools->ReadableSize(free)));
}
