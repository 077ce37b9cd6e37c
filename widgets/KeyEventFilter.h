#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

class QKeyEvent;

// Turns keyboard commands and URL drops on the objects it is installed on
// into signals. Escape, Delete and Control+C are taken from the object;
// Return, Enter and drops still reach it.
class KeyEventFilter : public QObject
{
    Q_OBJECT

public:
    explicit KeyEventFilter(QObject *parent = nullptr);

    bool eventFilter(QObject *obj, QEvent *ev) override;

signals:
    void AcceptCommand();
    void RejectCommand();
    void DeleteCommand();
    void CopyCommand();
    void KeyPressed(QObject *obj, QKeyEvent *ev);
    void FilesDropped(QList<QUrl> urls);
};
