#pragma once

#include "core/ZevraHostClient.h"

#include <QMainWindow>

class SplashScreen;
class UserAuth;

// The program's main window. Its constructor does the interactive start-up:
// the login and, when the service names a newer version, the self-update.
// When the start must end there, it leaves the window disabled.
class Zevra : public QMainWindow
{
    Q_OBJECT

public:
    explicit Zevra(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

public slots:
    // The argument of a later start, or of this one.
    void ProcessMessage(const QString &message);
    void AddDownloadTask(const QString &hashcode, const QString &folder, bool queueOnly);

private:
    // Logs in with the stored account, else anonymously; false when the
    // start must end.
    bool LogIn();
    // Runs the login and waits for its outcome.
    static ZevraHostClient::LoginStatus WaitForLogin(UserAuth &auth);
    // Downloads the newer version beside the program and starts it to take
    // this program's place, showing the download's progress on the splash.
    void SelfUpdate(SplashScreen &splash);
};
