#include "StandinTransferService.h"

#include "core/Global.h"
#include "support/LoopbackServer.h"
#include "support/ProgramState.h"

#include <QSettings>

StandinTransferService::StandinTransferService(QSettings *settings)
{
    const quint16 hostPort = host.Listen();
    const quint16 filePort = files.Listen();
    // A numeric loopback address, so reaching the host needs no name lookup.
    settings->setValue("Connection/HostName", "127.0.0.1");
    settings->setValue("Connection/LSPort", hostPort);
    settings->setValue("Connection/HostFallbackPorts", QString::number(hostPort));
    settings->setValue("Connection/FSPort", filePort);
    settings->setValue("Connection/FSFallbackPorts", QString::number(filePort));

    Global::UserAccount.id = 7;
    Global::UserAccount.login = QStringLiteral("alice");
    Global::UserAccount.accountFlags = Account::Premium;
    Global::UserAccount.hardwareHash = TestMachineHash;
    Servers::instance()->servers = { LoopbackServer(FileServerId, filePort) };
}
