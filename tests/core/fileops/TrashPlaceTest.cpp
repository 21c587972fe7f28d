#include "support/core/ChildProcess.h"
#include "support/core/FileOpTestUtil.h"
#include "support/core/ScopedEnvironment.h"

#include "core/base/TaskRunner.h"
#include "core/fileops/TrashItemOps.h"
#include "core/fileops/TrashScan.h"
#include "core/platform/Fd.h"
#include "core/platform/Trash.h"
#include "core/platform/TrashEntries.h"
#include "core/platform/TrashFolders.h"
#include "core/platform/TrashInfo.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <set>

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include <cstdlib>
#include <memory>

using namespace zelk;
using namespace zelk::test;
using platform::TrashEntry;
using platform::TrashLocation;

namespace {

QByteArray realPath(const QByteArray &path)
{
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.constData(), nullptr), &std::free);
    return real ? QByteArray(real.get()) : QByteArray();
}

QByteArray uidText()
{
    return QByteArray::number(qulonglong(::geteuid()));
}

void trashFolder(const QByteArray &path)
{
    mkdirs(path, 0700);
    mkdirs(path + "/files", 0700);
    mkdirs(path + "/info", 0700);
}

QByteArray info(const QByteArray &rawPath, const QByteArray &date = "2026-03-04T05:06:07")
{
    return "[Trash Info]\nPath=" + rawPath + "\nDeletionDate=" + date + "\n";
}

const TrashEntry *findEntry(const std::vector<TrashEntry> &entries, const QByteArray &name)
{
    for (const TrashEntry &e : entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

// Runs the event loop until `done` holds; a test failure after a minute, which
// only a hang reaches.
template<typename Condition>
bool waitFor(Condition done)
{
    QDeadlineTimer deadline(std::chrono::minutes(1));
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A home of the test's own (its data folder holds the home trash), a
// folder standing for a mounted volume, and the user's id.
class TrashPlace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_root = realPath(QFile::encodeName(m_dir.path()));
        mkdirs(m_root + "/home");
        mkdirs(m_root + "/data");
        mkdirs(m_root + "/src");
        mkdirs(m_root + "/vol");
        m_env.set("HOME", m_root + "/home");
        m_env.set("XDG_DATA_HOME", m_root + "/data");
    }
    void TearDown() override
    {
        m_env.restore();
        removeAll(m_root);
    }

    QByteArray root() const { return m_root; }
    QByteArray src() const { return m_root + "/src"; }
    QByteArray homeTrash() const { return m_root + "/data/Trash"; }
    QByteArray vol() const { return m_root + "/vol"; }
    QByteArray volTrash() const { return vol() + "/.Trash-" + uidText(); }

    platform::TrashVolume volume(const QByteArray &top) const
    {
        platform::TrashVolume v;
        v.top = top;
        v.fsType = "ext4";
        v.nestedTops = {top + "/mnt"};
        return v;
    }

    std::vector<TrashEntry> listHome(platform::FileOpsSystem &sys = *platform::systemFileOps())
    {
        TrashLocation home;
        std::vector<TrashEntry> entries;
        if (platform::homeTrashLocation(sys, m_root + "/data", ::geteuid(), home)) {
            EXPECT_TRUE(platform::listTrashEntries(sys, home, entries));
        }
        return entries;
    }

    std::vector<TrashEntry> listVolume(const QByteArray &top)
    {
        auto &sys = *platform::systemFileOps();
        std::vector<TrashEntry> entries;
        for (const TrashLocation &l : platform::volumeTrashLocations(sys, volume(top), ::geteuid()))
            EXPECT_TRUE(platform::listTrashEntries(sys, l, entries));
        return entries;
    }

    // Trashes with the program's own trash; the entry the listing gives it.
    TrashEntry trashed(const QByteArray &path)
    {
        QString reason, trashedAs;
        EXPECT_EQ(platform::trashItem(qpath(path), reason, trashedAs), 0) << reason.toStdString();
        const QByteArray name =
            platform::encodeFileName(trashedAs).mid(platform::encodeFileName(trashedAs).lastIndexOf('/') + 1);
        const std::vector<TrashEntry> entries = listHome();
        const TrashEntry *e = findEntry(entries, name);
        EXPECT_NE(e, nullptr);
        return e ? *e : TrashEntry{};
    }

    // A folder with files of several modes and times, a subfolder and a link.
    void makeTree(const QByteArray &top)
    {
        mkdirs(top, 0750);
        put(top + "/a.txt", "alpha", 0640, 1500000000);
        put(top + "/run.sh", "#!/bin/sh\n", 0755, 1500000100);
        mkdirs(top + "/sub", 0700);
        put(top + "/sub/deep.bin", QByteArray(100000, '\x5a'), 0600, 1500000200);
        ASSERT_EQ(::symlink("a.txt", (top + "/link").constData()), 0);
        const struct timespec subTimes[2] = {{1400000000, 0}, {1400000000, 5}};
        ::utimensat(AT_FDCWD, (top + "/sub").constData(), subTimes, AT_SYMLINK_NOFOLLOW);
        const struct timespec topTimes[2] = {{1300000000, 0}, {1300000000, 7}};
        ::utimensat(AT_FDCWD, top.constData(), topTimes, AT_SYMLINK_NOFOLLOW);
    }

    QTemporaryDir m_dir;
    ScopedEnvironment m_env;
    QByteArray m_root;
};

// Every broken or hostile entry of a volume's trash is listed with what is
// wrong with it and refused a restore; removing them all touches nothing
// outside the trash.
TEST_F(TrashPlace, HostileEntriesAreListedRefusedAndRemovedInsideTheTrashOnly)
{
    trashFolder(volTrash());
    mkdirs(vol() + "/docs");
    put(root() + "/outside.txt", "keep me");
    put(vol() + "/docs/keep.txt", "keep me too");
    const QByteArray files = volTrash() + "/files/", infos = volTrash() + "/info/";
    const struct
    {
        const char *name;
        QByteArray info; // empty: no info file
        bool file;       // an item in "files"
        unsigned problems;
        QByteArray original; // expected; empty when not to be trusted
    } cases[] = {
        {"good", info("docs/good"), true, 0, vol() + "/docs/good"},
        {"absolute_inside", info(vol() + "/docs/absolute_inside"), true, 0, vol() + "/docs/absolute_inside"},
        {"dotdot", info("../../outside.txt"), true, platform::DotsInPath, {}},
        {"dotdot_absolute", info(vol() + "/docs/../../outside.txt"), true, platform::DotsInPath, {}},
        {"dot", info("docs/./x"), true, platform::DotsInPath, {}},
        {"outside", info(root() + "/outside.txt"), true, platform::OutsideVolume, {}},
        {"on_a_nested_volume", info("mnt/x"), true, platform::OutsideVolume, {}},
        {"on_a_nested_volume_absolute", info(vol() + "/mnt/x/y"), true, platform::OutsideVolume, {}},
        {"bad_date", info("docs/bad_date", "yesterday"), true, platform::BadDate, vol() + "/docs/bad_date"},
        {"no_date", "[Trash Info]\nPath=docs/no_date\n", true, platform::BadDate, vol() + "/docs/no_date"},
        {"not_utf8", info("docs/caf%E9%FF"), true, platform::NotUtf8, vol() + "/docs/caf\xE9\xFF"},
        {"raw_not_utf8", info("docs/raw\xE9"), true, platform::NotUtf8, vol() + "/docs/raw\xE9"},
        {"undecodable", info("docs/a%zz"), true, platform::UndecodablePath, {}},
        {"encoded_nul", info("docs/a%00b"), true, platform::UndecodablePath, {}},
        {"encoded_slash_dotdot", info("docs%2F..%2F..%2Foutside.txt"), true, platform::DotsInPath, {}},
        {"info_without_file", info("docs/info_without_file"), false, platform::InfoWithoutFile,
         vol() + "/docs/info_without_file"},
        {"file_without_info", {}, true, platform::FileWithoutInfo, {}},
        {"garbage_info", "this is no trash info\n", true, platform::UnreadableInfo, {}},
        {"other_group_only", "[Desktop Entry]\nPath=/x\n", true, platform::UnreadableInfo, {}},
        // Larger than any info: not taken, however it is read.
        {"oversized_info",
         info("docs/oversized_info") + QByteArray(70000, '#') + '\n',
         true,
         platform::UnreadableInfo,
         {}},
        {"no_last_line_end", "[Trash Info]\nPath=docs/no_last_line_end\nDeletionDate=2026-03-04T05:06:07", true, 0,
         vol() + "/docs/no_last_line_end"},
    };
    for (const auto &c : cases) {
        if (!c.info.isEmpty())
            put(infos + c.name + ".trashinfo", c.info);
        if (c.file)
            put(files + c.name, c.name);
    }
    // An info that is a link to a file outside, and one that is a FIFO (a
    // read of it would wait for ever).
    put(files + "info_link", "x");
    ASSERT_EQ(::symlink((root() + "/outside.txt").constData(), (infos + "info_link.trashinfo").constData()), 0);
    put(files + "info_fifo", "x");
    ASSERT_EQ(::mkfifo((infos + "info_fifo.trashinfo").constData(), 0600), 0);

    const auto outsideBefore = snapshot(root() + "/outside.txt");
    const auto docsBefore = snapshot(vol() + "/docs");
    const std::vector<TrashEntry> entries = listVolume(vol());
    EXPECT_EQ(entries.size(), std::size(cases) + 2);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TrashEntry *e = findEntry(entries, c.name);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->problems, c.problems);
        EXPECT_EQ(e->originalPath, c.original);
        EXPECT_EQ(e->hasFile, c.file);
        EXPECT_EQ(e->hasInfo, !c.info.isEmpty());
        EXPECT_EQ(e->deletionDate.isValid(),
                  (c.problems & platform::BadDate) == 0 && !c.info.isEmpty()
                      && (c.problems & platform::UnreadableInfo) == 0);
        const bool restorable = (c.problems & platform::kBlockingProblems) == 0;
        EXPECT_EQ(e->restorable(), restorable);
        if (!restorable) {
            ScriptedHost host;
            QString reason;
            EXPECT_EQ(restoreTrashEntry(*e, qpath(root() + "/restored"), host, *platform::systemFileOps(), reason),
                      -EINVAL);
            EXPECT_FALSE(reason.isEmpty());
        }
    }
    for (const char *name : {"info_link", "info_fifo"}) {
        SCOPED_TRACE(name);
        const TrashEntry *e = findEntry(entries, name);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->problems, unsigned(platform::UnreadableInfo));
        EXPECT_FALSE(e->restorable());
    }
    EXPECT_FALSE(exists(root() + "/restored"));

    ScriptedHost host;
    const EmptyTrashResult emptied = emptyTrash(entries, host, *platform::systemFileOps());
    EXPECT_EQ(emptied.removed, qint64(entries.size()));
    EXPECT_TRUE(emptied.failed.isEmpty());
    EXPECT_EQ(snapshot(volTrash() + "/files").size(), 1u);
    EXPECT_EQ(snapshot(volTrash() + "/info").size(), 1u);
    EXPECT_EQ(snapshot(root() + "/outside.txt"), outsideBefore);
    EXPECT_EQ(snapshot(vol() + "/docs"), docsBefore);
    EXPECT_TRUE(listVolume(vol()).empty());
}

