#pragma once

// The listing's read of a folder's entries: the names in large batches from
// the kernel, the data of each entry read relative to the folder's
// descriptor on a few threads of its own. The system reader's engine
// (DirectoryReader.cpp); every thread it starts is joined before it returns.

#include "core/platform/DirectoryReader.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>

namespace zelk::platform {

// Reads the entries of the open folder `dirFd` (at `path`, for the
// beforeStat hook) as DirectoryReader::read describes; `hidden` holds the
// names its ".hidden" file lists.
void readEntries(int dirFd, const QString &path, QSet<QByteArray> hidden,
                 const std::function<bool(const QString &)> &wanted, const std::function<void(DirEntry &)> &visit,
                 const std::atomic_bool &cancel, const SystemReaderOptions &options);

// How many entries' data to ask for at once in the open folder, by the type
// of its file system.
int workersForFolder(int dirFd);

// True for a file system type (statfs's f_type) whose every request is a
// round trip: network shares and user-space file systems.
bool isRemoteFileSystem(long type);

} // namespace zelk::platform
