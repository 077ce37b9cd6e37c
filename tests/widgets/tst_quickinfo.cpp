// The tray popup: its size for the transfers it shows, the look of a row,
// zoom, dragging and closing, and its owner's record of it.
#include "core/Tools.h"
#include "standin/HashcodeMaker.h"
#include "support/Screenshot.h"
#include "support/SpokenLanguage.h"
#include "support/TestDataFolder.h"
#include "transfer/Task.h"
#include "widgets/MyListWidget.h"
#include "widgets/QuickInfo.h"
#include "widgets/QuickInfoOwner.h"

#include <QApplication>
#include <QScreen>
#include <QSettings>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {

// The lists come first, so that they outlive the popup as the main
// window's do.
struct Lists
{
    MyListWidget downloads;
    MyListWidget uploads;
};

// Opens and closes the popup the way the main window does.
class Owner : public Lists, public QuickInfoOwner
{
public:
    MyListWidget *activeDownloadList() const override { return const_cast<MyListWidget *>(&downloads); }
    MyListWidget *activeUploadList() const override { return const_cast<MyListWidget *>(&uploads); }

    // With `testColours`, rows and popup get plain colours that pixel
    // checks can tell apart.
    QuickInfo *Open(bool testColours = true)
    {
        quickInfo = new QuickInfo(this);
        for (MyListWidget *list : { &downloads, &uploads }) {
            QAbstractItemModel *model = list->model();
            QObject::connect(model, &QAbstractItemModel::layoutChanged, quickInfo, &QuickInfo::updateTasks);
            QObject::connect(model, &QAbstractItemModel::rowsInserted, quickInfo, &QuickInfo::updateTasks);
            QObject::connect(model, &QAbstractItemModel::rowsRemoved, quickInfo, &QuickInfo::updateTasks);
        }
        if (testColours) {
            QPalette look = quickInfo->palette();
            look.setColor(QPalette::Base, QColor(255, 255, 255));
            look.setColor(QPalette::Window, QColor(100, 100, 100));
            quickInfo->setPalette(look);
        }
        quickInfo->show();
        quickInfoShown = true;
        return quickInfo;
    }
};

const QColor Base(255, 255, 255);
const QColor Window(100, 100, 100);
const QColor DoneFill(200, 233, 190);
const QColor ProgressFill(191, 217, 230);

QColor Blend(const QColor &over, const QColor &under, double opacity)
{
    return QColor(qRound(over.red() * opacity + under.red() * (1 - opacity)),
        qRound(over.green() * opacity + under.green() * (1 - opacity)),
        qRound(over.blue() * opacity + under.blue() * (1 - opacity)));
}

bool Near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 && qAbs(a.blue() - b.blue()) <= 2;
}

QString SpeedText(double speed)
{
    return Tools::instance()->ReadableSize(qint64(speed)) + QuickInfo::tr("/s");
}

} // namespace

class QuickInfoTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sizeFollowsTheRows();
    void rowLook_data();
    void rowLook();
    void manyTasksFitTheScreen();
    void zoomSteps();
    void dragAndClick_data();
    void dragAndClick();
    void closeTimer_data();
    void closeTimer();
    void closingClearsTheOwnersRecord();
    void destroyedTaskIsNeverTouched();
    void columnsFollowTheSpeeds();
    void screenShowsTheLiveFigures_data();
    void screenShowsTheLiveFigures();
    void screenshot();

private:
    Task *AddTask(MyListWidget &list, const QString &name, Task::TaskStatus status, qint64 size = 1000,
        quint64 done = 0, float speed = 0, bool sorting = true);

    QTemporaryDir m_temp;
    std::unique_ptr<TestDataFolder> m_data;
    std::unique_ptr<QObject> m_tasks;
    int m_lastId = 0;
};

void QuickInfoTest::initTestCase()
{
    // File icons are looked up through sample files in the temporary
    // folder; keep them out of the one other programs share.
    QVERIFY(m_temp.isValid());
    qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
}

void QuickInfoTest::init()
{
    m_data = std::make_unique<TestDataFolder>();
    m_tasks = std::make_unique<QObject>();
    // No popup closes by itself unless a test wants it to.
    m_data->settings()->setValue("Notify/CloseTimer", false);
}

void QuickInfoTest::cleanup()
{
    m_tasks.reset();
    m_data.reset();
}

