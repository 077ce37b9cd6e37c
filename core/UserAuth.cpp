#include "UserAuth.h"

void UserAuth::Login()
{
    // No credentials can be stored yet.
    emit loginStatus(ZevraHostClient::MissingCredentials);
}

QString UserAuth::GenerateCookie()
{
    return QString();
}
