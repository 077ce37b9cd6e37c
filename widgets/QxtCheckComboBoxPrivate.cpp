/*
 * Implements the check combo box's inner behaviour. The event filter opens the popup on Up or Down
 * and closes it on Return, Enter or Escape. It also records whether the latest press landed on the
 * popup window itself, which hidePopup reads. The slots toggle an item and refresh the edit text.
 */
#include "widgets/QxtCheckComboBoxPrivate.h"

#include "widgets/QxtCheckComboBox.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>

bool QxtCheckComboBoxPrivate::eventFilter(QObject *receiver, QEvent *event)
{
    QxtCheckComboBox &combo = qxt_p();
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (receiver == &combo && (key == Qt::Key_Up || key == Qt::Key_Down)) {
            combo.showPopup();
            return true;
        }
        if (key == Qt::Key_Enter || key == Qt::Key_Return || key == Qt::Key_Escape) {
            combo.QComboBox::hidePopup();
            // Return and Enter are swallowed so the combo box does not also act on them; Escape
            // passes on.
            if (key != Qt::Key_Escape)
                return true;
        }
        // Only an event sent to the popup window itself, not to the list or its viewport, marks
        // the popup as closeable.
        popupFramePressed = receiver == combo.view()->window();
        break;
    }
    case QEvent::MouseButtonPress: popupFramePressed = receiver == combo.view()->window(); break;
    case QEvent::MouseButtonRelease: popupFramePressed = false; break;
    default: break;
    }
    return false;
}

void QxtCheckComboBoxPrivate::toggleCheckState(int index)
{
    QxtCheckComboBox &combo = qxt_p();
    // Only a choice made in the open list toggles: the wheel, PageUp/PageDown
    // or typing over the closed box also "activate" items, and would
    // otherwise change what is checked unseen.
    if (!combo.view()->isVisible())
        return;
    const QVariant state = combo.itemData(index, Qt::CheckStateRole);
    // The model reports a valid item without a state as unchecked, so only an invalid index stops
    // here.
    if (!state.isValid())
        return;
    combo.setItemData(index, int(state.toInt() == Qt::Unchecked ? Qt::Checked : Qt::Unchecked), Qt::CheckStateRole);
}

void QxtCheckComboBoxPrivate::updateCheckedItems()
{
    const QStringList items = qxt_p().checkedItems();
    updateText();
    emit qxt_p().checkedItemsChanged(items);
}

void QxtCheckComboBoxPrivate::updateText()
{
    QxtCheckComboBox &combo = qxt_p();
    const QStringList items = combo.checkedItems();
    if (combo.lineEdit())
        combo.lineEdit()->setText(items.isEmpty() ? defaultText : items.join(separator));
}
