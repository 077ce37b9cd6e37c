/*
 * Fills a tree with one row per crash field (key, value and size), each with a check box, shows
 * the selected row's file in the viewer through ViewOf, and on OK copies the check boxes back into
 * the shared fields map. Rows are tied to fields only by the key text in column 0, so ShowSelected
 * and ApplyChecks look fields up by that key.
 */
#include "ReportDetailsDialog.h"

#include "core/WireFormat.h"
#include "crash/ReportViewer.h"

#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>

namespace {
bool IsFile(const CustomCrashField &field)
{
    return field.type == CustomCrashField::AttachedFile || field.type == CustomCrashField::TemporaryFile;
}
} // namespace

ReportDetailsDialog::ReportDetailsDialog(CustomCrashFields *fields, QWidget *parent)
    : QDialog(parent, Qt::Window)
    , m_fields(fields)
{
    ui.setupUi(this);
    QTreeWidget *list = ui.fileList;
    list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    list->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    list->header()->setSectionResizeMode(2, QHeaderView::Fixed);
    list->header()->resizeSection(2, 80);
    // The list is sized to its rows instead of scrolling: 21 pixels a field plus 42, so three
    // fields give 105.
    list->setFixedHeight(21 * fields->size() + 42);

    int reportRow = 0;
    for (auto it = fields->constBegin(); it != fields->constEnd(); ++it) {
        const CustomCrashField &field = it.value();
        const QString value = TextUpToZero(field.value);
        // A plain field's size is the length of its stored bytes and a file field's is the file's
        // size on disk; a file field whose file is gone gets no row.
        qint64 size = field.value.size();
        if (IsFile(field)) {
            const QFileInfo file(value);
            if (!file.exists())
                continue;
            size = file.size();
        }
        // The report's own fields (the login) are listed too, so that what
        // is sent about the user can be left out.
        auto *row = new QTreeWidgetItem({ it.key(), value, ReadableSize(size) });
        row->setCheckState(0, field.include ? Qt::Checked : Qt::Unchecked);
        // The report row is selected at the end so the viewer opens on it; with no such field,
        // reportRow stays 0 and the first row is selected.
        if (it.key() == QLatin1String("report"))
            reportRow = list->topLevelItemCount();
        list->addTopLevelItem(row);
    }

    connect(list, &QTreeWidget::itemSelectionChanged, this, &ReportDetailsDialog::ShowSelected);
    connect(ui.buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(ui.buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui.buttonBox, &QDialogButtonBox::accepted, this, &ReportDetailsDialog::ApplyChecks);
    if (QTreeWidgetItem *row = list->topLevelItem(reportRow))
        row->setSelected(true);
    resize(805, 600);
}

QString ReportDetailsDialog::ViewOf(const CustomCrashField &field, bool *plain)
{
    *plain = false;
    const QString path = TextUpToZero(field.value);
    // Only file fields that still exist have a view; anything else gives empty text, which
    // ShowSelected takes as a sign to keep the current view.
    if (!IsFile(field) || !QFileInfo::exists(path))
        return QString();
    const QString suffix = QFileInfo(path).suffix().toLower();
    static const QStringList pictures = { QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("gif"),
        QStringLiteral("jpeg"), QStringLiteral("svg") };
    // Pictures are not read here: the HTML only points at the file by its URL.
    if (pictures.contains(suffix))
        return ReportViewer::ImageHtml(path);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // At most MaxShownBytes (512000) are read, so a large file shows only its start. The suffix
    // was lower-cased, so REPORT.XML counts as XML.
    const QByteArray bytes = file.read(ReportViewer::MaxShownBytes);
    if (suffix == QLatin1String("xml"))
        return ReportViewer::XmlHtml(bytes);
    if (suffix == QLatin1String("txt") || suffix == QLatin1String("ini")) {
        *plain = true;
        return TextUpToZero(bytes);
    }
    return ReportViewer::HexDumpHtml(bytes);
}

void ReportDetailsDialog::ShowSelected()
{
    const QList<QTreeWidgetItem *> selected = ui.fileList->selectedItems();
    if (selected.isEmpty())
        return;
    bool plain = false;
    // Column 0 of the selected row holds the field's key.
    const QString view = ViewOf(m_fields->value(selected.first()->text(0)), &plain);
    if (view.isEmpty())
        return;
    if (plain) {
        ui.viewer->clear();
        ui.viewer->setPlainText(view);
    } else {
        ui.viewer->setHtml(view);
    }
}

void ReportDetailsDialog::ApplyChecks()
{
    for (int i = 0; i < ui.fileList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = ui.fileList->topLevelItem(i);
        auto field = m_fields->find(row->text(0));
        // A field with no row, because its file was missing, keeps its include flag as it was.
        if (field != m_fields->end())
            field->include = row->checkState(0) == Qt::Checked;
    }
}
