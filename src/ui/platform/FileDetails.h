#pragma once

#include <QString>
#include <QtGlobal>

#include <sys/types.h>

namespace zelk::platform {

// A file time: seconds and nanoseconds since 1970 UTC.
struct FileTime
{
    bool known = false;
    qint64 seconds = 0;
    long nanoseconds = 0;
};

// Everything the properties of one entry show. A symbolic link is
// followed, as the listing follows it (its size and times are its target's,
// and so are the permissions a change of mode would set); a dangling link
// gives its own.
struct FileDetails
{
    int error = 0;      // 0, or the errno that kept the entry from being read
    bool isDir = false; // a folder, or a link to one
    bool isLink = false;
    bool dangling = false; // a link whose target is missing
    QString linkTarget;    // what the link says, as it says it
    qint64 size = 0;       // bytes; 0 for a folder (its total is counted apart)
    mode_t mode = 0;       // type and permission bits
    uid_t uid = 0;
    gid_t gid = 0;
    QString owner; // the user's name; the number when it has none
    QString group;
    FileTime birth; // creation: unknown where the file system keeps none
    FileTime modified, accessed, changed;
    // True when this process may change the entry's mode: it owns it (or
    // is root), and it is no dangling link.
    bool mayChangeMode = false;
};

// Reads the entry at `path` (statx, with its birth time where the file
// system keeps one; user and group names through the system's user
// database). Reads files: call it on a worker.
FileDetails readFileDetails(const QString &path);

} // namespace zelk::platform
