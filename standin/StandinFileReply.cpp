#include "StandinFileReply.h"

#include "core/WireFormat.h"

#include <QDataStream>

QByteArray StandinFileReply::Encode(qint8 command, quint8 status, const QByteArray &arguments)
{
    QByteArray content;
    {
        QDataStream out(&content, QIODevice::WriteOnly);
        out.setVersion(WireStreamVersion);
        out << qint8(0) << command << status;
    }
    content += arguments;
    QByteArray reply;
    QDataStream out(&reply, QIODevice::WriteOnly);
    out.setVersion(WireStreamVersion);
    out << content;
    return reply;
}

QByteArray StandinFileReply::Number(qint64 value)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(WireStreamVersion);
    out << value;
    return bytes;
}
