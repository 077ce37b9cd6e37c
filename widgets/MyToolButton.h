#pragma once

#include "widgets/HoverPixmap.h"

#include <QLabel>

class QAction;

// A picture button of the small menu: fades to its highlighted twin under
// the cursor and triggers its action when the left button is released.
class MyToolButton : public QLabel
{
public:
    MyToolButton(QWidget *parent, const QString &iconName, QAction *action);

    QAction *action; // not owned
    HoverPixmap hoverPixmap;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
};
