/*
 * Builds its context menu through FolderContextMenu::Run from the standard line-edit menu, the
 * text and defaultText, with callbacks into the reset and open-folder slots. It re-emits focus
 * changes as signals.
 */
#include "MyLineEdit.h"

#include "core/DesktopTools.h"
#include "core/Tools.h"
#include "widgets/FolderContextMenu.h"

#include <QContextMenuEvent>

MyLineEdit::MyLineEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

void MyLineEdit::on_actionReset_triggered()
{
    setText(defaultText);
}

void MyLineEdit::on_actionOpenDir_triggered()
{
    // Opens whatever the text holds when the entry is chosen.
    DesktopTools::instance()->OpenDir(text());
}

void MyLineEdit::contextMenuEvent(QContextMenuEvent *event)
{
    FolderContextMenu::Run(
        this, createStandardContextMenu(), text(), defaultText, event->globalPos(),
        [this] { on_actionReset_triggered(); }, [this] { on_actionOpenDir_triggered(); });
}

void MyLineEdit::focusInEvent(QFocusEvent *event)
{
    // The signal follows the base class's own focus handling, so connected slots run after it.
    QLineEdit::focusInEvent(event);
    emit focusIn();
}

void MyLineEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    emit focusOut();
}