Task *QuickInfoTest::AddTask(MyListWidget &list, const QString &name, Task::TaskStatus status, qint64 size,
    quint64 done, float speed, bool sorting)
{
    auto task = new Task(m_tasks.get());
    task->id = ++m_lastId;
    task->SetHashcode(HashcodeMaker::ForFile(name, size, 1).Text());
    task->status = status;
    task->doneBytes = done;
    task->lastSpeed = speed;
    task->PrepareRow(&list, Task::ActiveRow, QIcon(), sorting);
    return task;
}

void QuickInfoTest::sizeFollowsTheRows()
{
    Owner owner;
    QuickInfo *popup = owner.Open();
    const QFontMetrics metrics = popup->fontMetrics();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();

    // Nothing to show: the text and a margin.
    QCOMPARE(popup->size(), QSize(metrics.horizontalAdvance(QuickInfo::tr("No active transfers")) + 30, 30));
    QCOMPARE(popup->pos(), QPoint(screen.width() - popup->width() - 2, 2));

    // One row as wide as its speed, name and sizes need; no summary.
    Task *first = AddTask(owner.downloads, "first.zip", Task::Transferring, 2048, 1024, 3000);
    const auto need = [&](Task *task) {
        return metrics.horizontalAdvance(SpeedText(task->lastSpeed)) + 120
            + metrics.horizontalAdvance(task->hashcode().fileName + Tools::instance()->ReadableSize(task->doneBytes)
                + " / " + Tools::instance()->ReadableSize(task->hashcode().fileSize));
    };
    const int oneRow = need(first) + 10;
    QCOMPARE(popup->size(), QSize(oneRow, 32));
    QCOMPARE(popup->pos(), QPoint(screen.width() - oneRow - 2, 2));

    // Two rows bring the summary of both directions.
    Task *second = AddTask(owner.uploads, "a much longer file name.iso", Task::Transferring, 5000000, 100, 1500000);
    const int rows = qMax(need(first), need(second)) + 10;
    const int summary
        = qMax(metrics.horizontalAdvance(SpeedText(3000)), metrics.horizontalAdvance(SpeedText(1500000))) + 51;
    QCOMPARE(popup->size(), QSize(rows + summary, 62));

    delete owner.uploads.takeTopLevelItem(0);
    QCOMPARE(popup->size(), QSize(oneRow, 32));
}

void QuickInfoTest::rowLook_data()
{
    QTest::addColumn<Task::TaskStatus>("status");
    QTest::addColumn<quint64>("done");
    QTest::addColumn<bool>("includeQueue");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QColor>("left");
    QTest::addColumn<QColor>("right");

    QTest::newRow("half done") << Task::Transferring << quint64(500) << false << true << ProgressFill << Window;
    QTest::newRow("done: full green at full opacity")
        << Task::Done << quint64(1000) << false << true << DoneFill << DoneFill;
    QTest::newRow("paused") << Task::Paused << quint64(0) << false << true << Window << Window;
    QTest::newRow("queued left out") << Task::Queued << quint64(0) << false << false << QColor() << QColor();
    QTest::newRow("queued at 0.6") << Task::Queued << quint64(0) << true << true << Blend(Window, Base, 0.6)
                                   << Blend(Window, Base, 0.6);
    QTest::newRow("more than its size") << Task::Transferring << quint64(5000) << false << true << ProgressFill
                                        << ProgressFill;
}

void QuickInfoTest::rowLook()
{
    QFETCH(Task::TaskStatus, status);
    QFETCH(quint64, done);
    QFETCH(bool, includeQueue);
    QFETCH(bool, shown);
    QFETCH(QColor, left);
    QFETCH(QColor, right);

    m_data->settings()->setValue("Notify/IncludeQueue", includeQueue);
    Owner owner;
    // Unsorted, so that the row under test comes first.
    owner.downloads.setSortingEnabled(false);
    AddTask(owner.downloads, "file.txt", status, 1000, done, 100, false);
    AddTask(owner.downloads, "running.txt", Task::Transferring, 1000, 0, 100, false);
    QuickInfo *popup = owner.Open();
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    QCOMPARE(popup->height(), shown ? 62 : 32);
    if (!shown)
        return;

    const QImage image = popup->grab().toImage();
    // The row ends where the plain white of the popup starts: found on the
    // second row, a plain running one.
    int rowEnd = 3;
    while (rowEnd + 1 < image.width() && image.pixelColor(rowEnd + 1, 31 + 3) != Base)
        ++rowEnd;
    // Both ends of the first row, before the icon and above any text; the
    // progress fill never spills out of it.
    const QColor atLeft = image.pixelColor(3, 3);
    QVERIFY2(Near(atLeft, left), qPrintable(atLeft.name()));
    const QColor atRight = image.pixelColor(rowEnd - 1, 3);
    QVERIFY2(Near(atRight, right), qPrintable(atRight.name()));
    QCOMPARE(image.pixelColor(rowEnd + 2, 3), Base);
    QVERIFY2(Near(atRight, right), qPrintable(atRight.name()));
}

