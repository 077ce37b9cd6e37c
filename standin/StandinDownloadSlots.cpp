#include "StandinDownloadSlots.h"

#include "core/WireFormat.h"
#include "standin/StandinHostServer.h"
#include "standin/StandinLog.h"

#include <QDataStream>

namespace {
const qint8 DownloadSlotCommand = 5;
} // namespace

StandinDownloadSlots::StandinDownloadSlots(StandinHostServer *host)
    : QObject(host)
{
    host->SetHandler(DownloadSlotCommand, [host](const StandinHostRequest &request) {
        // A field the client skips, whether it may start now, and the wait.
        QByteArray fields;
        QDataStream out(&fields, QIODevice::WriteOnly);
        out.setVersion(WireStreamVersion);
        out << qint8(0) << true << qint32(0);
        host->Answer(request, fields);
        qCInfo(lcStandin) << "host: download slot for account" << request.accountId << "given at once";
    });
}
