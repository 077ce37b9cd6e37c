#include "QuickInfo.h"

#include "QuickInfoOwner.h"
#include "core/DesktopTools.h"
#include "core/SettingKeys.h"
#include "core/Tools.h"
#include "transfer/Task.h"
#include "widgets/MyListWidget.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <limits>

namespace {

constexpr int RepaintIntervalMs = 500;
// Room between the popup and the screen's edges.
constexpr int ScreenMargin = 2;
// A press and release this close together are a click, not a drag.
constexpr int ClickDistance = 5;
constexpr double MinZoom = 0.5;
constexpr double MaxZoom = 5.5;

QSize Rounded(const QSizeF &size)
{
    return QSize(qRound(size.width()), qRound(size.height()));
}

} // namespace

QuickInfo::QuickInfo(QuickInfoOwner *owner)
    : QGraphicsView()
    , owner(owner)
{
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);

    scene = new QGraphicsScene(this);
    setScene(scene);
    setCacheMode(QGraphicsView::CacheBackground);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    updateTasks();

    draggable = SettingKeys::StatusDraggable.value().toBool();
    closeOnClick = SettingKeys::StatusCloseOnClick.value().toBool();
    if (SettingKeys::StatusCloseTimer.value().toBool()) {
        // Reckoned in 64 bits: a large stored time must not wrap to a short one.
        const qint64 ms = qint64(SettingKeys::StatusTime.value().toInt()) * 1000;
        QTimer::singleShot(int(qBound<qint64>(0, ms, std::numeric_limits<int>::max())), this, &QuickInfo::close);
    }

    // Sizes and speeds change all the time, not only when rows come and go:
    // measure again before every repaint so that no text is cut.
    repaintTimer = new QTimer(this);
    connect(repaintTimer, &QTimer::timeout, this, [this] {
        layOut();
        // Everything is drawn over an empty scene: the view's own
        // invalidation of the scene finds nothing in it to repaint, and
        // the popup would go on showing the figures it opened with.
        viewport()->update();
    });
    repaintTimer->start(RepaintIntervalMs);
}

QuickInfo::~QuickInfo()
{
    delete repaintTimer;
    setScene(nullptr);
    delete scene;
}

void QuickInfo::updateTasks()
{
    const bool includeQueue = SettingKeys::StatusIncludeQueue.value().toBool();
    tasks.clear();
    if (!owner)
        return;
    const QList<Task *> listed = owner->activeDownloadList()->getAllTasks() + owner->activeUploadList()->getAllTasks();
    for (Task *task : listed) {
        // A removed task waits for its rows to go; it has nothing to show.
        if (task->id >= 0 && (includeQueue || task->status != Task::Queued))
            tasks.append(task);
    }
    layOut();
}

void QuickInfo::layOut()
{
    const QFontMetrics metrics = fontMetrics();
    QScreen *screen = QGuiApplication::primaryScreen();

    // As many rows as the screen can hold at this zoom; when some are left
    // over, the last row's place goes to a line that counts them.
    taskRows = tasks.size();
    if (screen) {
        const QRect available = screen->availableGeometry();
        const int room = available.bottom() + 1 - screen->geometry().top() - 2 * ScreenMargin;
        const int fitting = qMax(1, int((room / zoom - 2) / RowHeight));
        if (tasks.size() > fitting)
            taskRows = fitting - 1;
    }

    rowsWidth = 0;
    speedWidth = 0;
    double downloadTotal = 0;
    double uploadTotal = 0;
    for (int i = 0; i < tasks.size(); ++i) {
        const Task *task = tasks.at(i);
        if (!task)
            continue;
        (task->isUpload() ? uploadTotal : downloadTotal) += task->lastSpeed;
        if (i >= taskRows)
            continue;
        const int speed = metrics.horizontalAdvance(speedText(task->lastSpeed));
        const int text = metrics.horizontalAdvance(task->hashcode().fileName + sizeText(task));
        rowsWidth = qMax(rowsWidth, speed + 120 + text);
        speedWidth = qMax(speedWidth, speed);
    }
    const int hidden = tasks.size() - taskRows;
    if (hidden > 0)
        rowsWidth = qMax(rowsWidth, metrics.horizontalAdvance(tr("+%n more", nullptr, hidden)) + 60);
    rowsWidth += 10;

    if (tasks.isEmpty()) {
        contentSize = QSizeF(metrics.horizontalAdvance(tr("No active transfers")) + 30, RowHeight);
    } else {
        // With two or more rows, the total speeds of both directions beside them.
        int extra = 0;
        if (tasks.size() >= 2) {
            extra = qMax(metrics.horizontalAdvance(speedText(downloadTotal)),
                        metrics.horizontalAdvance(speedText(uploadTotal)))
                + 51;
        }
        const int rows = taskRows + (hidden > 0 ? 1 : 0);
        contentSize = QSizeF(rowsWidth + extra, RowHeight * rows + 2);
    }
    resize(Rounded(contentSize * zoom));
    // The scene holds the unzoomed content; the view's scale fits it to the
    // window, so a zoomed popup still shows all of it.
    setSceneRect(QRectF(QPointF(0, 0), contentSize));

    // A popup held by the mouse stays where the user has it: the repaint
    // measures again every half second, and a popup moved back to its corner
    // under a still cursor would take the release for a click.
    if (!movedByUser && !pressed && screen) {
        // The top-right corner of the desktop, where the tray icon sits.
        const QRect full = screen->geometry();
        move(full.left() + screen->availableGeometry().width() - width() - ScreenMargin, full.top() + ScreenMargin);
    }
}