// Only trash folders that pass the checks are the user's: no links on the
// way, the sticky bit on $topdir/.Trash, and the user's own folders.
TEST_F(TrashPlace, OnlyTrashFoldersThatPassTheChecksAreListed)
{
    const QByteArray id = uidText();
    const bool isRoot = ::geteuid() == 0;
    const struct
    {
        const char *label;
        std::function<void(const QByteArray &top)> make;
        QList<QByteArray> expected; // relative to the top
        bool needsRoot;
    } cases[] = {
        {"own_trash", [&](const QByteArray &t) { trashFolder(t + "/.Trash-" + id); }, {"/.Trash-" + id}, false},
        {"shared_sticky",
         [&](const QByteArray &t) {
             mkdirs(t + "/.Trash", 01777);
             ::chmod((t + "/.Trash").constData(), 01777);
             trashFolder(t + "/.Trash/" + id);
             trashFolder(t + "/.Trash-" + id);
         },
         {"/.Trash/" + id, "/.Trash-" + id},
         false},
        {"shared_without_sticky",
         [&](const QByteArray &t) {
             mkdirs(t + "/.Trash", 0777);
             ::chmod((t + "/.Trash").constData(), 0777);
             trashFolder(t + "/.Trash/" + id);
         },
         {},
         false},
        {"shared_is_link",
         [&](const QByteArray &t) {
             mkdirs(t + "/elsewhere", 01777);
             ::chmod((t + "/elsewhere").constData(), 01777);
             trashFolder(t + "/elsewhere/" + id);
             ASSERT_EQ(::symlink("elsewhere", (t + "/.Trash").constData()), 0);
         },
         {},
         false},
        {"own_in_shared_is_link",
         [&](const QByteArray &t) {
             mkdirs(t + "/.Trash", 01777);
             ::chmod((t + "/.Trash").constData(), 01777);
             trashFolder(t + "/mine");
             ASSERT_EQ(::symlink("../mine", (t + "/.Trash/" + id).constData()), 0);
         },
         {},
         false},
        {"own_trash_is_link",
         [&](const QByteArray &t) {
             trashFolder(t + "/real");
             ASSERT_EQ(::symlink("real", (t + "/.Trash-" + id).constData()), 0);
         },
         {},
         false},
        {"files_is_link",
         [&](const QByteArray &t) {
             const QByteArray trash = t + "/.Trash-" + id;
             mkdirs(trash, 0700);
             mkdirs(trash + "/info", 0700);
             mkdirs(t + "/bait", 0700);
             ASSERT_EQ(::symlink("../bait", (trash + "/files").constData()), 0);
         },
         {},
         false},
        {"own_trash_is_a_file", [&](const QByteArray &t) { put(t + "/.Trash-" + id, "x"); }, {}, false},
        {"another_users_trash",
         [&](const QByteArray &t) {
             trashFolder(t + "/.Trash-" + id);
             ASSERT_EQ(::chown((t + "/.Trash-" + id).constData(), ::geteuid() + 4242, ::getegid()), 0);
         },
         {},
         true},
        {"another_users_folder_in_shared",
         [&](const QByteArray &t) {
             mkdirs(t + "/.Trash", 01777);
             ::chmod((t + "/.Trash").constData(), 01777);
             trashFolder(t + "/.Trash/" + id);
             ASSERT_EQ(::chown((t + "/.Trash/" + id + "/info").constData(), ::geteuid() + 4242, ::getegid()), 0);
         },
         {},
         true},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        if (c.needsRoot && !isRoot)
            continue; // giving a folder to another user needs root
        const QByteArray top = vol() + '/' + QByteArray::number(++n);
        mkdirs(top);
        c.make(top);
        QList<QByteArray> found;
        for (const TrashLocation &l :
             platform::volumeTrashLocations(*platform::systemFileOps(), volume(top), ::geteuid())) {
            EXPECT_EQ(l.top, top);
            EXPECT_FALSE(l.home);
            found << l.path.mid(top.size());
        }
        EXPECT_EQ(found, c.expected);
    }
    // The home trash passes the same checks.
    TrashLocation home;
    EXPECT_FALSE(platform::homeTrashLocation(*platform::systemFileOps(), root() + "/data", ::geteuid(), home));
    trashFolder(homeTrash());
    ASSERT_TRUE(platform::homeTrashLocation(*platform::systemFileOps(), root() + "/data", ::geteuid(), home));
    EXPECT_EQ(home.path, homeTrash());
    EXPECT_TRUE(home.home);
}

