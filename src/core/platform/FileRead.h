#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <optional>

namespace zelk::platform {

// Opens a regular file for reading by its own bytes, so any name opens. A
// FIFO, device or folder is refused rather than waited on, and so is a path
// that is not absolute. -1 on failure; the caller closes the descriptor.
int openRegularFile(const QString &path);

// The whole content of a regular file of at most `maxBytes`; nothing when
// it cannot be read, is larger, or the read is cancelled.
std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxBytes, const std::atomic_bool &cancel);

} // namespace zelk::platform

namespace zelk::platform {

enum class PathKind { Missing, Folder, Other };
// What `path` names, following symbolic links; Missing for a path that is
// not absolute.
PathKind pathKind(const QString &path);

} // namespace zelk::platform

namespace zelk::platform {

// Lowers the calling thread's scheduling priority, so that background
// decoding yields to the window's thread on a busy machine.
void lowerThisThreadPriority();

} // namespace zelk::platform
