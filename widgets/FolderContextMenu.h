#pragma once

#include <QCoreApplication>
#include <QPoint>
#include <QString>

#include <functional>

class QMenu;
class QWidget;

// The context menu of the folder fields (MyLineEdit, MyComboEdit): "Reset"
// when the field has a default, "Open directory" when its text names an
// existing folder, then the field's standard actions.
class FolderContextMenu
{
    Q_DECLARE_TR_FUNCTIONS(FolderContextMenu)

public:
    // Runs the menu at `position` and deletes `standard`, the field's own
    // menu whose actions it offers.
    static void Run(QWidget *field, QMenu *standard, const QString &text, const QString &defaultText,
        const QPoint &position, const std::function<void()> &reset, const std::function<void()> &openDir);
};
