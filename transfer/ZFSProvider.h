#pragma once

#include "transfer/AbstractProvider.h"

// The file-server provider. The file-server protocol is not in place yet:
// a connection ends at once, without a request.
class ZFSProvider : public AbstractProvider
{
    Q_OBJECT

public:
    ZFSProvider(Task *task, bool rateControlled);

    void DeleteFile(
        const QString &remoteName, const QString &fileName, QString key, DeleteType type, qulonglong value) override;
    void Connect(Server &server) override;
};