// A folder's size comes from "directorysizes" while the line's time is the
// info's; the program writes the line when it trashes a folder and takes it
// out when the folder leaves the trash.
TEST_F(TrashPlace, DirectorySizesAreWrittenReadAndKept)
{
    makeTree(src() + "/tree");
    makeTree(src() + "/other");
    const TrashEntry tree = trashed(src() + "/tree");
    const TrashEntry other = trashed(src() + "/other");
    const qint64 bytes = 5 + 10 + 100000 + qint64(QByteArray("a.txt").size()); // files and the link's own size
    EXPECT_EQ(tree.folderSize, bytes);
    EXPECT_EQ(other.folderSize, bytes);
    const auto sizes = platform::parseDirectorySizes(content(homeTrash() + "/directorysizes"));
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes.at(tree.name).infoMtime, tree.infoMtime);

    // A line whose time is not the info's is another folder's: not used.
    const struct timespec later[2] = {{tree.infoMtime + 100, 0}, {tree.infoMtime + 100, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, tree.infoPath().constData(), later, 0), 0);
    const std::vector<TrashEntry> relisted = listHome();
    const TrashEntry *stale = findEntry(relisted, tree.name);
    ASSERT_NE(stale, nullptr);
    EXPECT_EQ(stale->folderSize, -1);
    // Counting is the caller's then, on a worker.
    auto &sys = *platform::systemFileOps();
    platform::Fd files(::open((homeTrash() + "/files").constData(), O_RDONLY | O_DIRECTORY));
    EXPECT_EQ(platform::countTrashedBytes(sys, files.get(), tree.name), bytes);

    ScriptedHost host;
    QString reason;
    ASSERT_EQ(restoreTrashEntry(*stale, qpath(src() + "/tree"), host, sys, reason), 0) << reason.toStdString();
    EXPECT_EQ(platform::parseDirectorySizes(content(homeTrash() + "/directorysizes")).count(tree.name), 0u);
    ASSERT_EQ(eraseTrashEntry(other, host, sys, reason), 0) << reason.toStdString();
    EXPECT_TRUE(platform::parseDirectorySizes(content(homeTrash() + "/directorysizes")).empty());
    EXPECT_TRUE(noTemporaries(homeTrash()));
}

// Back on the same volume: a rename, the item exactly as it was; a missing
// original folder is made again; the info goes.
TEST_F(TrashPlace, RestoreOnTheSameVolumeIsExact)
{
    mkdirs(src() + "/place");
    makeTree(src() + "/place/tree");
    put(src() + "/place/file.txt", "file", 0604, 1600000000);
    const auto before = snapshot(src() + "/place");
    const TrashEntry tree = trashed(src() + "/place/tree");
    const TrashEntry file = trashed(src() + "/place/file.txt");
    removeAll(src() + "/place");
    EXPECT_EQ(tree.originalPath, src() + "/place/tree");

    ScriptedHost host;
    QString reason;
    auto &sys = *platform::systemFileOps();
    ASSERT_EQ(restoreTrashEntry(tree, qpath(tree.originalPath), host, sys, reason), 0) << reason.toStdString();
    ASSERT_EQ(restoreTrashEntry(file, qpath(file.originalPath), host, sys, reason), 0) << reason.toStdString();
    auto after = snapshot(src() + "/place");
    // The remade folder is new; what came back is as it was.
    after.erase("");
    auto expected = before;
    expected.erase("");
    EXPECT_EQ(after, expected);
    EXPECT_TRUE(listHome().empty());
    EXPECT_EQ(snapshot(homeTrash() + "/info").size(), 1u);
}

// The destination's folder on another device than the trash (a tmpfs at
// /dev/shm): the copy under a hidden name, renamed into place, then the
// trash's copy and its info removed.
class TrashAcrossVolumes : public TrashPlace
{
protected:
    void SetUp() override
    {
        TrashPlace::SetUp();
        struct stat a
        {
        }, b{};
        if (::stat("/dev/shm", &b) != 0 || !S_ISDIR(b.st_mode))
            GTEST_SKIP() << "no /dev/shm here";
        ASSERT_EQ(::stat(root().constData(), &a), 0);
        if (a.st_dev == b.st_dev)
            GTEST_SKIP() << "/dev/shm is on the same device as the fixture: no second device";
        char pattern[] = "/dev/shm/zelk-trash-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_other = pattern;
    }
    void TearDown() override
    {
        if (!m_other.isEmpty())
            removeAll(m_other);
        TrashPlace::TearDown();
    }
    QByteArray m_other;
};

