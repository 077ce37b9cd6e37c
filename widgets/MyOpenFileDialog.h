#pragma once

#include <QStringList>

class QWidget;

// Picks the files to upload.
class MyOpenFileDialog
{
public:
    static QStringList OpenFiles(QWidget *parent, const QString &caption, const QString &dir, QString &unused);
};
