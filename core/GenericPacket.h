#pragma once

#include "core/WireFormat.h"

#include <QByteArray>
#include <QDataStream>
#include <QUuid>

#include <memory>

// A packet: its bytes, a data stream over them opened on first use, the
// cipher flags and the request id. Copies share the bytes but never the
// stream, so a copy that is read starts again from the beginning.
template<class T>
class GenericPacket
{
public:
    enum Flag {
        DecryptOnReceive = 0x01,
        EncryptOnSend = 0x02,
    };

    GenericPacket() = default;
    GenericPacket(const GenericPacket &other)
        : data(other.data)
        , flags(other.flags)
        , uuid(other.uuid)
    { }
    GenericPacket &operator=(const GenericPacket &other)
    {
        if (this != &other) {
            stream.reset();
            data = other.data;
            flags = other.flags;
            uuid = other.uuid;
        }
        return *this;
    }
    virtual ~GenericPacket() = default;

    // Appends to the bytes.
    QDataStream &WriteStream()
    {
        if (!stream) {
            stream = std::make_unique<QDataStream>(&data, QIODevice::WriteOnly | QIODevice::Append);
            stream->setVersion(WireStreamVersion);
        }
        return *stream;
    }

    // Reads a received packet: the first use consumes the request id that
    // every answer and push starts with.
    QDataStream &ReadStream()
    {
        if (!stream) {
            stream = std::make_unique<QDataStream>(data);
            stream->setVersion(WireStreamVersion);
            *stream >> uuid;
        }
        return *stream;
    }

    template<typename V>
    T &operator<<(const V &value)
    {
        WriteStream() << value;
        return static_cast<T &>(*this);
    }

    template<typename V>
    T &operator>>(V &value)
    {
        ReadStream() >> value;
        return static_cast<T &>(*this);
    }

    QByteArray data;
    int flags = DecryptOnReceive | EncryptOnSend;
    QUuid uuid;

private:
    std::unique_ptr<QDataStream> stream;
};
