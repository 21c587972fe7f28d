#pragma once

// What the parts of the listing benchmark share (listing_bench.cpp says what
// it measures): the test folders, the contenders every comparison runs, the
// window they run in.

#include "BenchStats.h"
#include "BenchWindow.h"
#include "ui/app/TForm1.h"
#include "core/platform/DirectoryReader.h"

#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace listingbench {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start);

// Waits, without spinning, until the window's sort is in (waitForListing,
// in BenchWindow.h, for its listing).
void waitForSort(zelk::TForm1 &form);

// The run's temporary folder. ZELK_BENCH_FOLDERS names a folder where the
// test folders stay between runs instead (making a million files takes a
// while); g_keep holds it.
extern QTemporaryDir *g_root;
extern std::string g_keep;
std::string rootPath();
// A folder of `count` entries: mostly files of varied names, sizes and
// extensions, one in fifty a folder. Made once per run; ends in "/".
std::string folderOf(int count);

// The least work that reads every entry's size and time, on one thread.
double bareLoop(const std::string &dir);
// The same work on `threads` threads, the calling one among them: the names
// read once, their stats split over the threads in shares, the records in
// one vector. With the listing's number of threads, the floor it stands on.
double bareLoopThreads(const std::string &dir, int threads);
// How many threads the listing's stat pass uses in the folder.
int statThreadsFor(const std::string &dir);

// The cores the process may run on: every thread of it now (threads started
// later inherit it from theirs). 0 gives back what it had at the start.
// Returns the count now allowed.
int limitToCores(int cores);
// The core counts to measure on (all, then 2), from "--cores N" or both.
std::vector<int> coreCountsFrom(int argc, char **argv);
// Runs `body` once per core count, the process limited to it.
void onEachCoreCount(const std::vector<int> &counts, const std::function<void(const char *)> &body);

// Memory of a listing of the folder, counted in a process of its own with
// nothing else running: the growth of every arena of the allocator, and of
// the resident set. Prints its line; the child's entry point is
// memoryHelper.
void printListingMemory(const std::string &dir, const char *goal);
int memoryHelper(const std::string &dir);
// Starts a program with arguments, no shell; returns its pid or -1.
pid_t spawn(const std::vector<std::string> &args, bool quiet);
// `ls -lU` of the folder, start to end.
double lsLU(const std::string &dir);
// listFolder alone; with `bytesPerEntry`, the memory a record takes.
double listOnly(zelk::platform::DirectoryReader &reader, const std::string &dir, size_t *bytesPerEntry = nullptr);

// The one window every contender shows its folders in.
zelk::TForm1 &benchForm();

struct Gap
{
    double wall = 0, cpu = 0; // longest timer gap, and the window's own CPU time in its longest stretch
    void add(const TickProbe &probe, double wallGap)
    {
        wall = std::max(wall, wallGap);
        cpu = std::max(cpu, probe.stoppedCpu());
    }
};

// From the call until the rows are ready and drawn.
double showAndWait(zelk::TForm1 &form, const QString &dir, Gap *gap = nullptr);
// A fresh ShowFolder: the folder comes after another one.
double freshShow(const std::string &dir, Gap *gap = nullptr);

int roundsFrom(int argc, char **argv, int fallback);
void printWhatRuns();

// The comparisons, one per command-line form.
int localComparison(int rounds, const std::vector<int> &coreCounts);
int slowComparison(int rounds);
int millionComparison(int rounds, const std::vector<int> &coreCounts);
int churnHelper(const std::string &dir, double seconds);
int churnBench(double seconds, int runs, const std::vector<int> &coreCounts);
int accessibleComparison(int rounds);

} // namespace listingbench
