#pragma once

#include <QToolBar>

// A tool bar that draws nothing, so its buttons stand on the window background.
class TransparentToolBar : public QToolBar
{
public:
    using QToolBar::QToolBar;

protected:
    void paintEvent(QPaintEvent *) override { }
};
