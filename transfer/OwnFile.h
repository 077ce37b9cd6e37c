#pragma once

#include <QString>

#include <functional>

class QFile;

// Which file a download wrote: the device and inode the system gives it,
// and its birth time where the file system keeps one. A path holds the same
// file only when all three agree, so a file put in its place, even one that
// reuses the freed inode number, is another file. The same tells a folder.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 birthNs = 0; // 0 where the file system keeps no birth time

    bool isNull() const { return inode == 0; }
    bool operator==(const FileIdentity &other) const
    {
        return device == other.device && inode == other.inode && birthNs == other.birthNs;
    }
    bool operator!=(const FileIdentity &other) const { return !(*this == other); }
};

// The local file of a download. A download writes only into a regular file
// it made itself, inside the folder it was given: never through a symbolic
// link, never into a file, folder or anything else that was put at its
// path, never into a folder put in the place of its own.
namespace OwnFile {
enum class Found {
    Nothing, // no entry at the path
    Own, // the regular file `own` names
    Other, // anything else: another file, a folder, a link, a device...
    Unknown, // the path cannot be looked at (`error` says why)
};

// What `path` holds for a download whose file is `own` (null: it made none
// yet). `size` gets the size of its own file.
Found Look(const QString &path, const FileIdentity &own, qint64 *size = nullptr, QString *error = nullptr);

// The identity of the regular file at `path`; null for anything else.
FileIdentity IdentityAt(const QString &path);

// The folder at `path` as a download takes it when it is given that path:
// where a link there leads, for the user chose the link. Null when no
// folder is there.
FileIdentity FolderAt(const QString &path);
// The folder at `path` only when it is a folder itself and not a link to
// one: what a download that kept no record of its folder may take.
FileIdentity RealFolderAt(const QString &path);

// Opens `file` (its name set) for reading and writing when it is the file
// `own` names, or creates it when nothing is at its path; `identity` gets
// the file's identity. The folder at the file's path must be the folder
// `folder` names, else nothing is opened: `FolderChanged`. Nothing else is
// opened, created or followed: `Other` when the path holds something else,
// `Unknown` with `error` set when the system refuses.
enum class Opened { Own, Created, Other, FolderChanged, Unknown };
Opened Open(QFile *file, const FileIdentity &folder, const FileIdentity &own, FileIdentity *identity, QString *error);

// Moves the file `own` names from `from` to `to`, whose folder must be the
// folder `folder` names, by renaming it; nothing at `to` is replaced or
// followed. `identity` gets the moved file's identity. Across file systems
// a rename cannot move it and nothing is done: `Elsewhere`, for Copy.
enum class Moved { Moved, Other, FolderChanged, Unknown, Elsewhere };
Moved Move(const QString &from, const FileIdentity &own, const QString &to, const FileIdentity &folder,
    FileIdentity *identity, QString *error);

// Moves the file as Move does, to another file system: copied into a new
// file of its own made at `to`, which reaches the disk with its folder
// entry before the original is removed. It takes as long as the copy and
// touches nothing but the files, so that it may run on a thread of its
// own. `going` is told the bytes copied so far, before each step, and the
// copy stops when it answers false. On any failure the original stays
// whole and nothing of the copy is left; `error` says why.
Moved Copy(const QString &from, const FileIdentity &own, const QString &to, const FileIdentity &folder,
    const std::function<bool(qint64 copied)> &going, FileIdentity *identity, QString *error);
} // namespace OwnFile
