// A helper thread that takes a descriptor table of its own sees the
// descriptors it kept and its own, and the process's stay as they were.
#include "core/base/TaskRunner.h"
#include "core/platform/Fd.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelk;

namespace {

bool isOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

ino_t inodeOf(int fd)
{
    struct stat st = {};
    return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
}

} // namespace

TEST(OwnDescriptors, AHelperKeepsWhatItIsGivenAndItsOwnStayItsOwn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray root = QFile::encodeName(dir.path());
    const int kept = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int other = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(kept, 0);
    ASSERT_GE(other, 0);

    bool took = false, keptWorks = false, otherGone = true, openedWorks = false;
    int opened = -1;
    ino_t openedInode = 0;
    runInParallel(2, [&](int index) {
        if (index == 0)
            return;
        took = platform::keepOwnDescriptors({kept});
        keptWorks = isOpen(kept) && ::mkdirat(kept, "made-by-helper", 0700) == 0;
        otherGone = !isOpen(other);
        opened = ::openat(kept, "made-by-helper", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        openedInode = inodeOf(opened);
        openedWorks = opened >= 0 && openedInode != 0;
        // Left open on purpose: it goes with the helper's table.
    });
    if (!took)
        GTEST_SKIP() << "this system gives no thread a descriptor table of its own";
    EXPECT_TRUE(keptWorks);
    EXPECT_TRUE(otherGone) << "the helper's table holds only what it kept";
    EXPECT_TRUE(openedWorks);
    // The process's own descriptors are untouched by the helper's closing.
    EXPECT_TRUE(isOpen(kept));
    EXPECT_TRUE(isOpen(other));
    EXPECT_EQ(inodeOf(other), inodeOf(kept));
    // What the helper opened was in its table alone.
    EXPECT_TRUE(!isOpen(opened) || inodeOf(opened) != openedInode);
    struct stat made = {};
    EXPECT_EQ(::fstatat(kept, "made-by-helper", &made, 0), 0);
    ::close(kept);
    ::close(other);
}
