#include "UseStandinHost.h"

#include <QSettings>

void UseStandinHost(QSettings &settings, quint16 port, const QUrl &site)
{
    settings.setValue("Connection/HostName", "127.0.0.1");
    settings.setValue("Connection/LSPort", port);
    settings.setValue("Connection/HostFallbackPorts", QString());
    settings.setValue("Connection/TunnelPort", 0);
    settings.setValue("Connection/WebSite", site.toString());
}
