#include "WriteCounter.h"

#include <QFile>
#include <QFileInfo>

#include <sys/inotify.h>
#include <unistd.h>

WriteCounter::WriteCounter(const QString &file)
    : m_name(QFile::encodeName(QFileInfo(file).fileName()))
{
    m_fd = inotify_init1(IN_NONBLOCK);
    inotify_add_watch(m_fd, QFile::encodeName(QFileInfo(file).path()).constData(), IN_MOVED_TO | IN_CLOSE_WRITE);
}

WriteCounter::~WriteCounter()
{
    close(m_fd);
}

int WriteCounter::Take()
{
    int count = 0;
    alignas(inotify_event) char buffer[64 * 1024];
    ssize_t length;
    while ((length = read(m_fd, buffer, sizeof buffer)) > 0) {
        for (char *p = buffer; p < buffer + length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(p);
            if (event->len > 0 && m_name == event->name)
                ++count;
            p += sizeof(inotify_event) + event->len;
        }
    }
    return count;
}
