#pragma once

#include "widgets/QxtPrivate.h"

#include <QObject>
#include <QString>

class QxtCheckComboBox;

// The check combo box's inner workings: toggling from the popup, the edit
// text, and the event filter that keeps the popup open while items toggle.
class QxtCheckComboBoxPrivate : public QObject, public QxtPrivate<QxtCheckComboBox>
{
    Q_OBJECT

public:
    QString separator = QStringLiteral(", ");
    QString defaultText;
    bool popupFramePressed = false;

    bool eventFilter(QObject *receiver, QEvent *event) override;

public slots:
    void toggleCheckState(int index);
    void updateCheckedItems();
    // Puts the checked items back into the edit field, which the combo box
    // overwrites with an item's text whenever its current item moves.
    void updateText();
};