TEST_F(TrashAcrossVolumes, RestoreIsByteExactWithModesAndTimes)
{
    makeTree(src() + "/tree");
    put(src() + "/single.bin", QByteArray(300000, '\x11') + "end", 0640, 1550000000);
    const auto tree = snapshot(src() + "/tree");
    const auto single = snapshot(src() + "/single.bin");
    const TrashEntry t = trashed(src() + "/tree");
    const TrashEntry s = trashed(src() + "/single.bin");

    ScriptedHost host;
    QString reason;
    auto &sys = *platform::systemFileOps();
    // Into a folder that does not exist yet: made again.
    ASSERT_EQ(restoreTrashEntry(t, qpath(m_other + "/made/tree"), host, sys, reason), 0) << reason.toStdString();
    EXPECT_FALSE(host.bytesWentBack);
    EXPECT_GT(host.last.bytesDone, 100000);
    ScriptedHost second;
    ASSERT_EQ(restoreTrashEntry(s, qpath(m_other + "/single.bin"), second, sys, reason), 0) << reason.toStdString();
    EXPECT_FALSE(second.bytesWentBack);
    EXPECT_EQ(snapshot(m_other + "/made/tree"), tree);
    EXPECT_EQ(snapshot(m_other + "/single.bin"), single);
    EXPECT_TRUE(noTemporaries(m_other));
    EXPECT_TRUE(listHome().empty());
    EXPECT_EQ(snapshot(homeTrash() + "/files").size(), 1u);
    EXPECT_EQ(snapshot(homeTrash() + "/info").size(), 1u);
    EXPECT_TRUE(platform::parseDirectorySizes(content(homeTrash() + "/directorysizes")).empty());
}

// A taken place, on the same volume and across: -EEXIST, and nothing changes
// on either side.
TEST_F(TrashAcrossVolumes, ATakenPlaceIsNeverReplaced)
{
    makeTree(src() + "/tree");
    const TrashEntry t = trashed(src() + "/tree");
    const auto trashBefore = snapshot(homeTrash());
    for (const QByteArray &place : {src() + "/tree", m_other + "/tree"}) {
        SCOPED_TRACE(place.constData());
        for (bool folder : {false, true}) {
            if (folder)
                mkdirs(place, 0700);
            else
                put(place, "mine");
            const auto placeBefore = snapshot(place);
            ScriptedHost host;
            QString reason;
            EXPECT_EQ(restoreTrashEntry(t, qpath(place), host, *platform::systemFileOps(), reason), -EEXIST);
            EXPECT_FALSE(reason.isEmpty());
            EXPECT_EQ(snapshot(place), placeBefore);
            EXPECT_EQ(snapshot(homeTrash()), trashBefore);
            removeAll(place);
        }
    }
    EXPECT_TRUE(noTemporaries(m_other));
}

// A full disk or a Cancel in the middle of the copy: the item stays whole in
// the trash with its info, and nothing stays at the destination.
TEST_F(TrashAcrossVolumes, AFullDiskOrACancelLeavesTheItemWholeInTheTrash)
{
    makeTree(src() + "/tree");
    putBig(src() + "/tree/sub/big.bin", 8 << 20);
    const TrashEntry t = trashed(src() + "/tree");
    const auto trashBefore = snapshot(homeTrash());
    for (const char *how : {"full", "cancel"}) {
        SCOPED_TRACE(how);
        FaultyFileOps sys;
        ScriptedHost host;
        if (QByteArray(how) == "full") {
            sys.fullAfter(1 << 20);
        } else {
            host.onProgress = [&](const FileOpProgress &p) {
                if (p.bytesDone > 0)
                    host.cancel = true;
            };
        }
        QString reason;
        const int r = restoreTrashEntry(t, qpath(m_other + "/tree"), host, sys, reason);
        EXPECT_EQ(r, QByteArray(how) == "full" ? -ENOSPC : -ECANCELED);
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_EQ(snapshot(homeTrash()), trashBefore);
        EXPECT_EQ(snapshot(m_other).size(), 1u) << "the destination folder holds nothing";
    }
}

// Erase and empty remove exactly the entries listed: an item trashed after
// the listing stays, an item that cannot be removed is reported with its
// reason and the others go on; "files" and "info" stay paired.
TEST_F(TrashPlace, EraseAndEmptyRemoveExactlyWhatTheyList)
{
    makeTree(src() + "/tree");
    put(src() + "/one.txt", "1");
    put(src() + "/two.txt", "2");
    mkdirs(src() + "/stuck");
    put(src() + "/stuck/inner", "x");
    trashed(src() + "/tree");
    trashed(src() + "/one.txt");
    trashed(src() + "/two.txt");
    trashed(src() + "/stuck");
    std::vector<TrashEntry> listed = listHome();
    ASSERT_EQ(listed.size(), 4u);
    put(src() + "/late.txt", "late");
    trashed(src() + "/late.txt");

    ScriptedHost host;
    QString reason;
    const TrashEntry one = *findEntry(listed, "one.txt");
    ASSERT_EQ(eraseTrashEntry(one, host, *platform::systemFileOps(), reason), 0);
    EXPECT_FALSE(exists(one.filePath()));
    EXPECT_FALSE(exists(one.infoPath()));
    EXPECT_EQ(listHome().size(), 4u);

    FaultyFileOps sys;
    sys.failOn(FaultyFileOps::Remove, "inner", EACCES);
    const EmptyTrashResult r = emptyTrash(listed, host, sys);
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.removed, 3); // one.txt was gone already: removing nothing is no failure
    ASSERT_EQ(r.failed.size(), 1);
    EXPECT_EQ(r.failed[0].path, qpath(homeTrash() + "/files/stuck"));
    EXPECT_EQ(r.failed[0].error, EACCES);
    EXPECT_TRUE(r.failed[0].reason.contains(QStringLiteral("削除できません"))) << r.failed[0].reason.toStdString();
    const std::vector<TrashEntry> left = listHome();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_NE(findEntry(left, "late.txt"), nullptr);
    const TrashEntry *stuck = findEntry(left, "stuck");
    ASSERT_NE(stuck, nullptr);
    EXPECT_EQ(stuck->problems, 0u) << "the item whose removal failed keeps its info";
    for (const TrashEntry &e : left)
        EXPECT_TRUE(e.restorable());
    // The folder that went took its cache line; the one that stayed keeps it.
    const auto sizes = platform::parseDirectorySizes(content(homeTrash() + "/directorysizes"));
    EXPECT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes.count("stuck"), 1u);
}

