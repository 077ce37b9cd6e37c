/*
 * Lets a moderator paste hashcodes, lists each decodable one as a checkable row, and sends checks
 * or deletions for the checked rows through the StoredFiles member, whose signals answer with the
 * request number the call returned. rowOf maps each pending request number to its row and busy
 * holds the rows awaiting an answer, so no row is sent twice; Answered clears both for one request
 * and CancelAll clears them for every request. Each row points to a heap Hashcode kept in its
 * check column's Qt::UserRole, deleted when the text changes or in the destructor. A check leaves
 * markup strings in extra roles of the size column, from which the details label is rebuilt
 * whenever the selection or the selected row changes. For an account without the moderator flag
 * the panel never sets up its form, refuses to show and deletes itself.
 */
#include "ModPanel.h"

#include "core/DesktopTools.h"
#include "core/Global.h"
#include "core/HostCrypto.h"
#include "core/Logging.h"
#include "core/Tools.h"
#include "core/WireFormat.h"
#include "dialogs/ShowHashcode.h"
#include "transfer/Hashcode.h"
#include "transfer/Servers.h"
#include "widgets/MyHeaderView.h"
#include "widgets/MyListWidgetItem.h"

#include <QDateTime>
#include <QMessageBox>

namespace {
// Column numbers of the list; the check column also carries the row's Hashcode pointer under
// Qt::UserRole.
const int CheckColumn = 0;
const int NameColumn = 1;
const int SizeColumn = 2;
const int UploaderColumn = 3;
const int StatusColumn = 4;
// The detail strings a check leaves in the size column.
const int ServerSizeRole = Qt::UserRole;
// The four roles are consecutive: Deleted clears them by looping from ServerSizeRole to
// UploadFinishedRole, so a new detail role must stay inside that range. ServerSizeRole equals
// Qt::UserRole, but it lives in the size column, so it never meets the Hashcode pointer in the
// check column.
const int HashcodeSizeRole = Qt::UserRole + 1;
const int LastDownloadRole = Qt::UserRole + 2;
const int UploadFinishedRole = Qt::UserRole + 3;

// The value goes in as it is, so callers pass either their own markup or text that is already
// escaped.
QString Coloured(const QString &value, const QString &colour)
{
    return QStringLiteral("<b style=\"color: %1;\">%2</b>").arg(colour, value);
}

// The path on the server, for the moderator's eyes only. A server the list
// does not hold has no address to show: the list's first server, which
// stands in for it elsewhere, does not hold the file.
QString ServerPath(const Hashcode *hashcode)
{
    const Server server = Servers::instance()->GetServerById(hashcode->serverId);
    // The id is compared because GetServerById may hand back a server other than the one asked
    // for; in that case the path is only a slash and the remote name.
    const QByteArray address
        = server.id == hashcode->serverId ? UpToZero(HostCrypto::Decrypt(server.address)) : QByteArray();
    return QString::fromLatin1(address) + QLatin1Char('/') + hashcode->remoteName;
}
} // namespace

