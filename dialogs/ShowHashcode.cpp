#include "ShowHashcode.h"

#include "core/DesktopTools.h"
#include "core/Global.h"
#include "core/Logging.h"
#include "core/Tools.h"
#include "transfer/Hashcode.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>

ShowHashcode::ShowHashcode(QWidget *parent, Hashcode *hashcode, bool editable)
    : QDialog(parent, Qt::Window)
    , hashcode(hashcode)
    , inPlace(hashcode)
{
    setAttribute(Qt::WA_QuitOnClose, false);
    Init(editable, true);
    Watch();
}

ShowHashcode::ShowHashcode(QWidget *parent, const Hashcode *taskHashcode, bool editable)
    : QDialog(parent, Qt::Window)
    , hashcode(taskHashcode)
{
    setAttribute(Qt::WA_QuitOnClose, false);
    Init(editable, true);
    Watch();
}

ShowHashcode::ShowHashcode(QWidget *parent, const QString &text, bool editable)
    : QDialog(parent, Qt::Window)
    , ownHashcode(new Hashcode)
{
    setAttribute(Qt::WA_QuitOnClose, false);
    if (ownHashcode->Decrypt(text)) {
        hashcode = ownHashcode.get();
        inPlace = ownHashcode.get();
        Init(editable, false);
    } else {
        setDisabled(true);
    }
}

ShowHashcode::~ShowHashcode() = default;

void ShowHashcode::Init(bool editable, bool fromObject)
{
    ui.setupUi(this);
    setWindowTitle(tr("Hashcode of file \"%1\"").arg(hashcode->fileName));
    ui.textEdit->setPlainText(Hashcode::Readable(hashcode->text));
    ui.filename->setText(hashcode->fileName);
    ui.password->setPlaceholderText(tr("[Password hidden]"));
    ui.deleteFile->setIcon(QIcon(QStringLiteral(":/Zevra/menu_delete_hover")));
    deleteText = ui.deleteFile->text();
    // The form's width limit fits the text in the font it was drawn with; a
    // larger font must not cut it off.
    ui.deleteFile->setMaximumWidth(qMax(ui.deleteFile->maximumWidth(), ui.deleteFile->sizeHint().width()));

    const bool owned = hashcode->uploader == Global::UserAccount.login;
    if (!editable && !owned) {
        ui.edit->hide();
        ui.groupBox->hide();
    }
    if (fromObject)
        ui.groupBox->hide();

    connect(&files, &StoredFiles::deleted, this, [this] {
        ShowDeletionRunning(false);
        QMessageBox::information(this, tr("File has been removed"), tr("File has been removed from server."));
    });
    connect(&files, &StoredFiles::failed, this, [this](int, StoredFiles::Verb, AbstractProvider::Error error) {
        ShowDeletionRunning(false);
        QMessageBox::information(this, tr("Error"),
            error == AbstractProvider::ConnectionError ? tr("Cannot connect to server!")
                                                       : tr("Cannot delete this file!"));
    });
    // The request went out: the file may be gone although no answer said so.
    connect(&files, &StoredFiles::unanswered, this, [this] {
        ShowDeletionRunning(false);
        QMessageBox::information(
            this, tr("Error"), tr("The server did not answer in time; the file may have been deleted."));
    });
}

void ShowHashcode::ShowDeletionRunning(bool running)
{
    // The button stays clickable: a click while the deletion runs is told
    // so rather than dropped.
    ui.deleteFile->setText(running ? tr("Deleting...") : deleteText);
}

void ShowHashcode::Watch()
{
    // A task's hashcode goes with its task: the dialog must never show or
    // edit it afterwards.
    connect(hashcode, &QObject::destroyed, this, [this] {
        hashcode = nullptr;
        inPlace = nullptr;
        close();
    });
    if (Task *task = OwnerTask()) {
        connect(Tasks::instance(), &Tasks::taskLeft, this, [this, task](Task *gone) {
            if (gone == task)
                close();
        });
    }
}

