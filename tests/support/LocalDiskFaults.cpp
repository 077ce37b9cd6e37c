#include "LocalDiskFaults.h"

#include <QDir>
#include <QFile>

#include <csignal>

#include <sys/mount.h>
#include <unistd.h>

SmallDisk::SmallDisk(const QString &path, bool readOnly)
    : m_path(QFile::encodeName(path))
{
    QDir().mkpath(path);
    const QByteArray options = "mode=0755,size=" + QByteArray::number(Capacity);
    m_mounted = IgnoresPermissions()
        && ::mount("tmpfs", m_path.constData(), "tmpfs", readOnly ? MS_RDONLY : 0, options.constData()) == 0;
}

SmallDisk::~SmallDisk()
{
    // Detached: a file still open on it does not keep it mounted.
    if (m_mounted)
        ::umount2(m_path.constData(), MNT_DETACH);
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    getrlimit(RLIMIT_FSIZE, &m_old);
    // Without this the write past the limit would end the process.
    m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_old;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldSignal);
}

bool IgnoresPermissions()
{
    return geteuid() == 0;
}
