#pragma once

#include <QMenu>
#include <QPointer>

class HoverPixmap;

// The context menu whose entries fade to their highlighted pictures while
// the cursor rests on them. The owner connects hovered(QAction *) to
// handleActionHovered(QAction *).
class MyHoverMenu : public QMenu
{
    Q_OBJECT

public:
    explicit MyHoverMenu(QWidget *parent = nullptr);

    using QMenu::addAction;
    // Gives the action its hover pictures and adds it. A copy made by
    // qCloneAction is taken over by the menu and dies with it.
    void addAction(QAction *action);

public slots:
    void handleActionHovered(QAction *action);

protected:
    void leaveEvent(QEvent *event) override;

private:
    QPointer<QAction> lastHovered;
};

// The action's HoverPixmap, or null when its data holds anything else.
HoverPixmap *hoverPixmapOf(const QAction *action);

// A menu-local copy of an action: same icon, text and "hover" picture, and
// triggering it triggers the source. Until a MyHoverMenu takes it over it
// belongs to the source's parent.
QAction *qCloneAction(QAction *source);