Task *ShowHashcode::OwnerTask() const
{
    return hashcode ? qobject_cast<Task *>(hashcode->parent()) : nullptr;
}

void ShowHashcode::on_pushButton_clicked()
{
    DesktopTools::instance()->CopyToClipboard(ui.textEdit->toPlainText());
}

void ShowHashcode::on_edit_clicked()
{
    ui.groupBox->setVisible(!ui.groupBox->isVisible());
}

void ShowHashcode::on_deletePassword_stateChanged(int state)
{
    ui.password->setEnabled(state == 0);
}

void ShowHashcode::on_saveHashcode_clicked()
{
    if (!hashcode)
        return;

    // A task finds its local file by the hashcode's file name: renaming it
    // in place would aim the resume, a folder change and a removal from
    // disk at another file. A transfer under way also reads the hashcode.
    Task *task = OwnerTask();
    if (task
        && (task->status == Task::Starting || task->status == Task::Transferring
            || task->status == Task::Reconnecting)) {
        QMessageBox::information(
            this, tr("Cannot save"), tr("The file is being transferred; stop the transfer to save its hashcode."));
        return;
    }

    const bool removePassword = ui.deletePassword->isChecked();
    const QString password = removePassword ? QString() : ui.password->text();
    const bool newDigest = !ui.password->text().isEmpty() || removePassword;
    const QString name = ui.filename->text();

    Hashcode edited(*hashcode);
    edited.fileName = name;
    if (newDigest)
        edited.passwordHash = Hashcode::PasswordDigest(password);
    if (edited.Encrypt().isEmpty()) {
        qCWarning(lcDialogs) << "The hashcode cannot be rewritten: its file's key cannot be carried over";
        QMessageBox::information(this, tr("Cannot save"),
            tr("This hashcode cannot be changed; files uploaded by older versions keep theirs."));
        return;
    }
    ui.textEdit->setPlainText(Hashcode::Readable(edited.text));
    // A task's renamed file's hashcode is only shown: the task keeps its name.
    if (task && name != hashcode->fileName) {
        QMessageBox::information(this, tr("Hashcode saved"),
            tr("The transfer keeps its file name; the renamed file's hashcode is shown here for copying."));
    } else if (task) {
        task->SetHashcode(edited.text);
    } else if (inPlace) {
        *inPlace = edited;
    }
}

void ShowHashcode::on_deleteFile_clicked()
{
    if (!hashcode)
        return;
    if (TellDeletionRunning())
        return;
    const QPointer<ShowHashcode> guard(this);
    if (!DesktopTools::instance()->Question(tr("Are you sure?"),
            tr("Do you really want to delete this file <b>from the server</b>?<b style=\"color:red\">You can't undo "
               "this operation!</b>"),
            true, false, 0)
        || !guard || !hashcode)
        return;

    const Task *task = OwnerTask();
    QString key = task ? task->deleteKey() : QString();
    if (key.isEmpty()) {
        // The key deletes the file: it is typed like a password.
        key = QInputDialog::getText(this, tr("Deleting"),
            tr("Enter deletion key<br /><br /><em><b>Where is that key?</b><br />Deletion key is in the .txt file "
               "generated on file upload.<br />Files uploaded by Zevra below version 0.9 can't be deleted due to "
               "the security reasons. </em>"),
            QLineEdit::Password);
        if (!guard || !hashcode || key.isEmpty())
            return;
    }

    // Another click may have started one while the questions were open.
    if (TellDeletionRunning())
        return;
    deletion = files.DeleteByKey(*hashcode, key);
    ShowDeletionRunning(true);
}

bool ShowHashcode::TellDeletionRunning()
{
    // One deletion at a time, whose answer shows: repeated clicks never
    // show two boxes for one outcome.
    if (!files.Pending(deletion))
        return false;
    QMessageBox::information(
        this, tr("Deleting"), tr("The file is being deleted; its outcome shows when the server has answered."));
    return true;
}
