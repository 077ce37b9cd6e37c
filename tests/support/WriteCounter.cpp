/*
 * Watches the folder holding `file` through one nonblocking inotify descriptor. Each Take drains
 * every queued event and counts those whose name is the file's or its journal's. Only bare file
 * names are kept, because inotify events carry names relative to the watched folder.
 */
#include "WriteCounter.h"

#include "transfer/QueueJournal.h"

#include <QFile>
#include <QFileInfo>

#include <sys/inotify.h>
#include <unistd.h>

WriteCounter::WriteCounter(const QString &file)
    : m_name(QFile::encodeName(QFileInfo(file).fileName()))
    , m_journal(QFile::encodeName(QFileInfo(QueueJournal::PathBeside(file)).fileName()))
{
    m_fd = inotify_init1(IN_NONBLOCK);
    inotify_add_watch(
        m_fd, QFile::encodeName(QFileInfo(file).path()).constData(), IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY);
}

WriteCounter::~WriteCounter()
{
    close(m_fd);
}

int WriteCounter::Take()
{
    int count = 0;
    // Aligned for inotify_event. Each record is the event header followed by `len` name bytes,
    // padding included, and a read never splits a record.
    alignas(inotify_event) char buffer[64 * 1024];
    ssize_t length;
    // With IN_NONBLOCK, a read with nothing queued fails instead of waiting, which ends the loop,
    // so Take never blocks.
    while ((length = read(m_fd, buffer, sizeof buffer)) > 0) {
        for (char *p = buffer; p < buffer + length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(p);
            // A journal appended to is written in one write each time; one
            // written whole (begun or folded) is only put in place.
            if (event->len > 0
                && (m_name == event->name ? !(event->mask & IN_MODIFY)
                                          : m_journal == event->name && (event->mask & IN_MODIFY)))
                ++count;
            p += sizeof(inotify_event) + event->len;
        }
    }
    return count;
}
