#ifndef USERAUTH_H
#define USERAUTH_H

#include <QString>

// Logs in to the service. Only the web login is in place so far.
class UserAuth
{
public:
    // The guid of a web login with the stored credentials, or an empty text.
    static QString GenerateCookie();
};

#endif // USERAUTH_H
