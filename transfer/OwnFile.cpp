#include "OwnFile.h"

#include "core/Logging.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const unsigned Wanted = STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_BTIME;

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

// The entry `name` of the folder open as `folder` (AT_FDCWD: `name` is a
// path) itself: a link is looked at, never followed.
bool StatEntry(int folder, const char *name, struct statx *status)
{
    return ::statx(folder, name, AT_SYMLINK_NOFOLLOW, Wanted, status) == 0;
}

bool StatOpen(int fd, struct statx *status)
{
    return ::statx(fd, "", AT_EMPTY_PATH, Wanted, status) == 0;
}

FileIdentity FolderIdentity(const QString &path, int flags)
{
    struct statx status = {};
    if (path.isEmpty()
        || ::statx(AT_FDCWD, QFile::encodeName(QDir::cleanPath(path)).constData(), flags, Wanted, &status) != 0
        || !S_ISDIR(status.stx_mode))
        return FileIdentity();
    return IdentityOf(status);
}

// A path as its folder, opened as the path finds it now, and its last name
// in it. What the folder is is checked once on what was opened; everything
// after goes through the open folder, wherever its path leads meanwhile.
class Entry
{
public:
    explicit Entry(const QString &path)
    {
        const QString clean = QDir::cleanPath(path);
        const int cut = clean.lastIndexOf(QLatin1Char('/'));
        name = QFile::encodeName(clean.mid(cut + 1));
        const QString folderPath = cut < 0 ? QStringLiteral(".") : cut == 0 ? QStringLiteral("/") : clean.left(cut);
        folder = ::open(QFile::encodeName(folderPath).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0)
            error = errno;
    }
    ~Entry()
    {
        if (folder >= 0)
            ::close(folder);
    }
    Q_DISABLE_COPY(Entry)

    // Whether the folder opened is the one `chosen` names.
    bool In(const FileIdentity &chosen) const
    {
        struct statx status = {};
        return StatOpen(folder, &status) && IdentityOf(status) == chosen;
    }

    int folder = -1;
    int error = 0; // why the folder did not open
    QByteArray name;
};

bool CopyBytes(int in, int out, const std::function<bool(qint64)> &going, QString *error)
{
    std::vector<char> buffer(1 << 20);
    for (qint64 copied = 0;;) {
        if (!going(copied)) {
            *error = QStringLiteral("the move was called off");
            return false;
        }
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got == 0)
            return true;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *error = SystemError(errno);
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer.data() + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0) {
                *error = SystemError(errno);
                return false;
            }
            done += put;
        }
        copied += got;
    }
}

bool Synced(int fd, QString *error)
{
    if (OwnFile::Sync(fd) == 0)
        return true;
    *error = SystemError(errno);
    return false;
}

// The folder's own list of names on the disk: an O_PATH handle cannot be
// synced, a handle opened for reading can.
bool FolderSynced(const Entry &entry, QString *error)
{
    const int fd = ::openat(entry.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = SystemError(errno);
        return false;
    }
    const bool synced = Synced(fd, error);
    ::close(fd);
    return synced;
}
// Whether a move from `source` into `target`, which must lie in the folder
// `folder` names, can begin: Moved::Moved when it can, else why not.
OwnFile::Moved Begins(const Entry &source, const Entry &target, const FileIdentity &folder, QString *error)
{
    if (source.folder < 0 || target.folder < 0) {
        *error = SystemError(source.folder < 0 ? source.error : target.error);
        return OwnFile::Moved::Unknown;
    }
    return target.In(folder) ? OwnFile::Moved::Moved : OwnFile::Moved::FolderChanged;
}
} // namespace

