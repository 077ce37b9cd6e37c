#pragma once

#include <QWidget>

// An etched line between tool-bar widgets, across the bar: vertical in a
// horizontal tool bar, horizontal in a vertical one.
class MyToolSeparator : public QWidget
{
public:
    explicit MyToolSeparator(bool inStatusBar, QWidget *parent = nullptr);

    // Follows the orientation of the tool bar holding the separator.
    void updateOrientation();

    Qt::Orientation orientation = Qt::Vertical;
    bool inStatusBar;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyOrientation();
};
