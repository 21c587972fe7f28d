// The trash place side by side with its references in one run (contenders
// interleaved round by round; medians with their spread):
//
//   opening   ShowFolder of the place holding 100,000 trashed items (mostly
//             files, one in fifty a folder of a few files, each with its
//             .trashinfo) until its rows are shown, against ShowFolder of a
//             plain folder of 100,000 files of the same mix. Goal: at most
//             2x (each item costs an info read more). Beside them their
//             floors on the same threads: the bare reads of the trash (both
//             folders listed, each info opened, read and closed, each
//             item's data read) and of the folder (getdents and statx).
//   emptying  ゴミ箱を空にする of a trash of 10,000 folders of 10 files each
//             (made afresh each round), through the window's file-command
//             path with its confirmation answered, against `rm -rf` of an
//             identical tree. Goal: at most 1.1x.
//
// Beside each: the longest gap of a 10 ms timer on the window's thread
// (goal: at most 50 ms).
//
//   trash_bench [--rounds N] [--items N] [--folders N]
//
// Everything lives in a fresh temporary folder: HOME and XDG_DATA_HOME
// point there, so the machine's own trash and settings are never touched.

#include "BenchFloors.h"
#include "BenchStats.h"
#include "BenchWait.h"
#include "BenchWindow.h"

#include "core/base/TaskRunner.h"
#include "core/fileops/TrashScan.h"
#include "core/platform/DirectoryReader.h"
#include "core/platform/FileOpsSystem.h"
#include "core/platform/TrashFolders.h"
#include "ui/app/TForm1.h"
#include "ui/fileops/FileOpQuestions.h"
#include "ui/listing/FolderView.h"
#include "ui/listing/TrashRowSource.h"
#include "ui/navigation/TrashPlace.h"
#include "ui/platform/Dialogs.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

const char *const kExtensions[] = {".txt", ".jpg", ".PNG", ".docx", ".pdf", ".mp3", ".cpp", ".h", "", ".tar.gz"};

