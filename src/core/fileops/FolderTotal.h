#pragma once

#include "core/platform/DirectoryReader.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>

namespace zelk {

// Runs body(0) .. body(count - 1) at the same time and returns when all have
// returned (runInParallel, or a task's own parallel()).
using ParallelRun = std::function<void(int count, const std::function<void(int index)> &body)>;

// The sizes of every file in `folder` and in all its subfolders, added up:
// hidden ones too, links followed as the listing follows them. Each folder
// (by device and inode) is read at most once, so a link back to an ancestor
// ends there and a folder reached by two ways counts once. Folders that
// cannot be read add nothing. `workers` threads share the folders still to
// read; `parallel` gives them. Stops early, with what it has, once `cancel`
// is set. A missing folder gives 0.
qint64 GetFolderSize(platform::DirectoryReader &reader, const QString &folder, const std::atomic_bool &cancel,
                     int workers = 1, const ParallelRun &parallel = {});

} // namespace zelk
