/*
 * One switch on the event type turns each watched object's key presses and drops into signals;
 * every event it does not swallow ends in QObject::eventFilter, which returns false so the event
 * continues to the object.
 */
#include "KeyEventFilter.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>

KeyEventFilter::KeyEventFilter(QObject *parent)
    : QObject(parent)
{ }

bool KeyEventFilter::eventFilter(QObject *obj, QEvent *ev)
{
    switch (ev->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(ev);
        switch (key->key()) {
        case Qt::Key_Return:
        // Return and Enter break out instead of returning, so the key still reaches the object
        // after AcceptCommand.
        case Qt::Key_Enter: emit AcceptCommand(); break;
        case Qt::Key_Escape:
            emit RejectCommand();
            emit KeyPressed(obj, key);
            return true;
        case Qt::Key_Delete:
            emit DeleteCommand();
            emit KeyPressed(obj, key);
            return true;
        // A plain C, without Control, breaks out unhandled and is typed as usual.
        case Qt::Key_C:
            if (key->modifiers() & Qt::ControlModifier) {
                emit CopyCommand();
                emit KeyPressed(obj, key);
                return true;
            }
            break;
        default: break;
        }
        break;
    }
    case QEvent::DragEnter: {
        auto *drag = static_cast<QDragEnterEvent *>(ev);
        // A drag without URLs is left as it is, for the object itself to accept or refuse.
        if (drag->mimeData()->hasUrls())
            drag->acceptProposedAction();
        break;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(ev);
        // The drop is accepted whatever it carries; with no URLs the signal gets an empty list.
        emit FilesDropped(drop->mimeData()->urls());
        drop->acceptProposedAction();
        break;
    }
    default: break;
    }
    return QObject::eventFilter(obj, ev);
}