void die(const std::string &what)
{
    std::fprintf(stderr, "trash_bench: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

void makeDir(const std::string &path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        die("mkdir " + path);
}

// A file with `size` bytes of content.
void makeFile(const std::string &path, size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        die("create " + path);
    static const std::string bytes(4096, 'x');
    if (size && ::write(fd, bytes.data(), std::min(size, bytes.size())) < 0)
        die("write " + path);
    ::close(fd);
}

void writeInfo(const std::string &infoDir, const std::string &name, const std::string &original, int i)
{
    char date[32];
    std::snprintf(date, sizeof date, "2026-%02d-%02dT%02d:%02d:%02d", 1 + i % 12, 1 + i % 28, i % 24, i % 60,
                  (i / 60) % 60);
    const std::string text = "[Trash Info]\nPath=" + original + "\nDeletionDate=" + date + "\n";
    const int fd = ::open((infoDir + "/" + name + ".trashinfo").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != ssize_t(text.size()))
        die("info " + name);
    ::close(fd);
}

std::string itemName(int i)
{
    char name[64];
    std::snprintf(name, sizeof name, "item-%06d%s", i, kExtensions[i % 10]);
    return name;
}

// A home trash (`trash`/files and /info) of `count` items: mostly files of
// varied names and sizes, one in fifty a folder of five files.
void makeMixedTrash(const std::string &trash, int count)
{
    makeDir(trash);
    makeDir(trash + "/files");
    makeDir(trash + "/info");
    for (int i = 0; i < count; ++i) {
        std::string name = itemName(i);
        const std::string path = trash + "/files/" + name;
        if (i % 50 == 49) {
            name = "folder-" + std::to_string(i);
            const std::string folder = trash + "/files/" + name;
            makeDir(folder);
            for (int k = 0; k < 5; ++k)
                makeFile(folder + "/part-" + std::to_string(k), size_t(k * 100));
        } else {
            makeFile(path, size_t(i % 7) * 300);
        }
        writeInfo(trash + "/info", name, "/home/user/Documents/" + name, i);
    }
}

// A plain folder of the same mix.
void makeMixedFolder(const std::string &dir, int count)
{
    makeDir(dir);
    for (int i = 0; i < count; ++i) {
        if (i % 50 == 49) {
            const std::string folder = dir + "/folder-" + std::to_string(i);
            makeDir(folder);
            for (int k = 0; k < 5; ++k)
                makeFile(folder + "/part-" + std::to_string(k), size_t(k * 100));
        } else {
            makeFile(dir + "/" + itemName(i), size_t(i % 7) * 300);
        }
    }
}

// A trash of `folders` folders of ten files each, for emptying.
void makeFolderTrash(const std::string &trash, int folders)
{
    makeDir(trash);
    makeDir(trash + "/files");
    makeDir(trash + "/info");
    for (int i = 0; i < folders; ++i) {
        const std::string name = "project-" + std::to_string(i);
        const std::string folder = trash + "/files/" + name;
        makeDir(folder);
        for (int k = 0; k < 10; ++k)
            makeFile(folder + "/file-" + std::to_string(k) + kExtensions[k], size_t(k * 200));
        writeInfo(trash + "/info", name, "/home/user/work/" + name, i);
    }
}

// Runs a program with arguments, no shell, and waits for it; its
// milliseconds from start to end.
double runProgram(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        die("spawn " + args[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms = msSince(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "trash_bench: %s failed\n", args[0].c_str());
    return ms;
}

// Entries in a folder, "." and ".." aside; -1 when it cannot be read.
long entriesIn(const std::string &path)
{
    DIR *d = ::opendir(path.c_str());
    if (!d)
        return -1;
    long n = 0;
    while (const dirent *e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            ++n;
    ::closedir(d);
    return n;
}

// Answers the confirmation of a permanent delete with yes and every other
// question with cancel; boxes say nothing. A box that blocked would hang
// the run offscreen.
class ScriptedAnswers final : public zelk::platform::Dialogs, public zelk::FileOpQuestioner
{
public:
    void message(QWidget *, const QString &text) override { note("message", text); }
    void error(QWidget *, const QString &text) override { note("error", text); }
    bool question(QWidget *, const QString &) override { return true; }
    std::optional<FontChoice> chooseFont(QWidget *, const QFont &, const QColor &) override { return {}; }
    std::optional<QString> input(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    void ask(QWidget *, const zelk::FileOpQuestion &question, std::function<void(zelk::FileOpAnswer)> answer) override
    {
        ++asked;
        if (question.kind == zelk::FileOpQuestion::ConfirmDelete) {
            answer(zelk::FileOpAnswer{zelk::FileOpAnswer::Delete});
            return;
        }
        note("question", zelk::fileOpQuestionText(question));
        answer(zelk::FileOpAnswer{zelk::FileOpAnswer::Cancel});
    }
    void askClose(QWidget *, std::function<void(bool stop)> answer) override { answer(true); }
    int asked = 0;

private:
    static void note(const char *what, const QString &text)
    {
        std::fprintf(stderr, "trash_bench: unexpected %s: %s\n", what, text.toLocal8Bit().constData());
    }
};

struct Bench
{
    std::string root;
    QByteArray dataHome; // where the place looks now
    std::unique_ptr<zelk::TForm1> form;
    std::shared_ptr<ScriptedAnswers> answers = std::make_shared<ScriptedAnswers>();
    std::string small; // a folder of one file, shown between runs

    void makeForm()
    {
        zelk::PlatformServices services;
        services.dialogs = answers;
        services.questions = answers;
        services.trashSources = [this] {
            zelk::TrashScanSource home;
            home.home = true;
            home.dataHome = dataHome;
            return std::vector<zelk::TrashScanSource>{home};
        };
        // The program file decides where settings live: inside the run's folder.
        form = std::make_unique<zelk::TForm1>(QString::fromStdString(root + "/program/Zelk"), services);
        form->show();
        waitForListing(*form);
    }

    // From the call until the rows are ready and drawn; the longest timer
    // gap meanwhile goes to `gap`.
    double showAndWait(const QString &dir, double *gap = nullptr)
    {
        TickProbe probe;
        probe.start();
        const auto start = Clock::now();
        form->ShowFolder(dir, QStringLiteral("*.*"));
        waitForListing(*form);
        QCoreApplication::processEvents(); // rows laid out and drawn
        const double ms = msSince(start);
        const double wall = probe.stop();
        if (gap)
            *gap = std::max(*gap, wall);
        return ms;
    }
    // After another folder, as a user coming to it, in a window just made:
    // the place keeps what it read last and shows that while a slow read
    // goes on, which would time an old answer. Until the rows are the
    // folder's (a first answer may be partial and another follow).
    double freshShow(const QString &dir, double *gap, size_t expectRows)
    {
        form.reset();
        makeForm();
        showAndWait(QString::fromStdString(small));
        TickProbe probe;
        probe.start();
        const auto start = Clock::now();
        form->ShowFolder(dir, QStringLiteral("*.*"));
        waitForListing(*form);
        const bool all =
            waitUntil([&] { return !form->folderView()->isListing() && form->FileList.size() == expectRows; }, 600000);
        QCoreApplication::processEvents(); // rows laid out and drawn
        const double ms = msSince(start);
        const double wall = probe.stop();
        if (gap)
            *gap = std::max(*gap, wall);
        if (!all)
            std::printf("  (%s showed %zu rows, not %zu)\n", dir.toLocal8Bit().constData(), form->FileList.size(),
                        expectRows);
        return ms;
    }
};

int argValue(int argc, char **argv, const char *name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::max(1, std::atoi(argv[i + 1]));
    return fallback;
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argValue(argc, argv, "--rounds", 5);
    const int items = argValue(argc, argv, "--items", 100000);
    const int folders = argValue(argc, argv, "--folders", 10000);

    QTemporaryDir tmp;
    if (!tmp.isValid())
        die("temporary folder");
    Bench b;
    b.root = tmp.path().toStdString();
    // Nothing of the machine's: its trash, settings and recent files stay
    // untouched.
    makeDir(b.root + "/home");
    makeDir(b.root + "/program");
    setenv("HOME", (b.root + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", (b.root + "/open-data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (b.root + "/home/.config").c_str(), 1);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    std::printf("trash_bench: %d rounds, in %s\n", rounds, b.root.c_str());
    std::printf("making a trash of %d items and a folder of %d entries...\n", items, items);
    std::fflush(stdout);
    makeDir(b.root + "/open-data");
    makeMixedTrash(b.root + "/open-data/Trash", items);
    makeMixedFolder(b.root + "/plain", items);
    makeMixedFolder(b.root + "/small", 1);
    b.small = b.root + "/small";
    b.dataHome = QFile::encodeName(QString::fromStdString(b.root + "/open-data"));
    b.makeForm();
    const int threads = zelk::platform::statWorkersFor(QString::fromStdString(b.root));
    std::printf("threads of a listing there: %d\n", threads);

    // Opening.
    {
        double placeGap = 0, folderGap = 0;
        const QString plain = QString::fromStdString(b.root + "/plain");
        const auto sys = zelk::platform::systemFileOps();
        zelk::TrashScanSource home;
        home.home = true;
        home.dataHome = b.dataHome;
        const std::vector<Contender> contenders{
            {"trash place", [&] { return b.freshShow(zelk::trashPlacePath(), &placeGap, size_t(items)); }},
            {"ShowFolder", [&] { return b.freshShow(plain, &folderGap, size_t(items)); }},
            // The place's read of the trash alone, on this thread only: what
            // the rows would wait for without the read's threads.
            {"trash scan, one thread",
             [&] {
                 const std::atomic_bool cancel{false};
                 const auto start = Clock::now();
                 const zelk::TrashScanPart part =
                     zelk::scanTrashSource(*sys, home, zelk::platform::trashUser(), cancel);
                 const double ms = msSince(start);
                 if (part.entries.size() != size_t(items))
                     std::printf("  (the scan found %zu items)\n", part.entries.size());
                 return ms;
             }},
            // The same on the threads the place reads with.
            {"trash scan, threads",
             [&] {
                 const std::atomic_bool cancel{false};
                 const auto start = Clock::now();
                 const zelk::TrashScanPart part =
                     zelk::scanTrashSource(*sys, home, zelk::platform::trashUser(), cancel, zelk::runInParallel);
                 const double ms = msSince(start);
                 if (part.entries.size() != size_t(items))
                     std::printf("  (the scan found %zu items)\n", part.entries.size());
                 return ms;
             }},
            // What the kernel asks at the least, on the same threads: a
            // trash's infos read and items' data, and a folder's data.
            {"bare trash read", [&] { return benchfloors::bareTrashRead(b.root + "/open-data/Trash", threads); }},
            {"bare folder read", [&] { return benchfloors::bareLoopThreads(b.root + "/plain", threads); }},
        };
        // One unmeasured pass of each: the caches warm for both alike.
        for (const Contender &c : contenders)
            c.run();
        placeGap = folderGap = 0;
        const Runs runs = interleave(contenders, rounds);
        std::printf("\nopening, %d entries (rows shown):\n", items);
        printRuns(runs,
                  {"trash place", "ShowFolder", "trash scan, one thread", "trash scan, threads", "bare trash read",
                   "bare folder read"});
        printRatio(runs, "trash place", "ShowFolder", "<= 2x");
        printRatio(runs, "bare trash read", "bare folder read");
        printRatio(runs, "trash place", "bare trash read");
        printRatio(runs, "ShowFolder", "bare folder read");
        std::printf("  longest gap of a 10 ms timer: trash place %.1f ms, ShowFolder %.1f ms   goal: <= 50 ms\n",
                    placeGap, folderGap);
        std::fflush(stdout);
    }

    // Emptying: each round a fresh trash and an identical tree for rm.
    {
        double emptyGap = 0;
        int round = 0;
        const std::vector<Contender> contenders{
            {"empty the trash",
             [&] {
                 const std::string data = b.root + "/empty-data-" + std::to_string(round);
                 const std::string trash = data + "/Trash";
                 makeDir(data);
                 makeFolderTrash(trash, folders);
                 ::sync();
                 b.dataHome = QFile::encodeName(QString::fromStdString(data));
                 setenv("XDG_DATA_HOME", data.c_str(), 1);
                 b.freshShow(zelk::trashPlacePath(), nullptr, size_t(folders));
                 const int before = b.answers->asked;
                 TickProbe probe;
                 probe.start();
                 const auto start = Clock::now();
                 b.form->trashPlace()->empty();
                 waitUntil([&] { return b.answers->asked > before && b.form->runningFileOperations() == 0; }, 600000);
                 const double ms = msSince(start);
                 emptyGap = std::max(emptyGap, probe.stop());
                 // What is left: nothing in files/ or info/.
                 for (const char *sub : {"/files", "/info"})
                     if (const long left = entriesIn(trash + sub); left != 0)
                         std::printf("  (%s%s holds %ld entries after the empty)\n", trash.c_str(), sub, left);
                 runProgram({"rm", "-rf", data}); // the trash folders themselves
                 return ms;
             }},
            {"rm -rf",
             [&] {
                 const std::string tree = b.root + "/rm-" + std::to_string(round) + "/Trash";
                 makeDir(b.root + "/rm-" + std::to_string(round));
                 makeFolderTrash(tree, folders);
                 ::sync();
                 const double ms = runProgram({"rm", "-rf", tree + "/files", tree + "/info"});
                 runProgram({"rm", "-rf", b.root + "/rm-" + std::to_string(round)});
                 return ms;
             }},
        };
        Runs runs;
        for (round = 0; round < rounds; ++round)
            for (size_t k = 0; k < contenders.size(); ++k) {
                const Contender &c = contenders[(k + size_t(round)) % contenders.size()];
                runs[c.name].push_back(c.run());
            }
        std::printf("\nemptying, %d folders of 10 files each (a fresh trash each round):\n", folders);
        printRuns(runs, {"empty the trash", "rm -rf"});
        printRatio(runs, "empty the trash", "rm -rf", "<= 1.1x");
        std::printf("  longest gap of a 10 ms timer during the empty: %.1f ms   goal: <= 50 ms\n", emptyGap);
    }
    b.form.reset();
    return 0;
}
