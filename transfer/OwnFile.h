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

// A file that a move of a download's file to another folder leaves behind
// should it go no further: its copy (under a name of the move's own, or
// already under the new name), or the original once the queue names the
// new place. A null identity is a copy still being written, known by the
// name the move gave it alone.
struct MoveLeftover
{
    QString path;
    FileIdentity identity;

    bool operator==(const MoveLeftover &other) const { return path == other.path && identity == other.identity; }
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
// a rename cannot move it and nothing is done: `Elsewhere`, for CopyAside.
enum class Moved { Moved, Other, FolderChanged, Unknown, Elsewhere };
Moved Move(const QString &from, const FileIdentity &own, const QString &to, const FileIdentity &folder,
    FileIdentity *identity, QString *error);

// A move to another file system copies the file first, as Move cannot.
// Its steps touch nothing but the files, so that they may run on a thread
// of their own. Every file a step makes is the caller's to remove when the
// move goes no further; none of them removes the original.

// Copies the file `own` names at `from` into a new file made at `aside`,
// whose folder must be the folder `folder` names, and flushes it to the
// disk. `going` is told the bytes copied so far before each step, and the
// copy stops when it answers false. `identity` gets the copy's identity as
// soon as it is made: whatever the outcome, a copy of that identity is the
// caller's.
Moved CopyAside(const QString &from, const FileIdentity &own, const QString &aside, const FileIdentity &folder,
    const std::function<bool(qint64 copied)> &going, FileIdentity *identity, QString *error);

// Gives the copy `copy` names at `aside` the name `to` beside it, replacing
// nothing there, and flushes the folder, so that the name is on the disk.
Moved Place(
    const QString &aside, const FileIdentity &copy, const QString &to, const FileIdentity &folder, QString *error);

// Removes the regular file at `path` when it is the one `identity` names,
// or, with a null identity, whatever regular file is there; a link is
// never followed. False, with `error` set, only when the system refused:
// the file may still be there.
bool Remove(const QString &path, const FileIdentity &identity, QString *error = nullptr);

// How a file or folder open as `fd` reaches the disk: fsync. A test puts a
// recorder of its own here.
extern int (*Sync)(int fd);
} // namespace OwnFile
