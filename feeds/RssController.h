#pragma once

#include <QObject>
#include <QString>

// Checks the feeds for new hashcodes and hands them over for download. No
// feed is kept yet, so a check finds nothing.
class RssController : public QObject
{
    Q_OBJECT

public:
    explicit RssController(QObject *parent = nullptr);

    void Check(bool silent);
    void Save();

    bool m_newFiles = false;

public slots:
    void Download();

signals:
    void UpdateReady(QString hashcode, QString folder, bool queueOnly);
};
