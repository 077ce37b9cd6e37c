#include "AdWidget.h"

#include "core/Logging.h"
#include "core/ServiceConfig.h"
#include "core/Tools.h"
#include "core/WebFetch.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent>

#include <cerrno>

#include <sys/stat.h>

namespace {
// The cache holds what the user was shown; others on the machine have no
// business reading it.
QString PrepareCacheFolder(const QString &folder)
{
    const QString failure = Tools::MakePrivateFolder(folder);
    if (!failure.isEmpty())
        return failure;
    // A cache folder made before it was private is tightened too.
    if (::chmod(QFile::encodeName(folder).constData(), S_IRWXU) != 0)
        return QStringLiteral("cannot make the cache folder private: ") + qt_error_string(errno);
    return QString();
}
} // namespace

AdWidget::AdWidget(QWidget *parent)
    : QWidget(parent)
{
    setStyleSheet(QStringLiteral("border: 0;"));
    connect(&m_fetch, &QFutureWatcher<Fetch>::finished, this, &AdWidget::FetchFinished);
}

AdWidget::~AdWidget()
{
    delete label;
    delete movie;
}

QString AdWidget::CacheFile(const QString &address)
{
    const QUrl parsed(address, QUrl::TolerantMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.isRelative() || parsed.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QString();

    // The suffix tells the picture's format; anything odd is left out of
    // the file name.
    static const QRegularExpression plainSuffix(QStringLiteral("^[A-Za-z0-9]{0,8}$"));
    QString suffix = QFileInfo(parsed.path()).suffix();
    if (!plainSuffix.match(suffix).hasMatch())
        suffix.clear();
    const QByteArray digest = QCryptographicHash::hash(address.toLatin1(), QCryptographicHash::Md5).toHex();
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/ads/~")
        + QString::fromLatin1(digest) + QLatin1Char('.') + suffix;
}

void AdWidget::setAd(const Ad &ad)
{
    url = ad.url;
    id = ad.id;
    adWidth = ad.width;
    adHeight = ad.height;
    type = ad.type;

    if (id == 0)
        return;
    if (type == 2 || type == 3) {
        adReady();
        return;
    }
    StartFetch();
    if (type == 0 || type == 1)
        setCursor(Qt::PointingHandCursor);
}

namespace {
// Once the application object is going, no thread gets events any more: a
// fetch still waiting for its answer or its deadline would wait for ever, and
// the application's end waits for the fetch. So the end waits for the fetches
// first, while they can still finish; each is bounded by its own deadline.
void WaitForFetches()
{
    if (!QThreadPool::globalInstance()->waitForDone(ServiceConfig::AdFetchTimeout() + 1000))
        qCWarning(lcDialogs) << "An ad fetch was still running when the program ended";
}
} // namespace

void AdWidget::StartFetch()
{
    // One fetch at a time: two would write the same cache file.
    if (m_fetch.isRunning()) {
        m_fetchAgain = url != m_fetchingUrl;
        return;
    }
    const QString cacheFile = CacheFile(url);
    if (cacheFile.isEmpty()) {
        qCWarning(lcDialogs) << "Ad" << id << "not fetched: its address is not absolute http or https";
        return;
    }
    m_fetchingUrl = url;
    static const bool waitAtTheEnd = (qAddPostRoutine(WaitForFetches), true);
    Q_UNUSED(waitAtTheEnd)
    m_fetch.setFuture(QtConcurrent::run(&AdWidget::downloadAd, url, cacheFile, ServiceConfig::AdFetchTimeout()));
}

void AdWidget::FetchFinished()
{
    const Fetch fetch = m_fetch.result();
    // The picture of an address given up meanwhile is not shown.
    if (m_fetchAgain) {
        m_fetchAgain = false;
        StartFetch();
        return;
    }
    if (!fetch.error.isEmpty()) {
        qCWarning(lcDialogs) << "Ad" << id << "picture not fetched:" << fetch.error;
        return;
    }
    file = fetch.file;
    adReady();
}

AdWidget::Fetch AdWidget::downloadAd(const QString &address, const QString &cacheFile, int timeoutMs)
{
    Fetch fetch { cacheFile, PrepareCacheFolder(QFileInfo(cacheFile).absolutePath()) };
    if (!fetch.error.isEmpty() || QFileInfo(cacheFile).size() > 0)
        return fetch;

    // Nothing reaches the cache file before the whole picture has arrived.
    QSaveFile out(cacheFile);
    if (!out.open(QIODevice::WriteOnly)) {
        fetch.error = out.errorString();
        return fetch;
    }

    const WebFetch::Result picture
        = WebFetch(QUrl(address, QUrl::TolerantMode)).Deadline(timeoutMs).Cap(MaxPictureBytes).Into(out).Get();
    if (picture.failure == WebFetch::Failure::NotStored)
        fetch.error = out.errorString();
    else if (!picture.Ok())
        fetch.error = picture.why;
    else if (picture.received == 0)
        fetch.error = QStringLiteral("the picture arrived incomplete");
    else if (out.error() != QFileDevice::NoError || !out.commit())
        fetch.error = out.errorString();
    return fetch;
}

bool AdWidget::PictureFits() const
{
    // The size comes from the header alone, before anything is decoded.
    QImageReader reader(file);
    const QSize size = reader.size();
    if (!size.isValid()) {
        qCWarning(lcDialogs) << "Ad" << id << "picture not shown:" << reader.errorString();
        return false;
    }
    if (size.width() > MaxPictureSide || size.height() > MaxPictureSide) {
        qCWarning(lcDialogs) << "Ad" << id << "picture not shown: it measures" << size;
        return false;
    }
    return true;
}

void AdWidget::adReady()
{
    if (!loaded) {
        if (adWidth > 0 && adHeight > 0) {
            setFixedHeight(adHeight);
            setMinimumWidth(adWidth);
            setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Maximum);
        }
        if (!layout()) {
            auto *box = new QHBoxLayout(this);
            box->setContentsMargins(0, 0, 0, 0);
        }
        if ((type != 0 && type != 1) || !PictureFits())
            return;

        label = new QLabel(this);
        static_cast<QHBoxLayout *>(layout())->addWidget(label, 0, Qt::AlignHCenter | Qt::AlignVCenter);
        label->setScaledContents(true);
        if (type == 1) {
            movie = new QMovie(file);
            // Each frame is decoded once: an animation that loops for the
            // whole session would otherwise read its file again every round.
            movie->setCacheMode(QMovie::CacheAll);
            label->setMovie(movie);
            movie->start();
        } else {
            label->setPixmap(QPixmap(file));
        }
        if (adWidth > 0 && adHeight > 0)
            label->setFixedSize(adWidth, adHeight);
        loaded = true;
    }
    emit adLoaded();
}

// An animation nobody sees would still wake the program for every frame:
// it rests while the ad is hidden (a closed pop-up, a window in the tray) and
// goes on from the same frame when it is shown again.
void AdWidget::showEvent(QShowEvent *e)
{
    if (movie && movie->state() == QMovie::Paused)
        movie->setPaused(false);
    QWidget::showEvent(e);
}

void AdWidget::hideEvent(QHideEvent *e)
{
    if (movie && movie->state() == QMovie::Running)
        movie->setPaused(true);
    QWidget::hideEvent(e);
}

void AdWidget::mouseReleaseEvent(QMouseEvent *e)
{
    if (id != 0 && (type == 0 || type == 1) && e->button() == Qt::LeftButton) {
        QUrl page = ServiceConfig::WebPage(QStringLiteral("/click.php"));
        page.setQuery(QStringLiteral("id=%1").arg(id));
        QDesktopServices::openUrl(page);
    }
    QWidget::mouseReleaseEvent(e);
}
