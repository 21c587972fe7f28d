/*
 * Lets the test program start itself again to run one registered function in a process of its own.
 * ChildRegistration fills a map by name, startChild() passes the name as the first argument, and
 * runChildIfAsked() looks it up there.
 */
#include "support/core/ChildProcess.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace zelk::test {

namespace {

std::map<std::string, ChildMain> &children()
{
    // Built on first use, so registrations made by static objects of other files find it ready.
    static std::map<std::string, ChildMain> registered;
    return registered;
}

const char kOption[] = "--zelk-child=";

} // namespace

ChildRegistration::ChildRegistration(const char *name, ChildMain main)
{
    children()[name] = main;
}

int runChildIfAsked(int argc, char **argv)
{
    if (argc < 2 || std::strncmp(argv[1], kOption, sizeof kOption - 1) != 0)
        return -1;
    const auto it = children().find(argv[1] + sizeof kOption - 1);
    if (it == children().end())
        return 127;
    QList<QByteArray> args;
    for (int i = 2; i < argc; ++i)
        args << QByteArray(argv[i]);
    return it->second(args);
}

pid_t startChild(const char *name, const QList<QByteArray> &args, int keepFd)
{
    std::vector<QByteArray> storage;
    storage.push_back("/proc/self/exe");
    storage.push_back(QByteArray(kOption) + name);
    for (const QByteArray &a : args)
        storage.push_back(a);
    std::vector<char *> argv;
    for (QByteArray &a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The argument list is complete before fork(), so the child allocates nothing before exec.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Clears close-on-exec in the child only; the parent's descriptor keeps its flag.
        if (keepFd >= 0)
            ::fcntl(keepFd, F_SETFD, 0);
        ::execv("/proc/self/exe", argv.data());
        ::_exit(126);
    }
    return pid;
}

} // namespace zelk::test
