#include "UserAuth.h"

QString UserAuth::GenerateCookie()
{
    return QString();
}
