#include "StandinFileReply.h"

#include <QDataStream>

namespace {
const int StreamVersion = 13;
} // namespace

QByteArray StandinFileReply::Encode(qint8 command, quint8 status, const QByteArray &arguments)
{
    QByteArray content;
    {
        QDataStream out(&content, QIODevice::WriteOnly);
        out.setVersion(StreamVersion);
        out << qint8(0) << command << status;
    }
    content += arguments;
    QByteArray reply;
    QDataStream out(&reply, QIODevice::WriteOnly);
    out.setVersion(StreamVersion);
    out << content;
    return reply;
}

QByteArray StandinFileReply::Number(qint64 value)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(StreamVersion);
    out << value;
    return bytes;
}
