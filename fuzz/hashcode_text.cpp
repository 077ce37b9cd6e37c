// Hashcode text from the clipboard, a second start's message or a feed page:
// finding hashcodes in it, parsing one, wrapping it for display.

#include "FuzzSupport.h"

#include "transfer/Hashcode.h"

namespace {
// Looks like a hashcode to the search; it needs no valid payload.
const QString Known = QStringLiteral("<-hQ2Fy.ZmRk,Nj1-/=Xab0d->");

void CheckDecrypt(const QString &text)
{
    Hashcode hashcode;
    hashcode.Decrypt(text);
    // Every later use of the file key assumes its size, also after a failure.
    FUZZ_CHECK(hashcode.fileKey.size() == Hashcode::FileKeySize);
    FUZZ_CHECK(hashcode.fileIv.size() == Hashcode::FileIvSize);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    StartFuzzProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = FuzzText(data, size);

    const QStringList found = Hashcode::Match(text);
    for (const QString &hashcode : found) {
        FUZZ_CHECK(hashcode.startsWith(QLatin1String("<-h")) && hashcode.endsWith(QLatin1String("->")));
        // What the search cut out, it finds again as it stands.
        FUZZ_CHECK(Hashcode::Match(hashcode) == QStringList { hashcode });
        CheckDecrypt(hashcode);
    }
    CheckDecrypt(text);
    Hashcode::Readable(text);

    // No text before a hashcode hides it: ">" closes any tag or hashcode the
    // text leaves open, whether or not the text is well-formed UTF-16.
    const QStringList withKnown = Hashcode::Match(text + QLatin1Char('>') + Known);
    FUZZ_CHECK(!withKnown.isEmpty() && withKnown.last() == Known);
    return 0;
}
