/*
 * Builds request headers and reads a header's request id back from the raw bytes.
 */
#include "ZevraHostPacket.h"

#include "core/Global.h"
#include "core/WireFormat.h"

ZevraHostPacket::ZevraHostPacket(Command c)
{
    uuid = QUuid::createUuid();
    *this << PacketMarker << uuid << qint8(c) << ProgramVersion << Global::UserAccount.id;
}

QUuid ZevraHostPacket::HeaderId() const
{
    QDataStream in(data);
    in.setVersion(WireStreamVersion);
    qint8 marker = 0;
    QUuid id;
    in >> marker >> id;
    // Bytes too short for the marker and the id yield a null id.
    return in.status() == QDataStream::Ok ? id : QUuid();
}
