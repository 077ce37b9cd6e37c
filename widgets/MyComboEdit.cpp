/*
 * Sends a right click on the combo box's line edit to the box's own context menu.
 * FolderContextMenu::Run builds that menu from the line edit's standard menu, the current text and
 * defaultText, and calls back into the reset and open-folder slots.
 */
#include "MyComboEdit.h"

#include "core/DesktopTools.h"
#include "core/Tools.h"
#include "widgets/FolderContextMenu.h"

#include <QContextMenuEvent>
#include <QLineEdit>

MyComboEdit::MyComboEdit(QWidget *parent)
    : QComboBox(parent)
{
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setEditable(true);
    // The line edit would answer a right click with its own menu before
    // the combo box sees it.
    lineEdit()->installEventFilter(this);
}

bool MyComboEdit::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true keeps the line edit from also showing its standard menu.
    if (watched == lineEdit() && event->type() == QEvent::ContextMenu) {
        contextMenuEvent(static_cast<QContextMenuEvent *>(event));
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

void MyComboEdit::on_actionReset_triggered()
{
    // Only the edit text changes; the item list stays as it is.
    setEditText(defaultText);
}

void MyComboEdit::on_actionOpenDir_triggered()
{
    DesktopTools::instance()->OpenDir(currentText());
}

void MyComboEdit::contextMenuEvent(QContextMenuEvent *event)
{
    // The constructor makes the box editable; this covers a box made non-editable later, which has
    // no line edit.
    if (!lineEdit()) {
        QComboBox::contextMenuEvent(event);
        return;
    }
    FolderContextMenu::Run(
        this, lineEdit()->createStandardContextMenu(), currentText(), defaultText, event->globalPos(),
        [this] { on_actionReset_triggered(); }, [this] { on_actionOpenDir_triggered(); });
}
