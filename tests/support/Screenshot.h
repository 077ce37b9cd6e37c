#pragma once

#include <QString>

class QImage;
class QWidget;

// Saves a picture of what a test shows into "screenshots/" of the build
// folder, for a person to look at; the test does not depend on it.
// Returns the file's path, or an empty text when it could not be written.
QString SaveScreenshot(QWidget *widget, const QString &name);
QString SaveScreenshot(const QImage &image, const QString &name);
