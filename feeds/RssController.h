#pragma once

#include "feeds/RssItem.h"

#include <QList>
#include <QObject>
#include <QString>

class QNetworkCookieJar;

// The user's feeds: web pages whose text lists hashcodes. A check fetches
// every active feed, keeps the codes that pass its filter and password, and
// marks those it has not handed over before as new; Download() hands the
// selected ones to whoever listens to UpdateReady.
class RssController : public QObject
{
    Q_OBJECT

public:
    explicit RssController(QObject *parent = nullptr);
    // Saves nothing: every owner calls Save() itself.
    ~RssController() override = default;

    // Fetches and evaluates every feed; unless `silent`, shows the results
    // dialog and returns when it closes, with what it showed stored as seen.
    // Returns false, doing nothing, while another check of the process runs,
    // and false when the controller was destroyed while a page loaded or the
    // dialog was open (the caller must then leave it alone).
    bool Check(bool silent);

    // The feed list in the settings store ("Feed-%1/" groups).
    void Load();
    void Save();
    RssItem &Add(const QString &source, const QString &destination, const QString &password, const QString &filter);
    void RemoveAt(int index);

    // The "check-feed" run of the start-up and of a later start's message:
    // a silent check, the new codes handed over, the caches saved. Returns
    // whether a check ran.
    bool CheckAndDownload();

    // The checksum by which a feed remembers a code it handed over.
    static quint16 Checksum(const QString &text);

    QList<RssItem> m_items;
    bool m_newFiles = false;

public slots:
    void Download();

signals:
    void UpdateReady(QString hashcode, QString destinationFolder, bool queueOnly);

private:
    // Fetches every active feed into its `found`, counting what it kept; false
    // when the controller was destroyed meanwhile.
    bool FetchAll(int &kept);
    // Fills `found` of the feed at `index` from its page, counting the codes
    // that do not read.
    void CheckFeed(QNetworkCookieJar &cookies, int index, int &unreadable);
    // Whether the store holds the feed at `index` at the same place.
    bool IsStored(int index) const;
    // Adds to each feed's cache what the store holds for it.
    void MergeStoredCaches();
    // Writes the caches of the feeds the store holds at the same place.
    void StoreCaches();
    // Marks every shown code as seen, as the results dialog shows them all.
    void MarkShownAsSeen();
    void ShowResults(int keptCount);

    static QString CacheText(const QList<quint16> &cache);
    static QList<quint16> ParseCache(const QString &text);
};
