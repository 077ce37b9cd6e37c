#pragma once

#include <QToolBar>

// The status bar: a tool bar with a plain frame, or nothing at all when the
// status bar is made transparent. Its texts share the room its stretches
// and they are given: where it is too little for all of them whole, only
// as many as need to take a shorter form.
class StatusToolBar : public QToolBar
{
public:
    using QToolBar::QToolBar;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void FitTexts();
};
