#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QString>
#include <QtEndian>

#include <cstring>

// The QDataStream version of every binary form the program and the service
// share: the host packets, hashcodes, the file-server protocol and the queue
// file were all laid down with Qt 5.0's stream (13). A newer Qt must keep
// writing them the same way.
constexpr int WireStreamVersion = QDataStream::Qt_5_0;

// The bytes before the first zero byte, or all of them without one: a text
// in a padded field (the service's enciphered addresses and answers, a crash
// report's fields) ends at its first zero.
QByteArray UpToZero(const QByteArray &bytes);
// The same bytes read as UTF-8 text.
QString TextUpToZero(const QByteArray &bytes);

// Reads what a QDataStream of WireStreamVersion writes, straight from bytes:
// a start reads thousands of records, and a stream over a buffer costs more
// per field than the field. Bytes that end early or are damaged are met as
// the stream meets them, so that every caller reads the same values: a value
// cut short reads as zero or empty and takes the bytes left, a text of an
// odd byte count reads as a null text and takes nothing more, and both mark
// the reading as failed.
class WireReader
{
public:
    WireReader(const char *data, int size)
        : m_data(data)
        , m_size(size)
    { }

    bool Ok() const { return m_ok; }
    bool AtEnd() const { return m_position >= m_size; }
    int Position() const { return m_position; }

    template<typename T>
    T Integer()
    {
        if (m_size - m_position < int(sizeof(T))) {
            Fail();
            return 0;
        }
        const T value = qFromBigEndian<T>(m_data + m_position);
        m_position += int(sizeof(T));
        return value;
    }
    bool Bool() { return Integer<qint8>() != 0; }
    double Double()
    {
        const quint64 bits = Integer<quint64>();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    QString String();
    QByteArray Bytes();
    // As QDataStream::readRawData: what is there of `count` bytes, with no
    // failure when they end early. Returns the number copied.
    int RawData(char *out, int count);
    // A value of a form read rarely, with a stream of `version` over the
    // bytes left.
    template<typename T>
    T Streamed(int version)
    {
        QDataStream stream(QByteArray::fromRawData(m_data + m_position, m_size - m_position));
        stream.setVersion(version);
        T value;
        stream >> value;
        m_position += int(stream.device()->pos());
        if (stream.status() != QDataStream::Ok)
            m_ok = false;
        return value;
    }

private:
    // The bytes left are taken, as a stream takes what there is of a value.
    void Fail()
    {
        m_position = m_size;
        m_ok = false;
    }

    const char *m_data;
    int m_size;
    int m_position = 0;
    bool m_ok = true;
};
