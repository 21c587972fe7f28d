#pragma once

#include <QByteArray>

#include <sys/types.h>

namespace zelk::platform {

class FileOpsSystem;
struct FileStatus;

// A hidden name for a file being written beside `name`:
// ".<name>.zelk-part-XXXXXX", the name cut so that the whole fits in 255
// bytes. A new random tail on every call.
QByteArray partFileName(const QByteArray &name);

struct SafeWrite
{
    // The file being replaced, null when the name is free: the new file
    // gets its mode, and its owner and group where this user may give them.
    const FileStatus *old = nullptr;
    // The mode of a file that replaces none; -1 leaves it to the umask.
    int newMode = -1;
    // False: the new file takes the name only while it is free; a file that
    // appeared there meanwhile wins (-EEXIST) and nothing is written.
    bool replace = true;
};

// The one way a small file is rewritten: `bytes` go into a part file beside
// `name` in the open folder `dirFd`, which is synced and then renamed over
// `name`; the folder is synced after the rename. The old file stays whole
// until the new one is, and a failure at any step removes the part file.
// 0 or -errno.
int writeBesideAndRename(FileOpsSystem &sys, int dirFd, const QByteArray &name, const QByteArray &bytes,
                         const SafeWrite &how);

} // namespace zelk::platform