// The scan of a volume that stopped answering holds up nothing: the others
// arrive while its worker sits in its call.
TEST_F(TrashPlace, AHungVolumeDoesNotHoldUpTheOthers)
{
    put(src() + "/home.txt", "h");
    trashed(src() + "/home.txt");
    trashFolder(volTrash());
    put(volTrash() + "/info/v.txt.trashinfo", info("v.txt"));
    put(volTrash() + "/files/v.txt", "v");
    const QByteArray hung = root() + "/hungvol";
    mkdirs(hung);
    trashFolder(hung + "/.Trash-" + uidText());

    auto sys = std::make_shared<FaultyFileOps>();
    sys->blockOn(FaultyFileOps::Open, "hungvol");
    std::vector<TrashScanSource> sources(3);
    sources[0].home = true;
    sources[0].dataHome = root() + "/data";
    sources[1].volume = volume(hung);
    sources[2].volume = volume(vol());
    std::vector<TrashScanPart> parts;
    bool allDone = false;
    {
        TaskRunner runner;
        startTrashScan(
            runner, QStringLiteral("trash:"), sys, sources, ::geteuid(),
            [&](TrashScanPart part) { parts.push_back(std::move(part)); }, [&] { allDone = true; });
        ASSERT_TRUE(waitFor([&] { return parts.size() == 2; }));
        EXPECT_TRUE(sys->waitUntilBlocked());
        EXPECT_FALSE(allDone);
        for (const TrashScanPart &p : parts) {
            ASSERT_EQ(p.entries.size(), 1u);
            if (p.source.home)
                EXPECT_EQ(p.entries[0].originalPath, src() + "/home.txt");
            else
                EXPECT_EQ(p.entries[0].originalPath, vol() + "/v.txt");
        }
        // The volume comes back: its part arrives too.
        sys->release();
        ASSERT_TRUE(waitFor([&] { return allDone; }));
        EXPECT_EQ(parts.size(), 3u);
        EXPECT_TRUE(runner.shutdown(60000));
    }
}

// An item that is no folder costs the status call of the item alone (what
// its info is, the listing of "info" says); a folder's info is asked for its
// time too, which its cached size is checked against.
TEST_F(TrashPlace, APlainItemCostsOneStatusCallAndItsInfoNone)
{
    trashFolder(homeTrash());
    constexpr int kFiles = 40, kFolders = 5;
    for (int i = 0; i < kFiles; ++i) {
        const QByteArray name = "file " + QByteArray::number(i);
        put(homeTrash() + "/info/" + name + ".trashinfo", info((src() + "/" + name).toPercentEncoding("/")));
        put(homeTrash() + "/files/" + name, QByteArray(i, 'x'));
    }
    for (int i = 0; i < kFolders; ++i) {
        const QByteArray name = "folder " + QByteArray::number(i);
        put(homeTrash() + "/info/" + name + ".trashinfo", info((src() + "/" + name).toPercentEncoding("/")));
        mkdirs(homeTrash() + "/files/" + name, 0700);
    }
    auto sys = std::make_shared<FaultyFileOps>();
    TrashLocation home;
    ASSERT_TRUE(platform::homeTrashLocation(*sys, root() + "/data", ::geteuid(), home));
    const int statsBefore = sys->calls(FaultyFileOps::Stat);
    std::vector<TrashEntry> entries;
    ASSERT_TRUE(platform::listTrashEntries(*sys, home, entries));
    ASSERT_EQ(entries.size(), size_t(kFiles + kFolders));
    for (const TrashEntry &e : entries) {
        SCOPED_TRACE(e.name.constData());
        EXPECT_EQ(e.problems, 0u);
        EXPECT_EQ(e.originalPath, src() + '/' + e.name);
        EXPECT_TRUE(e.deletionDate.isValid());
        if (e.isFolder()) {
            struct stat st;
            ASSERT_EQ(::stat(e.infoPath().constData(), &st), 0);
            EXPECT_EQ(e.infoMtime, qint64(st.st_mtim.tv_sec));
        } else {
            EXPECT_EQ(e.status.size, e.name.mid(5).toInt());
        }
    }
    // One per item, one more per folder's info.
    EXPECT_EQ(sys->calls(FaultyFileOps::Stat) - statsBefore, kFiles + 2 * kFolders);
}

// 10,000 items of one trash, each paired with its own info.
TEST_F(TrashPlace, TenThousandItemsAreListed)
{
    trashFolder(homeTrash());
    constexpr int kItems = 10000;
    for (int i = 0; i < kItems; ++i) {
        const QByteArray name = "item " + QByteArray::number(i) + (i % 2 ? ".txt" : "");
        put(homeTrash() + "/info/" + name + ".trashinfo", info((src() + "/" + name).toPercentEncoding("/")));
        if (i % 3)
            put(homeTrash() + "/files/" + name, QByteArray::number(i));
        else
            mkdirs(homeTrash() + "/files/" + name, 0700);
    }
    const std::vector<TrashEntry> entries = listHome();
    ASSERT_EQ(entries.size(), size_t(kItems));
    std::set<QByteArray> seen;
    for (const TrashEntry &e : entries) {
        EXPECT_EQ(e.problems, 0u);
        EXPECT_EQ(e.originalPath, src() + '/' + e.name);
        const int i = e.name.mid(5).split('.').first().toInt();
        EXPECT_EQ(e.isFolder(), i % 3 == 0);
        if (!e.isFolder()) {
            EXPECT_EQ(e.status.size, QByteArray::number(i).size());
        }
        seen.insert(e.name);
    }
    EXPECT_EQ(seen.size(), size_t(kItems));
}

