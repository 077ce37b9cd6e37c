#pragma once

#include <QObject>
#include <QPixmap>

class QAction;
class QLabel;

// A picture and its highlighted "_hover" twin, blended by mstate (0: the
// picture, 1: the twin), shown as an action's icon or a label's pixmap.
class HoverPixmap : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double mstate READ getMstate WRITE setMstate)

public:
    // Pictures named by the action's "hover" property; the action owns it.
    explicit HoverPixmap(QAction *action);
    // Pictures named directly, shown on the label (the label's own member).
    HoverPixmap(const QString &name, QLabel *label);

    double getMstate() const { return mstate; }
    void setMstate(double value);

    QAction *action = nullptr;
    QLabel *label = nullptr;
    double mstate = 0.0;
    QPixmap normalPixmap;
    QPixmap hoverPixmap;

public slots:
    void hover();
    void leave();
    void press();
    void release();

private:
    void load(const QString &name);
    void fadeTo(double end, int duration);
    void recompose();
};
