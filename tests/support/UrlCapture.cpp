#include "UrlCapture.h"

#include <QDesktopServices>

namespace {
// Also schemes the program must never hand on, so that a test sees them.
const char *const Schemes[] = { "file", "http", "https", "mailto", "smb", "vnc" };
} // namespace

UrlCapture::UrlCapture(QObject *parent)
    : QObject(parent)
{
    for (const char *scheme : Schemes)
        QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
}

UrlCapture::~UrlCapture()
{
    for (const char *scheme : Schemes)
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
}

void UrlCapture::open(const QUrl &url)
{
    urls << url;
}
