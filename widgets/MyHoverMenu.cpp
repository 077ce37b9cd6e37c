#include "widgets/MyHoverMenu.h"

#include "widgets/HoverPixmap.h"

namespace {
// Marks a copy made by qCloneAction, so that the menu showing it can own it.
const char CloneMark[] = "zevraMenuCopy";

HoverPixmap *attachHoverPixmap(QAction *action)
{
    auto *pixmap = new HoverPixmap(action);
    action->setData(QVariant::fromValue(pixmap));
    return pixmap;
}
} // namespace

MyHoverMenu::MyHoverMenu(QWidget *parent)
    : QMenu(parent)
{ }

void MyHoverMenu::addAction(QAction *action)
{
    // The window's own actions come back every time a context menu opens:
    // one HoverPixmap per action is enough, and a copy lives as long as the
    // menu, so that opening menus never piles up objects.
    if (!hoverPixmapOf(action))
        attachHoverPixmap(action);
    if (action->property(CloneMark).isValid() && action->parent() != this)
        action->setParent(this);
    QMenu::addAction(action);
}

void MyHoverMenu::handleActionHovered(QAction *action)
{
    if (lastHovered) {
        if (HoverPixmap *previous = hoverPixmapOf(lastHovered))
            previous->leave();
    }
    if (action && action->data().isNull())
        attachHoverPixmap(action);
    if (HoverPixmap *current = hoverPixmapOf(action))
        current->hover();
    lastHovered = action;
}

void MyHoverMenu::leaveEvent(QEvent *event)
{
    if (lastHovered) {
        if (HoverPixmap *previous = hoverPixmapOf(lastHovered))
            previous->leave();
    }
    QMenu::leaveEvent(event);
}

HoverPixmap *hoverPixmapOf(const QAction *action)
{
    if (!action)
        return nullptr;
    return qobject_cast<HoverPixmap *>(action->data().value<QObject *>());
}

QAction *qCloneAction(QAction *source)
{
    auto *copy = new QAction(source->icon(), source->text(), source->parent());
    copy->setProperty("hover", source->property("hover"));
    copy->setProperty(CloneMark, true);
    QObject::connect(copy, &QAction::triggered, source, &QAction::triggered);
    return copy;
}