QString QuickInfo::sizeText(const Task *task) const
{
    Tools *tools = Tools::instance();
    return tools->ReadableSize(qint64(task->doneBytes)) + QStringLiteral(" / ")
        + tools->ReadableSize(task->hashcode().fileSize);
}

QString QuickInfo::speedText(double bytesPerSecond) const
{
    return Tools::instance()->ReadableSize(qint64(bytesPerSecond)) + tr("/s");
}

QPixmap QuickInfo::fileIcon(const QString &fileName)
{
    const QString type = fileName.contains(QLatin1Char('.')) ? QFileInfo(fileName).suffix().toLower() : fileName;
    auto cached = fileIcons.constFind(type);
    if (cached != fileIcons.constEnd())
        return *cached;
    const QPixmap icon = DesktopTools::instance()->GetFileIcon(fileName, false).pixmap(16, 16);
    fileIcons.insert(type, icon);
    return icon;
}

void QuickInfo::mousePressEvent(QMouseEvent *event)
{
    pressed = true;
    posAtPress = pos();
    pressOffset = event->localPos().toPoint();
}

void QuickInfo::mouseMoveEvent(QMouseEvent *event)
{
    if (draggable && pressed)
        move(event->screenPos().toPoint() - pressOffset);
}

void QuickInfo::mouseReleaseEvent(QMouseEvent *)
{
    pressed = false;
    if (!closeOnClick)
        return;
    if (!draggable || (pos() - posAtPress).manhattanLength() <= ClickDistance)
        close();
    else
        movedByUser = true;
}

void QuickInfo::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier))
        return;
    event->accept();
    const double factor = std::pow(2.0, -event->angleDelta().y() / 240.0);
    const double next = transform().scale(factor, factor).mapRect(QRectF(0, 0, 1, 1)).width();
    if (next < MinZoom || next > MaxZoom)
        return;
    scale(factor, factor);
    zoom *= factor;
    resize(Rounded(contentSize * zoom));
}

void QuickInfo::closeEvent(QCloseEvent *event)
{
    // A second close, before the deferred deletion has run, finds the
    // owner's record already cleared. The popup lets go of its owner then,
    // since the owner may be gone before the popup is.
    if (owner && owner->quickInfo == this) {
        owner->quickInfo->deleteLater();
        owner->quickInfo = nullptr;
        owner->quickInfoShown = false;
        owner = nullptr;
    }
    repaintTimer->stop();
    QGraphicsView::closeEvent(event);
}

void QuickInfo::drawBackground(QPainter *, const QRectF &)
{
    // Everything is drawn in the foreground, from the live tasks.
}

