#ifndef MYOPENFILEDIALOG_H
#define MYOPENFILEDIALOG_H

#include <QStringList>

class QWidget;

// Picks the files to upload.
class MyOpenFileDialog
{
public:
    static QStringList OpenFiles(QWidget *parent, const QString &caption, const QString &dir, QString &unused);
};

#endif // MYOPENFILEDIALOG_H
