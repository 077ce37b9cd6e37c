#ifndef USERAUTH_H
#define USERAUTH_H

#include "core/ZevraHostClient.h"

#include <QObject>
#include <QString>

// Logs in to the service. So far only what the host-server client's silent
// re-login and the web login reach is in place.
class UserAuth : public QObject
{
    Q_OBJECT

public:
    void Login();

    // The guid of a web login with the stored credentials, or an empty text.
    static QString GenerateCookie();

    bool silent = false;

signals:
    void loginStatus(ZevraHostClient::LoginStatus status);
};

#endif // USERAUTH_H
