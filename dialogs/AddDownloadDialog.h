#pragma once

#include "ui_AddDownloadDialog.h"

#include <QCompleter>
#include <QDialog>
#include <QDirModel>
#include <QTimer>

// Where the user pastes hashcodes, picks the destination folder and the
// file password, sees what the codes name and whether it fits, and hands
// every accepted code to the main window (Tasks::downloadAsked). Modeless;
// several may be open.
class AddDownloadDialog : public QDialog
{
    Q_OBJECT

public:
    // `parent` is the main window; `text` the codes to start with.
    AddDownloadDialog(QWidget *parent, QString text);

private slots:
    void updateSizeInfoLabel();
    void on_downloadButton_clicked();
    void on_premiumDownloadBtn_clicked();
    void on_toolButton_clicked();

private:
    // The codes of the text; a text with none is tried as one code.
    QStringList Codes() const;

    Ui_AddDownloadDialogClass ui;
    QCompleter completer;
    QDirModel dirModel;
    // Typing or pasting changes the text many times in one pass of the
    // event loop; the sizes are worked out once after it.
    QTimer sizeRefresh;
};
