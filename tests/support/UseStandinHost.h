#pragma once

#include <QUrl>

class QSettings;

// Points a settings store at the stand-in host server on 127.0.0.1:`port`
// alone (no fallback ports, no tunnel) and at `site` as the service's web
// site, so that no start or login of the program reaches anything else.
void UseStandinHost(QSettings &settings, quint16 port, const QUrl &site = QUrl(QStringLiteral("http://127.0.0.1:1")));
