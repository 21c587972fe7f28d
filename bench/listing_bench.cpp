// How long a user waits for a folder, each figure side by side with its
// reference in the same run (contenders interleaved round by round; medians
// with their spread):
//
//   listing_bench [--rounds N]        100,000 and 10,000 entries on the local disk:
//                                     ShowFolder (read, sort, rows ready), the
//                                     listing alone, a re-listing in place,
//                                     against a bare one-thread getdents+statx
//                                     loop and `ls -lU`; memory per entry
//   listing_bench --slow [--rounds N] 10,000 entries on a slow file system (FUSE,
//                                     1 ms a request, made by the benchmark):
//                                     ShowFolder against `ls -lU` and a one-thread read
//   listing_bench --million           1,000,000 entries against 100,000: rows
//                                     ready, then header clicks sorting by each
//                                     column, with the longest gap of a 10 ms
//                                     timer on the window's thread throughout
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
//
// The comparisons on the local disk and on the slow file system are in
// listing_bench_compare.cpp, the million entries and the churn in
// listing_bench_large.cpp, the screen reader's in listing_bench_accessible.cpp.

#include "ListingBench.h"

#include "core/listing/Listing.h"
#include "core/platform/Allocator.h"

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

// Waits, without spinning, until the window's listing is in.
void waitForListing(zelk::TForm1 &form)
{
    while (form.isListing()) {
        QEventLoop loop;
        QObject::connect(&form, &zelk::TForm1::folderShown, &loop, &QEventLoop::quit);
        QTimer::singleShot(200, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

void waitForSort(zelk::TForm1 &form)
{
    while (form.isSorting()) {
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
    if (argc >= 2 && std::strcmp(argv[1], "--slow") == 0)
        return slowComparison(roundsFrom(argc, argv, 3));
    if (argc >= 2 && std::strcmp(argv[1], "--million") == 0)
        return millionComparison(roundsFrom(argc, argv, 3));
    if (argc >= 2 && std::strcmp(argv[1], "--accessible") == 0)
        return accessibleComparison(roundsFrom(argc, argv, 11));
    if (argc >= 2 && std::strcmp(argv[1], "--churn") == 0)
        return churnBench(argc >= 3 ? std::atof(argv[2]) : 20.0, argc >= 4 ? std::max(1, std::atoi(argv[3])) : 1);
    return localComparison(roundsFrom(argc, argv, 11));
}
