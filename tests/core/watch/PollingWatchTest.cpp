// A watch the system refuses (its inotify limits used up by other
// programs): the folder is checked on a worker instead.
#include "WatcherFixture.h"

#include "core/base/TaskRunner.h"
#include "support/core/CurrentFolder.h"

#include <cerrno>
#include <functional>
#include <mutex>
#include <thread>

using namespace zelk;
using namespace zelk::test;

namespace {

// The kernel refusing watches, as it does when other programs have used up
// the user's inotify limits; everything else is the real system.
class RefusingInotify final : public platform::InotifySystem
{
public:
    bool refuseInstances = false;
    bool refuseWatches = true;
    int init() override
    {
        if (refuseInstances) {
            errno = EMFILE;
            return -1;
        }
        return platform::InotifySystem::init();
    }
    int addWatch(int fd, const QByteArray &path, quint32 mask) override
    {
        if (refuseWatches) {
            errno = ENOSPC;
            return -1;
        }
        return platform::InotifySystem::addWatch(fd, path, mask);
    }
};

class PollingWatchTest : public FolderWatcherTest, public ::testing::WithParamInterface<bool>
{
public:
    void SetUp() override
    {
        FolderWatcherTest::SetUp();
        refusing->refuseInstances = GetParam();
        refusing->refuseWatches = !GetParam();
        watcher.setSystem(refusing);
        // The checks run on a worker of a runner, as the window's do.
        watcher.setOffThread(
            [this](std::function<platform::FolderStamp()> check, std::function<void(platform::FolderStamp)> done) {
                ++checks;
                runner.start(
                    QStringLiteral("check"),
                    [check = std::move(check), this](TaskContext &) {
                        {
                            std::lock_guard lock(threadsMutex);
                            checkThreads.push_back(std::this_thread::get_id());
                        }
                        return check();
                    },
                    std::move(done));
            });
    }
    void TearDown() override { runner.shutdown(1000); }

    std::shared_ptr<RefusingInotify> refusing = std::make_shared<RefusingInotify>();
    TaskRunner runner;
    int checks = 0;
    std::mutex threadsMutex;
    std::vector<std::thread::id> checkThreads;
};

TEST_P(PollingWatchTest, ARefusedWatchChecksTheFolderEveryTwoSeconds)
{
    ASSERT_TRUE(start(kWindowOptions));
    EXPECT_FALSE(watcher.isWatching());
    ASSERT_TRUE(watcher.isPolling());

    // Unchanged, a check reports nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return checks >= 1 && runner.liveThreads() == 0; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(notes.empty());

    touch(at("w/new.txt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notes.empty(); }, 10000));
    EXPECT_EQ(notes.front(), note(kUpdateDir, "w"));
    // Never on this thread.
    {
        std::lock_guard lock(threadsMutex);
        ASSERT_FALSE(checkThreads.empty());
        for (std::thread::id id : checkThreads)
            EXPECT_NE(id, std::this_thread::get_id());
    }

    // A removal is a change too.
    remove(at("w/new.txt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notes.size() >= 2; }, 10000));
    EXPECT_EQ(notes.back(), note(kUpdateDir, "w"));

    // Stopped, it checks no more.
    watcher.StopWatch();
    EXPECT_FALSE(watcher.isPolling());

    // The next watch the system accepts listens again.
    refusing->refuseInstances = false;
    refusing->refuseWatches = false;
    ASSERT_TRUE(start(kWindowOptions));
    EXPECT_TRUE(watcher.isWatching());
    EXPECT_FALSE(watcher.isPolling());
    notes.clear();
    touch(at("w/again.txt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notes.empty(); }, 5000));
    EXPECT_EQ(notes.front(), note(kCreate, "w/again.txt"));
}

TEST_P(PollingWatchTest, AMissingFolderIsNotCheckedEither)
{
    watcher.setDirectory(base.path() + QStringLiteral("gone"));
    watcher.setOptions(kWindowOptions);
    EXPECT_FALSE(watcher.StartWatch());
    EXPECT_FALSE(watcher.isPolling());
    // Nor one named relative to the current folder, though it is there.
    CurrentFolderScope current(base.nativePath());
    watcher.setDirectory(QStringLiteral("w"));
    EXPECT_FALSE(watcher.StartWatch());
    EXPECT_FALSE(watcher.isPolling());
}

INSTANTIATE_TEST_SUITE_P(Refused, PollingWatchTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Instance" : "Watch");
                         });

} // namespace
