// Nothing the platform layer does depends on the process's current folder:
// an empty or relative path names nothing, however much the current folder
// holds under that name.
#include "core/platform/DirectoryReader.h"
#include "core/platform/FileOpsSystem.h"
#include "core/platform/FileRead.h"
#include "core/platform/FileSystem.h"
#include "support/core/CurrentFolder.h"
#include "support/core/FixtureDir.h"

#include <gtest/gtest.h>

#include <QDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <functional>

using namespace zelk;
using namespace zelk::platform;

namespace {

// The reader's own defaults (subfolders, readSizes) over the system's read.
class DefaultsReader final : public DirectoryReader
{
public:
    bool read(const QString &path, const std::function<bool(const QString &)> &wanted,
              const std::function<void(DirEntry &)> &visit, const std::atomic_bool &cancel) override
    {
        return systemDirectoryReader()->read(path, wanted, visit, cancel);
    }
};

// A folder with a file and a subfolder, made the current folder.
class NoCurrentFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir.file("here.txt", 5);
        dir.dir("sub");
        dir.file("sub/inner.txt", 7);
        current = std::make_unique<test::CurrentFolderScope>(dir.nativePath());
    }
    void TearDown() override { current.reset(); }

    // What the folder holds, to see that nothing came or went.
    QStringList names(const QString &folder) const
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }
    QStringList everything() const { return names(dir.path()) + names(dir.path() + QStringLiteral("sub")); }

    test::FixtureDir dir;
    std::unique_ptr<test::CurrentFolderScope> current;
};

const QString kNotAbsolute[] = {QString(), QStringLiteral("sub"), QStringLiteral("sub/"), QStringLiteral("."),
                                QStringLiteral("./sub")};

TEST_F(NoCurrentFolder, ReadersReadNothingButAbsolutePaths)
{
    const std::atomic_bool cancel{false};
    const auto all = [](const QString &) { return true; };
    SystemReaderOptions oneThread;
    oneThread.workers = 1;
    const std::shared_ptr<DirectoryReader> system = systemDirectoryReader();
    const std::shared_ptr<DirectoryReader> single = makeSystemDirectoryReader(oneThread);
    DefaultsReader defaults;
    DirectoryReader *readers[] = {system.get(), single.get(), &defaults};
    // The same readers do read the folder by its absolute path.
    for (DirectoryReader *reader : readers) {
        int seen = 0;
        EXPECT_TRUE(reader->read(
            dir.path(), all, [&](DirEntry &) { ++seen; }, cancel));
        EXPECT_EQ(seen, 4); // ".", "..", here.txt, sub
        EXPECT_EQ(reader->subfolders(dir.path(), true, INT_MAX), QStringList{QStringLiteral("sub")});
        FolderSizes sizes;
        EXPECT_TRUE(reader->readSizes(
            dir.nativePath(), sizes, [](quint64, quint64) { return true; }, cancel));
        EXPECT_EQ(sizes.files, 5);
    }
    for (const QString &path : kNotAbsolute) {
        SCOPED_TRACE(path.toStdString());
        int r = 0;
        for (DirectoryReader *reader : readers) {
            SCOPED_TRACE(r++);
            bool visited = false;
            EXPECT_FALSE(reader->read(
                path, all, [&](DirEntry &) { visited = true; }, cancel));
            EXPECT_FALSE(visited);
            EXPECT_TRUE(reader->subfolders(path, true, INT_MAX).isEmpty());
            FolderSizes sizes;
            sizes.files = 99;
            bool entered = false;
            EXPECT_FALSE(reader->readSizes(
                path.toUtf8(), sizes, [&](quint64, quint64) { return entered = true; }, cancel));
            EXPECT_FALSE(entered);
            EXPECT_EQ(sizes.files, 0);
            EXPECT_TRUE(sizes.subfolders.empty());
            const DiskSpace space = reader->diskSpace(path);
            EXPECT_TRUE(space.mountPoint.isEmpty());
            EXPECT_EQ(space.freeBytes, 0);
            EXPECT_EQ(space.totalBytes, 0);
        }
        EXPECT_EQ(statWorkersFor(path), 0);
        EXPECT_EQ(openRegularFile(path + QStringLiteral("here.txt")), -1);
        EXPECT_EQ(pathKind(path), PathKind::Missing);
    }
    EXPECT_EQ(openRegularFile(QStringLiteral("here.txt")), -1);
    EXPECT_EQ(pathKind(QStringLiteral("here.txt")), PathKind::Missing);
    // By the absolute path: there.
    EXPECT_GT(statWorkersFor(dir.path()), 0);
    EXPECT_GT(diskSpaceOf(dir.path()).totalBytes, 0);
    EXPECT_EQ(pathKind(dir.path() + QStringLiteral("sub")), PathKind::Folder);
    const int fd = openRegularFile(dir.path() + QStringLiteral("here.txt"));
    EXPECT_GE(fd, 0);
    if (fd >= 0)
        ::close(fd);
}

