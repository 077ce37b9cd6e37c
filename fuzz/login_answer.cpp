// The host server's answer to a login, as it stands after deciphering: the
// request id, the account, the message, the file-server list and the ads.

#include "FuzzSupport.h"

#include "core/Global.h"
#include "core/Tools.h"
#include "core/UserAuth.h"
#include "core/ZevraHostPacket.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    StartFuzzProcess(argc, argv);
    // Any fixed machine will do; this one is not looked up on every run.
    Global::UserAccount.hardwareHash = QByteArray(16, '\x5a');
    // A successful login may touch the host connection: it stays on
    // loopback, on a port nothing listens on.
    QSettings *settings = Tools::instance()->Settings();
    settings->setValue(QStringLiteral("Connection/HostName"), QStringLiteral("127.0.0.1"));
    settings->setValue(QStringLiteral("Connection/LSPort"), 1);
    settings->setValue(QStringLiteral("Connection/HostFallbackPorts"), QString());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ZevraHostPacket answer;
    answer.data = QByteArray(reinterpret_cast<const char *>(data), int(size));

    UserAuth auth(QStringLiteral("fuzz"), QStringLiteral("secret"));
    auth.silent = true;
    int reported = -1;
    QObject::connect(
        &auth, &UserAuth::loginStatus, [&reported](ZevraHostClient::LoginStatus status) { reported = status; });
    auth.handleLoginResponse(answer);
    QCoreApplication::sendPostedEvents(&auth);

    FUZZ_CHECK(reported == auth.status);
    FUZZ_CHECK(reported >= ZevraHostClient::UnknownError && reported <= ZevraHostClient::TooManySessions);
    return 0;
}
