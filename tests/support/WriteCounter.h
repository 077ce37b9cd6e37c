#pragma once

#include <QByteArray>
#include <QString>

// Counts the times a file is written or replaced in its folder (inotify),
// and the writes into the journal beside it (QueueJournal), as the queue
// file and its journal are by every save.
class WriteCounter
{
public:
    explicit WriteCounter(const QString &file);
    ~WriteCounter();
    Q_DISABLE_COPY(WriteCounter)

    // The writes since the last call.
    int Take();

private:
    QByteArray m_name;
    QByteArray m_journal;
    int m_fd = -1;
};