// A large trash is read on several threads; what it lists is what one
// thread lists, broken entries included.
TEST_F(TrashPlace, ALargeTrashReadOnThreadsListsWhatOneThreadLists)
{
    trashFolder(homeTrash());
    constexpr int kItems = 5000;
    for (int i = 0; i < kItems; ++i) {
        const QByteArray name = "item " + QByteArray::number(i);
        const QByteArray date = i % 97 == 0 ? "yesterday" : "2026-03-04T05:06:" + QByteArray::number(10 + i % 50);
        if (i % 101 != 0) // every 101st: a file without its info
            put(homeTrash() + "/info/" + name + ".trashinfo",
                i % 89 == 0 ? QByteArray("Path=/no/group\n") : info((src() + "/" + name).toPercentEncoding("/"), date));
        if (i % 499 == 0) // another program's part file among the infos: no item
            put(homeTrash() + "/info/" + name + ".part", "x");
        if (i % 103 == 0)
            continue; // an info without its file
        if (i % 7)
            put(homeTrash() + "/files/" + name, QByteArray(i % 13, 'x'));
        else
            mkdirs(homeTrash() + "/files/" + name, 0700);
    }
    auto &sys = *platform::systemFileOps();
    TrashLocation home;
    ASSERT_TRUE(platform::homeTrashLocation(sys, root() + "/data", ::geteuid(), home));
    std::vector<TrashEntry> one, many;
    ASSERT_TRUE(platform::listTrashEntries(sys, home, one));
    ASSERT_TRUE(platform::listTrashEntries(sys, home, many, nullptr, runInParallel, 4));
    ASSERT_EQ(one.size(), many.size());
    auto byName = [](std::vector<TrashEntry> &v) {
        std::sort(v.begin(), v.end(), [](const TrashEntry &a, const TrashEntry &b) { return a.name < b.name; });
    };
    byName(one);
    byName(many);
    int broken = 0;
    for (size_t i = 0; i < one.size(); ++i) {
        SCOPED_TRACE(one[i].name.toStdString());
        EXPECT_EQ(many[i].name, one[i].name);
        EXPECT_EQ(many[i].originalPath, one[i].originalPath);
        EXPECT_EQ(many[i].problems, one[i].problems);
        EXPECT_EQ(many[i].hasFile, one[i].hasFile);
        EXPECT_EQ(many[i].hasInfo, one[i].hasInfo);
        EXPECT_EQ(many[i].isFolder(), one[i].isFolder());
        EXPECT_EQ(many[i].status.size, one[i].status.size);
        EXPECT_EQ(many[i].infoMtime, one[i].infoMtime);
        EXPECT_EQ(many[i].deletionDate, one[i].deletionDate);
        broken += one[i].problems != 0;
    }
    EXPECT_GT(broken, 100) << "the broken kinds are among them";
}

// A deletion date is read as the info writes it, the clock's reading: an
// hour the local clock skipped stays what it says, a malformed one is none.
TEST(TrashInfoDates, TheDateIsTheInfosWhateverTheZone)
{
    ScopedEnvironment env;
    env.set("TZ", "Europe/Berlin"); // 2026-03-29 02:00-03:00 does not exist there
    struct Case
    {
        QByteArray written;
        QDate date;
        QTime time;
    };
    const Case cases[] = {
        {"2026-03-04T05:06:07", {2026, 3, 4}, {5, 6, 7}},
        {"20260304T05:06:07", {2026, 3, 4}, {5, 6, 7}},
        {" 2026-12-31T23:59:59 ", {2026, 12, 31}, {23, 59, 59}},
        {"2026-03-29T02:30:00", {2026, 3, 29}, {2, 30, 0}},
        {"2026-02-30T05:06:07", {}, {}},
        {"2026-03-04T25:06:07", {}, {}},
        {"2026-03-04 05:06:07", {}, {}},
        {"2026-03-04T05:06:07Z", {}, {}},
        {"2026-3-4T05:06:07", {}, {}},
        {"", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.written.toStdString());
        const platform::ParsedTrashInfo parsed =
            platform::parseTrashInfo("[Trash Info]\nPath=/a\nDeletionDate=" + c.written + "\n");
        ASSERT_TRUE(parsed.isInfo);
        EXPECT_EQ(parsed.deletionDate.isValid(), c.date.isValid());
        if (c.date.isValid()) {
            EXPECT_EQ(parsed.deletionDate.date(), c.date);
            EXPECT_EQ(parsed.deletionDate.time(), c.time);
        }
    }
}