// The rights are read once, here, and decide everything later, even if the account changes while
// the panel is open.
ModPanel::ModPanel(QWidget *parent, const QString &hashcodes)
    : QDialog(parent)
    , allowed(Global::UserAccount.permissionFlags & Account::Moderator)
{
    setAttribute(Qt::WA_QuitOnClose, false);
    if (!allowed) {
        // No empty window either: the panel refuses to show and goes.
        qCWarning(lcDialogs) << "The moderator panel was opened for an account without moderator rights";
        // deleteLater is used because the object is still being constructed; the form is never set
        // up, so the destructor and setVisible test allowed before touching it.
        deleteLater();
        return;
    }
    qRegisterMetaType<Hashcode *>("Hashcode *");

    ui.setupUi(this);
    setWindowFlags(Qt::Window);
    // Deleting and saving stay off until the first check; on_sprawdz_clicked turns them on.
    ui.deleteFile->setEnabled(false);
    ui.save->setEnabled(false);

    MyListWidget *list = ui.hcList;
    MyHeaderView *header = list->header();
    header->setHighlightSections(false);
    // The name takes the room the other columns leave: a stretched status
    // column would share it with the name, and cut a long outcome short at
    // the panel's first size.
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSectionResizeMode(CheckColumn, QHeaderView::Fixed);
    header->resizeSection(CheckColumn, 20);
    header->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    for (int column = SizeColumn; column <= StatusColumn; ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setDragDropEnabled(false);
    list->allowReorder = false;
    // Rows keep their places while results come in; a header click sorts.
    list->setSortingEnabled(false);
    header->sortOnClickOnly = true;
    header->showCheckBox = true;
    header->checkBoxOffset = QPoint(3, 0);
    // The header box has three states, as RowChanged sets them: 0 none checked, 1 all checked, 2
    // some.
    header->checkState = 0;
    header->viewport()->update();

    connect(list, &QTreeWidget::itemChanged, this, &ModPanel::RowChanged);
    connect(header, &MyHeaderView::checkBoxStateChanged, this, &ModPanel::HeaderBoxChanged);
    connect(list, &QTreeWidget::itemSelectionChanged, this, &ModPanel::SelectionChanged);
    connect(&files, &StoredFiles::checked, this, &ModPanel::Checked);
    connect(&files, &StoredFiles::deleted, this, &ModPanel::Deleted);
    connect(&files, &StoredFiles::failed, this, &ModPanel::Failed);
    connect(&files, &StoredFiles::unanswered, this, &ModPanel::Unanswered);

    // The name-bound slot on_textEdit_textChanged builds the rows from this text; an empty text
    // sends no change, so the list stays empty.
    if (!hashcodes.isEmpty())
        ui.textEdit->setPlainText(hashcodes);
}

ModPanel::~ModPanel()
{
    if (!allowed)
        return;
    // Pending requests go first so that no answer can reach a row while the Hashcodes are deleted;
    // the rows themselves belong to the tree widget.
    CancelAll();
    for (const QTreeWidgetItem *row : ui.hcList->getAllItems(false))
        delete HashcodeOf(row);
}

// show() also comes through here, so a panel without rights stays hidden until its deferred
// deletion runs.
void ModPanel::setVisible(bool visible)
{
    if (visible && !allowed)
        return;
    QDialog::setVisible(visible);
}

void ModPanel::setData(const QString &fileName, const QString &hashcodeSize, const QString &serverSize,
    const QString &uploadFinished, const QString &lastDownload, const QString &uploader, const QString &path)
{
    // A single multi-argument arg fills all seven places in one pass, so a value holding a marker
    // such as %2 is not expanded again; the values are inserted as markup.
    ui.label->setText(tr("File name: <b>%1</b><br />File size in hashcode:\t%2<br />File size on server:\t%3<br />"
                         "Upload finished on:\t%4<br />Last download:\t%5<br />Uploaded from account: <b>%6</b><br />"
                         "Path to file on server: <b>%7</b>")
                          .arg(fileName, hashcodeSize, serverSize, uploadFinished, lastDownload, uploader, path));
}

Hashcode *ModPanel::HashcodeOf(const QTreeWidgetItem *row)
{
    // A null row, such as Answered gives for an unknown request, yields null, which every caller
    // tests.
    return row ? row->data(CheckColumn, Qt::UserRole).value<Hashcode *>() : nullptr;
}

void ModPanel::on_textEdit_textChanged()
{
    // The rows go whatever runs on them: their requests go first, unheard.
    CancelAll();
    MyListWidget *list = ui.hcList;
    for (const QTreeWidgetItem *row : list->getAllItems(false)) {
        if (Hashcode *hashcode = HashcodeOf(row))
            hashcode->deleteLater();
    }
    // Signals stay blocked while rows are built, so RowChanged does not recount the header once
    // for every new row and every checkbox.
    list->blockSignals(true);
    list->clear();

    const QString text = ui.textEdit->toPlainText();
    QStringList candidates = Hashcode::Match(text);
    // As in the download dialog, a text in which nothing matches is tried whole as one code.
    if (candidates.isEmpty() && !text.isEmpty())
        candidates << text;

    Tools *tools = Tools::instance();
    QFont bold;
    bold.setWeight(75);
    for (const QString &candidate : qAsConst(candidates)) {
        auto *hashcode = new Hashcode;
        // A candidate that does not decrypt gets no row and no message.
        if (!hashcode->Decrypt(candidate)) {
            delete hashcode;
            continue;
        }
        auto *row = new MyListWidgetItem(list);
        row->setData(CheckColumn, Qt::CheckStateRole, Qt::Checked);
        row->setData(CheckColumn, Qt::UserRole, QVariant::fromValue(hashcode));
        row->setText(NameColumn, hashcode->fileName);
        row->setData(NameColumn, Qt::ForegroundRole, QVariant());
        row->setText(SizeColumn, tools->ReadableSize(hashcode->fileSize));
        row->setText(UploaderColumn, hashcode->uploader);
        row->setText(StatusColumn, tr("Not checked"));
        row->setFont(StatusColumn, bold);
    }

    // Every new row is checked, and the blocked signals kept RowChanged from saying so, hence the
    // header is set by hand.
    list->header()->checkState = 1;
    list->header()->viewport()->update();
    list->blockSignals(false);
    if (list->topLevelItemCount() == 0) {
        // With no rows the details are blanked, as no selection will come to rebuild them.
        setData(QString(), QString(), QString(), QString(), QString(), QString(), QString());
        return;
    }
    const QAbstractItemModel *model = list->model();
    // Selecting the first row, across all its columns, emits itemSelectionChanged, so
    // SelectionChanged fills the details for it.
    list->selectionModel()->select(QItemSelection(model->index(0, 0), model->index(0, model->columnCount() - 1)),
        QItemSelectionModel::ClearAndSelect);
}

void ModPanel::HeaderBoxChanged(int state)
{
    // Both "all" and "some" check every row; each change sends itemChanged, so RowChanged recounts
    // and the header ends at all or none.
    for (QTreeWidgetItem *row : ui.hcList->getAllItems(false))
        row->setCheckState(CheckColumn, state >= 1 ? Qt::Checked : Qt::Unchecked);
}

void ModPanel::RowChanged(QTreeWidgetItem *item, int column)
{
    const QList<QTreeWidgetItem *> selected = ui.hcList->selectedItems();
    if (!selected.isEmpty() && selected.first() == item) {
        // The details follow every change of the selected row, results too.
        QMetaObject::invokeMethod(ui.hcList, "itemSelectionChanged", Qt::QueuedConnection);
    }
    if (column != CheckColumn)
        return;
    const QList<QTreeWidgetItem *> rows = ui.hcList->getAllItems(false);
    int checked = 0;
    for (const QTreeWidgetItem *row : rows) {
        if (row->checkState(CheckColumn) == Qt::Checked)
            ++checked;
    }
    MyHeaderView *header = ui.hcList->header();
    // For example, 3 of 5 checked gives 2, 5 of 5 gives 1, and an empty list gives 0, since the
    // zero test comes first.
    header->checkState = checked == 0 ? 0 : checked == rows.size() ? 1 : 2;
    header->viewport()->update();
}

void ModPanel::SelectionChanged()
{
    const QList<QTreeWidgetItem *> selected = ui.hcList->selectedItems();
    const Hashcode *hashcode = selected.isEmpty() ? nullptr : HashcodeOf(selected.first());
    // With nothing selected the details keep what they last showed.
    if (!hashcode)
        return;
    const QTreeWidgetItem *row = selected.first();
    // The file name, the uploader and the path come from outside: they show
    // as text, never as markup.
    setData(hashcode->fileName.toHtmlEscaped(), row->data(SizeColumn, HashcodeSizeRole).toString(),
        row->data(SizeColumn, ServerSizeRole).toString(), row->data(SizeColumn, UploadFinishedRole).toString(),
        row->data(SizeColumn, LastDownloadRole).toString(), hashcode->uploader.toHtmlEscaped(),
        ServerPath(hashcode).toHtmlEscaped());
}

void ModPanel::on_sprawdz_clicked()
{
    if (ui.textEdit->toPlainText().isEmpty())
        return;
    for (QTreeWidgetItem *row : ui.hcList->getAllItems(false)) {
        // A row still waiting for an answer is skipped, so it is never checked twice at once.
        if (row->checkState(CheckColumn) == Qt::Checked && HashcodeOf(row) && !busy.contains(row))
            Enqueue(row, StoredFiles::Verb::Check);
    }
    // The buttons come on even when no row was sent.
    ui.deleteFile->setEnabled(true);
    ui.save->setEnabled(true);
}

void ModPanel::on_deleteFile_clicked()
{
    QList<QTreeWidgetItem *> checked;
    for (QTreeWidgetItem *row : ui.hcList->getAllItems(false)) {
        if (row->checkState(CheckColumn) == Qt::Checked)
            checked << row;
    }
    if (checked.isEmpty()) {
        QMessageBox::warning(this, tr("No files selected!"), tr("There are no files selected."));
        return;
    }
    if (!DesktopTools::instance()->Question(tr("Are you sure?"),
            tr("Do you really want to delete selected files <b>from the server</b>? <b style=\"color: red;\">You "
               "can't undo this operation!</b>"),
            true, false, 0))
        return;
    // The question ran an event loop: rows may have changed meanwhile.
    for (QTreeWidgetItem *row : ui.hcList->getAllItems(false)) {
        // Only rows still checked, holding a Hashcode and not waiting on another request are sent.
        if (row->checkState(CheckColumn) == Qt::Checked && HashcodeOf(row) && !busy.contains(row))
            Enqueue(row, StoredFiles::Verb::DeleteByModerator);
    }
}

void ModPanel::on_save_clicked()
{
    const QList<QTreeWidgetItem *> selected = ui.hcList->selectedItems();
    Hashcode *hashcode = selected.isEmpty() ? nullptr : HashcodeOf(selected.first());
    if (!hashcode)
        return;
    // The dialog is modal and gets the row's own Hashcode, not a copy.
    ShowHashcode dialog(this, hashcode, true);
    dialog.exec();
}

void ModPanel::on_close_clicked()
{
    close();
}

void ModPanel::Enqueue(QTreeWidgetItem *row, StoredFiles::Verb verb)
{
    // Callers make sure the row has a Hashcode; the number the request returns becomes the key
    // under which its answer finds the row.
    const Hashcode &hashcode = *HashcodeOf(row);
    const bool check = verb == StoredFiles::Verb::Check;
    rowOf.insert(check ? files.Check(hashcode) : files.DeleteByModerator(hashcode), row);
    busy.insert(row);
    // An invalid colour clears any earlier red or green, so the text takes the list's default
    // colour.
    SetStatus(row, check ? tr("Checking...") : tr("Deleting..."), QColor());
}

QTreeWidgetItem *ModPanel::Answered(int request)
{
    // An unknown or cancelled request gives a null row, and removing null from busy changes
    // nothing.
    QTreeWidgetItem *row = rowOf.take(request);
    busy.remove(row);
    return row;
}

void ModPanel::CancelAll()
{
    files.CancelAll();
    // After this any late answer finds no row and is dropped.
    rowOf.clear();
    busy.clear();
}

void ModPanel::SetStatus(QTreeWidgetItem *row, const QString &text, const QColor &color, const QString &whole)
{
    row->setText(StatusColumn, text);
    row->setToolTip(StatusColumn, whole);
    row->setData(StatusColumn, Qt::ForegroundRole, color.isValid() ? QVariant(color) : QVariant());
}

void ModPanel::Checked(int request, const StoredFiles::Found &found)
{
    QTreeWidgetItem *row = Answered(request);
    const Hashcode *hashcode = HashcodeOf(row);
    if (!hashcode)
        return;

    const bool ok = found.complete;
    // A complete file is unchecked and an incomplete one stays checked, so a following Delete acts
    // only on the incomplete ones.
    row->setCheckState(CheckColumn, ok ? Qt::Unchecked : Qt::Checked);
    if (ok)
        SetStatus(row, tr("OK"), Qt::darkGreen);
    else
        SetStatus(row, tr("INCOMPLETE"), Qt::red);

    Tools *tools = Tools::instance();
    const QString colour = ok ? QStringLiteral("green") : QStringLiteral("red");
    const auto size = [&](qint64 bytes) {
        // The byte count is cast to unsigned for the exact figure beside the readable size.
        return Coloured(tr("%1 (%2 bytes)").arg(tools->ReadableSize(bytes), QString::number(quint64(bytes))), colour);
    };
    // Times as the server keeps them: 32-bit seconds since 1970.
    const auto time = [&](qint64 seconds) {
        if (!ok)
            return Coloured(QStringLiteral("<i> ---- </i>"), colour);
        // The seconds are cut to 32 unsigned bits before conversion; for an incomplete file both
        // times show as dashes instead.
        return Coloured(QDateTime::fromSecsSinceEpoch(quint32(seconds)).toString(tr("yyyy-MM-dd hh:mm:ss")), colour);
    };
    row->setData(SizeColumn, ServerSizeRole, size(found.size));
    row->setData(SizeColumn, HashcodeSizeRole, size(hashcode->fileSize));
    row->setData(SizeColumn, LastDownloadRole, time(found.lastDownloadTime));
    row->setData(SizeColumn, UploadFinishedRole, time(found.uploadTime));
}

void ModPanel::Deleted(int request)
{
    QTreeWidgetItem *row = Answered(request);
    if (!HashcodeOf(row))
        return;
    row->setCheckState(CheckColumn, Qt::Unchecked);
    SetStatus(row, tr("File has been removed from server."), Qt::darkYellow);
    // All four detail strings go, so the details of a deleted file show empty values.
    for (int role = ServerSizeRole; role <= UploadFinishedRole; ++role)
        row->setData(SizeColumn, role, QVariant());
}

void ModPanel::Failed(int request, StoredFiles::Verb verb, AbstractProvider::Error error)
{
    QString status;
    // A connection error wins for either verb; any other failure of a deletion has one message; a
    // failed check tells a missing file apart from the rest.
    if (error == AbstractProvider::ConnectionError)
        status = tr("Connection error!");
    else if (verb != StoredFiles::Verb::Check)
        status = tr("Cannot delete this file!");
    else if (error == AbstractProvider::FileNotFound)
        status = tr("File doesn't exist!");
    else
        status = tr("Unknown error!");
    ShowFailure(request, status);
}

void ModPanel::Unanswered(int request, StoredFiles::Verb verb)
{
    // A check changes nothing on the server; a deletion may have gone
    // through, and the moderator must not take it for one that never
    // reached the server. The cell says it short enough to show whole
    // beside the name; its tooltip and the details say all of it.
    if (verb == StoredFiles::Verb::Check)
        ShowFailure(request, tr("Connection error!"));
    else
        ShowFailure(request, tr("No answer; the file may be deleted."),
            tr("The server did not answer in time; the file may have been deleted."));
}

void ModPanel::ShowFailure(int request, const QString &status, const QString &whole)
{
    QTreeWidgetItem *row = Answered(request);
    // Unlike Checked, this does not need a Hashcode: any row still known by its request is marked.
    if (!row)
        return;
    SetStatus(row, status, Qt::red, whole);
    // The details cell gets the long text when there is one, otherwise the short status.
    row->setData(SizeColumn, ServerSizeRole, Coloured(whole.isEmpty() ? status : whole, QStringLiteral("red")));
}
