// What the host server sends: length-prefixed frames, cut into pieces by the
// network, each deciphered and read as an answer or a push.
//
// Input: one byte that sets the size of the pieces the bytes arrive in, then
// the bytes.

#include "FuzzSupport.h"

#include "core/HostCrypto.h"
#include "core/ZevraHostClient.h"
#include "core/ZevraHostPacket.h"

#include <QList>
#include <QtEndian>

namespace {
// Frames in the order the reader hands them out, and whether it stopped on a
// frame too long to take.
QList<QByteArray> Frames(const QByteArray &stream, int piece, bool &tooLong)
{
    QList<QByteArray> frames;
    QByteArray incoming;
    tooLong = false;
    for (int offset = 0; offset < stream.size() && !tooLong; offset += piece) {
        incoming += stream.mid(offset, piece);
        const int end = ZevraHostClient::WholeFrames(incoming, tooLong);
        int at = 0;
        while (at < end) {
            const int length = 4 + int(qFromBigEndian<quint32>(incoming.constData() + at));
            frames << incoming.mid(at, length);
            at += length;
        }
        incoming.remove(0, end);
    }
    return frames;
}

void ReadReceived(const QByteArray &body)
{
    ZevraHostPacket packet;
    packet.data = HostCrypto::Decrypt(body);
    if (packet.data.isEmpty())
        return;
    quint8 pushCode = 0;
    qint64 value = 0;
    packet >> pushCode >> value;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    StartFuzzProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int piece = 0;
    QByteArray stream;
    if (!FuzzPieces(data, size, &piece, &stream))
        return 0;

    bool tooLong = false;
    const QList<QByteArray> frames = Frames(stream, stream.size() + 1, tooLong);
    bool tooLongInPieces = false;
    // However the network cuts the bytes, the same frames come out.
    FUZZ_CHECK(Frames(stream, piece, tooLongInPieces) == frames);
    FUZZ_CHECK(tooLongInPieces == tooLong);

    for (const QByteArray &frame : frames) {
        FUZZ_CHECK(frame.size() >= 4);
        const QByteArray body = frame.mid(4);
        ReadReceived(body);
        // The cipher gives back what it wrapped, whatever it is.
        FUZZ_CHECK(HostCrypto::Decrypt(HostCrypto::Encrypt(body)) == body);
    }
    return 0;
}
