// Zevra: every way a download enters the queue (dialog, clipboard, second
// start, feeds) and the texts handed over by later starts.
#include "Zevra.h"

void Zevra::AddDownloadTask(const QString &, const QString &, bool) { }

bool Zevra::CheckLimit(bool)
{
    return true;
}

void Zevra::downloadFromText(const QString &) { }

void Zevra::clipboardChanged() { }

void Zevra::ProcessMessage(const QString &) { }

void Zevra::checkFeed()
{
    ProcessMessage(QStringLiteral("check-feed"));
}

void Zevra::processDroppedFiles(const QList<QUrl> &) { }
