#pragma once

#include <QByteArray>
#include <QString>

#include <sys/resource.h>

// A small file system of its own (1 MiB, read-only when asked) mounted on
// `path` while the object lives. Only root may mount one, and not on every
// system: `mounted()` says whether it is there.
class SmallDisk
{
public:
    SmallDisk(const QString &path, bool readOnly);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    bool mounted() const { return m_mounted; }

    // What the disk holds: whole pages, so that this many bytes fit exactly.
    static constexpr qint64 Capacity = 1024 * 1024;

private:
    QByteArray m_path;
    bool m_mounted = false;
};

// Files this process writes cannot grow past `bytes` while the object
// lives: a write past it fails with EFBIG, the way a quota stops one.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_old = {};
    void (*m_oldSignal)(int) = nullptr;
};

// Whether this process reads and writes past file permissions (root).
bool IgnoresPermissions();
