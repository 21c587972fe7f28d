// The listing side by side with its references: on the local disk, and on
// a slow file system the benchmark mounts (see listing_bench.cpp).
#include "ListingBench.h"

#include "core/platform/FileNames.h"

#include <QCoreApplication>

#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

namespace listingbench {

// Times every contender on both folder sizes, once for each core count. The strings given to
// printRuns and printRatio repeat the contender labels, so a label must be changed in all three
// places together.
int localComparison(int rounds, const std::vector<int> &coreCounts)
{
    printWhatRuns();
    // Both folders are asked for before the core counts start to vary, so the work of making them
    // does not fall under a particular count.
    for (int count : {100000, 10000})
        folderOf(count);
    onEachCoreCount(coreCounts, [&](const char *) {
        for (int count : {100000, 10000}) {
            const std::string dir = folderOf(count);
            const QString folder = QString::fromStdString(dir);
            // Worked out inside the callback, so it is asked again for each core count. The number
            // becomes part of the label in same, which is why that label is a variable and the
            // others are literals.
            const int threads = statThreadsFor(dir);
            const std::string same = "bare loop, " + std::to_string(threads) + " threads";
            // A re-listing in place after ten files changed size.
            std::vector<std::string> changed;
            // Lives outside the lambda so that it grows from round to round: the first call cuts
            // the files to 2 bytes, the second to 3, and so on. With a fixed size, the second
            // round would find nothing changed.
            off_t size = 1;
            const auto relist = [&] {
                zelk::TForm1 &form = benchForm();
                // The other contenders share this form and may have left it on another folder.
                // That extra showing stays out of the result, because only the last showAndWait is
                // returned.
                if (form.BasePath != folder)
                    showAndWait(form, folder);
                // Filled once, from the first ten rows that are not folders, so each round touches
                // the same files. The paths are plain concatenations and rely on dir ending in a
                // slash.
                if (changed.empty())
                    for (const zelk::TFileRec &rec : form.FileList)
                        if (!rec.isDir && changed.size() < 10)
                            changed.push_back(dir + zelk::platform::encodeFileName(rec.name).toStdString());
                ++size;
                for (const std::string &f : changed)
                    if (truncate(f.c_str(), size) != 0)
                        std::perror("truncate");
                // The truncations are done by now, so the returned time covers the listing alone.
                return showAndWait(form, folder);
            };
            bareLoop(dir); // warm the caches for everybody
            const std::vector<Contender> contenders = {
                {"bare loop, one thread", [&] { return bareLoop(dir); }},
                {same, [&] { return bareLoopThreads(dir, threads); }},
                {"ShowFolder", [&] { return freshShow(dir); }},
                {"listFolder alone", [&] { return listOnly(*zelk::platform::systemDirectoryReader(), dir); }},
                {"ls -lU", [&] { return lsLU(dir); }},
                {"re-listing in place, 10 changed", relist},
            };
            std::printf("\n%d entries on the local disk, %d rounds, %d threads for the stat pass:\n", count, rounds,
                        threads);
            const Runs runs = interleave(contenders, rounds);
            printRuns(runs,
                      {"bare loop, one thread", same, "ShowFolder", "listFolder alone", "ls -lU",
                       "re-listing in place, 10 changed"});
            // The goals hold for 100,000 entries only; the smaller folder gets its ratios printed
            // without one.
            const bool big = count == 100000;
            printRatio(runs, "listFolder alone", same, big ? "<= 1.05x" : nullptr);
            printRatio(runs, "ShowFolder", same, big ? "<= 1.2x" : nullptr);
            printRatio(runs, "listFolder alone", "bare loop, one thread");
            printRatio(runs, "ShowFolder", "bare loop, one thread");
            printRatio(runs, same, "bare loop, one thread");
            printRatio(runs, "ls -lU", same);
            printRatio(runs, "re-listing in place, 10 changed", "ShowFolder", big ? "<= 1.0x" : nullptr);
            printListingMemory(dir, big ? "<= 200" : "-");
        }
    });
    return 0;
}

namespace {

// --- the slow file system ---

bool isFuse(const std::string &path)
{
    // A failing statfs counts as not mounted, which lets mountSlow poll with this. The cast makes
    // the comparison independent of the width and sign of f_type.
    struct statfs fs = {};
    return statfs(path.c_str(), &fs) == 0 && quint32(fs.f_type) == 0x65735546u;
}

// Mounts the slow file system over `backing` at a fresh mount point;
// returns the server's pid (-1 when it cannot be mounted).
pid_t mountSlow(const std::string &slowfs, const std::string &backing, const std::string &mount)
{
    mkdir(mount.c_str(), 0755);
    const pid_t server = spawn({slowfs, backing, mount}, false);
    // Waits up to 500 times 10 ms, about 5 s, for the mount to appear, and stops early when the
    // server could not be started.
    for (int i = 0; i < 500 && server > 0 && !isFuse(mount); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The server runs but the mount never came: it is ended and reaped here, because the caller
    // gets only -1 and could no longer do it.
    if (server > 0 && !isFuse(mount)) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        return -1;
    }
    return server;
}

// Needs the pid of a mount that succeeded. Passing on the -1 of mountSlow would make kill signal
// every process this user may signal, so callers test for it first.
void unmountSlow(pid_t server)
{
    // Away from the mount before it goes.
    showAndWait(benchForm(), QString::fromStdString(folderOf(1)));
    // Waiting for the server to exit keeps the next mount from starting while this one is still
    // ending.
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
}

} // namespace

// Measures two things: the first listing on a fresh mount, once per contender, and then repeated
// listings on one mount they all share. Returns 1 when slowfs is missing or a mount fails.
int slowComparison(int rounds)
{
    printWhatRuns();
    const std::string slowfs = QCoreApplication::applicationDirPath().toStdString() + "/slowfs";
    if (access(slowfs.c_str(), X_OK) != 0) {
        std::printf("slowfs was not built (libfuse3-dev missing?): nothing to compare\n");
        return 1;
    }
    const std::string backing = folderOf(10000);

    // The first listing after the mount: the kernel knows none of the names.
    std::printf("\n10000 entries on a FUSE file system answering each request after 1 ms, first listing after "
                "the mount (one of each, each on a fresh mount):\n");
    for (const char *which : {"ShowFolder", "ls -lU"}) {
        // The first letter gives each contender its own mount point, cold-S and cold-l. On a
        // shared mount the second would profit from names the first had already made the kernel
        // look up.
        const std::string mount = g_root->path().toStdString() + "/cold-" + which[0];
        const pid_t server = mountSlow(slowfs, backing, mount);
        if (server < 0) {
            std::printf("could not mount the slow file system (no /dev/fuse, or no right to mount)\n");
            return 1;
        }
        const double ms = which[0] == 'S' ? freshShow(mount + "/") : lsLU(mount + "/");
        std::printf("  %-34s %9.1f ms\n", which, ms);
        unmountSlow(server);
    }

    const std::string mount = g_root->path().toStdString() + "/slow";
    const pid_t server = mountSlow(slowfs, backing, mount);
    if (server < 0)
        return 1;
    const std::string dir = mount + "/";
    const QString folder = QString::fromStdString(dir);
    bareLoop(dir); // every name known to the kernel, for every contender
    std::printf("\nthe same folder listed again, %d rounds, %d requests in flight for the stat pass:\n", rounds,
                zelk::platform::statWorkersFor(folder));
    // Made once and used by all rounds; the contender holds it by reference, so it has to outlive
    // the interleave call.
    const auto oneThread = zelk::platform::makeSystemDirectoryReader({1, {}});
    const std::vector<Contender> contenders = {
        {"ShowFolder", [&] { return freshShow(dir); }},
        {"ls -lU", [&] { return lsLU(dir); }},
        {"listFolder on one thread", [&] { return listOnly(*oneThread, dir); }},
    };
    const Runs runs = interleave(contenders, rounds);
    printRuns(runs, {"ShowFolder", "ls -lU", "listFolder on one thread"});
    // The reference comes first here and the goal is a lower bound, the other way round from the
    // local comparison: a larger ratio is better for ShowFolder.
    printRatio(runs, "ls -lU", "ShowFolder", ">= 8x");
    printRatio(runs, "listFolder on one thread", "ShowFolder");
    unmountSlow(server);
    return 0;
}

} // namespace listingbench
