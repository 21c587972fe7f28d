#pragma once

// What the folder watcher's tests share: a watcher on a fresh folder that
// records every OnChange, the codes it reports, the window's options, and
// plain system calls on bytes to change the folder with.

#include "core/platform/FileNames.h"
#include "core/watch/plFolderWatcher.h"
#include "support/core/FixtureDir.h"

#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <vector>

namespace zelk::test {

// One OnChange call as the handler saw it.
struct Note
{
    int event = 0;
    QString before, beforeName, after, afterName;
    bool operator==(const Note &) const = default;
};

inline void PrintTo(const Note &n, std::ostream *os)
{
    *os << "{0x" << std::hex << n.event << std::dec << ", \"" << n.before.toStdString() << "\" ("
        << n.beforeName.toStdString() << "), \"" << n.after.toStdString() << "\" (" << n.afterName.toStdString()
        << ")}";
}

// The codes as the tests expect them, written out.
inline constexpr int kRenameItem = 0x1, kCreate = 0x2, kDelete = 0x4, kMkDir = 0x8, kRmDir = 0x10, kAttributes = 0x800,
                     kUpdateDir = 0x1000, kUpdateItem = 0x2000, kRenameFolder = 0x20000;

// The options the main window's watcher runs with (mask 0x2119F).
inline const TplFolderEventOptions kWindowOptions{evt_RENAMEITEM, evt_CREATE,    evt_DELETE,
                                                  evt_MKDIR,      evt_RMDIR,     evt_DRIVEREMOVED,
                                                  evt_DRIVEADD,   evt_UPDATEDIR, evt_RENAMEFOLDER};
inline const TplFolderEventOptions kDefaultOptions{evt_RENAMEITEM, evt_CREATE,    evt_DELETE,     evt_MKDIR,
                                                   evt_RMDIR,      evt_UPDATEDIR, evt_UPDATEITEM, evt_RENAMEFOLDER};

// Plain system calls on bytes, so that any name can be made.
inline void touch(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    ::close(fd);
}
inline void append(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0) << path.constData();
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
}
inline void makeDir(const QByteArray &path)
{
    ASSERT_EQ(::mkdir(path.constData(), 0755), 0) << path.constData();
}
inline void move(const QByteArray &from, const QByteArray &to)
{
    ASSERT_EQ(::rename(from.constData(), to.constData()), 0) << from.constData();
}
inline void remove(const QByteArray &path)
{
    ASSERT_EQ(::unlink(path.constData()), 0) << path.constData();
}
inline void removeDir(const QByteArray &path)
{
    ASSERT_EQ(::rmdir(path.constData()), 0) << path.constData();
}

// A watcher on "<base>/w" with "<base>/out" beside it, recording every
// OnChange.
class FolderWatcherTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        base.dir("w");
        base.dir("out");
        QObject::connect(&watcher, &TplFolderWatcher::OnChange, &watcher,
                         [this](int e, const QString &b, const QString &bn, const QString &a, const QString &an) {
                             notes.push_back({e, b, bn, a, an});
                         });
    }

    // "<base>/" + relative, as bytes for the system calls.
    QByteArray at(const char *relative) const { return base.nativePath() + relative; }
    // The full path the watcher reports for `relative`; "" stays empty.
    QString full(const QByteArray &relative) const
    {
        return relative.isEmpty() ? QString() : base.path() + platform::decodeFileName(relative);
    }
    Note note(int event, const QByteArray &before, const QByteArray &after = {}) const
    {
        const QString b = full(before), a = full(after);
        return {event, b, folderEventFileName(b), a, folderEventFileName(a)};
    }

    bool start(TplFolderEventOptions options, bool recursive = false)
    {
        watcher.setDirectory(base.path() + u'w');
        watcher.setOptions(options);
        watcher.setRecursive(recursive);
        return watcher.StartWatch();
    }

    // Waits for `count` notes and for every change the system has queued so
    // far to be passed on: anything extra has arrived by then, however slow
    // the machine. (The kernel queues a change before the call that makes it
    // returns.)
    void settle(size_t count)
    {
        (void)QTest::qWaitFor([&] { return notes.size() >= count && !watcher.hasUndelivered(); }, 20000);
    }

    FixtureDir base;
    TplFolderWatcher watcher;
    std::vector<Note> notes;
};

} // namespace zelk::test
