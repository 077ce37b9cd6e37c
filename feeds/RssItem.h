#pragma once

#include "transfer/Hashcode.h"

#include <QList>
#include <QSet>
#include <QString>

// One feed: a web page whose text lists hashcodes, with where its files go
// and which of them it has already handed over.
struct RssItem
{
    QString source; // may carry a "cookies" query item
    QString destination;
    QString password;
    QString filter; // case-insensitive wildcard on the file name; empty keeps all
    bool active = true;
    QList<quint16> downloadCache; // checksums of the codes already handed over, oldest first
    QList<Hashcode> found; // what the last check kept, in page order

    // The cache's checksums again, for lookups that do not walk the list.
    QSet<quint16> cacheSet;
    // Checksums of the new codes of the last check that are not handed over
    // yet; they enter the cache when Download() emits them or the results
    // dialog shows them, so a start that ends early finds them new again.
    QSet<quint16> pending;

    bool InCache(quint16 checksum) const { return cacheSet.contains(checksum); }
    void AddToCache(quint16 checksum)
    {
        if (!cacheSet.contains(checksum)) {
            cacheSet.insert(checksum);
            downloadCache.append(checksum);
        }
    }
};
