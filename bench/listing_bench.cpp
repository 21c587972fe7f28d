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
//   listing_bench --churn [SECONDS]   1,000,000 entries shown while another
//                                     process creates and deletes files in the
//                                     folder at full speed: the longest timer
//                                     gap, and the time for the rows to equal
//                                     the folder once it stops
//   listing_bench --make N DIR        make a folder of N entries at DIR
//   listing_bench --show DIR          show DIR once in a window (for strace)
#include "BenchStats.h"
#include "ui/app/TForm1.h"
#include "ui/listing/FileListView.h"
#include "core/listing/Listing.h"
#include "core/listing/Sorting.h"
#include "core/platform/DirectoryReader.h"
#include "core/platform/FileNames.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <thread>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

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

const char *const kExtensions[] = {".txt", ".jpg", ".PNG", ".docx", ".pdf", ".mp3", ".cpp", ".h", "", ".tar.gz"};

QTemporaryDir *g_root = nullptr;
// ZELK_BENCH_FOLDERS names a folder where the test folders stay between
// runs (making a million files takes a while); otherwise they go with the run.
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

double listOnly(zelk::platform::DirectoryReader &reader, const std::string &dir, size_t *bytesPerEntry = nullptr)
{
    const zelk::ListingRequest request{QString::fromStdString(dir), QStringLiteral("*.*"), 511, true};
    std::atomic_bool cancel{false};
    const size_t before = mallinfo2().uordblks;
    const auto start = Clock::now();
    zelk::ListingResult result = zelk::listFolder(reader, request, cancel);
    const double ms = msSince(start);
    if (bytesPerEntry && !result.files.empty())
        *bytesPerEntry = (mallinfo2().uordblks - before) / result.files.size();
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

struct Gap {
    double wall = 0, cpu = 0; // longest timer gap, and the window's own CPU time in its longest stretch
    void add(const TickProbe &probe, double wallGap)
    {
        wall = std::max(wall, wallGap);
        cpu = std::max(cpu, probe.stoppedCpu());
    }
};

// From the call until the rows are ready and drawn.
double showAndWait(zelk::TForm1 &form, const QString &dir, Gap *gap = nullptr)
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
double freshShow(const std::string &dir, Gap *gap = nullptr)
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

int localComparison(int rounds)
{
    printWhatRuns();
    for (int count : {100000, 10000}) {
        const std::string dir = folderOf(count);
        const QString folder = QString::fromStdString(dir);
        // A re-listing in place after ten files changed size.
        std::vector<std::string> changed;
        off_t size = 1;
        const auto relist = [&] {
            zelk::TForm1 &form = benchForm();
            if (form.BasePath != folder)
                showAndWait(form, folder);
            if (changed.empty())
                for (const zelk::TFileRec &rec : form.FileList)
                    if (!rec.isDir && changed.size() < 10)
                        changed.push_back(dir + zelk::platform::encodeFileName(rec.name).toStdString());
            ++size;
            for (const std::string &f : changed)
                if (truncate(f.c_str(), size) != 0)
                    std::perror("truncate");
            return showAndWait(form, folder);
        };
        bareLoop(dir); // warm the caches for everybody
        const std::vector<Contender> contenders = {
            {"bare getdents+statx, one thread", [&] { return bareLoop(dir); }},
            {"ShowFolder", [&] { return freshShow(dir); }},
            {"listFolder alone", [&] { return listOnly(*zelk::platform::systemDirectoryReader(), dir); }},
            {"ls -lU", [&] { return lsLU(dir); }},
            {"re-listing in place, 10 changed", relist},
        };
        std::printf("\n%d entries on the local disk, %d rounds, %d workers for the stat pass:\n", count, rounds,
                    zelk::platform::statWorkersFor(folder));
        const Runs runs = interleave(contenders, rounds);
        printRuns(runs, {"bare getdents+statx, one thread", "ShowFolder", "listFolder alone", "ls -lU",
                         "re-listing in place, 10 changed"});
        printRatio(runs, "ShowFolder", "bare getdents+statx, one thread", count == 100000 ? "<= 1.0x" : nullptr);
        printRatio(runs, "listFolder alone", "bare getdents+statx, one thread");
        printRatio(runs, "ls -lU", "bare getdents+statx, one thread");
        printRatio(runs, "re-listing in place, 10 changed", "ShowFolder");
        size_t bytes = 0;
        listOnly(*zelk::platform::systemDirectoryReader(), dir, &bytes);
        std::printf("  memory per entry of the listing: %zu bytes (goal <= 250)\n", bytes);
    }
    return 0;
}

// --- the slow file system ---

bool isFuse(const std::string &path)
{
    struct statfs fs {};
    return statfs(path.c_str(), &fs) == 0 && quint32(fs.f_type) == 0x65735546u;
}

// Mounts the slow file system over `backing` at a fresh mount point;
// returns the server's pid (-1 when it cannot be mounted).
pid_t mountSlow(const std::string &slowfs, const std::string &backing, const std::string &mount)
{
    mkdir(mount.c_str(), 0755);
    const pid_t server = spawn({slowfs, backing, mount}, false);
    for (int i = 0; i < 500 && server > 0 && !isFuse(mount); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (server > 0 && !isFuse(mount)) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        return -1;
    }
    return server;
}

void unmountSlow(pid_t server)
{
    // Away from the mount before it goes.
    showAndWait(benchForm(), QString::fromStdString(folderOf(1)));
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
}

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
    const auto oneThread = zelk::platform::makeSystemDirectoryReader({1, {}});
    const std::vector<Contender> contenders = {
        {"ShowFolder", [&] { return freshShow(dir); }},
        {"ls -lU", [&] { return lsLU(dir); }},
        {"listFolder on one thread", [&] { return listOnly(*oneThread, dir); }},
    };
    const Runs runs = interleave(contenders, rounds);
    printRuns(runs, {"ShowFolder", "ls -lU", "listFolder on one thread"});
    printRatio(runs, "ls -lU", "ShowFolder", ">= 8x");
    printRatio(runs, "listFolder on one thread", "ShowFolder");
    unmountSlow(server);
    return 0;
}

