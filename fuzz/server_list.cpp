// The file-server block of the login answer, and the enciphered address and
// free-space query each record carries.

#include "FuzzSupport.h"

#include "core/HostCrypto.h"
#include "transfer/Servers.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    StartFuzzProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Servers *servers = Servers::instance();
    servers->Unserialize(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    for (const Server &server : qAsConst(servers->servers)) {
        HostCrypto::Decrypt(server.address);
        HostCrypto::Decrypt(server.spaceQuery);
    }
    return 0;
}
