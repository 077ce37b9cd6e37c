#pragma once

#include "ui_AccountInfo.h"

#include <QDialog>

// The logged-in account: type, expiry, transfer left and points, with
// buttons to the account's web pages and a log-out that forgets the stored
// credentials. The values are read once, when the dialog opens.
class AccountInfo : public QDialog
{
    Q_OBJECT

public:
    explicit AccountInfo(QWidget *parent);

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_buyTransfer_clicked();
    void on_handOverTransfer_clicked();
    void on_handOverPoints_clicked();
    void on_redeemPoints_clicked();
    void on_logoutButton_clicked();

private:
    // Signs the browser in through a web login and opens the page there.
    void OpenAccountPage(const QString &path);

    Ui_AccountInfo ui;
    // The web login runs a nested event loop; the dialog must outlive it.
    bool m_waitingForWebLogin = false;
};
