#include "Zevra.h"

Zevra::Zevra(QWidget *parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags)
{
    setWindowTitle(QStringLiteral("Zevra"));
}

void Zevra::ProcessMessage(const QString &) { }

void Zevra::AddDownloadTask(const QString &, const QString &, bool) { }
