#pragma once

#include <QPainterPath>
#include <QPushButton>

// The outline of a header button: rounded top corners of `radius` (kept
// within 5..9) and smaller bottom ones.
QPainterPath roundedRectPath(const QRect &rect, int radius);

// A push button with a glassy look of its own, also used as a drop-down
// panel; its painting opacity is animatable through "myOpacity".
class MyHeaderButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(double myOpacity MEMBER myOpacity)

public:
    explicit MyHeaderButton(QWidget *parent = nullptr);

    QRect clearRect; // erased to the clear colour after painting
    bool panel = false; // panel look instead of button look
    double myOpacity = 1.0;

protected:
    void paintEvent(QPaintEvent *event) override;
};
