// The stored login ("Main/UserData" in the settings file): Base64 of the
// enciphered hexadecimal record of login and password.
//
// Input: a first byte that is even makes the rest the stored text itself;
// an odd one makes the rest the deciphered text, enciphered here under the
// machine's key, so that the search reaches the record behind the cipher.

#include "FuzzSupport.h"

#include "core/AesCbc.h"
#include "core/Global.h"
#include "core/UserAuth.h"

namespace {
// The machine the seeds were enciphered for.
const QByteArray HardwareHash(16, '\x5a');
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    StartFuzzProcess(argc, argv);
    Global::UserAccount.hardwareHash = HardwareHash;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    QByteArray rest(reinterpret_cast<const char *>(data + 1), int(size - 1));
    if (data[0] % 2 == 1) {
        rest.append(QByteArray((AesCbc::BlockSize - rest.size() % AesCbc::BlockSize) % AesCbc::BlockSize, '\0'));
        rest = AesCbc::Encrypt(HardwareHash.toHex(), AesCbc::ZeroIv(), rest).toBase64();
    }

    UserAuth auth { QString(), QString() };
    auth.Decrypt(QString::fromLatin1(rest));
    if (auth.login.isEmpty() && auth.password.isEmpty())
        return 0;

    // What was read is stored again unchanged.
    UserAuth again { QString(), QString() };
    again.Decrypt(auth.Encrypt());
    FUZZ_CHECK(again.login == auth.login);
    FUZZ_CHECK(again.password == auth.password);
    return 0;
}
