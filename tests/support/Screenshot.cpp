/*
 * Writes test pictures as PNG files into the build's screenshot folder. The widget overload grabs
 * what the widget paints now and passes the image on to the image overload, which makes the folder
 * and then the file.
 */
#include "support/Screenshot.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <QtDebug>

QString SaveScreenshot(const QImage &image, const QString &name)
{
    const QString folder = QStringLiteral(ZEVRA_SCREENSHOT_DIR);
    if (!QDir().mkpath(folder)) {
        qWarning("Cannot create the screenshot folder %s", qPrintable(folder));
        return QString();
    }
    // The name "login_pl" becomes "<folder>/login_pl.png"; a file of that name is written over.
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!image.save(path, "PNG")) {
        qWarning("Cannot save the screenshot %s", qPrintable(path));
        return QString();
    }
    return path;
}

QString SaveScreenshot(QWidget *widget, const QString &name)
{
    return SaveScreenshot(widget->grab().toImage(), name);
}
