/*
 * Registers the new-upload handler (command 4) on the host when constructed. For each packet that
 * decodes, it records the upload and files its delete key under the remote name with every added
 * file server that has the same serverId. It sends no answer. Since the host keeps one handler per
 * command, it replaces, or is replaced by, any other command-4 handler.
 */
#include "StandinUploadRegister.h"

#include "standin/StandinFileServer.h"
#include "standin/StandinHostServer.h"
#include "standin/StandinLog.h"

#include <QDataStream>

namespace {
const qint8 NewUploadCommand = 4;
} // namespace

StandinUploadRegister::StandinUploadRegister(StandinHostServer *host)
    : QObject(host)
{
    host->SetHandler(NewUploadCommand, [this](const StandinHostRequest &request) {
        Upload upload;
        QDataStream in(request.body);
        in.setVersion(13);
        in >> upload.serverId >> upload.remoteName >> upload.hashcode >> upload.password >> upload.deleteKey;
        // A body that runs out before any field is logged and dropped: it is not recorded and no
        // key is filed.
        if (in.status() != QDataStream::Ok) {
            qCWarning(lcStandin) << "host server: a new-upload packet does not decode";
            return;
        }
        uploads.append(upload);
        for (StandinFileServer *server : qAsConst(m_servers)) {
            if (server->serverId == upload.serverId)
                server->deleteKeys.insert(upload.remoteName, upload.deleteKey);
        }
        qCInfo(lcStandin) << "host server: new upload registered for file server" << upload.serverId;
    });
}

void StandinUploadRegister::AddFileServer(StandinFileServer *server)
{
    m_servers.append(server);
}
