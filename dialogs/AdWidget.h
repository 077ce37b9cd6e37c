#pragma once

#include "core/Global.h"

#include <QFutureWatcher>
#include <QString>
#include <QWidget>

class QLabel;
class QMovie;

// One ad of the service: its picture is fetched off the GUI thread into a
// per-user cache, shown still or animated, and a left click opens the ad's
// page. adLoaded() says the picture is on screen.
class AdWidget : public QWidget
{
    Q_OBJECT

public:
    explicit AdWidget(QWidget *parent);
    ~AdWidget() override;

    void setAd(const Ad &ad);
    bool IsLoaded() const { return loaded; }

    // A picture larger than this is not fetched or kept.
    static constexpr qint64 MaxPictureBytes = 2 * 1024 * 1024;
    // A picture wider or higher than this is not shown.
    static constexpr int MaxPictureSide = 2048;

    // The cache file of a picture address, or an empty text for an address
    // that is not absolute http or https.
    static QString CacheFile(const QString &address);

signals:
    void adLoaded();

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private slots:
    void adReady();

private:
    // What a fetch hands back to the GUI thread.
    struct Fetch
    {
        QString file;
        QString error; // empty when the picture is in the file
    };

    // Runs on the global thread pool with values only, so that a widget
    // deleted meanwhile is never touched.
    static Fetch downloadAd(const QString &address, const QString &cacheFile, int timeoutMs);
    void StartFetch();
    void FetchFinished();
    bool PictureFits() const;

    QMovie *movie = nullptr;
    QLabel *label = nullptr;
    QString file;
    QString url;
    quint16 id = 0;
    // Not `width` and `height`: those would hide QWidget's own.
    qint16 adWidth = 0;
    qint16 adHeight = 0;
    int type = 0;
    bool loaded = false;

    QFutureWatcher<Fetch> m_fetch;
    QString m_fetchingUrl;
    bool m_fetchAgain = false; // a new address came while a fetch ran
};
