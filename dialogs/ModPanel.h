#pragma once

#include "transfer/StoredFiles.h"
#include "ui_ModPanel.h"

#include <QDialog>
#include <QHash>
#include <QSet>

class Hashcode;
class QTreeWidgetItem;

// The moderators' panel: pasted hashcodes become rows that are checked
// against their file servers (size, upload and last-download times) and
// deleted from them with moderator rights; a row's hashcode opens for
// editing.
//
// Callers: `new ModPanel(parent, texts)` (texts may be empty, or hashcode
// texts each followed by a line break), then set Qt::WA_DeleteOnClose and
// show(). Without the account's moderator bit the panel never appears and
// deletes itself later: it must be made with new.
class ModPanel : public QDialog
{
    Q_OBJECT

public:
    // At most this many checks and deletions talk to servers at once.
    static constexpr int MaxRunning = 8;

    ModPanel(QWidget *parent, const QString &hashcodes);
    ~ModPanel() override;

    void setData(const QString &fileName, const QString &hashcodeSize, const QString &serverSize,
        const QString &uploadFinished, const QString &lastDownload, const QString &uploader, const QString &path);
    void setVisible(bool visible) override;

private slots:
    void on_textEdit_textChanged();
    void on_sprawdz_clicked();
    void on_deleteFile_clicked();
    void on_save_clicked();
    void on_close_clicked();

private:
    void RowChanged(QTreeWidgetItem *item, int column);
    void HeaderBoxChanged(int state);
    void SelectionChanged();

    // Asks for the row's check or deletion; the row counts as busy until
    // the answer.
    void Enqueue(QTreeWidgetItem *row, StoredFiles::Verb verb);
    void Checked(int request, const StoredFiles::Found &found);
    void Deleted(int request);
    void Failed(int request, StoredFiles::Verb verb, AbstractProvider::Error error);
    void Unanswered(int request, StoredFiles::Verb verb);
    // Shows why the request's row got no result: `status` in the row, and
    // where that is said short, all of it as `whole` in its tooltip and
    // details.
    void ShowFailure(int request, const QString &status, const QString &whole = QString());
    // The row of an answered request, no longer busy; null when its rows
    // went meanwhile.
    QTreeWidgetItem *Answered(int request);
    // Drops every request unheard: the rows are about to go.
    void CancelAll();
    static Hashcode *HashcodeOf(const QTreeWidgetItem *row);
    // `whole`, when given, is the status's tooltip.
    static void SetStatus(
        QTreeWidgetItem *row, const QString &text, const QColor &color, const QString &whole = QString());

    Ui_ModPanelClass ui;
    bool allowed = false;
    StoredFiles files { MaxRunning };
    // The row of each request not yet answered, and the rows that have one.
    QHash<int, QTreeWidgetItem *> rowOf;
    QSet<const QTreeWidgetItem *> busy;
};
