/*
 * Takes the place of getaddrinfo for the whole test program. While a stalled name is set, each
 * lookup of it blocks until the name changes or HoldMs pass, and then fails with EAI_AGAIN. Names
 * ending in ".test" fail at once with EAI_NONAME, and every other name goes on to the next
 * getaddrinfo. StalledLookup objects set and clear the name and read the counters under the same
 * mutex.
 */
#include "StalledLookup.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <dlfcn.h>
#include <netdb.h>
#include <string.h>

namespace {
// Shared with the resolver threads, under the lock.
std::mutex lock;
std::condition_variable changed;
QByteArray stalledName;
// held counts the lookups blocked now; waitedOut counts the timed-out waits since the last
// StalledLookup was made.
int held = 0;
int waitedOut = 0;

bool EndsWith(const char *name, const char *tail)
{
    const size_t length = strlen(name);
    const size_t tailLength = strlen(tail);
    return length >= tailLength && strcasecmp(name + length - tailLength, tail) == 0;
}
} // namespace

// Found before the C library's own by every library of the program.
extern "C" int getaddrinfo(const char *node, const char *service, const addrinfo *hints, addrinfo **result)
{
    if (node) {
        std::unique_lock<std::mutex> guard(lock);
        if (!stalledName.isEmpty() && strcasecmp(node, stalledName.constData()) == 0) {
            ++held;
            const QByteArray name = stalledName;
            // Compares against the name taken on entry, so clearing or replacing the stalled name
            // releases the waiters, while a spurious wakeup keeps them waiting.
            if (!changed.wait_for(
                    guard, std::chrono::milliseconds(StalledLookup::HoldMs), [&name] { return stalledName != name; }))
                ++waitedOut;
            --held;
            // Wakes the destructor, which waits for held to reach zero.
            changed.notify_all();
            return EAI_AGAIN;
        }
        if (EndsWith(node, ".test"))
            return EAI_NONAME;
    }
    using Lookup = int (*)(const char *, const char *, const addrinfo *, addrinfo **);
    // RTLD_NEXT finds the C library's own getaddrinfo, looked up once on first use.
    static const auto next = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return next(node, service, hints, result);
}

StalledLookup::StalledLookup(const QByteArray &name)
{
    const std::lock_guard<std::mutex> guard(lock);
    stalledName = name;
    waitedOut = 0;
}

StalledLookup::~StalledLookup()
{
    std::unique_lock<std::mutex> guard(lock);
    stalledName.clear();
    changed.notify_all();
    changed.wait_for(guard, std::chrono::milliseconds(HoldMs), [] { return held == 0; });
}

int StalledLookup::Held() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return held;
}

int StalledLookup::WaitedOut() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return waitedOut;
}
