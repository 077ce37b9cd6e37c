#pragma once

#include <QByteArray>

// Stands in for the name servers of the test program it is built into (it
// takes the C library's getaddrinfo, which libcurl's resolver thread calls):
// a name under ".test" is unknown at once, so that no test waits for the
// machine's name servers, and while a StalledLookup lives, a lookup of its
// name gets no answer, as from a name server that never answers, until the
// object is gone (or, should a test leave it waiting, for HoldMs). Link it
// into one test program only.
class StalledLookup
{
public:
    static constexpr int HoldMs = 10000;

    explicit StalledLookup(const QByteArray &name);
    // Lets the held lookups fail and waits, up to HoldMs, until they
    // returned.
    ~StalledLookup();

    // Lookups of the name held now, and those that waited out HoldMs.
    int Held() const;
    int WaitedOut() const;

private:
    Q_DISABLE_COPY(StalledLookup)
};
