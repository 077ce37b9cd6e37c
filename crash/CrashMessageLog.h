#pragma once

#include <QString>

#include <atomic>
#include <memory>

// The text of the message log as a crash report carries it: UTF-16
// big-endian, the form a QDataStream gives a QString, so that the crash path
// writes it without converting anything.
//
// Appending is cheap however long the log is: at most the newest `capacity`
// bytes are kept, cut at a line start (after the first cut, at least half of
// that). Appending is not thread-safe (the
// crash handler's mutex guards it); Published() is, and may be called from a
// signal handler: bytes below the published length never change until the
// log has been compacted twice more.
class CrashMessageLog
{
public:
    explicit CrashMessageLog(int capacity = 1024 * 1024);
    ~CrashMessageLog();

    void Append(const QString &text);
    QString Text() const;

    struct View
    {
        const char *data = nullptr;
        quint32 size = 0;
    };
    View Published() const;

private:
    Q_DISABLE_COPY(CrashMessageLog)
    void Publish(int buffer, quint32 used);

    const quint32 m_capacity;
    // Two buffers: a full one is compacted into the other, so the published
    // one is never moved under a reader.
    std::unique_ptr<char[]> m_buffers[2];
    int m_active = 0;
    quint32 m_used = 0;
    // The published buffer in the top bit, its length below.
    std::atomic<quint64> m_published { 0 };
};
