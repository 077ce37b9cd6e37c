#pragma once

#include <QString>

// The last step of a self-update, run by the new program file: it removes the
// program file it replaces and takes that file's name.
class UpdateHandOver
{
public:
    // Whether `oldFile` is a file the running program may replace: a plain
    // file (or a missing one) in the running program's own folder, other than
    // the running file itself. The command line names it, so nothing else is
    // touched.
    static bool MayReplace(const QString &oldFile, const QString &runningFile);

    // Removes `oldFile` (the old program may still be closing: up to
    // `attempts` tries, `retryDelayMs` apart) and, once it is gone, renames
    // `runningFile` to it. Returns false, touching nothing, when `oldFile` may
    // not be replaced; also false when it could not be removed or the running
    // file could not take its name.
    static bool Finish(const QString &oldFile, const QString &runningFile, int attempts = 11, int retryDelayMs = 500);
};
