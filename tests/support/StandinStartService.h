#pragma once

#include "core/ServiceConfig.h"
#include "standin/StandinHostServer.h"
#include "standin/StandinLoginService.h"
#include "standin/StandinWebSite.h"

// The stand-in service a started program logs in to: the host server, whose
// login service knows the anonymous account a start without a stored login
// uses, with `accountFlags`, and the web site that serves the update file
// (not listening yet).
struct StandinStartService
{
    explicit StandinStartService(quint8 accountFlags = 0)
    {
        StandinLoginService::AccountRecord anonymous;
        anonymous.password = ServiceConfig::AnonymousPassword();
        anonymous.accountFlags = accountFlags;
        service.AddAccount(ServiceConfig::AnonymousLogin(), anonymous);
    }

    StandinHostServer host;
    const quint16 port = host.Listen();
    StandinLoginService service { &host };
    StandinWebSite site;
};