// --- a million entries ---

struct SortRun {
    double ms = 0;
    Gap gap;
};

SortRun clickHeader(zelk::TForm1 &form, int column)
{
    TickProbe probe;
    probe.start();
    const auto start = Clock::now();
    form.ListView1ColumnClick(column);
    waitForSort(form);
    QCoreApplication::processEvents();
    SortRun r;
    r.ms = msSince(start);
    r.gap.add(probe, probe.stop());
    return r;
}

int millionComparison(int rounds)
{
    printWhatRuns();
    std::printf("\nmaking the folders (1,000,000 and 100,000 entries)...\n");
    const std::string big = folderOf(1000000);
    const std::string small = folderOf(100000);
    bareLoop(big);
    bareLoop(small);
    Gap gapBig, gapSmall;
    const std::vector<Contender> contenders = {
        {"ShowFolder 1,000,000", [&] { return freshShow(big, &gapBig); }},
        {"ShowFolder 100,000", [&] { return freshShow(small, &gapSmall); }},
        {"bare loop 1,000,000", [&] { return bareLoop(big); }},
        {"bare loop 100,000", [&] { return bareLoop(small); }},
    };
    std::printf("rows ready, %d rounds:\n", rounds);
    const Runs runs = interleave(contenders, rounds);
    printRuns(runs, {"ShowFolder 1,000,000", "ShowFolder 100,000", "bare loop 1,000,000", "bare loop 100,000"});
    printRatio(runs, "ShowFolder 1,000,000", "ShowFolder 100,000", "<= 11x");
    printRatio(runs, "bare loop 1,000,000", "bare loop 100,000");
    std::printf("  longest gap of a 10 ms timer while showing: 1,000,000 %.0f ms (window's own CPU in it %.0f ms), "
                "100,000 %.0f ms (%.0f ms)\n",
                gapBig.wall, gapBig.cpu, gapSmall.wall, gapSmall.cpu);

    zelk::TForm1 &form = benchForm();
    showAndWait(form, QString::fromStdString(big));
    std::printf("\nheader clicks on 1,000,000 rows (each column twice: both directions):\n");
    const char *const names[] = {"name", "kind", "size", "date"};
    Gap worst;
    for (int column : {0, 1, 2, 3}) {
        for (int twice = 0; twice < 2; ++twice) {
            const SortRun r = clickHeader(form, column);
            worst.wall = std::max(worst.wall, r.gap.wall);
            worst.cpu = std::max(worst.cpu, r.gap.cpu);
            std::printf("  by %-4s (SortNo %2d): order on screen after %7.1f ms, longest timer gap %5.1f ms "
                        "(window's own CPU in it %5.1f ms)\n",
                        names[column], form.SortNo, r.ms, r.gap.wall, r.gap.cpu);
        }
    }
    std::printf("  longest gap over all clicks: %.1f ms, window's own CPU in a gap at most %.1f ms (goal <= 100 ms)\n",
                worst.wall, worst.cpu);
    return 0;
}

