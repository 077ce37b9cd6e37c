#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Takes the place of the desktop for QDesktopServices::openUrl while it
// lives, recording what would have been opened.
class UrlCapture : public QObject
{
    Q_OBJECT

public:
    explicit UrlCapture(QObject *parent = nullptr);
    ~UrlCapture() override;

    QList<QUrl> urls;

public slots:
    void open(const QUrl &url);
};
