// The program's start raises its own limit of open files to the hard limit.
#include "core/platform/ProcessLimits.h"
#include "support/core/ChildProcess.h"

#include <QByteArray>
#include <QList>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelk;
using namespace zelk::test;

namespace {

// In a process of its own, since it changes the process's limits: sets the
// limits it is given ("-" keeps the hard one), raises them as the start
// does, and writes the soft and hard limit it ends with to the descriptor.
int raiseInChild(const QList<QByteArray> &args)
{
    struct rlimit limit = {};
    if (args.size() != 3 || ::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 2;
    limit.rlim_cur = rlim_t(args[0].toULongLong());
    if (args[1] != "-")
        limit.rlim_max = rlim_t(args[1].toULongLong());
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 3;
    const bool raised = platform::raiseDescriptorLimit();
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 4;
    const QByteArray out =
        QByteArray::number(qulonglong(limit.rlim_cur)) + ' ' + QByteArray::number(qulonglong(limit.rlim_max));
    const int fd = args[2].toInt();
    if (::write(fd, out.constData(), size_t(out.size())) != out.size())
        return 5;
    return raised ? 0 : 1;
}
const ChildRegistration kRaise("raise-descriptor-limit", raiseInChild);

} // namespace

TEST(DescriptorLimitTest, TheSoftLimitRisesToTheHardOne)
{
    struct rlimit own = {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    // The hard limit the test runs with may be unlimited; the child's is
    // then the kernel's ceiling at most, and lowering it is always allowed.
    ASSERT_GT(own.rlim_max, rlim_t(200));
    struct Case
    {
        QByteArray soft, hard;
        QByteArray expected; // soft and hard after the raise
    };
    const QByteArray ownHard =
        own.rlim_max == RLIM_INFINITY ? QByteArray() : QByteArray::number(qulonglong(own.rlim_max));
    const Case cases[] = {
        {"64", "200", "200 200"},
        {"200", "200", "200 200"},
        {"64", "-", ownHard.isEmpty() ? QByteArray() : ownHard + ' ' + ownHard},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.soft + " " + c.hard).constData());
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        const pid_t child = startChild("raise-descriptor-limit", {c.soft, c.hard, QByteArray::number(fds[1])}, fds[1]);
        ::close(fds[1]);
        ASSERT_GT(child, 0);
        char buffer[64] = {};
        QByteArray got;
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
            got.append(buffer, n);
        ::close(fds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << got.toStdString();
        if (c.expected.isEmpty()) {
            // Unlimited: as far as the kernel lets a table grow, well past the 64.
            const QList<QByteArray> parts = got.split(' ');
            ASSERT_EQ(parts.size(), 2);
            EXPECT_GT(parts[0].toULongLong(), 64u);
        } else {
            EXPECT_EQ(got.toStdString(), c.expected.toStdString());
        }
    }
}
