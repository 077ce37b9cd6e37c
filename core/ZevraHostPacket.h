#pragma once

#include "core/GenericPacket.h"

#include <QMetaType>

// A packet to or from the host server. A request starts with a header (marker,
// request id, command, program version, account id) followed by its body;
// an answer or push starts with the request id (null for a push).
class ZevraHostPacket : public GenericPacket<ZevraHostPacket>
{
public:
    enum Command : qint8 {
        LoginCommand = 1,
        LogoutOtherSessionsCommand = 2,
        NewUploadCommand = 4,
        DownloadSlotCommand = 5,
        DownloadEventCommand = 6,
        DownloadFinishedCommand = 8,
        UploadHashCommand = 9,
        AdShownCommand = 11,
    };

    static constexpr qint8 PacketMarker = 9;
    static constexpr float ProgramVersion = 1.99f;

    // An empty packet, for a received frame or a header written by hand.
    ZevraHostPacket() = default;
    // A request with a fresh id and the header written.
    explicit ZevraHostPacket(Command c);

    // The request id as the header in the bytes names it.
    QUuid HeaderId() const;
};

Q_DECLARE_METATYPE(ZevraHostPacket)
