#include "RssController.h"

#include "core/Logging.h"
#include "core/SettingKeys.h"
#include "core/Tools.h"
#include "core/WireFormat.h"
#include "feeds/FeedCheckGuard.h"
#include "feeds/FeedFetch.h"
#include "feeds/FeedResultsDialog.h"
#include "transfer/Tasks.h"

#include <QNetworkCookieJar>
#include <QPointer>
#include <QRegExp>
#include <QScopeGuard>

namespace {
// Marks a check as running; false, said in the log, while another runs.
bool StartCheck()
{
    if (FeedCheckGuard::instance()->TryStart())
        return true;
    qCInfo(lcFeeds) << "A feed check runs already; this one is dropped";
    return false;
}
} // namespace

quint16 RssController::Checksum(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    return qChecksum(bytes.constData(), uint(bytes.size()));
}

RssController::RssController(QObject *parent)
    : QObject(parent)
{
    Load();
}

QString RssController::CacheText(const QList<quint16> &cache)
{
    QString text;
    text.reserve(cache.size() * 4);
    for (quint16 checksum : cache)
        text += QStringLiteral("%1").arg(checksum, 4, 16, QLatin1Char('0'));
    return text;
}

QList<quint16> RssController::ParseCache(const QString &text)
{
    QList<quint16> cache;
    cache.reserve(text.size() / 4 + 1);
    for (int start = 0; start < text.size(); start += 4) {
        bool ok = false;
        const uint value = text.midRef(start, 4).toUInt(&ok, 16);
        cache.append(ok ? quint16(value) : quint16(0));
    }
    return cache;
}

void RssController::Load()
{
    using namespace SettingKeys;
    for (int number = 1; FeedSource.isStored(number); ++number) {
        RssItem item;
        item.source = FeedSource.value(number).toString();
        item.active = FeedActive.value(number).toBool();
        item.destination = FeedDestination.value(number).toString();
        item.password = FeedPassword.value(number).toString();
        item.filter = FeedFilter.value(number).toString();
        item.downloadCache = ParseCache(FeedDownloadCache.value(number).toString());
        item.cacheSet = QSet<quint16>(item.downloadCache.cbegin(), item.downloadCache.cend());
        m_items.append(item);
    }
}

bool RssController::IsStored(int index) const
{
    const int number = index + 1;
    return SettingKeys::FeedSource.isStored(number)
        && SettingKeys::FeedSource.value(number).toString() == m_items.at(index).source;
}

void RssController::MergeStoredCaches()
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (!IsStored(i))
            continue;
        RssItem &item = m_items[i];
        const QList<quint16> stored = ParseCache(SettingKeys::FeedDownloadCache.value(i + 1).toString());
        QList<quint16> merged = stored;
        QSet<quint16> mergedSet(stored.cbegin(), stored.cend());
        for (quint16 checksum : qAsConst(item.downloadCache)) {
            if (!mergedSet.contains(checksum)) {
                mergedSet.insert(checksum);
                merged.append(checksum);
            }
        }
        if (merged.size() != item.downloadCache.size()) {
            item.downloadCache = merged;
            item.cacheSet = mergedSet;
        }
    }
}

void RssController::StoreCaches()
{
    MergeStoredCaches();
    for (int i = 0; i < m_items.size(); ++i) {
        if (IsStored(i))
            SettingKeys::FeedDownloadCache.setValue(i + 1, CacheText(m_items.at(i).downloadCache));
    }
}

void RssController::Save()
{
    using namespace SettingKeys;
    // What another controller handed over and saved since this one loaded
    // stays seen.
    MergeStoredCaches();
    for (int number = 1; FeedSource.isStored(number); ++number)
        Feed.remove(number);
    for (int i = 0; i < m_items.size(); ++i) {
        const RssItem &item = m_items.at(i);
        const int number = i + 1;
        FeedSource.setValue(number, item.source);
        FeedActive.setValue(number, item.active);
        FeedDestination.setValue(number, item.destination);
        FeedPassword.setValue(number, item.password);
        FeedFilter.setValue(number, item.filter);
        FeedDownloadCache.setValue(number, CacheText(item.downloadCache));
    }
}

RssItem &RssController::Add(
    const QString &source, const QString &destination, const QString &password, const QString &filter)
{
    RssItem item;
    item.source = source;
    item.destination = destination;
    item.password = password;
    item.filter = filter;
    item.active = true;
    m_items.append(item);
    return m_items.last();
}

void RssController::RemoveAt(int index)
{
    if (index >= 0 && index < m_items.size())
        m_items.removeAt(index);
}

