#include "widgets/HoverPixmap.h"

#include "core/Logging.h"
#include "widgets/Animator.h"

#include <QAction>
#include <QEasingCurve>
#include <QLabel>
#include <QPainter>

namespace {
const QString PicturePrefix = QStringLiteral(":/Zevra/");
const int FadeInMs = 600;
const int FadeOutMs = 400;
} // namespace

HoverPixmap::HoverPixmap(QAction *action)
    : QObject(action)
    , action(action)
{
    // Menus of other windows look the picture up in an action's data by this name.
    static const int registered = qRegisterMetaType<HoverPixmap *>("HoverPixmap *");
    Q_UNUSED(registered)
    load(action->property("hover").toString());
    if (!normalPixmap.isNull())
        action->setIcon(normalPixmap);
}

HoverPixmap::HoverPixmap(const QString &name, QLabel *label)
    : label(label)
{
    load(name);
}

void HoverPixmap::load(const QString &name)
{
    // Without a name both stay null: the owner keeps its icon and fades draw nothing.
    if (name.isEmpty())
        return;
    normalPixmap = QPixmap(PicturePrefix + name);
    hoverPixmap = QPixmap(PicturePrefix + name + QStringLiteral("_hover"));
    if (normalPixmap.isNull())
        qCWarning(lcWidgets) << "No picture" << name << "for a hover effect";
}

void HoverPixmap::setMstate(double value)
{
    mstate = value;
    recompose();
}

void HoverPixmap::hover()
{
    fadeTo(1.0, FadeInMs);
}

void HoverPixmap::leave()
{
    fadeTo(0.0, FadeOutMs);
}

void HoverPixmap::press()
{
    setMstate(0.5);
}

void HoverPixmap::release()
{
    setMstate(1.0);
}

void HoverPixmap::fadeTo(double end, int duration)
{
    // A fade never stops an earlier one: moving back and forth over an entry
    // lets both run, and the one that ends last decides the final state.
    // The animation is this object's child so that it cannot outlive its target.
    auto *animation = new Animator(this, QByteArrayLiteral("mstate"), this);
    animation->setStartValue(mstate);
    animation->setEndValue(end);
    animation->setDuration(duration);
    animation->setEasingCurve(QEasingCurve::OutQuart);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void HoverPixmap::recompose()
{
    if (normalPixmap.isNull() || hoverPixmap.isNull())
        return;
    QPixmap result = normalPixmap;
    {
        QPainter painter(&result);
        painter.setOpacity(mstate);
        painter.drawPixmap(0, 0, hoverPixmap);
    }
    if (action)
        action->setIcon(result);
    if (label)
        label->setPixmap(result);
}
