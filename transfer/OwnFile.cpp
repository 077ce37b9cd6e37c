#include "OwnFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const unsigned Wanted = STATX_TYPE | STATX_INO | STATX_SIZE | STATX_BTIME;

FileIdentity IdentityOf(const struct statx &status)
{
    FileIdentity identity;
    identity.device = (quint64(status.stx_dev_major) << 32) | status.stx_dev_minor;
    identity.inode = status.stx_ino;
    if (status.stx_mask & STATX_BTIME)
        identity.birthNs = qint64(status.stx_btime.tv_sec) * 1000000000 + status.stx_btime.tv_nsec;
    return identity;
}

QString SystemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The entry at `path` itself: a link is looked at, never followed.
bool StatEntry(const QString &path, struct statx *status)
{
    return ::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, Wanted, status) == 0;
}
} // namespace

OwnFile::Found OwnFile::Look(const QString &path, const FileIdentity &own, qint64 *size, QString *error)
{
    struct statx status = {};
    if (!StatEntry(path, &status)) {
        if (errno == ENOENT)
            return Found::Nothing;
        if (error)
            *error = SystemError(errno);
        return Found::Unknown;
    }
    if (!S_ISREG(status.stx_mode) || own.isNull() || IdentityOf(status) != own)
        return Found::Other;
    if (size)
        *size = qint64(status.stx_size);
    return Found::Own;
}

FileIdentity OwnFile::IdentityAt(const QString &path)
{
    struct statx status = {};
    if (!StatEntry(path, &status) || !S_ISREG(status.stx_mode))
        return FileIdentity();
    return IdentityOf(status);
}

OwnFile::Opened OwnFile::Open(QFile *file, const FileIdentity &own, FileIdentity *identity, QString *error)
{
    const QByteArray name = QFile::encodeName(file->fileName());
    int fd = -1;
    bool created = false;
    switch (Look(file->fileName(), own, nullptr, error)) {
    case Found::Other: return Opened::Other;
    case Found::Unknown: return Opened::Unknown;
    case Found::Own: fd = ::open(name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC); break;
    case Found::Nothing:
        fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        created = true;
        break;
    }
    if (fd < 0) {
        // Something took the path between the look and the open.
        if (errno == EEXIST || errno == ELOOP || errno == ENOENT)
            return Opened::Other;
        *error = SystemError(errno);
        return Opened::Unknown;
    }
    struct statx status = {};
    const bool known = ::statx(fd, "", AT_EMPTY_PATH, Wanted, &status) == 0;
    if (!known || !S_ISREG(status.stx_mode) || (!created && IdentityOf(status) != own)) {
        ::close(fd);
        return Opened::Other;
    }
    // Unbuffered: a write that returns has reached the file, so the bytes
    // counted as written are the bytes it holds, also when the disk fills.
    if (!file->open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = file->errorString();
        return Opened::Unknown;
    }
    *identity = IdentityOf(status);
    return created ? Opened::Created : Opened::Own;
}
