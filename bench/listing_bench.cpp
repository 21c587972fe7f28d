// How long a user waits for a folder, each figure side by side with its
// reference in the same run (contenders interleaved round by round; medians
// with their spread). Every comparison but the slow file system's and the
// screen reader's runs twice: on all the machine's cores, then with the
// whole process limited to 2 of them (sched_setaffinity), so that one run
// shows both machines; --cores N runs it on N cores only (0: all).
//
//   listing_bench [--rounds N]        100,000 and 10,000 entries on the local disk:
//                                     ShowFolder (read, sort, rows ready), the
//                                     listing alone, a re-listing in place,
//                                     against two floors, bare getdents+statx
//                                     loops on one thread and on as many
//                                     threads as the listing's stat pass uses,
//                                     and `ls -lU`; memory per entry, counted
//                                     in a process of its own over every arena
//                                     of the allocator and the resident set
//   listing_bench --slow [--rounds N] 10,000 entries on a slow file system (FUSE,
//                                     1 ms a request, made by the benchmark):
//                                     ShowFolder against `ls -lU` and a one-thread read
//   listing_bench --million           1,000,000 entries against 100,000: rows
//                                     ready, re-listings in place and both
//                                     floors, memory per entry, then header
//                                     clicks sorting by each column, with the
//                                     longest gap of a 10 ms timer on the
//                                     window's thread throughout
//   listing_bench --churn [SECONDS [RUNS]]
//                                     1,000,000 entries shown while another
//                                     process creates and deletes files in the
//                                     folder at full speed: the longest timer
//                                     gap, and the time for the rows to equal
//                                     the folder once it stops; with RUNS, the
//                                     medians of that many runs
//   listing_bench --accessible [--rounds N]
//                                     100,000 entries: ShowFolder with a screen
//                                     reader listening against without one
//   listing_bench --make N DIR        make a folder of N entries at DIR
//   listing_bench --relist DIR N      one window re-listing DIR N times after
//                                     ten files changed size, and showing it
//                                     fresh as often: what a profiler compares
//
// The comparisons on the local disk and on the slow file system are in
// listing_bench_compare.cpp, the million entries and the churn in
// listing_bench_large.cpp, the screen reader's in listing_bench_accessible.cpp.

#include "BenchFloors.h"
#include "ListingBench.h"

#include "core/listing/Listing.h"
#include "core/platform/Allocator.h"
#include "core/platform/FileNames.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <memory>
#include <sched.h>
#include <thread>

extern char **environ;