void QuickInfoTest::manyTasksFitTheScreen()
{
    Owner owner;
    for (int i = 0; i < 1000; ++i)
        AddTask(i % 2 ? owner.uploads : owner.downloads, QString("file %1.bin").arg(i), Task::Transferring, 1 << 20, i,
            1000);
    QuickInfo *popup = owner.Open();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(popup->geometry().bottom() <= screen.bottom() - 2, qPrintable(QString::number(popup->height())));
    QVERIFY(popup->height() > screen.height() - 4 - 30);
    QCOMPARE((popup->height() - 2) % 30, 0);
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    popup->grab();

    // Zoomed in, fewer rows fit at the next measure.
    QWheelEvent wheel(QPointF(5, 5), popup->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, -240), Qt::NoButton,
        Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(popup->viewport(), &wheel);
    popup->updateTasks();
    QVERIFY(popup->geometry().bottom() <= screen.bottom() - 2);
}

void QuickInfoTest::zoomSteps()
{
    Owner owner;
    AddTask(owner.downloads, "one.txt", Task::Transferring, 1000, 500);
    QuickInfo *popup = owner.Open();
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    const QSize unzoomed = popup->size();
    const auto turn = [&](int delta, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        QWheelEvent wheel(QPointF(5, 5), popup->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
            modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(popup->viewport(), &wheel);
        return popup->transform().m11();
    };
    const auto sized
        = [&](double zoom) { return QSize(qRound(unzoomed.width() * zoom), qRound(unzoomed.height() * zoom)); };

    QCOMPARE(turn(120, Qt::NoModifier), 1.0);
    QCOMPARE(popup->size(), unzoomed);

    // A notch away halves the size in two steps, and no further.
    QVERIFY(qFuzzyCompare(turn(120), std::sqrt(0.5)));
    QCOMPARE(popup->size(), sized(std::sqrt(0.5)));
    QVERIFY(qFuzzyCompare(turn(120), 0.5));
    QVERIFY(qFuzzyCompare(turn(120), 0.5));
    QCOMPARE(popup->size(), sized(0.5));

    // Towards the user: up to 4, since the next step would pass 5.5.
    for (int i = 0; i < 6; ++i)
        turn(-120);
    QVERIFY(qFuzzyCompare(popup->transform().m11(), 4.0));
    QCOMPARE(popup->size(), sized(4.0));

    // The whole row is in view, scaled: its progress fill from the left
    // edge, the plain rest up to the right.
    const QImage image = popup->grab().toImage();
    QCOMPARE(image.pixelColor(4 * 3, 4 * 3), ProgressFill);
    QCOMPARE(image.pixelColor(image.width() - 4 * 3, 4 * 3), Window);

    // A new measure keeps the zoom.
    popup->updateTasks();
    QCOMPARE(popup->size(), sized(4.0));
}

void QuickInfoTest::dragAndClick_data()
{
    QTest::addColumn<bool>("draggable");
    QTest::addColumn<bool>("closeOnClick");
    QTest::addColumn<QPoint>("drag");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("stays");

    QTest::newRow("click closes") << false << true << QPoint(0, 0) << true << false;
    QTest::newRow("fixed popup: a drag is a click") << false << true << QPoint(40, 40) << true << false;
    QTest::newRow("5 pixels are a click") << true << true << QPoint(3, -2) << true << false;
    QTest::newRow("6 pixels are a drag") << true << true << QPoint(3, 3) << false << true;
    QTest::newRow("no click closing: back in the corner") << true << false << QPoint(-50, 30) << false << false;
    QTest::newRow("neither") << false << false << QPoint(-50, 30) << false << false;
}

void QuickInfoTest::dragAndClick()
{
    QFETCH(bool, draggable);
    QFETCH(bool, closeOnClick);
    QFETCH(QPoint, drag);
    QFETCH(bool, closes);
    QFETCH(bool, stays);

    m_data->settings()->setValue("Notify/Draggable", draggable);
    m_data->settings()->setValue("Notify/CloseOnClick", closeOnClick);
    Owner owner;
    AddTask(owner.downloads, "one.txt", Task::Transferring);
    QPointer<QuickInfo> popup = owner.Open();
    const QPoint corner = popup->pos();
    // The user holds still between press, move and release, long enough for
    // several repaints.
    auto repaint = popup->findChild<QTimer *>();
    QVERIFY(repaint);
    repaint->setInterval(10);
    const auto holdStill = [] { QTest::qWait(100); };

    const QPoint inside(10, 10);
    const QPoint global = corner + inside;
    QMouseEvent press(QEvent::MouseButtonPress, inside, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(popup->viewport(), &press);
    holdStill();
    QMouseEvent move(QEvent::MouseMove, inside + drag, global + drag, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(popup->viewport(), &move);
    holdStill();
    QCOMPARE(popup->pos(), draggable ? corner + drag : corner);
    QMouseEvent release(
        QEvent::MouseButtonRelease, inside + drag, global + drag, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(popup->viewport(), &release);

    QCOMPARE(owner.quickInfo.isNull(), closes);
    QCOMPARE(owner.quickInfoShown, !closes);
    if (closes) {
        QTRY_VERIFY_WITH_TIMEOUT(popup.isNull(), 2000);
        return;
    }
    popup->updateTasks();
    QCOMPARE(popup->pos(), stays ? corner + drag : corner);
}

void QuickInfoTest::closeTimer_data()
{
    QTest::addColumn<bool>("closeTimer");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<bool>("closes");
    QTest::newRow("closes after its time") << true << 1 << true;
    QTest::newRow("timer off: stays") << false << 1 << false;
    // In milliseconds past 32 bits: a time that must not wrap to a short one.
    QTest::newRow("a very long time: stays") << true << 4294968 << false;
}

void QuickInfoTest::closeTimer()
{
    QFETCH(bool, closeTimer);
    QFETCH(int, seconds);
    QFETCH(bool, closes);
    m_data->settings()->setValue("Notify/CloseTimer", closeTimer);
    m_data->settings()->setValue("Notify/StatusTime", seconds);
    Owner owner;
    QPointer<QuickInfo> popup = owner.Open();
    if (closes) {
        QTRY_VERIFY_WITH_TIMEOUT(popup.isNull(), 5000);
        QVERIFY(!owner.quickInfoShown);
        QVERIFY(owner.quickInfo.isNull());
    } else {
        QTest::qWait(1500);
        QVERIFY(!popup.isNull());
        QVERIFY(popup->isVisible());
        QVERIFY(owner.quickInfoShown);
    }
}

void QuickInfoTest::closingClearsTheOwnersRecord()
{
    QPointer<QuickInfo> popup;
    {
        Owner owner;
        popup = owner.Open();
        popup->close();
        QVERIFY(owner.quickInfo.isNull());
        QVERIFY(!owner.quickInfoShown);
        // A second close before the deferred deletion changes nothing.
        owner.quickInfoShown = true;
        popup->close();
        QVERIFY(owner.quickInfoShown);
        QTRY_VERIFY_WITH_TIMEOUT(popup.isNull(), 2000);

        // A popup still open when its owner goes is deleted with it.
        popup = owner.Open();
    }
    QVERIFY(popup.isNull());

    // A closed popup whose owner is gone before its deletion: a late close
    // (its close timer) must not reach the owner.
    {
        Owner owner;
        popup = owner.Open();
        popup->close();
    }
    QVERIFY(!popup.isNull());
    popup->close();
    popup->updateTasks();
    QTRY_VERIFY_WITH_TIMEOUT(popup.isNull(), 2000);
}

void QuickInfoTest::destroyedTaskIsNeverTouched()
{
    Owner owner;
    Task *gone = AddTask(owner.downloads, "gone.txt", Task::Transferring);
    AddTask(owner.downloads, "stays.txt", Task::Transferring);
    Task *removed = AddTask(owner.uploads, "removed.txt", Task::Transferring);
    QuickInfo *popup = owner.Open();
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    QCOMPARE(popup->height(), 92);

    // One task is destroyed before the popup hears of its row, another is
    // marked removed while its row still stands.
    {
        const QSignalBlocker silent(owner.downloads.model());
        delete gone->activeRow;
    }
    delete gone;
    removed->id = -1;
    popup->grab();
    popup->grab();
    popup->updateTasks();
    QCOMPARE(popup->height(), 32);
    popup->grab();
}

void QuickInfoTest::columnsFollowTheSpeeds()
{
    Owner owner;
    Task *task = AddTask(owner.downloads, "one.txt", Task::Transferring, 1000, 0, 1);
    QuickInfo *popup = owner.Open();
    const int before = popup->width();

    // Sizes and speeds grow between list changes; the next repaint makes
    // room for them.
    task->lastSpeed = 1023.5f * 1024;
    task->doneBytes = 1023 * 1024 * 1024;
    task->SetHashcode(HashcodeMaker::ForFile(task->hashcode().fileName, 1023ll * 1024 * 1024 * 1024, 1).Text());
    auto repaint = popup->findChild<QTimer *>();
    QVERIFY(repaint);
    repaint->setInterval(10);
    QTRY_VERIFY_WITH_TIMEOUT(popup->width() > before, 2000);
}

void QuickInfoTest::screenShowsTheLiveFigures_data()
{
    AddLanguageRows();
}

// What the screen shows of the open popup follows the tasks at the next
// repaint, even where nothing changes its size: a grab paints afresh and
// would show the new figures whatever the screen holds.
void QuickInfoTest::screenShowsTheLiveFigures()
{
    QFETCH(QLocale::Language, language);
    QFETCH(QString, suffix);
    const SpokenLanguage spoken(language);
    const qint64 MiB = 1024 * 1024;
    Owner owner;
    Task *task = AddTask(owner.downloads, "film.mkv", Task::Transferring, 24 * MiB, 12 * MiB, 150 * 1024);
    AddTask(owner.downloads, "other.zip", Task::Transferring, 3 * MiB, MiB, 90 * 1024);
    QuickInfo *popup = owner.Open(false);
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    auto repaint = popup->findChild<QTimer *>();
    QVERIFY(repaint);
    repaint->setInterval(10);
    const auto onScreen = [popup] {
        return popup->screen()->grabWindow(popup->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const auto painted = [popup] { return popup->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    QTRY_COMPARE_WITH_TIMEOUT(onScreen(), painted(), 2000);
    QVERIFY(!SaveScreenshot(onScreen(), "quickinfo-running" + suffix).isEmpty());

    // Figures of the same widths: the popup keeps its size.
    const QSize size = popup->size();
    task->doneBytes = 17 * MiB;
    task->lastSpeed = 250 * 1024;
    QTRY_COMPARE_WITH_TIMEOUT(onScreen(), painted(), 2000);
    QCOMPARE(popup->size(), size);
    QVERIFY(!SaveScreenshot(onScreen(), "quickinfo-moved" + suffix).isEmpty());

    task->doneBytes = 24 * MiB;
    task->status = Task::Done;
    QTRY_COMPARE_WITH_TIMEOUT(onScreen(), painted(), 2000);
    QCOMPARE(popup->size(), size);
    QVERIFY(!SaveScreenshot(onScreen(), "quickinfo-finished" + suffix).isEmpty());
}

void QuickInfoTest::screenshot()
{
    m_data->settings()->setValue("Notify/IncludeQueue", true);
    Owner owner;
    AddTask(owner.downloads, "holiday photos.zip", Task::Transferring, 734003200, 262144000, 1258291);
    AddTask(owner.downloads, "concert.mkv", Task::Paused, 2147483648, 1717986918);
    AddTask(owner.downloads, "manual.pdf", Task::Done, 3145728, 3145728);
    AddTask(owner.downloads, "next in line.iso", Task::Queued, 4294967296, 0);
    Task *upload = AddTask(owner.uploads, "report.odt", Task::Transferring, 5242880, 1048576, 65536);
    upload->SetUpload(true);
    QuickInfo *popup = owner.Open(false);
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    QVERIFY(!SaveScreenshot(popup, "quickinfo-transfers").isEmpty());
}

QTEST_MAIN(QuickInfoTest)
#include "tst_quickinfo.moc"
