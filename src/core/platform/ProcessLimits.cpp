#include "core/platform/ProcessLimits.h"

#include <sched.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

namespace zelk::platform {

namespace {

// The kernel's ceiling on a descriptor table (fs.nr_open); 0 when unknown.
rlim_t descriptorCeiling()
{
    const int fd = ::open("/proc/sys/fs/nr_open", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[32] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    return rlim_t(std::strtoull(text, nullptr, 10));
}

} // namespace

bool raiseDescriptorLimit()
{
    struct rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    if (limit.rlim_cur == limit.rlim_max)
        return true;
    const rlim_t soft = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) == 0)
        return true;
    // An unlimited hard limit is more than a descriptor table can hold: the
    // kernel takes no soft limit above its own ceiling.
    const rlim_t ceiling = descriptorCeiling();
    if (ceiling <= soft || ceiling >= limit.rlim_max)
        return false;
    limit.rlim_cur = ceiling;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

int usableCores()
{
    // A mask big enough for any machine this runs on; the kernel refuses a
    // smaller one with EINVAL on machines with more possible CPUs.
    for (int cpus = 1024; cpus <= 65536; cpus *= 4) {
        cpu_set_t *set = CPU_ALLOC(cpus);
        if (!set)
            break;
        const size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set);
        const int rc = ::sched_getaffinity(0, size, set);
        const int count = rc == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (rc == 0)
            return count > 0 ? count : 1;
        if (errno != EINVAL)
            break;
    }
    return std::max(1, int(std::thread::hardware_concurrency()));
}

} // namespace zelk::platform
