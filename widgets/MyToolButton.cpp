#include "widgets/MyToolButton.h"

#include <QAction>
#include <QMouseEvent>
#include <QTimer>

MyToolButton::MyToolButton(QWidget *parent, const QString &iconName, QAction *action)
    : QLabel(parent)
    , action(action)
    , hoverPixmap(iconName, this)
{
    if (action)
        setToolTip(action->toolTip());
    const QPixmap picture(QStringLiteral(":/Zevra/") + iconName);
    setPixmap(picture);
    setAlignment(Qt::AlignCenter);
    setFixedSize(picture.width() + 6, picture.height());
}

void MyToolButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        hoverPixmap.press();
}

void MyToolButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    hoverPixmap.release();
    // The action may open a modal dialog or rebuild the tool bar that holds
    // this button, so it runs only once this handler has returned.
    if (action)
        QTimer::singleShot(0, action, &QAction::trigger);
}

void MyToolButton::enterEvent(QEvent *event)
{
    hoverPixmap.hover();
    QLabel::enterEvent(event);
}

void MyToolButton::leaveEvent(QEvent *event)
{
    hoverPixmap.leave();
    QLabel::leaveEvent(event);
}
