// What a file server sends back on a connection: length-prefixed replies,
// cut into pieces by the network. The provider takes whole replies off the
// front of what has arrived until one cannot be read.
//
// Input: one byte that sets the size of the pieces the bytes arrive in, then
// the bytes.

#include "FuzzSupport.h"

#include "transfer/ZFSProtocol.h"

#include <QList>

namespace {
struct Taken
{
    QList<QByteArray> replies; // each reply's fields, as bytes to compare
    bool broken = false; // stopped on bytes that cannot be a reply
    int left = 0; // bytes kept for a reply not yet whole
};

QByteArray Fields(const ZFSProtocol::Reply &reply)
{
    return QByteArray(reinterpret_cast<const char *>(&reply.command), 1)
        + QByteArray(reinterpret_cast<const char *>(&reply.status), 1)
        + QByteArray(reinterpret_cast<const char *>(reply.values), sizeof(reply.values));
}

// Numbers follow only a success of the commands that have them.
void CheckValues(const ZFSProtocol::Reply &reply)
{
    const bool hasValues = reply.status == ZFSProtocol::Success
        && (reply.command == ZFSProtocol::Upload || reply.command == ZFSProtocol::Size);
    if (!hasValues)
        FUZZ_CHECK(reply.values[0] == 0 && reply.values[1] == 0 && reply.values[2] == 0);
}

Taken Take(const QByteArray &stream, int piece)
{
    Taken taken;
    QByteArray buffer;
    for (int offset = 0; offset < stream.size() && !taken.broken; offset += piece) {
        buffer += stream.mid(offset, piece);
        int at = 0;
        for (;;) {
            const int before = at;
            ZFSProtocol::Reply reply;
            const int result = ZFSProtocol::TakeReply(buffer, &at, &reply);
            FUZZ_CHECK(result >= -1 && result <= 1);
            if (result < 0) {
                taken.broken = true;
                break;
            }
            if (result == 0) {
                // Nothing is taken while a reply is not whole.
                FUZZ_CHECK(at == before);
                break;
            }
            FUZZ_CHECK(at > before && at <= buffer.size());
            CheckValues(reply);
            taken.replies << Fields(reply);
        }
        buffer.remove(0, at);
    }
    taken.left = taken.broken ? 0 : buffer.size();
    return taken;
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

    // However the network cuts the bytes, the same replies come out.
    const Taken whole = Take(stream, stream.size() + 1);
    const Taken inPieces = Take(stream, piece);
    FUZZ_CHECK(inPieces.replies == whole.replies);
    FUZZ_CHECK(inPieces.broken == whole.broken);
    FUZZ_CHECK(inPieces.left == whole.left);

    // The content alone, as a reply's bytes after the length.
    ZFSProtocol::Reply reply;
    if (ZFSProtocol::ParseReply(stream, &reply))
        CheckValues(reply);
    return 0;
}
