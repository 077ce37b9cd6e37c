#pragma once

#include <QPropertyAnimation>

// The animation behind every hover fade; a type of its own so that fades can
// be told apart from other animations.
class Animator : public QPropertyAnimation
{
    Q_OBJECT

public:
    using QPropertyAnimation::QPropertyAnimation;
};
