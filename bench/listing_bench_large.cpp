// A million entries: rows ready and header clicks against 100,000, and the
// shown folder under a storm of changes (see listing_bench.cpp).
#include "ListingBench.h"

#include "core/platform/FileNames.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

namespace listingbench {

namespace {

struct SortRun
{
    double ms = 0;
    Gap gap;
};

// Calls the column handler directly and waits for the sort. Pending events are then processed
// before the clock is read, so work the sort left in the event queue counts towards the time.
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

} // namespace

namespace {

// A re-listing in place of the shown folder after ten files changed size.
class Relisting
{
public:
    // Builds m_folder from m_dir, not from dir, which has been moved from by then. The path must
    // end in a slash, since file names are appended to it as they are.
    explicit Relisting(std::string dir) : m_dir(std::move(dir)), m_folder(QString::fromStdString(m_dir)) {}
    double operator()()
    {
        zelk::TForm1 &form = benchForm();
        // Makes sure the timed call at the end is a re-listing in place, even if another contender
        // has shown a different folder since. This first showing is not part of the returned time.
        if (form.BasePath != m_folder)
            showAndWait(form, m_folder);
        // Picked on the first call only, so later rounds change the same ten files. A folder with
        // fewer files simply gives a shorter list.
        if (m_changed.empty())
            for (const zelk::TFileRec &rec : form.FileList)
                if (!rec.isDir && m_changed.size() < 10)
                    m_changed.push_back(m_dir + zelk::platform::encodeFileName(rec.name).toStdString());
        // Each call uses a new size, 2 bytes and then 3, so the files differ from what the
        // previous call left.
        ++m_size;
        for (const std::string &f : m_changed)
            if (truncate(f.c_str(), m_size) != 0)
                std::perror("truncate");
        return showAndWait(form, m_folder);
    }

private:
    // Has to stay declared before m_folder: members are initialised in declaration order, and
    // m_folder is made from this one.
    std::string m_dir;
    QString m_folder;
    std::vector<std::string> m_changed;
    off_t m_size = 1;
};

} // namespace

int millionComparison(int rounds, const std::vector<int> &coreCounts)
{
    printWhatRuns();
    std::printf("\nmaking the folders (1,000,000 and 100,000 entries)...\n");
    const std::string big = folderOf(1000000);
    const std::string small = folderOf(100000);
    // Untimed passes over both folders, so that the first contender does not pay for cold caches.
    bareLoop(big);
    bareLoop(small);
    onEachCoreCount(coreCounts, [&](const char *) {
        const int threads = statThreadsFor(big);
        const std::string sameBig = "bare loop 1,000,000, " + std::to_string(threads) + " threads";
        const std::string sameSmall = "bare loop 100,000, " + std::to_string(threads) + " threads";
        // Declared per core count and handed to freshShow by pointer, so each collects the gaps of
        // all rounds at one count and starts empty at the next.
        Gap gapBig, gapSmall;
        // Captured by reference below, because each object has to keep its chosen files and
        // growing size between rounds.
        Relisting relistBig(big), relistSmall(small);
        const std::vector<Contender> contenders = {
            {"ShowFolder 1,000,000", [&] { return freshShow(big, &gapBig); }},
            {"ShowFolder 100,000", [&] { return freshShow(small, &gapSmall); }},
            {"re-listing 1,000,000, 10 changed", [&] { return relistBig(); }},
            {"re-listing 100,000, 10 changed", [&] { return relistSmall(); }},
            {"bare loop 1,000,000, one thread", [&] { return bareLoop(big); }},
            {"bare loop 100,000, one thread", [&] { return bareLoop(small); }},
            {sameBig, [&] { return bareLoopThreads(big, threads); }},
            {sameSmall, [&] { return bareLoopThreads(small, threads); }},
        };
        std::printf("rows ready, %d rounds, %d threads for the stat pass:\n", rounds, threads);
        const Runs runs = interleave(contenders, rounds);
        printRuns(runs,
                  {"ShowFolder 1,000,000", "ShowFolder 100,000", "re-listing 1,000,000, 10 changed",
                   "re-listing 100,000, 10 changed", "bare loop 1,000,000, one thread", "bare loop 100,000, one thread",
                   sameBig, sameSmall});
        // Ten times the entries may take at most 10.5 times as long, which is 5% more per entry:
        // if 100,000 rows take 100 ms, a million may take 1050 ms.
        printRatio(runs, "ShowFolder 1,000,000", "ShowFolder 100,000", "<= 10.5x");
        printRatio(runs, sameBig, sameSmall);
        printRatio(runs, "bare loop 1,000,000, one thread", "bare loop 100,000, one thread");
        printRatio(runs, "re-listing 1,000,000, 10 changed", "ShowFolder 1,000,000", "<= 1.0x");
        printRatio(runs, "re-listing 100,000, 10 changed", "ShowFolder 100,000", "<= 1.0x");
        printRatio(runs, "ShowFolder 1,000,000", sameBig);
        printRatio(runs, "ShowFolder 100,000", sameSmall, "<= 1.2x");
        std::printf("  longest gap of a 10 ms timer while showing: 1,000,000 %.0f ms (window's own CPU in it %.0f ms), "
                    "100,000 %.0f ms (%.0f ms)\n",
                    gapBig.wall, gapBig.cpu, gapSmall.wall, gapSmall.cpu);
        printListingMemory(big, "<= 200");

        zelk::TForm1 &form = benchForm();
        // The rounds leave the form on whichever folder came last, so the big one is shown again
        // before its headers are clicked.
        showAndWait(form, QString::fromStdString(big));
        std::printf("\nheader clicks on 1,000,000 rows (each column twice: both directions):\n");
        const char *const names[] = {"name", "kind", "size", "date"};
        Gap worst;
        // Remembered so that the clicks at the end of the pass can return to it. They give up
        // after three tries instead of looping until it comes back.
        const int startSort = form.SortNo;
        for (int column : {0, 1, 2, 3}) {
            for (int twice = 0; twice < 2; ++twice) {
                const SortRun r = clickHeader(form, column);
                // The two maxima are kept apart and may come from different clicks, so the
                // summary's CPU figure need not belong to its longest gap.
                worst.wall = std::max(worst.wall, r.gap.wall);
                worst.cpu = std::max(worst.cpu, r.gap.cpu);
                std::printf("  by %-4s (SortNo %2d): order on screen after %7.1f ms, longest timer gap %5.1f ms "
                            "(window's own CPU in it %5.1f ms)\n",
                            names[column], form.SortNo, r.ms, r.gap.wall, r.gap.cpu);
            }
        }
        std::printf("  longest gap over all clicks: %.1f ms, window's own CPU in a gap at most %.1f ms "
                    "(goal <= 100 ms)\n",
                    worst.wall, worst.cpu);
        // Back to the name order for the next core count.
        for (int k = 0; k < 3 && form.SortNo != startSort; ++k)
            clickHeader(form, 0);
    });
    return 0;
}

// --- churn ---

// The helper process: creates and deletes files in DIR as fast as it can
// for SECONDS, keeping a window of the newest thousand.
int churnHelper(const std::string &dir, double seconds)
{
    // The duration is in floating point, so a fraction of a second in the argument counts.
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    long n = 0, ops = 0;
    char name[64];
    while (Clock::now() < end) {
        // The clock is read once per 256 files, which keeps it out of the way of the file
        // operations. The last batch is always finished, so the helper can run slightly past the
        // end time.
        for (int k = 0; k < 256; ++k, ++n) {
            std::snprintf(name, sizeof name, "%schurn_%ld", dir.c_str(), n);
            const int fd = open(name, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd >= 0)
                close(fd);
            // Deletion starts with the file numbered 1000, which removes churn_0. From then on
            // each new file takes away the one a thousand older, so 1000 are left after every
            // step.
            if (n >= 1000) {
                std::snprintf(name, sizeof name, "%schurn_%ld", dir.c_str(), n - 1000);
                unlink(name);
            }
            // Counts a deletion for the first thousand files too, although none happens yet; the
            // clean-up below makes up for it. With 2560 files, 1560 are deleted here and 1000
            // there, which gives the 5120 counted.
            ops += 2;
        }
    }
    // Removes the files still in the window, so the folder ends as it began; churnOnce relies on
    // that for its expected names. After 2560 files these are churn_1560 to churn_2559, and with
    // fewer than 1000 it starts at 0.
    for (long k = std::max(0L, n - 1000); k < n; ++k) {
        std::snprintf(name, sizeof name, "%schurn_%ld", dir.c_str(), k);
        unlink(name);
    }
    std::printf("  helper: %ld creations and deletions in %.0f s (%.0f a second)\n", ops, seconds, ops / seconds);
    std::fflush(stdout);
    return 0;
}

namespace {

// Reads the directory itself instead of asking the listing being measured, so the expected names
// do not depend on it. They are decoded to QString to be comparable with the names in the rows.
std::set<QString> namesIn(const std::string &dir)
{
    std::set<QString> names;
    DIR *d = opendir(dir.c_str());
    while (const dirent *e = readdir(d)) {
        // strcmp gives 0 for a match, so this lets through everything except the folder's entries
        // for itself and its parent.
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
            names.insert(zelk::platform::decodeFileName(e->d_name, qsizetype(std::strlen(e->d_name))));
    }
    closedir(d);
    return names;
}

} // namespace

namespace {

// Times are in milliseconds. The -1 in converged stays when the rows never came to match the
// folder.
struct ChurnRun
{
    double gapDuring = 0, gapAfter = 0, converged = -1;
};

// One run in two phases: the window is watched while a helper process changes the folder, and then
// until its rows match the names read beforehand. Each phase has its own gap figures.
ChurnRun churnOnce(zelk::TForm1 &form, const std::string &big, double seconds)
{
    showAndWait(form, QString::fromStdString(big));
    std::printf("churn for %.0f s in the shown folder of %zu entries:\n", seconds, form.FileList.size());

    // The helper leaves the folder as it found it: what the rows must come
    // back to, read before the clock runs.
    const std::set<QString> wanted = namesIn(big);
    int listings = 0;
    // Counts the listings the window finishes during the churn. It is disconnected once the helper
    // has ended, so the listing that settles the rows afterwards is not counted.
    const QMetaObject::Connection counting =
        QObject::connect(&form, &zelk::TForm1::folderShown, [&](bool) { ++listings; });
    TickProbe probe;
    probe.start();
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    // Starts this same program again in its helper mode. A separate process keeps the file
    // operations off the window's thread and out of its CPU figures.
    const pid_t helper = spawn({self, "--churn-helper", big, std::to_string(seconds)}, false);
    int status = 0;
    // The window runs on while the helper works; nothing here blocks it.
    while (waitpid(helper, &status, WNOHANG) == 0) {
        // A nested event loop of 50 ms, so timers and listings go on between two looks at the
        // helper. Its end is therefore noticed up to about 50 ms late.
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Zero point for the time to converge. The helper has exited by now, so its final deletions
    // belong to the churn.
    const auto stopped = Clock::now();
    ChurnRun run;
    // These figures are read before the probe is restarted for the second phase, so that they
    // describe the churn alone.
    run.gapDuring = probe.worst();
    const double cpuDuring = probe.worstCpu();
    const TickProbe::Gap worstDuring = probe.worstGap();
    const int listingsDuring = listings;
    QObject::disconnect(counting);
    // From here on the gaps after the churn, on their own.
    probe.stop();
    probe.start();

    // Converged when the rows are the folder's entries. The full check
    // (a million names) runs only once the count is right and nothing is
    // pending, and outside the timer's watch: it is the benchmark's work,
    // not the window's.
    const auto settled = [&] {
        // Cheap enough to ask every 20 ms. The equal count is also half of the comparison, since
        // equal looks in one direction only.
        return !form.folderView()->isListing() && !form.Timer1->isActive() && form.FileList.size() == wanted.size();
    };
    // Checks that each row is an expected name, not that each expected name has a row. With the
    // count already equal the two sets match, as long as no name appears in two rows.
    const auto equal = [&] {
        for (const zelk::TFileRec &rec : form.FileList)
            if (!wanted.count(rec.name))
                return false;
        return true;
    };
    double cpuAfter = 0;
    TickProbe::Gap worstAfter;
    // Gives up after 120 s, which leaves converged at -1.
    while (msSince(stopped) < 120000) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
        // The probe keeps running across these turns, so a gap while the window is still catching
        // up is recorded.
        if (!settled())
            continue;
        // Taken before the names are compared, so the time for looking up a million of them is not
        // added to the result.
        const double at = msSince(stopped);
        // Merged with max because the probe may be stopped and restarted several times, once for
        // each name check that fails.
        run.gapAfter = std::max(run.gapAfter, probe.stop());
        cpuAfter = std::max(cpuAfter, probe.stoppedCpu());
        if (probe.worstGap().ms > worstAfter.ms)
            worstAfter = probe.worstGap();
        if (equal()) {
            run.converged = at;
            break;
        }
        // The count was right but a name was not, so the window still has changes to take in and
        // is watched again.
        probe.start();
    }
    std::printf("  listings shown during the churn: %d\n", listingsDuring);
    std::printf("  longest gap of a 10 ms timer during the churn: %.1f ms (window's own CPU in it %.1f ms), "
                "after it until converged: %.1f ms (%.1f ms) (goal <= 100 ms)\n",
                run.gapDuring, cpuDuring, run.gapAfter, cpuAfter);
    // Splits a gap into three parts, the last being what remains: of 30 ms with 12 ms on the CPU
    // and 5 ms waiting for a core, 13 ms were spent asleep.
    const auto where = [](const char *what, const TickProbe::Gap &g) {
        std::printf("  %s: %.1f ms at %.0f ms: window's CPU %.1f ms, waiting for a core %.1f ms, "
                    "asleep %.1f ms (the tick's own 10 ms included)\n",
                    what, g.ms, g.at, g.cpu, g.waitForCore, g.ms - g.cpu - g.waitForCore);
    };
    where("longest gap during the churn", worstDuring);
    where("longest gap after it", worstAfter);
    if (run.converged >= 0)
        std::printf("  rows equal the folder %.0f ms after the churn stopped\n", run.converged);
    else
        std::printf("  rows NOT equal to the folder 120 s after the churn stopped\n");
    return run;
}

} // namespace

namespace {

// Repeats the run on one form and one folder and prints the spread. The runs are comparable
// because the helper removes its files at the end of each.
void churnRuns(const std::string &big, double seconds, int runs)
{
    zelk::TForm1 &form = benchForm();
    std::vector<double> during, after, converged;
    for (int i = 0; i < runs; ++i) {
        const ChurnRun run = churnOnce(form, big, seconds);
        during.push_back(run.gapDuring);
        after.push_back(run.gapAfter);
        // A run that never converged goes in as -1 and is not dropped. With 800, -1 and 900 the
        // minimum shows -1 and the median 800, so a negative minimum tells of such a run.
        converged.push_back(run.converged);
    }
    const auto line = [](const char *what, const std::vector<double> &v) {
        const Spread s = spreadOf(v);
        std::printf("  %-58s median %8.1f ms (min %8.1f, max %8.1f)\n", what, s.median, s.min, s.max);
    };
    std::printf("\n%d runs:\n", runs);
    line("longest gap of a 10 ms timer during the churn", during);
    line("longest gap after the churn until the rows settle", after);
    line("rows equal the folder after the churn (-1: never)", converged);
}

} // namespace

// Makes the folder and reads it once before the first run, so neither is part of any measurement.
// All runs are then repeated for each core count.
int churnBench(double seconds, int runs, const std::vector<int> &coreCounts)
{
    printWhatRuns();
    std::printf("\nmaking the folder (1,000,000 entries)...\n");
    const std::string big = folderOf(1000000);
    bareLoop(big);
    onEachCoreCount(coreCounts, [&](const char *) { churnRuns(big, seconds, runs); });
    return 0;
}

} // namespace listingbench
