// A logout, `kill` or Ctrl+C ends the program as a close request does: the
// settings are written, running file commands stop cleanly, and the process
// exits by itself.
#include "core/platform/TerminationSignals.h"
#include "support/core/ChildProcess.h"
#include "support/core/FileOpTestUtil.h"
#include "support/ui/Fixtures.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelk;
using namespace zelk::test;

namespace {

constexpr int kWaitMs = 20000;

// Whether the process has a handler of its own for `signalNumber`: then a
// signal sent reaches the program rather than ending it on the spot.
bool catches(qint64 pid, int signalNumber)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signalNumber - 1)) & 1;
    return false;
}

// Waits for the child to end; false when it has not by the time out.
bool waitExit(pid_t pid, int &status)
{
    return QTest::qWaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, kWaitMs);
}

// A window in a process of its own, started on `source` with its settings
// beside `programFolder`Zelk, copying big.bin and a.txt into to/. The copy
// is held in the middle of big.bin (its third read; data is copied by
// plain reads and writes, the same on every file system); once held, a
// byte goes to the descriptor and the process waits to be signalled. The
// hold lets go as soon as the window has been told to end. Exits with
// what the event loop gave, or 10 when the window asked anything on the way.
int copyUntilSignalled(const QList<QByteArray> &args)
{
    if (args.size() != 3)
        return 2;
    const QString programFolder = qpath(args[0]);
    const QString source = qpath(args[1]);
    const int notifyFd = args[2].toInt();
    // As a desktop starts a program, whatever the test runs under.
    ::signal(SIGTERM, SIG_DFL);
    int argc = 1;
    char name[] = "zelk-window";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);

    auto faults = std::make_shared<FaultyFileOps>();
    auto dialogs = std::make_shared<RecordingDialogs>();
    PlatformServices services;
    services.desktop = std::make_shared<RecordingDesktop>();
    services.dialogs = dialogs;
    services.questions = dialogs;
    services.volumes = std::make_shared<FakeVolumes>();
    services.processes = std::make_shared<RecordingProcesses>();
    services.applications = std::make_shared<RecordingApplications>();
    services.fileOps = faults;
    TForm1 form(programFolder + QStringLiteral("Zelk"), services, nullptr, source);
    platform::TerminationSignals endRequests;
    QObject::connect(&endRequests, &platform::TerminationSignals::requested, &form, &TForm1::closeOnSignal);
    // After the window has stopped the copy: the held read goes on and
    // finds it stopped.
    QObject::connect(&endRequests, &platform::TerminationSignals::requested, [faults] { faults->release(); });
    form.show();
    if (!QTest::qWaitFor([&] { return !form.folderView()->isListing(); }, kWaitMs))
        return 3;

    faults->failOn(FaultyFileOps::Clone, "big.bin", EOPNOTSUPP);
    faults->failOn(FaultyFileOps::CopyRange, "big.bin", EOPNOTSUPP);
    faults->blockOn(FaultyFileOps::Read, "big.bin", 2);
    const CopyCommand copy{.sources = {source + QStringLiteral("big.bin"), source + QStringLiteral("a.txt")},
                           .destination = source + QStringLiteral("to")};
    form.fileCommands()->run(copy);
    std::thread([faults, notifyFd] {
        if (faults->waitUntilBlocked()) {
            const char held = 'h';
            [[maybe_unused]] const ssize_t n = ::write(notifyFd, &held, 1);
        }
        ::close(notifyFd);
    }).detach();

    const int code = app.exec();
    return dialogs->closeQuestions == 0 && dialogs->questions.isEmpty() && dialogs->errors.isEmpty() ? code : 10;
}
const ChildRegistration kCopyUntilSignalled("copy-until-signalled", copyUntilSignalled);

// The program file in a folder of the test's own, so that it keeps its
// settings there: a hard link where the file system allows one (the
// program finds itself by the name it was started under), else a copy.
QString placeProgram(const FixtureDir &dir)
{
    const QByteArray target = dir.nativePath() + "Zelk";
    if (::link(ZELK_PROGRAM, target.constData()) != 0) {
        if (!QFile::copy(QStringLiteral(ZELK_PROGRAM), qpath(target)))
            return {};
        ::chmod(target.constData(), 0755);
    }
    return qpath(target);
}

} // namespace

TEST(EndSignalTest, TheProgramWritesItsSettingsAndEnds)
{
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(::strsignal(signalNumber));
        FixtureDir program, home, shown;
        const QString zelk = placeProgram(program);
        ASSERT_FALSE(zelk.isEmpty());
        home.dir("run");
        home.chmod("run", 0700);
        shown.file("a.txt", 10);

        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("run"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        // As a desktop starts it: whatever the test runs under (nohup, a
        // background job), the signals have their default actions.
        process.setChildProcessModifier([] {
            ::signal(SIGHUP, SIG_DFL);
            ::signal(SIGINT, SIG_DFL);
            ::signal(SIGTERM, SIG_DFL);
        });
        process.start(zelk, {shown.path()});
        ASSERT_TRUE(process.waitForStarted(kWaitMs));
        const qint64 pid = process.processId();
        ASSERT_TRUE(QTest::qWaitFor([&] { return catches(pid, signalNumber); }, kWaitMs))
            << "the program never took the signal over";
        EXPECT_FALSE(QFileInfo::exists(program.path() + QStringLiteral("Zelk.ini")));

        ASSERT_EQ(::kill(pid_t(pid), signalNumber), 0);
        ASSERT_TRUE(process.waitForFinished(kWaitMs));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        const QByteArray settings = readFile(program.path() + QStringLiteral("Zelk.ini"));
        EXPECT_TRUE(settings.contains("[ZelkFORM]")) << settings.constData();
        EXPECT_TRUE(settings.contains("[Tree]")) << "written to its last key";
    }
}

TEST(EndSignalTest, ARunningCopyStopsAndLeavesNothingHalfWritten)
{
    FixtureDir program, dir;
    putBig(dir.nativePath() + "big.bin", qint64(8) << 20);
    dir.file("a.txt", 10);
    dir.dir("to");
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const pid_t child = startChild("copy-until-signalled",
                                   {program.nativePath(), dir.nativePath(), QByteArray::number(fds[1])}, fds[1]);
    ::close(fds[1]);
    ASSERT_GT(child, 0);
    struct pollfd held = {fds[0], POLLIN, 0};
    char byte = 0;
    const bool wasHeld = ::poll(&held, 1, kWaitMs) == 1 && ::read(fds[0], &byte, 1) == 1;
    ::close(fds[0]);
    if (!wasHeld)
        ::kill(child, SIGKILL);
    ASSERT_TRUE(wasHeld) << "the copy never reached the hold";

    ASSERT_EQ(::kill(child, SIGTERM), 0);
    int status = 0;
    if (!waitExit(child, status)) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the window did not end";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(readFile(program.path() + QStringLiteral("Zelk.ini")).contains("[ZelkFORM]"));
    // Stopped as "中止して終了" stops it: nothing past the file it was at,
    // and that file whole or not at all.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("to/a.txt")));
    const QFileInfo big(dir.path() + QStringLiteral("to/big.bin"));
    if (big.exists()) {
        EXPECT_EQ(big.size(), qint64(8) << 20);
    }
    EXPECT_TRUE(noTemporaries(dir.nativePath() + "to"));
}
