// Work split over threads counts the cores the process may run on, not the
// machine's: under taskset or a container's limit it starts no more threads
// than it can run.
#include "core/listing/Sorting.h"
#include "core/platform/ProcessLimits.h"
#include "core/platform/StatPass.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace {

// Runs `body` on a thread of its own held to the first `cores` cores the
// process has, so the test's own thread keeps its mask.
template<typename F>
void onCores(int cores, F body)
{
    std::thread t([&] {
        cpu_set_t mine;
        CPU_ZERO(&mine);
        ASSERT_EQ(::sched_getaffinity(0, sizeof mine, &mine), 0);
        cpu_set_t narrowed;
        CPU_ZERO(&narrowed);
        int taken = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
            if (CPU_ISSET(cpu, &mine)) {
                CPU_SET(cpu, &narrowed);
                ++taken;
            }
        }
        ASSERT_EQ(taken, cores);
        ASSERT_EQ(::sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
        body();
    });
    t.join();
}

} // namespace

TEST(UsableCores, FollowTheAffinityMask)
{
    const int all = zelk::platform::usableCores();
    ASSERT_GE(all, 1);
    EXPECT_LE(all, int(std::max(1u, std::thread::hardware_concurrency())));
    onCores(1, [] { EXPECT_EQ(zelk::platform::usableCores(), 1); });
    if (all >= 2)
        onCores(2, [] { EXPECT_EQ(zelk::platform::usableCores(), 2); });
}

TEST(UsableCores, TheSortStartsNoMoreThreadsThanCores)
{
    // A list long enough for a parallel sort.
    onCores(1, [] { EXPECT_EQ(zelk::sortThreads(10'000'000), 1); });
    if (zelk::platform::usableCores() >= 2)
        onCores(2, [] { EXPECT_EQ(zelk::sortThreads(10'000'000), 2); });
}

TEST(UsableCores, TheStatPassStartsNoMoreThreadsThanCores)
{
    const int dir = ::open("/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    onCores(1, [dir] { EXPECT_EQ(zelk::platform::workersForFolder(dir), 1); });
    if (zelk::platform::usableCores() >= 2)
        onCores(2, [dir] { EXPECT_LE(zelk::platform::workersForFolder(dir), 2); });
    ::close(dir);
}
