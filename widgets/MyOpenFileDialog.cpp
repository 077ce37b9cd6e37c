/*
 * Shows Qt's multi-file open dialog; the fourth argument is never read.
 */
#include "MyOpenFileDialog.h"

#include <QFileDialog>

QStringList MyOpenFileDialog::OpenFiles(QWidget *parent, const QString &caption, const QString &dir, QString &)
{
    return QFileDialog::getOpenFileNames(parent, caption, dir);
}
