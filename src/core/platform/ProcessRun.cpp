#include "core/platform/ProcessRun.h"

#include "core/platform/FileNames.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char **environ;

namespace zelk::platform {

namespace {

// How often a wait looks at the cancel flag: the pidfd wakes the wait at
// once when the child ends, so this only bounds how late a cancel is seen.
constexpr int kCancelCheckMs = 50;

int openPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

void killGroupAndReap(pid_t pid, int *status)
{
    ::kill(-pid, SIGKILL);
    while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {}
}

} // namespace

ProcessOutcome runProcess(const QStringList &argv, std::chrono::milliseconds limit, const std::atomic_bool &cancel)
{
    ProcessOutcome outcome;
    if (argv.isEmpty() || argv.first().isEmpty())
        return outcome;
    std::vector<QByteArray> bytes;
    bytes.reserve(size_t(argv.size()));
    for (const QString &arg : argv)
        bytes.push_back(encodeFileName(arg));
    std::vector<char *> args;
    for (QByteArray &arg : bytes)
        args.push_back(arg.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // A group of its own, so that a kill reaches whatever it started; the
    // signals the program blocked or ignores are not passed on.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const bool byPath = !bytes.front().contains('/');
    const int spawned = byPath ? posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ)
                               : posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (spawned != 0)
        return outcome;
    outcome.started = true;
    outcome.pid = int(pid);

    const int pidFd = openPidFd(pid);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        // Looked at without reaping it: while the ended child is not
        // reaped its pid, and so its group's id, cannot be given to another
        // process, so the kill below reaches its own group only.
        siginfo_t info{};
        const int looked = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (looked == 0 && info.si_pid == pid)
            break;
        if (looked < 0 && errno != EINTR) {
            if (pidFd >= 0)
                ::close(pidFd);
            return outcome;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline || cancel.load()) {
            killGroupAndReap(pid, &status);
            outcome.killed = true;
            if (pidFd >= 0)
                ::close(pidFd);
            return outcome;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        const int wait = int(std::min<long long>(left + 1, kCancelCheckMs));
        if (pidFd >= 0) {
            pollfd p{pidFd, POLLIN, 0};
            ::poll(&p, 1, wait);
        } else {
            // No pidfd (an old kernel): a short nap between looks.
            ::usleep(useconds_t(std::min(wait, 5)) * 1000);
        }
    }
    if (pidFd >= 0)
        ::close(pidFd);
    // Whatever it left running in its group goes with it.
    killGroupAndReap(pid, &status);
    if (WIFEXITED(status)) {
        outcome.exited = true;
        outcome.exitCode = WEXITSTATUS(status);
    }
    return outcome;
}

} // namespace zelk::platform
