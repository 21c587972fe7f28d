// The event codes and options, the names OnChange gives, and the repeat
// filter, on notifications handed to the watcher (no kernel involved).
#include "WatcherFixture.h"

#include <sys/eventfd.h>

#include <iterator>

using namespace zelk;
using namespace zelk::test;

namespace {

TEST(FolderEventOptions, MasksFollowTheTable)
{
    const struct
    {
        TplFolderEventOption option;
        qint32 mask;
    } table[] = {
        {evt_RENAMEITEM, 0x1},
        {evt_CREATE, 0x2},
        {evt_DELETE, 0x4},
        {evt_MKDIR, 0x8},
        {evt_RMDIR, 0x10},
        {evt_MEDIAINSERTED, 0x20},
        {evt_MEDIAREMOVED, 0x40},
        {evt_DRIVEREMOVED, 0x80},
        {evt_DRIVEADD, 0x100},
        {evt_NETSHARE, 0x200},
        {evt_NETUNSHARE, 0x400},
        {evt_ATTRIBUTES, 0x800},
        {evt_UPDATEDIR, 0x1000},
        {evt_UPDATEITEM, 0x2000},
        {evt_SERVERDISCONNECT, 0x4000},
        {evt_UPDATEIMAGE, 0x8000},
        {evt_DRIVEADDGUI, 0x10000},
        {evt_RENAMEFOLDER, 0x20000},
        {evt_FREESPACE, 0x40000},
        {evt_ASSOCCHANGED, 0x8000000},
        {evt_DISKEVENTS, 0x2381F},
        {evt_GLOBALEVENTS, 0xC0581E0},
        {evt_ALLEVENTS, 0x7FFFFFFF},
    };
    ASSERT_EQ(std::size(table), size_t(kFolderEventOptionCount));
    for (size_t i = 0; i < std::size(table); ++i) {
        EXPECT_EQ(int(table[i].option), int(i));
        EXPECT_EQ(folderEventMask(table[i].option), table[i].mask) << i;
        EXPECT_EQ(folderEventMask(TplFolderEventOptions{table[i].option}), table[i].mask) << i;
    }
    EXPECT_EQ(folderEventMask(kDefaultOptions), 0x2301F);
    EXPECT_EQ(folderEventMask(kWindowOptions), 0x2119F);
    EXPECT_EQ(folderEventMask(TplFolderEventOptions{}), 0);
    EXPECT_EQ(kDefaultOptions.ordinalBits(),
              (1u << 0) | (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 12) | (1u << 13) | (1u << 17));
}

TEST(FolderEventOptions, DefaultsOfANewWatcher)
{
    TplFolderWatcher w;
    EXPECT_TRUE(w.Recursive());
    EXPECT_EQ(folderEventMask(w.Options()), 0x2301F);
    EXPECT_TRUE(w.Directory().isEmpty());
    EXPECT_FALSE(w.isWatching());
}

TEST(FolderEventFileName, IsTheTextAfterTheLastSlash)
{
    const struct
    {
        const char *path, *name;
    } table[] = {
        {"/home/u/a.txt", "a.txt"}, {"/home/u/dir", "dir"},    {"/a", "a"}, {"/", ""}, {"", ""},
        {"/x/a:b.txt", "a:b.txt"},  {"/x/.hidden", ".hidden"},
    };
    for (const auto &c : table)
        EXPECT_EQ(folderEventFileName(QString::fromUtf8(c.path)), QString::fromUtf8(c.name)) << c.path;
}

TEST_F(FolderWatcherTest, RepeatFilterDropsAnExactRepeatOnly)
{
    watcher.setOptions(TplFolderEventOptions::fromOrdinalBits(~0u));
    const QString a = QStringLiteral("/x/a.txt"), b = QStringLiteral("/x/b.txt"), dir = QStringLiteral("/x");
    const struct
    {
        int event;
        QString before, after;
        bool passes;
    } steps[] = {
        {kCreate, a, {}, true},
        {kCreate, a, {}, false}, // the same again
        {kCreate, b, {}, true},  // another path
        {kDelete, b, {}, true},  // another code
        {kRenameItem, a, b, true},
        {kRenameItem, a, QStringLiteral("/x/B.txt"), true}, // the after path differs, case alone
        {kRenameItem, a, QStringLiteral("/x/B.txt"), false},
        {kUpdateDir, dir, {}, true},
        {kUpdateDir, dir, {}, true}, // a folder-wide change is never a repeat
        {kUpdateDir, dir, {}, true},
        {kCreate, a, {}, true},
    };
    size_t expected = 0;
    for (const auto &s : steps) {
        watcher.deliver(s.event, s.before, s.after);
        if (s.passes)
            ++expected;
        ASSERT_EQ(notes.size(), expected) << std::hex << s.event << ' ' << s.before.toStdString();
        if (s.passes) {
            EXPECT_EQ(notes.back(),
                      (Note{s.event, s.before, folderEventFileName(s.before), s.after, folderEventFileName(s.after)}));
        }
    }
}

// Watches that the kernel is not asked for: a descriptor that never has
// anything to read, and watch ids made up. A test of what the watcher does
// with notifications it is handed then depends on nothing outside it (not
// on how many inotify instances the user's other programs hold: 128 at most
// for every program of the user together, other test runs included).
class QuietInotify final : public platform::InotifySystem
{
public:
    int init() override { return ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }
    int addWatch(int, const QByteArray &, quint32) override { return ++m_lastWatch; }
    void removeWatch(int, int) override {}

private:
    int m_lastWatch = 0;
};

TEST_F(FolderWatcherTest, RepeatFilterIgnoresCodesOutsideTheOptionsAndSurvivesARestart)
{
    watcher.setSystem(std::make_shared<QuietInotify>());
    ASSERT_TRUE(start(kWindowOptions));
    const QString a = full("w/a.txt");
    watcher.deliver(kCreate, a, {});
    watcher.deliver(kUpdateItem, a, {}); // not in the window's options: dropped unseen
    watcher.deliver(kAttributes, a, {}); // likewise
    watcher.deliver(kCreate, a, {});     // still a repeat of the creation
    watcher.StopWatch();
    watcher.deliver(kCreate, a, {});
    ASSERT_TRUE(watcher.StartWatch());
    watcher.deliver(kCreate, a, {});
    EXPECT_EQ(notes, std::vector<Note>{note(kCreate, "w/a.txt")});
}

} // namespace