namespace listingbench {

namespace {

const char *const kExtensions[] = {".txt", ".jpg", ".PNG", ".docx", ".pdf", ".mp3", ".cpp", ".h", "", ".tar.gz"};

} // namespace

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void waitForSort(zelk::TForm1 &form)
{
    while (form.folderView()->isSorting()) {
        QEventLoop loop;
        QObject::connect(&form, &zelk::TForm1::listSorted, &loop, &QEventLoop::quit);
        QTimer::singleShot(200, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

QTemporaryDir *g_root = nullptr;
std::string g_keep;

std::string rootPath()
{
    return g_keep.empty() ? g_root->path().toStdString() : g_keep;
}

// A folder of `count` entries: mostly files of varied names, sizes and
// extensions, one in fifty a folder. Made once per run.
std::string folderOf(int count)
{
    static std::map<int, std::string> made;
    if (auto it = made.find(count); it != made.end())
        return it->second;
    const std::string dir = rootPath() + "/n" + std::to_string(count) + "/";
    const std::string complete = rootPath() + "/n" + std::to_string(count) + ".complete";
    if (!g_keep.empty() && access(complete.c_str(), F_OK) == 0) {
        made[count] = dir;
        return dir;
    }
    mkdir(dir.c_str(), 0755);
    std::mt19937 rng{unsigned(count)};
    for (int i = 0; i < count; ++i) {
        char name[96];
        if (i % 50 == 0) {
            std::snprintf(name, sizeof name, "Folder %06d-%d", int(rng() % 1000000), i);
            mkdir((dir + name).c_str(), 0755);
            continue;
        }
        std::snprintf(name, sizeof name, "file_%u_%d%s", unsigned(rng() % 100000), i, kExtensions[i % 10]);
        const int fd = open((dir + name).c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0) {
            if (ftruncate(fd, off_t(rng() % 5000000)) != 0)
                std::perror("ftruncate");
            close(fd);
        }
    }
    made[count] = dir;
    if (!g_keep.empty())
        close(open(complete.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    return dir;
}

// The least work that reads every entry's size and time, on one thread:
// what a listing did before it spread the work.
double bareLoop(const std::string &dir)
{
    alignas(8) static char buf[1 << 16];
    const auto start = Clock::now();
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    long entries = 0;
    long long total = 0;
    for (;;) {
        const long n = syscall(SYS_getdents64, fd, buf, sizeof buf);
        if (n <= 0)
            break;
        for (long off = 0; off < n;) {
            auto *d = reinterpret_cast<struct dirent64 *>(buf + off);
            off += d->d_reclen;
            struct statx sx;
            if (statx(fd, d->d_name, 0, STATX_BASIC_STATS, &sx) == 0)
                total += sx.stx_size + sx.stx_mtime.tv_sec;
            ++entries;
        }
    }
    close(fd);
    const double ms = msSince(start);
    if (entries == 0 || total == 42)
        std::printf("?");
    return ms;
}

double bareLoopThreads(const std::string &dir, int threads)
{
    return benchfloors::bareLoopThreads(dir, threads);
}

int statThreadsFor(const std::string &dir)
{
    return zelk::platform::statWorkersFor(QString::fromStdString(dir));
}

namespace {

cpu_set_t startCores()
{
    static const cpu_set_t at = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        sched_getaffinity(0, sizeof set, &set);
        return set;
    }();
    return at;
}

} // namespace

int limitToCores(int cores)
{
    const cpu_set_t all = startCores();
    cpu_set_t set;
    CPU_ZERO(&set);
    if (cores <= 0) {
        set = all;
    } else {
        int taken = 0;
        for (int c = 0; c < CPU_SETSIZE && taken < cores; ++c)
            if (CPU_ISSET(c, &all)) {
                CPU_SET(c, &set);
                ++taken;
            }
    }
    // Every thread of the process: the window's, the task runner's, Qt's.
    if (DIR *tasks = opendir("/proc/self/task")) {
        while (const dirent *e = readdir(tasks))
            if (e->d_name[0] != '.')
                sched_setaffinity(pid_t(std::atoi(e->d_name)), sizeof set, &set);
        closedir(tasks);
    }
    sched_setaffinity(0, sizeof set, &set);
    return CPU_COUNT(&set);
}

std::vector<int> coreCountsFrom(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--cores") == 0)
            return {std::atoi(argv[i + 1])};
    return {0, 2};
}

void onEachCoreCount(const std::vector<int> &counts, const std::function<void(const char *)> &body)
{
    for (int cores : counts) {
        const int now = limitToCores(cores);
        char what[96];
        std::snprintf(what, sizeof what, "%s (%d cores)", cores <= 0 ? "all cores" : "limited", now);
        std::printf("\n===== %s =====\n", what);
        body(what);
    }
    limitToCores(0);
}

namespace {

size_t residentBytes()
{
    long pages = 0, resident = 0;
    if (std::FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return size_t(resident) * size_t(sysconf(_SC_PAGESIZE));
}

// Allocator arenas: the main one and one per thread that allocated, as
// malloc_info lists them.
int arenaCount()
{
    char *text = nullptr;
    size_t length = 0;
    std::FILE *f = open_memstream(&text, &length);
    if (!f)
        return -1;
    malloc_info(0, f);
    std::fclose(f);
    int n = 0;
    for (const char *at = text; (at = std::strstr(at, "<heap nr=")); ++at)
        ++n;
    std::free(text);
    return n;
}

size_t heapInUse();

} // namespace

// In a fresh process: one listing, nothing else running, the records kept
// while counted. mallinfo2 adds up every arena (the worker threads' too).
int memoryHelper(const std::string &dir)
{
    const auto reader = zelk::platform::systemDirectoryReader();
    const zelk::ListingRequest request{QString::fromStdString(dir), QStringLiteral("*.*"), 511, true};
    std::atomic_bool cancel{false};
    {
        // The reader's first use sets up what every listing shares.
        zelk::ListingResult warm =
            zelk::listFolder(*reader, {QString::fromStdString(folderOf(1)), QStringLiteral("*.*"), 511, true}, cancel);
    }
    const size_t heapBefore = heapInUse();
    const size_t rssBefore = residentBytes();
    zelk::ListingResult result = zelk::listFolder(*reader, request, cancel);
    const size_t heapAfter = heapInUse();
    const size_t rssAfter = residentBytes();
    const size_t n = std::max<size_t>(1, result.files.size());
    std::printf("%zu %zu %zu %d\n", result.files.size(), (heapAfter - heapBefore) / n,
                rssAfter > rssBefore ? (rssAfter - rssBefore) / n : 0, arenaCount());
    return 0;
}

void printListingMemory(const std::string &dir, const char *goal)
{
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    const std::string out = rootPath() + "/memory.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> args = {self, "--memory-helper", dir};
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        waitpid(pid, nullptr, 0);
    posix_spawn_file_actions_destroy(&actions);
    size_t entries = 0, heap = 0, rss = 0;
    int arenas = 0;
    std::FILE *f = std::fopen(out.c_str(), "r");
    const bool ok = f && std::fscanf(f, "%zu %zu %zu %d", &entries, &heap, &rss, &arenas) == 4;
    if (f)
        std::fclose(f);
    if (!ok) {
        std::printf("  memory per entry: the helper gave no answer\n");
        return;
    }
    std::printf("  memory per entry of the listing (%zu entries, fresh process): every arena %zu bytes (%d arenas), "
                "resident set %zu bytes   goal: %s\n",
                entries, heap, arenas, rss, goal);
}

// Starts a program with arguments, no shell; returns its pid or -1.
pid_t spawn(const std::vector<std::string> &args, bool quiet)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

double lsLU(const std::string &dir)
{
    const auto start = Clock::now();
    const pid_t pid = spawn({"ls", "-lU", dir}, true);
    int status = 0;
    if (pid > 0)
        waitpid(pid, &status, 0);
    return msSince(start);
}

namespace {

// Bytes the program has allocated: from the heaps, and as mappings of their
// own (the allocator maps large blocks, such as a long list's array, apart).
size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

} // namespace

double listOnly(zelk::platform::DirectoryReader &reader, const std::string &dir, size_t *bytesPerEntry)
{
    const zelk::ListingRequest request{QString::fromStdString(dir), QStringLiteral("*.*"), 511, true};
    std::atomic_bool cancel{false};
    const size_t before = heapInUse();
    const auto start = Clock::now();
    zelk::ListingResult result = zelk::listFolder(reader, request, cancel);
    const double ms = msSince(start);
    if (bytesPerEntry && !result.files.empty())
        *bytesPerEntry = (heapInUse() - before) / result.files.size();
    return ms;
}

zelk::TForm1 &benchForm()
{
    static zelk::TForm1 *form = [] {
        auto *f = new zelk::TForm1(QCoreApplication::applicationFilePath());
        f->show();
        waitForListing(*f);
        return f;
    }();
    return *form;
}

// From the call until the rows are ready and drawn.
double showAndWait(zelk::TForm1 &form, const QString &dir, Gap *gap)
{
    TickProbe probe;
    probe.start();
    const auto start = Clock::now();
    form.ShowFolder(dir, QStringLiteral("*.*"));
    waitForListing(form);
    QCoreApplication::processEvents(); // rows laid out and drawn
    const double ms = msSince(start);
    const double wall = probe.stop();
    if (gap)
        gap->add(probe, wall);
    return ms;
}

// A fresh ShowFolder: the folder comes after another one.
double freshShow(const std::string &dir, Gap *gap)
{
    zelk::TForm1 &form = benchForm();
    showAndWait(form, QString::fromStdString(folderOf(1)));
    const double ms = showAndWait(form, QString::fromStdString(dir), gap);
    if (form.FileList.empty())
        std::printf("listing of %s came back empty\n", dir.c_str());
    return ms;
}

int roundsFrom(int argc, char **argv, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0)
            return std::max(1, std::atoi(argv[i + 1]));
    return fallback;
}

void printWhatRuns()
{
    double load[3] = {};
    if (getloadavg(load, 3) == 3)
        std::printf("(load average at start %.2f %.2f %.2f on %u cores)\n", load[0], load[1], load[2],
                    std::thread::hardware_concurrency());
}

} // namespace listingbench

using namespace listingbench;

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--churn-helper") == 0)
        return churnHelper(argv[2], std::atof(argv[3]));
    if (argc == 3 && std::strcmp(argv[1], "--memory-helper") == 0) {
        zelk::platform::tuneAllocator();
        QCoreApplication app(argc, argv);
        QTemporaryDir root(QDir::tempPath() + QStringLiteral("/zelk-bench-XXXXXX"));
        g_root = &root;
        return memoryHelper(argv[2]);
    }

    // As the program does.
    zelk::platform::tuneAllocator();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/zelk-bench-XXXXXX"));
    g_root = &root;
    g_keep = qEnvironmentVariable("ZELK_BENCH_FOLDERS").toStdString();
    setvbuf(stdout, nullptr, _IOLBF, 0);

    if (argc == 4 && std::strcmp(argv[1], "--make") == 0) {
        // A lasting folder of N entries at the given place, for tracing.
        const std::string made = folderOf(std::atoi(argv[2]));
        const std::string target = argv[3];
        return std::rename(made.c_str(), target.c_str()) == 0 ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--show") == 0) {
        // One window showing one folder, nothing else: what strace counts.
        zelk::TForm1 form(QCoreApplication::applicationFilePath());
        waitForListing(form);
        form.ShowFolder(QString::fromLocal8Bit(argv[2]) + u'/', QStringLiteral("*.*"));
        waitForListing(form);
        std::printf("%zu entries shown\n", form.FileList.size());
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--relist") == 0) {
        // One window listing one folder again and again after ten files
        // changed size, then as fresh: what a profiler compares.
        const std::string dir = std::string(argv[2]) + '/';
        const int times = std::max(1, std::atoi(argv[3]));
        zelk::TForm1 &form = benchForm();
        std::vector<double> relisted, fresh;
        std::vector<std::string> changed;
        for (int i = 0; i < times; ++i) {
            showAndWait(form, QString::fromStdString(dir));
            if (changed.empty())
                for (const zelk::TFileRec &rec : form.FileList)
                    if (!rec.isDir && changed.size() < 10)
                        changed.push_back(dir + zelk::platform::encodeFileName(rec.name).toStdString());
            for (const std::string &f : changed)
                if (truncate(f.c_str(), off_t(i + 1)) != 0)
                    std::perror("truncate");
            relisted.push_back(showAndWait(form, QString::fromStdString(dir)));
            fresh.push_back(freshShow(dir));
        }
        std::printf("re-listing median %.1f ms, fresh median %.1f ms\n", spreadOf(relisted).median,
                    spreadOf(fresh).median);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--slow") == 0)
        return slowComparison(roundsFrom(argc, argv, 3));
    if (argc >= 2 && std::strcmp(argv[1], "--million") == 0)
        return millionComparison(roundsFrom(argc, argv, 3), coreCountsFrom(argc, argv));
    if (argc >= 2 && std::strcmp(argv[1], "--accessible") == 0)
        return accessibleComparison(roundsFrom(argc, argv, 11));
    if (argc >= 2 && std::strcmp(argv[1], "--churn") == 0)
        return churnBench(argc >= 3 ? std::atof(argv[2]) : 20.0, argc >= 4 ? std::max(1, std::atoi(argv[3])) : 1,
                          coreCountsFrom(argc, argv));
    return localComparison(roundsFrom(argc, argv, 11), coreCountsFrom(argc, argv));
}