// --- churn ---

// The helper process: creates and deletes files in DIR as fast as it can
// for SECONDS, keeping a window of the newest thousand.
int churnHelper(const std::string &dir, double seconds)
{
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    long n = 0, ops = 0;
    char name[64];
    while (Clock::now() < end) {
        for (int k = 0; k < 256; ++k, ++n) {
            std::snprintf(name, sizeof name, "%schurn_%ld", dir.c_str(), n);
            const int fd = open(name, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd >= 0)
                close(fd);
            if (n >= 1000) {
                std::snprintf(name, sizeof name, "%schurn_%ld", dir.c_str(), n - 1000);
                unlink(name);
            }
            ops += 2;
        }
    }
    for (long k = std::max(0L, n - 1000); k < n; ++k) {
        std::snprintf(name, sizeof name, "%schurn_%ld", dir.c_str(), k);
        unlink(name);
    }
    std::printf("  helper: %ld creations and deletions in %.0f s (%.0f a second)\n", ops, seconds, ops / seconds);
    std::fflush(stdout);
    return 0;
}

std::set<QString> namesIn(const std::string &dir)
{
    std::set<QString> names;
    DIR *d = opendir(dir.c_str());
    while (const dirent *e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
            names.insert(zelk::platform::decodeFileName(e->d_name, qsizetype(std::strlen(e->d_name))));
    }
    closedir(d);
    return names;
}

int churnBench(double seconds)
{
    printWhatRuns();
    std::printf("\nmaking the folder (1,000,000 entries)...\n");
    const std::string big = folderOf(1000000);
    bareLoop(big);
    zelk::TForm1 &form = benchForm();
    showAndWait(form, QString::fromStdString(big));
    std::printf("churn for %.0f s in the shown folder of %zu entries:\n", seconds, form.FileList.size());

    // The helper leaves the folder as it found it: what the rows must come
    // back to, read before the clock runs.
    const std::set<QString> wanted = namesIn(big);
    int listings = 0;
    QObject::connect(&form, &zelk::TForm1::folderShown, [&](bool) { ++listings; });
    TickProbe probe;
    probe.start();
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    const pid_t helper = spawn({self, "--churn-helper", big, std::to_string(seconds)}, false);
    int status = 0;
    // The window runs on while the helper works; nothing here blocks it.
    while (waitpid(helper, &status, WNOHANG) == 0) {
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const auto stopped = Clock::now();
    const double gapDuring = probe.worst();
    const double cpuDuring = probe.worstCpu();
    const int listingsDuring = listings;

    // Converged when the rows are the folder's entries. The full check
    // (a million names) runs only once the count is right and nothing is
    // pending, and outside the timer's watch: it is the benchmark's work,
    // not the window's.
    const auto settled = [&] {
        return !form.isListing() && !form.Timer1->isActive() && form.FileList.size() == wanted.size();
    };
    const auto equal = [&] {
        for (const zelk::TFileRec &rec : form.FileList)
            if (!wanted.count(rec.name))
                return false;
        return true;
    };
    double converged = -1, gapAll = 0, cpuAll = 0;
    while (msSince(stopped) < 120000) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
        if (!settled())
            continue;
        const double at = msSince(stopped);
        gapAll = std::max(gapAll, probe.stop());
        cpuAll = std::max(cpuAll, probe.stoppedCpu());
        if (equal()) {
            converged = at;
            break;
        }
        probe.start();
    }
    std::printf("  listings shown during the churn: %d\n", listingsDuring);
    std::printf("  longest gap of a 10 ms timer during the churn: %.1f ms (window's own CPU in it %.1f ms), "
                "until converged: %.1f ms (%.1f ms) (goal <= 100 ms)\n",
                gapDuring, cpuDuring, gapAll, cpuAll);
    if (converged >= 0)
        std::printf("  rows equal the folder %.0f ms after the churn stopped\n", converged);
    else
        std::printf("  rows NOT equal to the folder 120 s after the churn stopped\n");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--churn-helper") == 0)
        return churnHelper(argv[2], std::atof(argv[3]));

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
    if (argc >= 2 && std::strcmp(argv[1], "--churn") == 0)
        return churnBench(argc >= 3 ? std::atof(argv[2]) : 20.0);
    return localComparison(roundsFrom(argc, argv, 11));
}
