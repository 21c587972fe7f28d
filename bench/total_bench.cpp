// The folder total side by side with `du -sb` in the same run, on a tree of
// 200,000 files in 20,000 folders (100 x 200 folders, 10 files each) with a
// warm cache: medians of alternating runs and their ratio. Checks that the
// total equals the sum of `find DIR -type f -printf '%s\n'`, and measures the
// peak memory a count adds for that tree and for one of 2,000 folders.
//
//   total_bench [WORK_FOLDER]     default $TMPDIR or /tmp; the trees are kept
//                                 there (zelk-total-bench/) for the next run
//   RUNS=N                        runs of each side (default 7, at least 5)
//   total_bench --memory FOLDER   the peak memory one count of FOLDER adds, in KB
//
// The files are sparse: their lengths vary, they take no blocks. The
// machine should be otherwise idle; its load is printed with the figures.
#include "core/fileops/FolderTotal.h"
#include "core/platform/DirectoryReader.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// The tree: `tops` folders of `perTop` folders, `files` files in each of
// those. A marker file says it was made completely.
bool makeTree(const std::string &root, int tops, int perTop, int files)
{
    const std::string done = root + "/.complete";
    if (access(done.c_str(), F_OK) == 0)
        return true;
    if (access(root.c_str(), F_OK) == 0) {
        fprintf(stderr, "%s is there but incomplete; remove it first\n", root.c_str());
        return false;
    }
    if (mkdir(root.c_str(), 0755) != 0)
        return false;
    unsigned seed = 12345;
    for (int t = 0; t < tops; ++t) {
        char top[64];
        snprintf(top, sizeof top, "/d%03d", t);
        const std::string topPath = root + top;
        if (mkdir(topPath.c_str(), 0755) != 0)
            return false;
        for (int s = 0; s < perTop; ++s) {
            char sub[64];
            snprintf(sub, sizeof sub, "/e%03d", s);
            const std::string subPath = topPath + sub;
            if (mkdir(subPath.c_str(), 0755) != 0)
                return false;
            for (int f = 0; f < files; ++f) {
                char name[64];
                snprintf(name, sizeof name, "/file%02d.dat", f);
                const std::string filePath = subPath + name;
                const int fd = open(filePath.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
                if (fd < 0)
                    return false;
                seed = seed * 1103515245u + 12345u;
                const off_t size = off_t((seed >> 8) % (1u << 20)); // 0 .. 1 MiB, sparse
                const bool ok = ftruncate(fd, size) == 0;
                close(fd);
                if (!ok)
                    return false;
            }
        }
    }
    const int fd = open(done.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// Runs a program (no shell) and returns what it wrote to its output.
std::string runProgram(const std::vector<std::string> &args)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, size_t(n));
    }
    close(fds[0]);
    if (started == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
    }
    return out;
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

qint64 zelkTotal(const std::string &root, int workers)
{
    std::atomic_bool cancel{false};
    return zelk::GetFolderSize(*zelk::platform::systemDirectoryReader(), QString::fromStdString(root), cancel, workers);
}

qint64 duTotal(const std::string &root)
{
    return std::atoll(runProgram({"du", "-sb", root}).c_str());
}

qint64 findTotal(const std::string &root)
{
    const std::string out = runProgram({"find", root, "-type", "f", "-printf", "%s\n"});
    qint64 sum = 0;
    const char *p = out.c_str();
    while (*p) {
        char *end = nullptr;
        sum += std::strtoll(p, &end, 10);
        if (end == p)
            break;
        p = end;
        while (*p == '\n')
            ++p;
    }
    return sum;
}

long statusKb(const char *field)
{
    FILE *f = fopen("/proc/self/status", "re");
    if (!f)
        return -1;
    char line[256];
    long value = -1;
    const size_t len = strlen(field);
    while (fgets(line, sizeof line, f))
        if (!strncmp(line, field, len))
            value = atol(line + len + 1);
    fclose(f);
    return value;
}

// The peak memory a count adds: the peak is reset to the present size, then
// read again after the count.
long peakGrowthKb(const std::string &root, int workers)
{
    const int fd = open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd < 0 || write(fd, "5", 1) != 1)
        return -1;
    close(fd);
    const long before = statusKb("VmHWM:");
    zelkTotal(root, workers);
    return statusKb("VmHWM:") - before;
}

std::string loadAverage()
{
    FILE *f = fopen("/proc/loadavg", "re");
    char buf[128] = {};
    if (f) {
        if (!fgets(buf, sizeof buf, f))
            buf[0] = 0;
        fclose(f);
    }
    std::string s = buf;
    while (!s.empty() && s.back() == '\n')
        s.pop_back();
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    // A count in a process of its own, for its memory alone.
    if (argc == 3 && !strcmp(argv[1], "--memory")) {
        printf("%ld\n", peakGrowthKb(argv[2], 2));
        return 0;
    }
    const char *tmp = getenv("TMPDIR");
    const std::string work = std::string(argc > 1 ? argv[1] : (tmp && *tmp ? tmp : "/tmp")) + "/zelk-total-bench";
    const int runs = std::max(5, getenv("RUNS") ? atoi(getenv("RUNS")) : 7);
    mkdir(work.c_str(), 0755);
    const std::string big = work + "/tree-20000", small = work + "/tree-2000";
    printf("making (or reusing) the trees in %s ...\n", work.c_str());
    fflush(stdout);
    if (!makeTree(big, 100, 200, 10) || !makeTree(small, 10, 200, 10)) {
        perror("making the tree");
        return 1;
    }

    // Warm the cache the same way for both sides.
    duTotal(big);
    zelkTotal(big, 2);
    duTotal(big);

    printf("load before: %s\n", loadAverage().c_str());
    std::vector<double> du, zelk2, zelk1;
    qint64 total = -1;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        duTotal(big);
        du.push_back(seconds(Clock::now() - t0));
        t0 = Clock::now();
        total = zelkTotal(big, 2);
        zelk2.push_back(seconds(Clock::now() - t0));
        t0 = Clock::now();
        zelkTotal(big, 1);
        zelk1.push_back(seconds(Clock::now() - t0));
    }
    printf("load after:  %s\n", loadAverage().c_str());

    const qint64 byFind = findTotal(big);
    const qint64 byDu = duTotal(big);
    const double ratio = median(zelk2) / median(du);
    printf("tree: 200,000 files in 20,000 folders (+ the top 101), warm cache, %d runs each, medians\n", runs);
    printf("  du -sb                       %8.1f ms\n", median(du) * 1000);
    printf("  GetFolderSize, 2 workers     %8.1f ms   ratio %.3f (goal <= 0.55) %s\n", median(zelk2) * 1000, ratio,
           ratio <= 0.55 ? "ok" : "OVER");
    printf("  GetFolderSize, 1 worker      %8.1f ms   ratio %.3f\n", median(zelk1) * 1000, median(zelk1) / median(du));
    printf("totals: GetFolderSize %lld, sum of find -type f -printf %%s %lld: %s (du -sb %lld counts the folders' "
           "own sizes too)\n",
           (long long)total, (long long)byFind, total == byFind ? "equal" : "DIFFERENT", (long long)byDu);

    const long memSmall = atol(runProgram({"/proc/self/exe", "--memory", small}).c_str());
    const long memBig = atol(runProgram({"/proc/self/exe", "--memory", big}).c_str());
    printf("peak memory a count adds: 2,000 folders %ld KB, 20,000 folders %ld KB\n", memSmall, memBig);
    return total == byFind ? 0 : 1;
}
