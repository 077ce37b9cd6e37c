#include "FolderContextMenu.h"

#include <QDir>
#include <QMenu>

void FolderContextMenu::Run(QWidget *field, QMenu *standard, const QString &text, const QString &defaultText,
    const QPoint &position, const std::function<void()> &reset, const std::function<void()> &openDir)
{
    // An empty text names the current folder, so an empty field still gets
    // the extended menu (with only the separator added).
    const bool folderExists = QDir(text).exists();
    if (defaultText.isEmpty() && !folderExists) {
        standard->exec(position);
    } else {
        QMenu menu(field);
        if (!defaultText.isEmpty())
            QObject::connect(menu.addAction(tr("Reset")), &QAction::triggered, field, reset);
        if (!text.isEmpty() && folderExists)
            QObject::connect(menu.addAction(tr("Open directory")), &QAction::triggered, field, openDir);
        menu.addSeparator();
        menu.addActions(standard->actions());
        menu.exec(position);
    }
    delete standard;
}
