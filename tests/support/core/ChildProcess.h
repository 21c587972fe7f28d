#pragma once

#include <QByteArray>
#include <QList>

#include <sys/types.h>

namespace zelk::test {

// A test can run a piece of its own program as a separate process, to see
// what a kill does in the middle of some work. The piece is registered under
// a name; main() runs it instead of the tests when the program is started as
// "<program> --zelk-child=<name> ARGS..." and exits with its result.
using ChildMain = int (*)(const QList<QByteArray> &args);

struct ChildRegistration
{
    ChildRegistration(const char *name, ChildMain main);
};

// Runs the registered piece when the command line asks for one: its exit
// code, or -1 when the program was started to run its tests.
int runChildIfAsked(int argc, char **argv);

// Starts this program as the child `name` with `args` (no shell: exec of
// /proc/self/exe), the descriptor `keepFd` left open in it. Its pid.
pid_t startChild(const char *name, const QList<QByteArray> &args, int keepFd = -1);

} // namespace zelk::test
