#pragma once

#include <QComboBox>

// An editable combo box for folders: the context menu of its text offers
// "Reset" to `defaultText` and "Open directory" for a text naming an
// existing folder.
class MyComboEdit : public QComboBox
{
    Q_OBJECT

public:
    explicit MyComboEdit(QWidget *parent = nullptr);

    QString defaultText; // what "Reset" restores; no "Reset" while empty

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void on_actionReset_triggered();
    void on_actionOpenDir_triggered();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
};
