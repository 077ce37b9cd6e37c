#pragma once

#include <QGraphicsView>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>

class QuickInfoOwner;
class QTimer;
class Task;

// The small always-on-top popup near the tray icon: one row per transfer of
// the active lists with its progress and speed, and with two or more rows
// the total download and upload speed beside them. It repaints from the
// live tasks twice a second and closes on a click or after a while.
class QuickInfo : public QGraphicsView
{
    Q_OBJECT

public:
    // A parentless top-level popup; the owner shows it.
    explicit QuickInfo(QuickInfoOwner *owner);
    ~QuickInfo() override;

    // Height of one transfer row, in unzoomed pixels.
    static constexpr int RowHeight = 30;

public slots:
    // Takes the tasks of the two lists again, then sizes and places the
    // popup.
    void updateTasks();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;

private:
    // Measures the rows for the current sizes and speeds, resizes the popup
    // and puts it in the top-right corner unless the user moved it.
    void layOut();
    void drawRow(QPainter *painter, Task *task, qreal y, qreal opacity);
    QString sizeText(const Task *task) const;
    QString speedText(double bytesPerSecond) const;
    QPixmap fileIcon(const QString &fileName);

    int rowsWidth = 10;
    int speedWidth = 0;
    bool closeOnClick = true;
    bool draggable = false;
    bool pressed = false;
    bool movedByUser = false;
    QPoint pressOffset;
    QPoint posAtPress;
    double zoom = 1.0;
    QSizeF contentSize { -1, -1 };
    // Null once the popup has closed and handed itself to its owner for
    // deletion.
    QuickInfoOwner *owner;
    QPointer<QTimer> repaintTimer;
    // Guarded: a task may be destroyed before its list tells the popup.
    QList<QPointer<Task>> tasks;
    QGraphicsScene *scene = nullptr;
    // How many of `tasks` get a row; the others are counted in one line
    // below the rows, so that the popup never grows past the screen.
    int taskRows = 0;
    // File icons by suffix: the icon lookup makes a temporary file.
    QHash<QString, QPixmap> fileIcons;
};