// An info's group and keys as the desktops write and misspell them: line
// ends of either kind, comments, other groups before and after, the first
// key of a kind counting, and what makes it no info at all.
TEST(TrashInfoParse, TheGroupsKeysAndLinesOfAnInfo)
{
    struct Case
    {
        QByteArray bytes;
        bool isInfo;
        QByteArray path; // decoded; empty: not decodable or no info
        bool dated;
    };
    const Case cases[] = {
        {"[Trash Info]\nPath=/a/b\nDeletionDate=2026-01-02T03:04:05\n", true, "/a/b", true},
        {"[Trash Info]\r\nPath=/a%20b\r\nDeletionDate=2026-01-02T03:04:05\r\n", true, "/a b", true},
        {"# made elsewhere\n\n  [Trash Info]  \n# a note\nPath=/c\n", true, "/c", false},
        {"[Other]\nPath=/x\n[Trash Info]\nPath=/y\n", true, "/y", false},
        {"[Trash Info]\nPath=/first\nPath=/second\nDeletionDate=2026-01-02T03:04:05\nDeletionDate=bad\n", true,
         "/first", true},
        {"[Trash Info]\nPath=/z", true, "/z", false},
        {"[Trash Info]\nPath=/a%zz\n", true, "", false},
        {"Path=/x\n[Trash Info]\nPath=/y\n", false, "", false},
        {"[Trash Info]\nDeletionDate=2026-01-02T03:04:05\n[Other]\nPath=/x\n", false, "", true},
        {"[Trash Info]\nPath=\n", false, "", false},
        {"[Trash Info]\n  Path=/x\nPath =/y\n", false, "", false},
        {"", false, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        const platform::ParsedTrashInfo parsed = platform::parseTrashInfo(c.bytes);
        EXPECT_EQ(parsed.isInfo, c.isInfo);
        if (c.isInfo) {
            EXPECT_EQ(parsed.decodable, !c.path.isEmpty());
            EXPECT_EQ(parsed.path, c.path);
        }
        EXPECT_EQ(parsed.deletionDate.isValid(), c.dated);
    }
}

// Where an info's path leads, checked against its trash: names only, no
// dots or empty components, inside the volume of a volume's trash.
TEST(TrashInfoParse, AnOriginalPathIsANameByNamePathInsideItsVolume)
{
    TrashLocation volume;
    volume.path = "/media/usb/.Trash-1000";
    volume.top = "/media/usb";
    volume.home = false;
    volume.nestedTops = {"/media/usb/inner"};
    TrashLocation home;
    home.path = "/home/u/.local/share/Trash";
    home.top = "/home/u/.local/share";
    home.home = true;
    struct Case
    {
        const TrashLocation *location;
        QByteArray decoded;
        QByteArray path;
        unsigned problems;
    };
    const Case cases[] = {
        {&home, "/home/u/a.txt", "/home/u/a.txt", 0},
        {&home, "/srv/x", "/srv/x", 0},
        {&volume, "docs/a.txt", "/media/usb/docs/a.txt", 0},
        {&volume, "/media/usb/docs/a.txt", "/media/usb/docs/a.txt", 0},
        {&volume, "/etc/passwd", "", platform::OutsideVolume},
        {&volume, "inner/a", "", platform::OutsideVolume},
        {&volume, "/media/usb2/a", "", platform::OutsideVolume},
        {&home, "/home/u/../../etc/x", "", platform::DotsInPath},
        {&home, "/home/./u", "", platform::DotsInPath},
        {&home, "/home//u", "", platform::DotsInPath},
        {&home, "/home/u/", "", platform::DotsInPath},
        {&home, "/", "", platform::DotsInPath},
        {&volume, "..", "", platform::DotsInPath},
        {&home, "", "", platform::UnreadableInfo},
        {&home, "/home/u/\xff.txt", "/home/u/\xff.txt", platform::NotUtf8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.decoded.toStdString());
        unsigned problems = 0;
        EXPECT_EQ(platform::resolveOriginalPath(c.decoded, *c.location, problems), c.path);
        EXPECT_EQ(problems, c.problems);
    }
}

// The volumes a trash can be on, from the mount table: pseudo file systems
// left out, a mount point mounted over counted once, a tmpfs marked as a
// place other programs do not look.
TEST(TrashVolumes, TheMountTableGivesTheVolumesAndWhoLooksThere)
{
    const QByteArray table = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                             "23 22 0:5 / /proc rw - proc proc rw\n"
                             "24 22 0:20 / /dev/shm rw - tmpfs tmpfs rw\n"
                             "25 22 8:17 / /media/usb\\040stick rw - vfat /dev/sdb1 rw\n"
                             "26 22 0:30 / /media/usb\\040stick rw - ext4 /dev/sdc1 rw\n"
                             "27 22 8:33 / /data rw - xfs /dev/sdd1 rw\n"
                             "28 22 0:31 / /run/user/1000 rw - tmpfs tmpfs rw\n";
    const std::vector<platform::TrashVolume> v = platform::trashVolumesOf(table);
    QList<QByteArray> tops;
    for (const auto &x : v)
        tops << x.top + ':' + x.fsType + ':' + (x.othersLook ? "seen" : "alone") + ':' + x.nestedTops.join(',');
    EXPECT_EQ(tops,
              (QList<QByteArray>{"/:ext4:alone:/dev/shm,/media/usb stick,/data,/run/user/1000", "/dev/shm:tmpfs:alone:",
                                 "/media/usb stick:ext4:seen:", "/data:xfs:seen:", "/run/user/1000:tmpfs:alone:"}));
}

// A real client: what `gio trash` puts in the home trash is listed with its
// original path and restored; what the program trashes is in
// `gio trash --list` where GLib can list the trash.
class TrashWithGio : public TrashPlace
{
protected:
    void SetUp() override
    {
        TrashPlace::SetUp();
        m_gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
        if (m_gio.isEmpty())
            GTEST_SKIP() << "no gio here (libglib2.0-bin)";
    }
    int gio(const QStringList &args, QByteArray *out = nullptr)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), qpath(root() + "/data"));
        env.insert(QStringLiteral("HOME"), qpath(root() + "/home"));
        p.setProcessEnvironment(env);
        // GLib lists the trash through gvfs's daemon, which a bus starts on
        // demand: a bus of the test's own, so that nothing of the machine's
        // session (if there is one) is asked or changed.
        const QString session = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
        if (session.isEmpty())
            p.start(m_gio, args);
        else
            p.start(session, QStringList{QStringLiteral("--"), m_gio} + args);
        EXPECT_TRUE(p.waitForFinished(60000));
        if (out)
            *out = p.readAllStandardOutput() + p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    QString m_gio;
};

TEST_F(TrashWithGio, AnItemTrashedByGioIsListedAndRestored)
{
    const QByteArray name = "gio trashed caf\xC3\xA9 100%.txt";
    put(src() + '/' + name, "from gio", 0640, 1500000000);
    const auto before = snapshot(src() + '/' + name);
    QByteArray said;
    ASSERT_EQ(gio({QStringLiteral("trash"), qpath(src() + '/' + name)}, &said), 0) << said.constData();
    ASSERT_FALSE(exists(src() + '/' + name));
    ASSERT_TRUE(exists(homeTrash() + "/info/" + name + ".trashinfo")) << "gio honours XDG_DATA_HOME";
    const std::vector<TrashEntry> entries = listHome();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].originalPath, src() + '/' + name);
    EXPECT_EQ(entries[0].problems, 0u);
    EXPECT_TRUE(entries[0].deletionDate.isValid());
    ScriptedHost host;
    QString reason;
    ASSERT_EQ(restoreTrashEntry(entries[0], qpath(entries[0].originalPath), host, *platform::systemFileOps(), reason),
              0)
        << reason.toStdString();
    EXPECT_EQ(snapshot(src() + '/' + name), before);
    EXPECT_TRUE(listHome().empty());
}

TEST_F(TrashWithGio, AnItemTrashedByTheProgramIsInGiosList)
{
    put(src() + "/mine.txt", "mine");
    trashed(src() + "/mine.txt");
    QByteArray said;
    const int listed = gio({QStringLiteral("trash"), QStringLiteral("--list")}, &said);
    if (listed != 0 && !QFile::exists(QStringLiteral("/usr/libexec/gvfsd")))
        GTEST_SKIP() << "GLib lists the trash through gvfs, which is not installed here: " << said.constData();
    ASSERT_EQ(listed, 0) << said.constData();
    EXPECT_TRUE(said.contains(QUrl::fromLocalFile(qpath(src() + "/mine.txt")).toEncoded())
                || said.contains(src() + "/mine.txt"))
        << said.constData();
}

// The child: restores the home trash's entry `name` to `destination` with
// the restore held at a gate (in the middle of the copy, or in the middle of
// the removal of the trash's copy), says so on the pipe and waits there to
// be killed.
int restoreHeldAtGate(const QList<QByteArray> &args)
{
    if (args.size() != 5)
        return 2;
    const QByteArray dataHome = args[0], name = args[1], destination = args[2], where = args[3];
    const int signal = args[4].toInt();
    // Left to the kill: the watcher below waits on it to the end.
    FaultyFileOps &sys = *new FaultyFileOps;
    if (where == "copy") {
        // The data goes through the chunks: copy_file_range, or read and
        // write where the two file systems cannot share it.
        sys.failOn(FaultyFileOps::Clone, {}, EOPNOTSUPP);
        sys.blockOn(FaultyFileOps::CopyRange, {}, 3);
        sys.blockOn(FaultyFileOps::Write, {}, 3);
    } else {
        sys.blockOn(FaultyFileOps::Remove, {}, 2);
    }
    std::thread watcher([&] {
        if (sys.waitUntilBlocked(std::chrono::hours(1))) {
            const char held = 'h';
            [[maybe_unused]] const ssize_t n = ::write(signal, &held, 1);
        }
    });
    watcher.detach();
    TrashLocation home;
    std::vector<TrashEntry> entries;
    if (!platform::homeTrashLocation(sys, dataHome, ::geteuid(), home)
        || !platform::listTrashEntries(sys, home, entries))
        return 4;
    const TrashEntry *e = findEntry(entries, name);
    if (!e)
        return 5;
    ScriptedHost host;
    QString reason;
    restoreTrashEntry(*e, qpath(destination), host, sys, reason);
    return 3; // never reached: the gate holds until the kill
}
const ChildRegistration kRestoreHeld("restore-held-at-gate", restoreHeldAtGate);

