// The message a second start of the program hands to the running one over
// the local socket: a length, then UTF-8 text.

#include "FuzzSupport.h"

#include "core/LocalPeer.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    StartFuzzProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QString message;
    int frameSize = 0;
    if (LocalPeer::DecodeMessage(bytes, message, frameSize) != LocalPeer::Frame::Complete)
        return 0;
    FUZZ_CHECK(frameSize >= 4 && frameSize <= bytes.size());

    // A message that was read can be sent on unchanged, unless decoding
    // made it too long.
    const QByteArray frame = LocalPeer::EncodeMessage(message);
    if (frame.isEmpty())
        return 0;
    QString again;
    int againSize = 0;
    FUZZ_CHECK(LocalPeer::DecodeMessage(frame, again, againSize) == LocalPeer::Frame::Complete);
    FUZZ_CHECK(again == message && againSize == frame.size());
    return 0;
}
