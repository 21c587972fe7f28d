#include "core/platform/FileRead.h"

#include "core/platform/FileNames.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelk::platform {

int openRegularFile(const QString &path)
{
    // Only an absolute path names a file: nothing is opened from the
    // process's current folder.
    if (!path.startsWith(u'/'))
        return -1;
    // Non-blocking, so that a FIFO given a picture's name does not hold
    // the open until someone writes to it.
    const int fd = ::open(encodeFileName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxBytes, const std::atomic_bool &cancel)
{
    const int fd = openRegularFile(path);
    if (fd < 0)
        return std::nullopt;
    QByteArray data;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        if (cancel.load(std::memory_order_relaxed)) {
            ok = false;
            break;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (data.size() + n > maxBytes) {
            ok = false;
            break;
        }
        data.append(buffer, n);
    }
    ::close(fd);
    if (!ok)
        return std::nullopt;
    return data;
}

} // namespace zelk::platform

namespace zelk::platform {

PathKind pathKind(const QString &path)
{
    struct stat st = {};
    if (!path.startsWith(u'/') || ::stat(encodeFileName(path).constData(), &st) != 0)
        return PathKind::Missing;
    return S_ISDIR(st.st_mode) ? PathKind::Folder : PathKind::Other;
}

} // namespace zelk::platform

#include <sys/resource.h>
#include <sys/syscall.h>

namespace zelk::platform {

void lowerThisThreadPriority()
{
    // On Linux a nice value belongs to the thread named by its id.
    const auto tid = id_t(::syscall(SYS_gettid));
    const int current = ::getpriority(PRIO_PROCESS, tid);
    ::setpriority(PRIO_PROCESS, tid, std::min(current + 10, 19));
}

} // namespace zelk::platform