// kill -9 at any moment of a restore across volumes loses nothing: in the
// middle of the copy the item is whole in the trash with its info and not at
// its destination; in the middle of the trash's clean-up it is whole at its
// destination. A restore after the first kill still works.
TEST_F(TrashAcrossVolumes, AKillInTheMiddleOfARestoreLosesNothing)
{
    makeTree(src() + "/tree");
    for (int i = 0; i < 8; ++i)
        putBig(src() + "/tree/sub/big" + QByteArray::number(i), 1 << 20);
    const auto tree = snapshot(src() + "/tree");
    const TrashEntry t = trashed(src() + "/tree");
    const auto trashBefore = snapshot(homeTrash());
    const QByteArray destination = m_other + "/tree";
    for (const QByteArray where : {"copy", "remove"}) {
        SCOPED_TRACE(where.constData());
        int pipe[2];
        ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
        const pid_t child =
            startChild("restore-held-at-gate",
                       {root() + "/data", t.name, destination, where, QByteArray::number(pipe[1])}, pipe[1]);
        ASSERT_GT(child, 0);
        ::close(pipe[1]);
        char held = 0;
        const ssize_t n = ::read(pipe[0], &held, 1);
        ::close(pipe[0]);
        ASSERT_EQ(n, 1) << "the child ended before its restore was held";
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status));
        if (where == "copy") {
            EXPECT_EQ(snapshot(homeTrash()), trashBefore);
            EXPECT_FALSE(exists(destination));
            // What the kill left is a hidden part copy, not the item's name.
            for (const auto &[rel, what] : snapshot(m_other, false))
                EXPECT_TRUE(rel.empty() || rel.rfind(".tree.zelk-part-", 0) == 0) << rel;
        } else {
            EXPECT_EQ(snapshot(destination), tree);
            EXPECT_TRUE(exists(t.infoPath()));
        }
        removeAll(m_other);
        ASSERT_EQ(::mkdir(m_other.constData(), 0700), 0);
    }
}

// A real volume from the live mount table: a tmpfs mounted in the fixture.
// The program's trash puts an item there in $topdir/.Trash-$uid; the scan of
// the user's sources finds it with its original path, marked as a place
// other programs do not look (gio refuses to trash there at all).
TEST_F(TrashPlace, ATmpfsVolumesTrashIsFoundAndMarkedAsSeenByNobodyElse)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root";
    const QByteArray mnt = root() + "/mnt";
    mkdirs(mnt);
    if (::mount("tmpfs", mnt.constData(), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << strerror(errno);
    struct Unmount
    {
        QByteArray at;
        ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
    } unmount{mnt};
    mkdirs(mnt + "/docs");
    put(mnt + "/docs/on tmpfs.txt", "t");
    QString reason, trashedAs;
    ASSERT_EQ(platform::trashItem(qpath(mnt + "/docs/on tmpfs.txt"), reason, trashedAs), 0) << reason.toStdString();
    ASSERT_TRUE(platform::encodeFileName(trashedAs).startsWith(mnt + "/.Trash-" + uidText() + "/files/"));

    int found = 0;
    for (const TrashScanSource &source : userTrashSources()) {
        if (source.home || source.volume.top != mnt)
            continue;
        ++found;
        EXPECT_FALSE(source.volume.othersLook);
        std::atomic_bool cancel{false};
        const TrashScanPart part = scanTrashSource(*platform::systemFileOps(), source, ::geteuid(), cancel);
        ASSERT_EQ(part.locations.size(), 1u);
        EXPECT_EQ(part.locations[0].path, mnt + "/.Trash-" + uidText());
        ASSERT_EQ(part.entries.size(), 1u);
        EXPECT_EQ(part.entries[0].originalPath, mnt + "/docs/on tmpfs.txt");
        EXPECT_FALSE(part.entries[0].othersLook);
        EXPECT_EQ(part.entries[0].problems, 0u);
    }
    EXPECT_EQ(found, 1) << "the mounted tmpfs is one of the user's sources";
}

} // namespace

// A part's fingerprint tells a part that shows anything else from one that
// shows the same: whatever the threads that hash a large part, any field
// the rows show and the order of the entries count.
TEST(TrashPartFingerprint, ChangesWithWhatThePartShowsAndOnlyWithThat)
{
    TrashScanPart part;
    TrashLocation location;
    location.path = "/t/Trash";
    part.locations.push_back(location);
    for (int i = 0; i < 40000; ++i) { // several slices
        TrashEntry e;
        e.trashPath = location.path;
        e.name = "item " + QByteArray::number(i);
        e.originalPath = "/home/u/" + e.name;
        e.hasFile = e.hasInfo = true;
        e.status.size = i;
        part.entries.push_back(std::move(e));
    }
    const quint64 one = trashPartFingerprint(part);
    EXPECT_EQ(trashPartFingerprint(part, runInParallel), one) << "the threads do not change it";
    TrashScanPart same = part;
    EXPECT_EQ(trashPartFingerprint(same, runInParallel), one);

    const std::vector<std::function<void(TrashScanPart &)>> changes = {
        [](TrashScanPart &p) { p.entries[39999].status.size += 1; },
        [](TrashScanPart &p) { p.entries[20000].originalPath = "/elsewhere"; },
        [](TrashScanPart &p) { p.entries[5].problems |= platform::BadDate; },
        [](TrashScanPart &p) { std::swap(p.entries[100], p.entries[30000]); },
        [](TrashScanPart &p) { p.entries.pop_back(); },
        [](TrashScanPart &p) { p.locations[0].path = "/u/Trash"; },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        TrashScanPart changed = part;
        changes[i](changed);
        EXPECT_NE(trashPartFingerprint(changed, runInParallel), one);
        EXPECT_EQ(trashPartFingerprint(changed), trashPartFingerprint(changed, runInParallel));
    }
}