void QuickInfo::drawForeground(QPainter *painter, const QRectF &)
{
    const QRectF r = sceneRect().adjusted(0, 0, -1, -1);
    painter->fillRect(r, palette().base());
    painter->setPen(QPen(QBrush(Qt::black), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));

    if (tasks.isEmpty()) {
        painter->setPen(palette().windowText().color());
        painter->drawText(r, Qt::AlignCenter, tr("No active transfers"));
        return;
    }

    double downloadTotal = 0;
    double uploadTotal = 0;
    qreal y = 1;
    int drawn = 0;
    for (int i = 0; i < tasks.size(); ++i) {
        Task *task = tasks.at(i);
        if (!task || task->id < 0) {
            // Gone or removed: the list's own signal will bring a new
            // layout; until then the rows end here.
            tasks.removeAt(i);
            break;
        }
        qreal opacity = 1.0;
        if (task->status == Task::Queued)
            opacity = 0.6;
        else if (task->status != Task::Done)
            (task->isUpload() ? uploadTotal : downloadTotal) += task->lastSpeed;
        if (drawn < taskRows) {
            drawRow(painter, task, y, opacity);
            y += RowHeight;
            ++drawn;
        }
    }
    painter->setOpacity(1.0);

    const int hidden = tasks.size() - drawn;
    if (hidden > 0 && drawn == taskRows) {
        const QRectF line(1, y, rowsWidth, RowHeight);
        painter->fillRect(line, palette().window());
        painter->drawText(line, Qt::AlignCenter, tr("+%n more", nullptr, hidden));
    }

    if (tasks.size() >= 2) {
        const qreal x = r.x() + rowsWidth + 15;
        const qreal yc = r.y() + r.height() / 2 - 23.5;
        const QString download = QStringLiteral(":/Zevra/menu_download");
        const QString upload = QStringLiteral(":/Zevra/menu_upload");
        const QString hover = QStringLiteral("_hover");
        painter->drawPixmap(QPointF(int(x), int(yc)), QPixmap(downloadTotal > 0 ? download + hover : download));
        painter->drawPixmap(QPointF(int(x), int(yc + 31)), QPixmap(uploadTotal > 0 ? upload + hover : upload));
        painter->drawText(QRectF(x + 21, yc + 2, r.width() - rowsWidth - 36, 45), Qt::AlignLeft | Qt::AlignTop,
            speedText(downloadTotal));
        painter->drawText(QRectF(x + 21, yc, r.width() - rowsWidth - 36, 46), Qt::AlignLeft | Qt::AlignBottom,
            speedText(uploadTotal));
    }
}

void QuickInfo::drawRow(QPainter *painter, Task *task, qreal y, qreal opacity)
{
    const bool done = task->status == Task::Done;
    const float size = task->hashcode().fileSize > 0 ? float(task->hashcode().fileSize) : 1.0f;
    // A resumed file can report more than its size; the fill stays in the row.
    const int percent = qBound(0, int(float(task->doneBytes) * 100 / size), 100);

    painter->setOpacity(opacity);
    painter->fillRect(QRectF(1, y, rowsWidth, RowHeight), palette().window());
    painter->fillRect(QRectF(1, y, percent / 100.0 * (rowsWidth - 1), RowHeight),
        done ? QColor(200, 233, 190) : QColor(191, 217, 230));

    const int speedColumn = speedWidth + 60;
    const QRectF text(41, y, rowsWidth - speedColumn - 40, RowHeight);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, task->hashcode().fileName);
    painter->setOpacity(0.35 * opacity);
    painter->drawText(text, Qt::AlignRight | Qt::AlignVCenter, sizeText(task));
    painter->setOpacity(opacity);

    painter->drawPixmap(QPointF(14, int(y + 7)), fileIcon(task->hashcode().fileName));

    QPixmap status(task->isUpload() ? QStringLiteral(":/Zevra/menu_upload") : QStringLiteral(":/Zevra/menu_download"));
    QString scaled;
    if (done)
        status = QPixmap(QStringLiteral(":/Zevra/ok_hover"));
    if (task->status == Task::Paused)
        scaled = QStringLiteral(":/Zevra/pause_big_hover");
    else if (task->status == Task::Reconnecting)
        scaled = QStringLiteral(":/Zevra/delete_big");
    else if (task->status == Task::Queued)
        scaled = QStringLiteral(":/Zevra/queue_icon_hover");
    if (!scaled.isEmpty()) {
        status = QPixmap(scaled);
        if (!status.isNull())
            status = status.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

    const qreal x0 = 1 + rowsWidth - speedColumn;
    if (task->status == Task::Transferring) {
        const QString speed = speedText(task->lastSpeed);
        const int offset = (speedColumn - (fontMetrics().horizontalAdvance(speed) + 19)) / 2 + 19;
        painter->drawText(
            QRectF(x0 + offset, y, speedColumn - offset, RowHeight), Qt::AlignLeft | Qt::AlignVCenter, speed);
        painter->drawPixmap(QPointF(int(x0 + offset - 19), int(y + 6)), status);
    } else {
        painter->drawPixmap(QPointF(int(x0 + (speedWidth + 44) / 2), int(y + 6)), status);
    }
}
