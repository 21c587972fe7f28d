/*
 * Closes a descriptor by the route it came from; forgetting it afterwards makes a second reset do
 * nothing.
 */
#include "core/platform/Fd.h"

#include "core/platform/FileOpsSystem.h"

#include <cerrno>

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

} // namespace zelk::platform
