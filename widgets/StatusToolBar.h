#pragma once

#include <QToolBar>

// The status bar: a tool bar with a plain frame, or nothing at all when the
// status bar is made transparent.
class StatusToolBar : public QToolBar
{
public:
    using QToolBar::QToolBar;

protected:
    void paintEvent(QPaintEvent *event) override;
};
