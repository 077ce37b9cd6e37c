#include "StandinModeratorService.h"

#include "core/Global.h"
#include "support/ClosedPort.h"
#include "support/LoopbackServer.h"

#include <QSettings>

StandinModeratorService::StandinModeratorService(QSettings *settings)
{
    const quint16 filePort = files.Listen();
    files.serverId = FileServerId;
    files.moderators.insert(QStringLiteral("mod"), ModeratorValue);
    // Only the ports a server names are tried: a refused one fails at once.
    const quint16 closed = ClosedPort();
    settings->setValue("Connection/FSPort", closed);
    settings->setValue("Connection/FSFallbackPorts", QString::number(closed));

    Global::UserAccount.id = 9;
    Global::UserAccount.login = QStringLiteral("mod");
    Global::UserAccount.permissionFlags = Account::MayDownload | Account::MayUpload | Account::Moderator;
    Global::UserAccount.moderatorValue = ModeratorValue;
    // The refusing server's entry carries the closed port, so a connection to it is refused at
    // once.
    Servers::instance()->servers = { LoopbackServer(FileServerId, filePort), LoopbackServer(RefusingServerId, closed) };
}
