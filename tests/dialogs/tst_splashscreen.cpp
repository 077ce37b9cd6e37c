// The start-up splash screen: its texts, the update progress and its look.
#include "dialogs/SplashScreen.h"
#include "support/Screenshot.h"

#include <QPixmapCache>
#include <QTest>

namespace {
// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    // Raised by eventFilter for each paint event; it is read right after the call under test, so
    // it counts only the paints done inside that call.
    int paints = 0;

protected:
    // Returns false so every event, paints included, still reaches the watched splash screen; the
    // filter only counts.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// grab() renders the widget even if it was never shown. Converting to RGB32 puts every grab and
// the resource image in one pixel format, so their pixel() values compare directly.
QImage Picture(SplashScreen &splash)
{
    return splash.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The bounding box of the pixels that differ between two pictures of one size.
QRect Difference(const QImage &a, const QImage &b)
{
    // A null QRect united with a one-pixel rect gives that pixel, so the box grows from the first
    // difference and stays empty when the pictures match. Callers test this with isEmpty(). Only
    // a's size is walked, so b must be at least as large.
    QRect box;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

// The brightest pixel of a box, as its lightness.
int Brightest(const QImage &image, const QRect &box)
{
    int brightest = 0;
    // The loops use <= because QRect's bottom() and right() are the last row and column inside the
    // box. Pure white has lightness 255, the value the message test expects.
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            brightest = qMax(brightest, QColor(image.pixel(x, y)).lightness());
    return brightest;
}
} // namespace

class SplashScreenTest : public QObject
{
    Q_OBJECT

private slots:
    void startsAsFramelessPictureSayingLoading();
    void updateProgress_data();
    void updateProgress();
    void messageIsWhiteAndCentredAboveTheBottom();
    void partialRepaintShowsThePictureUnchanged();
    void missingPictureStillShowsText();
};

void SplashScreenTest::startsAsFramelessPictureSayingLoading()
{
    QWidget owner;
    SplashScreen splash(&owner);
    QCOMPARE(splash.message, QString("Loading"));
    QCOMPARE(splash.size(), QSize(296, 170));
    QVERIFY(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(splash.windowType(), Qt::SplashScreen);
    QCOMPARE(splash.parentWidget(), &owner);
    QVERIFY(!splash.isVisible());
}

void SplashScreenTest::updateProgress_data()
{
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<bool>("narrow");
    QTest::addColumn<QString>("message");

    // The expected texts are received*100/total rounded down. For example, 512*100/1024 gives 50,
    // and 2*100/3 = 66.67 is shown as 66.
    QTest::newRow("half") << qint64(512) << qint64(1024) << false << "Downloading update - 50%";
    QTest::newRow("done") << qint64(1024) << qint64(1024) << false << "Downloading update - 100%";
    QTest::newRow("rounds down") << qint64(2) << qint64(3) << false << "Downloading update - 66%";
    QTest::newRow("nothing yet") << qint64(0) << qint64(1024) << false << "Downloading update - 0%";
    QTest::newRow("unknown total") << qint64(7) << qint64(-1) << false << "Downloading update - 700%";
    QTest::newRow("zero total") << qint64(7) << qint64(0) << false << "Downloading update - 700%";
    // 6 GiB and 8 GiB do not fit in 32 bits, so this row needs 64-bit arithmetic to reach 6*100/8
    // = 75.
    QTest::newRow("beyond 4 GB") << qint64(6) * 1024 * 1024 * 1024 << qint64(8) * 1024 * 1024 * 1024 << false
                                 << "Downloading update - 75%";
    // Narrow rows go through downloadingUpdate32, with both values cast to int.
    QTest::newRow("32-bit half") << qint64(512) << qint64(1024) << true << "Downloading update - 50%";
    QTest::newRow("32-bit unknown total") << qint64(3) << qint64(-1) << true << "Downloading update - 300%";
}

void SplashScreenTest::updateProgress()
{
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(bool, narrow);
    QFETCH(QString, message);

    SplashScreen splash;
    splash.show();
    // Waiting for the expose lets the first paints pass before the counter is installed, so the
    // count holds only the paint caused by the update.
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    PaintCounter counter;
    splash.installEventFilter(&counter);
    if (narrow)
        splash.downloadingUpdate32(int(received), int(total));
    else
        splash.downloadingUpdate(received, total);
    QCOMPARE(splash.message, message);
    // Painted before the call returns: the download's nested loop may not
    // give the window another chance.
    QCOMPARE(counter.paints, 1);
}

void SplashScreenTest::messageIsWhiteAndCentredAboveTheBottom()
{
    SplashScreen splash;
    // An empty message gives the bare picture, which is the baseline that the text's pixels are
    // diffed against.
    splash.message.clear();
    const QImage blank = Picture(splash);
    QCOMPARE(blank.size(), QSize(296, 170));
    // The picture fills the window.
    QImage picture = QImage(":/Zevra/splash").convertToFormat(QImage::Format_RGB32);
    QCOMPARE(blank.pixel(5, 5), picture.pixel(5, 5));
    QCOMPARE(blank.pixel(290, 160), picture.pixel(290, 160));

    splash.message = "Logging in...";
    const QImage text = Picture(splash);
    const QRect box = Difference(blank, text);
    QVERIFY(!box.isEmpty());
    // One line of 11-pixel text whose last row lies 23 pixels above the
    // bottom, centred across the window.
    QVERIFY2(box.bottom() <= 170 - 23 && box.bottom() >= 170 - 23 - 5, qPrintable(QString::number(box.bottom())));
    QVERIFY2(box.height() <= 14, qPrintable(QString::number(box.height())));
    QVERIFY2(qAbs(box.center().x() - 148) <= 3, qPrintable(QString::number(box.center().x())));
    QVERIFY(box.width() > 20 && box.width() < 200);
    QCOMPARE(Brightest(text, box), 255);
    SaveScreenshot(&splash, "splash-message");

    splash.downloadingUpdate(512, 1024);
    QVERIFY(Picture(splash) != text);
    SaveScreenshot(&splash, "splash-update");
}

void SplashScreenTest::partialRepaintShowsThePictureUnchanged()
{
    SplashScreen splash;
    splash.message = "Loading tasks...";
    const QImage whole = Picture(splash);
    // The part spans x 100 to 195 and y 120 to 169, which reaches the bottom edge where the
    // message sits. Rendering only that region at its own offset into a black image leaves black
    // wherever the splash did not paint, so a gap shows in the comparison with the full grab.
    const QRect part(100, 120, 96, 50);
    QImage image(splash.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    splash.render(&image, part.topLeft(), QRegion(part));
    QCOMPARE(image.copy(part), whole.copy(part));
}

void SplashScreenTest::missingPictureStillShowsText()
{
    // Unregistering the resource makes the splash picture unloadable. Clearing QPixmapCache drops
    // any copy loaded by earlier tests, so the splash really has to draw without it.
    Q_CLEANUP_RESOURCE(zevra);
    QPixmapCache::clear();
    {
        SplashScreen splash;
        splash.message.clear();
        const QImage blank = Picture(splash);
        splash.message = "Loading interface...";
        QVERIFY(!Difference(blank, Picture(splash)).isEmpty());
    }
    // Registering the resource again restores the picture for later tests; the check confirms it
    // loads.
    Q_INIT_RESOURCE(zevra);
    QVERIFY(!QImage(":/Zevra/splash").isNull());
}

QTEST_MAIN(SplashScreenTest)
#include "tst_splashscreen.moc"
