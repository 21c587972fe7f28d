#include "core/platform/Fd.h"

#include "core/platform/FileOpsSystem.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include <sched.h>
#include <unistd.h>

namespace zelk::platform {

int Fd::reset()
{
    int r = 0;
    if (m_fd >= 0) {
        if (m_sys)
            r = m_sys->close(m_fd);
        else if (::close(m_fd) != 0)
            r = -errno;
    }
    m_fd = -1;
    return r;
}

bool keepOwnDescriptors(std::initializer_list<int> keep)
{
    if (::unshare(CLONE_FILES) != 0)
        return false;
    // The copy would hold every descriptor of the process open for as long
    // as this thread lives (one stuck on a hung share lives for ever): all
    // but the kept ones are closed in it, which closes nothing elsewhere.
    std::vector<unsigned> kept;
    for (const int fd : keep)
        if (fd > 2)
            kept.push_back(unsigned(fd));
    std::sort(kept.begin(), kept.end());
    unsigned from = 3;
    for (const unsigned fd : kept) {
        if (fd > from)
            ::close_range(from, fd - 1, 0);
        from = std::max(from, fd + 1);
    }
    ::close_range(from, UINT_MAX, 0);
    return true;
}

} // namespace zelk::platform
