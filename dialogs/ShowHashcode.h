#pragma once

#include "transfer/StoredFiles.h"
#include "ui_ShowHashcode.h"

#include <QDialog>

#include <memory>

class Hashcode;
class Task;

// One hashcode: its readable text to copy, an edit group in which the file's
// uploader (or a moderator) renames the file and changes its password, and
// the deletion of the file from its server with the file's deletion key.
//
// Callers: `new ShowHashcode(parent, &task->hashcode(), false)` (or on text),
// then set Qt::WA_DeleteOnClose and show(); the moderator panel runs one
// modally on its stack. A dialog on a task's hashcode closes by itself when
// the task leaves the collection.
class ShowHashcode : public QDialog
{
    Q_OBJECT

public:
    // Shows and edits the caller's hashcode in place; the dialog does not
    // own it.
    ShowHashcode(QWidget *parent, Hashcode *hashcode, bool editable);
    // Shows a task's own hashcode, which an edit changes through its task.
    ShowHashcode(QWidget *parent, const Hashcode *taskHashcode, bool editable);
    // Decodes the text into a hashcode of its own; text that does not decode
    // gives an empty, disabled dialog.
    ShowHashcode(QWidget *parent, const QString &text, bool editable);
    ~ShowHashcode() override;

private slots:
    void on_pushButton_clicked();
    void on_edit_clicked();
    void on_saveHashcode_clicked();
    void on_deleteFile_clicked();
    void on_deletePassword_stateChanged(int state);

private:
    void Init(bool editable, bool fromObject);
    // Follows the hashcode and its task, so that the dialog never outlives
    // what it shows.
    void Watch();
    // The task whose own hashcode this is, if any.
    Task *OwnerTask() const;
    // The delete button says whether a deletion runs.
    void ShowDeletionRunning(bool running);
    // Says so when a deletion runs, and then returns true.
    bool TellDeletionRunning();

    Ui_ShowHashcodeClass ui;
    const Hashcode *hashcode = nullptr;
    // What an edit changes in place: the caller's hashcode or the dialog's
    // own; null for a task's.
    Hashcode *inPlace = nullptr;
    StoredFiles files { 1 };
    int deletion = 0; // the request whose answer shows
    QString deleteText; // the delete button's own text
    std::unique_ptr<Hashcode> ownHashcode; // decoded from text
};
