// Zevra: every way an upload enters the queue.
#include "Zevra.h"

#include "core/Global.h"
#include "core/SettingKeys.h"
#include "transfer/Adding.h"
#include "transfer/Tasks.h"
#include "widgets/MyOpenFileDialog.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace {
// A box whose text shows file names as they are; `file`, when given, names
// the file it speaks of, one of perhaps hundreds chosen at once.
void Warn(QWidget *parent, const QString &title, const QString &text, const QString &file = QString())
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(file);
    box.exec();
}

// A box for each file that did not become an upload, in the order chosen.
void TellRefusals(QWidget *parent, const QList<Adding::Result> &results)
{
    for (const Adding::Result &result : results) {
        if (!result.text.isEmpty())
            Warn(parent,
                result.outcome == Adding::Outcome::TooBig ? Zevra::tr("File is too big!") : Zevra::tr("Cannot upload."),
                result.text, result.file);
    }
}
} // namespace

void Zevra::on_actionWyslij_plik_triggered()
{
    if (!(Global::UserAccount.permissionFlags & Account::MayUpload))
        return;
    QString password = SettingKeys::DefaultPassword.value().toString();
    UploadFiles(QStringList(), password);
}

void Zevra::UploadFiles(QStringList files, QString &password)
{
    if (!Adding::MayUpload())
        return;
    if (files.isEmpty()) {
        QString unused;
        const QString lastDir = SettingKeys::UploadLastDir.value().toString();
        files = MyOpenFileDialog::OpenFiles(this, tr("Select file to upload"), lastDir, unused);
        if (files.isEmpty())
            return;
    }
    QList<Adding::Result> results;
    {
        // The queue is written once the list is sorted again: its order
        // follows the rows.
        const Tasks::Batch batch(Tasks::Batch::SaveAtEnd);
        ui.UploadList->setSortingEnabled(false);
        results = Adding::Upload(this, files, password);
        ui.UploadList->setSortingEnabled(true);
    }
    TellRefusals(this, results);
}
