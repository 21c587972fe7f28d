#pragma once

#include <QStringList>

#include <atomic>
#include <chrono>

// Runs a helper program to its end or to its time limit, without a shell:
// the arguments reach it exactly as given, whatever a file name holds.

namespace zelk::platform {

struct ProcessOutcome
{
    bool started = false; // the program could be started at all
    bool exited = false;  // it ended by itself (exitCode is its status)
    int exitCode = -1;
    bool killed = false; // past its time or cancelled: its whole process group was killed
    int pid = -1;
};

// Starts argv[0] (an absolute path or a name looked up in PATH) with
// argv[1..] in a process group of its own, its input, output and errors on
// /dev/null, and waits for it. Past `limit`, or once `cancel` is set, the
// whole group is killed (SIGKILL) and reaped, so a helper that hangs or
// starts helpers of its own leaves nothing running. After a normal end the
// group is killed too, for the same reason. Never throws.
ProcessOutcome runProcess(const QStringList &argv, std::chrono::milliseconds limit, const std::atomic_bool &cancel);

} // namespace zelk::platform
