#pragma once

#include <QDialog>

class MyListWidget;
class QLabel;
class QPushButton;
class QTreeWidgetItem;
class RssController;

// What an interactive feed check found: new codes first and checked, the
// ones seen before below; "Download selected" hands the checked ones over.
class FeedResultsDialog : public QDialog
{
    Q_OBJECT

public:
    // `keptCount` is the number of codes the check kept, for the list's height.
    FeedResultsDialog(RssController *controller, int keptCount, QWidget *parent = nullptr);

    MyListWidget *list() const { return m_list; }
    QLabel *statusLabel() const { return m_status; }
    QLabel *selectionLabel() const { return m_selection; }
    QPushButton *downloadButton() const { return m_download; }

private:
    void FillList();
    void RowChanged(QTreeWidgetItem *item, int column);
    void HeaderCheckChanged(int state);
    // Counts the checked rows into the selection label and the header box.
    void Recount();
    void CopySelected();
    void ShowContextMenu(const QPoint &position);

    RssController *m_controller;
    MyListWidget *m_list;
    QLabel *m_status;
    QLabel *m_selection;
    QPushButton *m_download;
};
