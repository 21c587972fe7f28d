// A watch started after a long listing in a folder another program keeps
// changing finds the kernel's queue full: 16,384 changes. Passing them all
// on in one go held the window's thread for 100 ms and more; they are read
// over several turns of the event loop, with its timers in between.
#include "WatcherFixture.h"

#include <QEventLoop>
#include <QTimer>

#include <sys/inotify.h>

#include <cstdio>
#include <cstring>

using namespace zelk;
using namespace zelk::test;

namespace {

// An "inotify" whose descriptor is a pipe holding `count` creations
// ("f0000000", "f0000001", ...), queued before the watch starts.
class QueuedInotify final : public platform::InotifySystem
{
public:
    explicit QueuedInotify(unsigned count) : m_count(count) {}
    ~QueuedInotify() override
    {
        if (m_writeEnd >= 0)
            ::close(m_writeEnd);
    }

    int init() override
    {
        int ends[2];
        if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
            return -1;
        m_writeEnd = ends[1];
        const QByteArray queued = events();
        if (::fcntl(m_writeEnd, F_SETPIPE_SZ, int(queued.size())) < int(queued.size())
            || ::write(m_writeEnd, queued.constData(), size_t(queued.size())) != queued.size()) {
            ::close(ends[0]);
            return -1;
        }
        return ends[0];
    }
    int addWatch(int, const QByteArray &, quint32) override { return kWatch; }
    void removeWatch(int, int) override {}

private:
    static constexpr int kWatch = 1;
    static constexpr size_t kNameLength = 16;

    QByteArray events() const
    {
        QByteArray bytes;
        for (unsigned i = 0; i < m_count; ++i) {
            struct inotify_event header = {};
            header.wd = kWatch;
            header.mask = IN_CREATE;
            header.len = kNameLength;
            char name[kNameLength]{};
            std::snprintf(name, sizeof name, "f%07u", i);
            bytes.append(reinterpret_cast<const char *>(&header), sizeof header);
            bytes.append(name, kNameLength);
        }
        return bytes;
    }

    unsigned m_count;
    int m_writeEnd = -1;
};

TEST_F(FolderWatcherTest, AFullQueueIsPassedOnOverSeveralTurnsOfTheEventLoop)
{
    constexpr unsigned kQueued = 16384; // the kernel's default limit
    auto queued = std::make_shared<QueuedInotify>(kQueued);
    watcher.setSystem(queued);
    ASSERT_TRUE(start(kWindowOptions));

    // The loop runs as the window's does (exec). A timer due in 1 ms comes
    // while the queue is still being passed on.
    size_t passedOnAtTick = 0;
    QEventLoop loop;
    QTimer::singleShot(1, &loop, [&] {
        passedOnAtTick = notes.size();
        loop.quit();
    });
    loop.exec();
    EXPECT_LT(passedOnAtTick, size_t(kQueued));

    // Then all of it arrives, in order.
    settle(kQueued);
    ASSERT_EQ(notes.size(), size_t(kQueued));
    EXPECT_EQ(notes.front(), note(kCreate, "w/f0000000"));
    EXPECT_EQ(notes.back(), note(kCreate, "w/f0016383"));
}

} // namespace
