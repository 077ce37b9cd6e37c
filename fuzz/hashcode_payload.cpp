// The enciphered payload of a hashcode: the input is the plain payload, put
// into a hashcode text by the stand-in's encoder, so that the search reaches
// the field readers behind the cipher.
//
// Input: variant, key letter, the two key parameters (one byte each), then
// the payload.

#include "FuzzSupport.h"

#include "standin/HashcodeMaker.h"
#include "transfer/Hashcode.h"

namespace {
const int HeaderSize = 4;
const int CipherBlock = 16;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    StartFuzzProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < HeaderSize)
        return 0;
    const char variant = char('a' + data[0] % 6); // text payloads 'a' to 'c', stream payloads after
    const char keyLetter = char('a' + data[1] % 3);
    const int p1 = 1 + data[2] % 249;
    const int p2 = 1 + data[3] % 249;
    QByteArray payload(reinterpret_cast<const char *>(data + HeaderSize), int(size - HeaderSize));
    payload.append(QByteArray((CipherBlock - payload.size() % CipherBlock) % CipherBlock, '\0'));

    Hashcode hashcode;
    const bool valid = hashcode.Decrypt(HashcodeMaker::Wrap(payload, variant, keyLetter, p1, p2));
    FUZZ_CHECK(hashcode.fileKey.size() == Hashcode::FileKeySize);
    FUZZ_CHECK(hashcode.fileIv.size() == Hashcode::FileIvSize);
    if (!valid || variant < 'd')
        return 0;

    // The last nine bytes of the file key are the remote name's digits.
    for (int i = Hashcode::FileKeySize - 9; i < Hashcode::FileKeySize; ++i)
        FUZZ_CHECK(hashcode.fileKey.at(i) >= '0' && hashcode.fileKey.at(i) <= '9');

    // An edit rewrites the text; reading it back gives the same file.
    Hashcode rewritten;
    const QString text = hashcode.Encrypt();
    FUZZ_CHECK(!text.isEmpty());
    FUZZ_CHECK(rewritten.Decrypt(text));
    FUZZ_CHECK(rewritten.fileName == hashcode.fileName);
    FUZZ_CHECK(rewritten.fileSize == hashcode.fileSize);
    FUZZ_CHECK(rewritten.remoteName == hashcode.remoteName);
    FUZZ_CHECK(rewritten.uploader == hashcode.uploader);
    FUZZ_CHECK(rewritten.keyModifier == hashcode.keyModifier);
    FUZZ_CHECK(rewritten.serverId == hashcode.serverId);
    FUZZ_CHECK(rewritten.passwordHash == hashcode.passwordHash);
    FUZZ_CHECK(rewritten.fileKey == hashcode.fileKey);
    FUZZ_CHECK(rewritten.fileIv == hashcode.fileIv);
    return 0;
}
