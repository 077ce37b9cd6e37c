#pragma once

#include <QPoint>
#include <QWidget>

// The empty strip beside the tab bars. The window has no frame there, so
// dragging the strip moves the window.
class TabsStretch : public QWidget
{
public:
    using QWidget::QWidget;

    bool dragging = false;
    QPoint dragOffset;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};