bool RssController::Check(bool silent)
{
    if (!StartCheck())
        return false;
    // Held until the results are handed over: a check that ran meanwhile
    // would find the same codes new and hand them over a second time.
    const auto finish = qScopeGuard([] { FeedCheckGuard::instance()->Finish(); });
    // The results dialog runs an event loop in which the owner may go away.
    const QPointer<RssController> self(this);
    int kept = 0;
    if (!FetchAll(kept))
        return false;
    if (silent)
        return true;
    ShowResults(kept);
    if (!self)
        return false;
    // What the dialog showed counts as seen for every later check, also for
    // one of another controller before this one's owner saves.
    StoreCaches();
    return true;
}

bool RssController::FetchAll(int &kept)
{
    // Another controller (a "check-feed" run beside the settings dialog) may
    // have handed codes over and saved since this one loaded: they are not
    // new any more.
    MergeStoredCaches();
    // One jar for the whole check: cookies a page sets are sent to the later
    // requests and feeds of the same check.
    QNetworkCookieJar cookies;
    // Pages load in nested event loops, in which the owner may go away.
    const QPointer<RssController> self(this);
    int unreadable = 0;
    // The list is walked by position: the settings page may change it while
    // a page loads, so the count is read again each round.
    for (int index = 0; index < m_items.size(); ++index) {
        m_items[index].found.clear();
        m_items[index].pending.clear();
        if (!m_items.at(index).active)
            continue;
        CheckFeed(cookies, index, unreadable);
        if (!self)
            return false;
        if (index < m_items.size())
            kept += m_items.at(index).found.size();
    }
    if (unreadable > 0)
        qCWarning(lcFeeds) << "Skipped" << unreadable << "codes on the feed pages that do not read as hashcodes";
    return true;
}

void RssController::CheckFeed(QNetworkCookieJar &cookies, int index, int &unreadable)
{
    const QString source = m_items.at(index).source;
    const QPointer<RssController> self(this);
    const QByteArray body = FeedFetch::Get(cookies, source, index + 1);
    if (!self)
        return;
    const QStringList codes = Hashcode::Match(TextUpToZero(body));
    // The page was loaded in a nested event loop: the feed may be gone.
    if (index >= m_items.size() || m_items.at(index).source != source)
        return;

    RssItem &item = m_items[index];
    const QRegExp filter(item.filter, Qt::CaseInsensitive, QRegExp::Wildcard);
    const QByteArray digest = Hashcode::PasswordDigest(item.password);
    for (const QString &code : codes) {
        // What does not read names no file: handed over, it could only fail.
        Hashcode hashcode;
        if (!hashcode.Decrypt(code)) {
            ++unreadable;
            continue;
        }
        if (!item.filter.isEmpty() && !filter.exactMatch(hashcode.fileName))
            continue;
        if (!hashcode.passwordHash.isEmpty() && hashcode.passwordHash != digest)
            continue;
        const quint16 checksum = Checksum(hashcode.text);
        hashcode.selected = !item.InCache(checksum) && !item.pending.contains(checksum);
        if (hashcode.selected) {
            item.pending.insert(checksum);
            m_newFiles = true;
        }
        item.found.append(hashcode);
    }
}

void RssController::MarkShownAsSeen()
{
    for (RssItem &item : m_items) {
        for (const Hashcode &hashcode : qAsConst(item.found))
            item.AddToCache(Checksum(hashcode.text));
        item.pending.clear();
    }
}

void RssController::ShowResults(int keptCount)
{
    // Shown codes count as seen, even those the user unchecks.
    MarkShownAsSeen();
    FeedResultsDialog dialog(this, keptCount);
    dialog.exec();
}

void RssController::Download()
{
    const Tasks::Batch batch(Tasks::Batch::SaveAtEnd);
    // By position and on copies: a receiver may run a nested event loop (a
    // message box) in which the list changes.
    for (int index = 0; index < m_items.size(); ++index) {
        const QString destination = m_items.at(index).destination;
        const QString folder = destination.isEmpty() ? Tools::instance()->DownloadsFolder() : destination;
        const QList<Hashcode> found = m_items.at(index).found;
        for (const Hashcode &hashcode : found) {
            if (!hashcode.selected)
                continue;
            if (index < m_items.size()) {
                const quint16 checksum = Checksum(hashcode.text);
                m_items[index].AddToCache(checksum);
                m_items[index].pending.remove(checksum);
            }
            const bool automatic = SettingKeys::FeedDownloadAutomatically.value().toBool();
            emit UpdateReady(hashcode.text, folder, !automatic);
        }
    }
}

bool RssController::CheckAndDownload()
{
    if (!StartCheck())
        return false;
    // Held until the new codes are handed over and saved, as in Check().
    const auto finish = qScopeGuard([] { FeedCheckGuard::instance()->Finish(); });
    int kept = 0;
    if (!FetchAll(kept))
        return false;
    if (m_newFiles)
        Download();
    Save();
    return true;
}