OwnFile::Found OwnFile::Look(const QString &path, const FileIdentity &own, qint64 *size, QString *error)
{
    struct statx status = {};
    if (!StatEntry(AT_FDCWD, QFile::encodeName(path).constData(), &status)) {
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
    if (!StatEntry(AT_FDCWD, QFile::encodeName(path).constData(), &status) || !S_ISREG(status.stx_mode))
        return FileIdentity();
    return IdentityOf(status);
}

FileIdentity OwnFile::FolderAt(const QString &path)
{
    return FolderIdentity(path, 0);
}

FileIdentity OwnFile::RealFolderAt(const QString &path)
{
    return FolderIdentity(path, AT_SYMLINK_NOFOLLOW);
}

OwnFile::Opened OwnFile::Open(
    QFile *file, const FileIdentity &folder, const FileIdentity &own, FileIdentity *identity, QString *error)
{
    const Entry entry(file->fileName());
    if (entry.folder < 0) {
        *error = SystemError(entry.error);
        return Opened::Unknown;
    }
    if (!entry.In(folder))
        return Opened::FolderChanged;
    const char *name = entry.name.constData();
    struct statx status = {};
    int fd = -1;
    bool created = false;
    if (StatEntry(entry.folder, name, &status)) {
        // Nothing but a regular file is opened: opening a device or a pipe
        // may already act.
        if (!S_ISREG(status.stx_mode))
            return Opened::Other;
        fd = ::openat(entry.folder, name, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    } else if (errno == ENOENT) {
        fd = ::openat(entry.folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        created = true;
    } else {
        *error = SystemError(errno);
        return Opened::Unknown;
    }
    if (fd < 0) {
        // Something took the name between the look and the open.
        if (errno == EEXIST || errno == ELOOP || errno == ENOENT)
            return Opened::Other;
        *error = SystemError(errno);
        return Opened::Unknown;
    }
    // What was opened decides, not what was looked at: the download's own
    // file, or the one it has just made.
    if (!StatOpen(fd, &status) || !S_ISREG(status.stx_mode) || (!created && IdentityOf(status) != own)) {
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

OwnFile::Moved OwnFile::Move(const QString &from, const FileIdentity &own, const QString &to,
    const FileIdentity &folder, FileIdentity *identity, QString *error)
{
    const Entry source(from);
    const Entry target(to);
    const Moved begins = Begins(source, target, folder, error);
    if (begins != Moved::Moved)
        return begins;
    struct statx status = {};
    if (!StatEntry(source.folder, source.name.constData(), &status) || !S_ISREG(status.stx_mode)
        || IdentityOf(status) != own)
        return Moved::Other;
    if (::renameat2(source.folder, source.name.constData(), target.folder, target.name.constData(), RENAME_NOREPLACE)
        == 0) {
        *identity = own;
        return Moved::Moved;
    }
    if (errno == EEXIST)
        return Moved::Other;
    // Another file system, or one that cannot rename without replacing.
    if (errno != EXDEV && errno != EINVAL) {
        *error = SystemError(errno);
        return Moved::Unknown;
    }
    return Moved::Elsewhere;
}

OwnFile::Moved OwnFile::CopyAside(const QString &from, const FileIdentity &own, const QString &aside,
    const FileIdentity &folder, const std::function<bool(qint64 copied)> &going, FileIdentity *identity, QString *error)
{
    const Entry source(from);
    const Entry target(aside);
    const Moved begins = Begins(source, target, folder, error);
    if (begins != Moved::Moved)
        return begins;
    struct statx status = {};
    const int in = ::openat(source.folder, source.name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0 || !StatOpen(in, &status) || !S_ISREG(status.stx_mode) || IdentityOf(status) != own) {
        if (in >= 0)
            ::close(in);
        return Moved::Other;
    }
    // Made where nothing was: nothing put at the name is written through.
    // It has the original's permissions from the start, never wider: the
    // process's mask may narrow them at the making, and they are set again
    // before any byte is written.
    const mode_t mode = status.stx_mode & 0777;
    const int out
        = ::openat(target.folder, target.name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (out < 0) {
        const int code = errno;
        ::close(in);
        if (code == EEXIST || code == ELOOP)
            return Moved::Other;
        *error = SystemError(code);
        return Moved::Unknown;
    }
    // Known from the start, so that a copy that goes no further is removed
    // as the move's own.
    if (!StatOpen(out, &status)) {
        *error = SystemError(errno);
        ::close(in);
        ::close(out);
        ::unlinkat(target.folder, target.name.constData(), 0);
        return Moved::Unknown;
    }
    *identity = IdentityOf(status);
    // A file system without permissions of its own (a FAT stick) refuses;
    // the copy then has what the mask left, which is narrower.
    if (::fchmod(out, mode) != 0)
        qCWarning(lcTransfer) << "The moved file's copy" << aside
                              << "cannot take the original's permissions:" << SystemError(errno);
    // The copy is on the disk before it takes the file's name: a power loss
    // never leaves a short copy under it.
    bool copied = CopyBytes(in, out, going, error) && Synced(out, error);
    ::close(in);
    if (::close(out) != 0 && copied) {
        *error = SystemError(errno);
        copied = false;
    }
    return copied ? Moved::Moved : Moved::Unknown;
}

OwnFile::Moved OwnFile::Place(
    const QString &aside, const FileIdentity &copy, const QString &to, const FileIdentity &folder, QString *error)
{
    const Entry source(aside);
    const Entry target(to);
    Moved placed = Begins(source, target, folder, error);
    if (placed != Moved::Moved)
        return placed;
    struct statx status = {};
    if (!source.In(folder) || !StatEntry(source.folder, source.name.constData(), &status) || !S_ISREG(status.stx_mode)
        || IdentityOf(status) != copy)
        return Moved::Other;
    const char *from = source.name.constData();
    const char *name = target.name.constData();
    int renamed = ::renameat2(source.folder, from, target.folder, name, RENAME_NOREPLACE);
    // A file system that cannot rename without replacing (a network one)
    // can still give a second name only where none is; the first goes then.
    if (renamed != 0 && errno == EINVAL) {
        renamed = ::linkat(source.folder, from, target.folder, name, 0);
        if (renamed == 0)
            ::unlinkat(source.folder, from, 0);
    }
    if (renamed != 0) {
        if (errno == EEXIST)
            return Moved::Other;
        *error = SystemError(errno);
        return Moved::Unknown;
    }
    return FolderSynced(target, error) ? Moved::Moved : Moved::Unknown;
}

bool OwnFile::Remove(const QString &path, const FileIdentity &identity, QString *error)
{
    const Entry entry(path);
    struct statx status = {};
    int code = entry.error;
    // Nothing there, or not the file named, is nothing to remove.
    if (entry.folder >= 0) {
        if (!StatEntry(entry.folder, entry.name.constData(), &status))
            code = errno;
        else if (!S_ISREG(status.stx_mode) || (!identity.isNull() && IdentityOf(status) != identity))
            return true;
        else if (::unlinkat(entry.folder, entry.name.constData(), 0) != 0)
            code = errno;
        else
            return true;
    }
    if (code == ENOENT || code == ENOTDIR)
        return true;
    if (error)
        *error = SystemError(code);
    return false;
}

int (*OwnFile::Sync)(int fd) = ::fsync;