// Every call of the file-operation engine that takes a name, given one
// relative to no open folder: not found, and nothing made, changed or
// removed in the current folder.
TEST_F(NoCurrentFolder, FileOperationCallsRefuseNamesRelativeToNoFolder)
{
    FileOpsSystem &sys = *systemFileOps();
    const QStringList before = everything();
    struct stat hereBefore = {};
    ASSERT_EQ(::stat((dir.nativePath() + "here.txt").constData(), &hereBefore), 0);
    const struct timespec times[2] = {{1000, 0}, {1000, 0}};

    // A real unnamed file (where the file system has them), to see that
    // linking it into the current folder is refused.
    const int folderFd = ::open(dir.nativePath().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folderFd, 0);
    const int temp = sys.openTempFile(folderFd, 0600);
    for (const QByteArray &name : {QByteArray(), QByteArray("here.txt"), QByteArray("sub"), QByteArray("./new.txt")}) {
        SCOPED_TRACE(name.constData());
        FileStatus st;
        QByteArray target;
        const int fd = sys.openAt(AT_FDCWD, name, O_WRONLY | O_CREAT, 0644);
        EXPECT_EQ(fd, -ENOENT);
        if (fd >= 0)
            sys.close(fd);
        EXPECT_EQ(sys.openAt(AT_FDCWD, name, O_RDONLY), -ENOENT);
        EXPECT_EQ(sys.statAt(AT_FDCWD, name, st, true), -ENOENT);
        EXPECT_EQ(sys.statAt(AT_FDCWD, name, st, false), -ENOENT);
        EXPECT_EQ(sys.makeFolderAt(AT_FDCWD, name + "-made", 0755), -ENOENT);
        EXPECT_EQ(sys.symlinkAt("here.txt", AT_FDCWD, name + "-link"), -ENOENT);
        EXPECT_EQ(sys.readLinkAt(AT_FDCWD, name, target), -ENOENT);
        EXPECT_EQ(sys.makeNodeAt(AT_FDCWD, name + "-fifo", S_IFIFO | 0600, 0), -ENOENT);
        EXPECT_EQ(sys.changeModeAt(AT_FDCWD, name, 0), -ENOENT);
        EXPECT_EQ(sys.setTimesAt(AT_FDCWD, name, times), -ENOENT);
        EXPECT_EQ(sys.setTimesOfTarget(AT_FDCWD, name, times), -ENOENT);
        EXPECT_EQ(sys.renameNoReplace(AT_FDCWD, name, AT_FDCWD, name + "-moved"), -ENOENT);
        EXPECT_EQ(sys.renameReplace(AT_FDCWD, name, AT_FDCWD, name + "-moved"), -ENOENT);
        // One side absolute, the other not: refused all the same.
        EXPECT_EQ(sys.renameNoReplace(AT_FDCWD, dir.nativePath() + "here.txt", AT_FDCWD, name + "-moved"), -ENOENT);
        EXPECT_EQ(sys.renameReplace(AT_FDCWD, name, AT_FDCWD, dir.nativePath() + "sub/inner.txt"), -ENOENT);
        EXPECT_EQ(sys.removeAt(AT_FDCWD, name, false), -ENOENT);
        EXPECT_EQ(sys.removeAt(AT_FDCWD, name, true), -ENOENT);
        EXPECT_EQ(sys.checkAccess(AT_FDCWD, name, R_OK), -ENOENT);
        if (temp >= 0) {
            EXPECT_EQ(sys.linkTempFile(temp, AT_FDCWD, name + "-linked"), -ENOENT);
        }
    }
    std::vector<FolderItem> items;
    EXPECT_EQ(sys.listFolder(AT_FDCWD, items), -ENOENT);
    EXPECT_TRUE(items.empty());
    const int unnamed = sys.openTempFile(AT_FDCWD, 0600);
    EXPECT_EQ(unnamed, -ENOENT);
    if (unnamed >= 0)
        sys.close(unnamed);
    if (temp >= 0)
        sys.close(temp);
    ::close(folderFd);

    EXPECT_EQ(everything(), before);
    struct stat hereAfter = {};
    ASSERT_EQ(::stat((dir.nativePath() + "here.txt").constData(), &hereAfter), 0);
    EXPECT_EQ(hereAfter.st_mode, hereBefore.st_mode);
    EXPECT_EQ(hereAfter.st_mtim.tv_sec, hereBefore.st_mtim.tv_sec);

    // An absolute name with AT_FDCWD is as good as ever.
    FileStatus st;
    EXPECT_EQ(sys.statAt(AT_FDCWD, dir.nativePath() + "here.txt", st, true), 0);
    EXPECT_EQ(st.size, 5);
}

} // namespace
