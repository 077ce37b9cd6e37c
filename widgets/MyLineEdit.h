#pragma once

#include <QLineEdit>

// A text field for folders and similar values: its context menu offers
// "Reset" to `defaultText` and "Open directory" for a text naming an
// existing folder, and it reports focus changes.
class MyLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit MyLineEdit(QWidget *parent = nullptr);

    QString defaultText; // what "Reset" restores; no "Reset" while empty

signals:
    void focusIn();
    void focusOut();

public slots:
    void on_actionReset_triggered();
    void on_actionOpenDir_triggered();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};
