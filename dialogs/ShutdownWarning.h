#pragma once

#include "ui_ShutdownWarning.h"

#include <QDialog>

class QTimer;

// The countdown shown before the after-transfer action: after 60 seconds, or
// at once on "Execute now", the action runs and every window of the program
// closes. Cancel, the close button and Esc end the countdown without acting.
class ShutdownWarning : public QDialog
{
    Q_OBJECT

public:
    ShutdownWarning(int action, QWidget *parent);

    // Saves the queue, starts the action and closes every window, also a
    // hidden one that opened the warning (the main window in the tray).
    void DoIt();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void updateText();
    void on_abort_clicked();
    void on_apply_clicked();

private:
    Ui_ShutdownWarningClass ui;
    int seconds = 61;
    int action;
    QString actionText;
    QTimer *timer = nullptr;
};
