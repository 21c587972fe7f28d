// How long a user waits for a folder: a full ShowFolder (read, sort, rows
// ready), and the same folder listed again in place, next to a bare getdents+statx loop over the same folder and `ls -lU`,
// the sort alone, and the memory each entry costs.
//
//   listing_bench [benchmark flags]       run everything, print ratios
//   listing_bench --make N DIR            make a folder of N entries at DIR
//   listing_bench --show DIR              show DIR once in a window (for strace)
#include "app/TForm1.h"
#include "folderview/Listing.h"
#include "folderview/Sorting.h"
#include "platform/DirectoryReader.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>

extern char **environ;

namespace {

// Waits, without spinning, until the window's listing is in.
void waitForListing(zelk::TForm1 &form)
{
    if (!form.isListing())
        return;
    QEventLoop loop;
    QObject::connect(&form, &zelk::TForm1::folderShown, &loop, &QEventLoop::quit);
    loop.exec();
}

const char *const kExtensions[] = {".txt", ".jpg", ".PNG", ".docx", ".pdf", ".mp3", ".cpp", ".h", "", ".tar.gz"};

QTemporaryDir *g_root = nullptr;

// A folder of `count` entries: mostly files of varied names, sizes and
// extensions, one in fifty a folder. Made once per run.
std::string folderOf(int count)
{
    static std::map<int, std::string> made;
    if (auto it = made.find(count); it != made.end())
        return it->second;
    const std::string dir = g_root->path().toStdString() + "/n" + std::to_string(count) + "/";
    mkdir(dir.c_str(), 0755);
    std::mt19937 rng(count);
    for (int i = 0; i < count; ++i) {
        char name[96];
        if (i % 50 == 0) {
            std::snprintf(name, sizeof name, "Folder %06d", int(rng() % 1000000));
            mkdir((dir + name + "-" + std::to_string(i)).c_str(), 0755);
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
    return dir;
}

// The least work that reads every entry's size and time.
void BM_BareGetdentsStatx(benchmark::State &state)
{
    const std::string dir = folderOf(int(state.range(0)));
    alignas(8) static char buf[1 << 16];
    for (auto _ : state) {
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
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(entries);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LsLU(benchmark::State &state)
{
    const std::string dir = folderOf(int(state.range(0)));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char *argv[] = {const_cast<char *>("ls"), const_cast<char *>("-lU"), const_cast<char *>(dir.c_str()), nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawnp(&pid, "ls", &actions, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot start ls");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ListFolder(benchmark::State &state)
{
    const std::string dir = folderOf(int(state.range(0)));
    const zelk::ListingRequest request{QString::fromStdString(dir), QStringLiteral("*.*"), 511, true};
    std::atomic_bool cancel{false};
    size_t bytesPerEntry = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        zelk::ListingResult result = zelk::listFolder(*zelk::platform::systemDirectoryReader(), request, cancel);
        const size_t after = mallinfo2().uordblks;
        if (!result.files.empty())
            bytesPerEntry = (after - before) / result.files.size();
        benchmark::DoNotOptimize(result.total);
    }
    state.counters["bytes_per_entry"] = double(bytesPerEntry);
    state.SetItemsProcessed(state.iterations() * state.range(0));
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

void showAndWait(zelk::TForm1 &form, const QString &dir)
{
    form.ShowFolder(dir, QStringLiteral("*.*"));
    waitForListing(form);
    QCoreApplication::processEvents(); // rows laid out and drawn
}

// A fresh listing: the folder comes after another one.
void BM_ShowFolder(benchmark::State &state)
{
    const QString dir = QString::fromStdString(folderOf(int(state.range(0))));
    const QString elsewhere = QString::fromStdString(folderOf(1));
    zelk::TForm1 &form = benchForm();
    for (auto _ : state) {
        state.PauseTiming();
        showAndWait(form, elsewhere);
        state.ResumeTiming();
        showAndWait(form, dir);
        if (form.FileList.size() + 1 < size_t(state.range(0)))
            state.SkipWithError("listing incomplete");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The folder on screen listed again after ten of its files changed size:
// the rows are updated in place.
void BM_Relist(benchmark::State &state)
{
    const std::string dir = folderOf(int(state.range(0)));
    const QString folder = QString::fromStdString(dir);
    zelk::TForm1 &form = benchForm();
    showAndWait(form, folder);
    std::vector<std::string> files;
    for (const zelk::TFileRec &rec : form.FileList)
        if (!rec.isDir && files.size() < 10)
            files.push_back(dir + rec.name.toStdString());
    off_t size = 1;
    for (auto _ : state) {
        state.PauseTiming();
        ++size;
        for (const std::string &f : files)
            if (truncate(f.c_str(), size) != 0)
                state.SkipWithError("cannot change a file");
        state.ResumeTiming();
        showAndWait(form, folder);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Sort(benchmark::State &state)
{
    const std::string dir = folderOf(int(state.range(0)));
    std::atomic_bool cancel{false};
    const zelk::ListingResult listed = zelk::listFolder(
        *zelk::platform::systemDirectoryReader(), {QString::fromStdString(dir), QStringLiteral("*.*"), 511, true}, cancel);
    const int no = int(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        zelk::TFileList files = listed.files;
        state.ResumeTiming();
        zelk::SortFile(files, no);
        benchmark::DoNotOptimize(files.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_BareGetdentsStatx)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LsLU)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListFolder)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShowFolder)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Relist)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sort)->Args({100000, 1})->Args({100000, 3})->Args({100000, -4})->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints the table as usual, then the ratios the numbers are there for.
class RatioReporter final : public benchmark::ConsoleReporter
{
public:
    RatioReporter() : ConsoleReporter(isatty(1) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                m_ms[run.benchmark_name()] = run.GetAdjustedRealTime();
                if (auto it = run.counters.find("bytes_per_entry"); it != run.counters.end())
                    m_bytes[run.benchmark_name()] = it->second.value;
            }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nSide by side (same run, warm cache):\n");
        for (const char *n : {"10000", "100000"}) {
            const std::string arg = std::string("/") + n + "/real_time";
            const double bare = m_ms["BM_BareGetdentsStatx" + arg];
            const double show = m_ms["BM_ShowFolder" + arg];
            const double list = m_ms["BM_ListFolder" + arg];
            const double ls = m_ms["BM_LsLU" + arg];
            if (bare <= 0)
                continue;
            std::printf("  %6s entries: bare loop %.1f ms | listing %.1f ms (%.2fx) | ShowFolder %.1f ms (%.2fx) | ls -lU %.1f ms (%.2fx)\n",
                        n, bare, list, list / bare, show, show / bare, ls, ls / bare);
            std::printf("                  memory per entry: %.0f bytes\n", m_bytes["BM_ListFolder" + arg]);
        }
        const double show100k = m_ms["BM_ShowFolder/100000/real_time"];
        const double relist = m_ms["BM_Relist/100000/real_time"];
        if (show100k > 0 && relist > 0)
            std::printf("  re-listing of 100000 with 10 changed rows: %.1f ms = %.2fx a fresh ShowFolder\n", relist,
                        relist / show100k);
        for (const char *order : {"1", "3", "-4"}) {
            const double sort = m_ms[std::string("BM_Sort/100000/") + order + "/real_time"];
            if (show100k > 0)
                std::printf("  sort of 100000 by %2s: %.1f ms = %.2f of a full ShowFolder\n", order, sort, sort / show100k);
        }
    }

private:
    std::map<std::string, double> m_ms, m_bytes;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/zelk-bench-XXXXXX"));
    g_root = &root;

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

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
