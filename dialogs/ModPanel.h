#pragma once

#include "transfer/AbstractProvider.h"
#include "ui_ModPanel.h"

#include <QDialog>
#include <QList>
#include <QSet>

class Hashcode;
class QTreeWidgetItem;
class ZFSProvider;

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

    void handleConnected();
    void handleError(AbstractProvider::Error error);
    void handleFinished();
    void handleDeleteConnected();
    void handleDeleteError(AbstractProvider::Error error);
    void handleDeleteFinished();

private:
    enum class Operation { Check, Delete };

    void RowChanged(QTreeWidgetItem *item, int column);
    void HeaderBoxChanged(int state);
    void SelectionChanged();

    // Gives the row a provider that waits for a free slot; the row counts as
    // running from now on.
    void Enqueue(QTreeWidgetItem *row, Operation operation);
    // Starts waiting operations while fewer than MaxRunning run.
    void StartWaiting();
    // The row of a provider still at work for this panel, else null.
    QTreeWidgetItem *RowOf(QObject *provider) const;
    static Hashcode *HashcodeOf(const QTreeWidgetItem *row);
    static ZFSProvider *ProviderOf(const QTreeWidgetItem *row);
    // Ends the row's operation: the provider is stopped and released, and a
    // waiting operation may start.
    void Release(QTreeWidgetItem *row);
    // Stops every operation without reporting: the rows are about to go.
    void ReleaseAll();
    void CheckFailed(QTreeWidgetItem *row, AbstractProvider::Error error);
    void DeleteFailed(QTreeWidgetItem *row, AbstractProvider::Error error);
    static void SetStatus(QTreeWidgetItem *row, const QString &text, const QColor &color);

    Ui_ModPanelClass ui;
    bool allowed = false;
    QList<ZFSProvider *> waiting;
    QSet<ZFSProvider *> running;
    bool starting = false; // StartWaiting is on the stack
};
