// The engine when things go wrong: a full disk, permissions, a cancel in
// the middle, sources that vanish, and moves across real file systems.
#include "FoldersFixture.h"

#include <sys/mount.h>

#include <algorithm>
#include <thread>

using namespace zelk;
using namespace zelk::test;

namespace {

// ---------------------------------------------------------------- faults

// A disk that fills half-way: the file being written is dropped, no
// temporary and no partial file stay, and every source of a move is either
// still there or arrived whole.
TEST_F(Folders, FullDiskLosesNothing)
{
    for (FileOpKind kind : {FileOpKind::Copy, FileOpKind::Move}) {
        for (FileOpAnswer answerToError : {answer(FileOpAnswer::Cancel), answer(FileOpAnswer::Skip, true)}) {
            SCOPED_TRACE(int(kind) * 10 + int(answerToError.choice));
            QTemporaryDir d;
            const QByteArray s = QFile::encodeName(d.path()) + "/s", t = QFile::encodeName(d.path()) + "/t";
            mkdirs(s);
            mkdirs(t);
            QList<QByteArray> sources;
            std::map<QByteArray, QByteArray> original;
            for (int i = 0; i < 6; ++i) {
                const QByteArray name = "f" + QByteArray::number(i);
                put(s + '/' + name, QByteArray(100000 + i, char('a' + i)));
                original[name] = content(s + '/' + name);
                sources << s + '/' + name;
            }
            FaultyFileOps sys;
            // Each crosses to "another file system" for a move.
            for (int i = 0; i < 6; ++i)
                sys.failOn(FaultyFileOps::RenameNoReplace, "f" + QByteArray::number(i), EXDEV);
            sys.fullAfter(250000); // room for two and a half files
            ScriptedHost host;
            host.answers[FileOpQuestion::Error] = {answerToError};
            const FileOpResult r = run(kind, sources, t, host, sys);

            ASSERT_GE(host.asked(FileOpQuestion::Error).size(), 1);
            // The destination refused: the message names its folder.
            EXPECT_EQ(host.asked(FileOpQuestion::Error)[0].reason,
                      (kind == FileOpKind::Copy ? QStringLiteral("コピー先のフォルダー「%1」に書き込めません: %2")
                                                : QStringLiteral("移動先のフォルダー「%1」に書き込めません: %2"))
                          .arg(qpath(t), QStringLiteral("ディスクの空き容量が不足しています")));
            EXPECT_EQ(host.asked(FileOpQuestion::Error)[0].path, qpath(t));
            EXPECT_EQ(r.cancelled, answerToError.choice == FileOpAnswer::Cancel);
            EXPECT_TRUE(noTemporaries(t));
            int arrived = 0;
            for (const auto &[name, data] : original) {
                const bool there = exists(t + '/' + name);
                if (there) {
                    EXPECT_EQ(content(t + '/' + name), data) << name.constData();
                    ++arrived;
                }
                if (kind == FileOpKind::Copy || !there) {
                    EXPECT_EQ(content(s + '/' + name), data) << name.constData();
                }
            }
            EXPECT_EQ(arrived, 2);
            EXPECT_EQ(r.done.size(), 2);
        }
    }
}

// A permission error asks with the name and the reason; skip goes on.
TEST_F(Folders, PermissionErrorSkipGoesOn)
{
    mkdirs(src() + "/d");
    for (const char *n : {"a", "secret", "c"})
        put(src() + "/d/" + n, n);
    FaultyFileOps sys;
    sys.failOn(FaultyFileOps::Open, "secret", EACCES);
    ScriptedHost host;
    host.answers[FileOpQuestion::Error] = {answer(FileOpAnswer::Skip)};
    const FileOpResult r = run(FileOpKind::Copy, {src() + "/d"}, dst(), host, sys);
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_EQ(host.questions[0].path, qpath(src() + "/d/secret"));
    EXPECT_EQ(host.questions[0].item, qpath(src() + "/d/secret"));
    // The source could not be read: the message says so and names it.
    EXPECT_EQ(
        host.questions[0].reason,
        QStringLiteral("コピー元「%1」を読み取れません: アクセスが拒否されました").arg(qpath(src() + "/d/secret")));
    EXPECT_EQ(content(dst() + "/d/a"), "a");
    EXPECT_EQ(content(dst() + "/d/c"), "c");
    EXPECT_FALSE(exists(dst() + "/d/secret"));
    ASSERT_EQ(r.failed.size(), 1);
    EXPECT_TRUE(r.done.isEmpty()); // the folder did not arrive whole
}

// A move whose copy fails keeps the source folder, and the source of what failed.
TEST_F(Folders, MoveAcrossKeepsWhatDidNotArrive)
{
    mkdirs(src() + "/d");
    mkdirs(src() + "/d/sub");
    put(src() + "/d/ok", "ok");
    put(src() + "/d/sub/bad", "bad");
    FaultyFileOps sys;
    sys.failOn(FaultyFileOps::RenameNoReplace, "d", EXDEV);
    sys.failOn(FaultyFileOps::Read, "bad", EIO);
    sys.failOn(FaultyFileOps::CopyRange, "bad", EIO);
    ScriptedHost host;
    host.answers[FileOpQuestion::Error] = {answer(FileOpAnswer::Skip)};
    const FileOpResult r = run(FileOpKind::Move, {src() + "/d"}, dst(), host, sys);
    EXPECT_EQ(host.questions.size(), 1);
    EXPECT_EQ(
        host.questions[0].reason,
        QStringLiteral("移動元「%1」を読み取れません: デバイスの入出力エラーです").arg(qpath(src() + "/d/sub/bad")));
    EXPECT_FALSE(exists(src() + "/d/ok"));
    EXPECT_EQ(content(dst() + "/d/ok"), "ok");
    EXPECT_EQ(content(src() + "/d/sub/bad"), "bad");
    EXPECT_FALSE(exists(dst() + "/d/sub/bad"));
    EXPECT_TRUE(noTemporaries(dst()));
    EXPECT_TRUE(r.done.isEmpty());
}

// Large files go in chunks, with progress (bytes written) and Cancel in
// between; a refused copy_file_range falls back to reads and writes.
TEST_F(Folders, ChunksProgressAndFallback)
{
    const qint64 size = 64 * 1024 * 1024 + 12345;
    putBig(src() + "/big", size);
    const QByteArray hash = QCryptographicHash::hash(content(src() + "/big"), QCryptographicHash::Sha1);
    for (bool refuseRange : {false, true}) {
        SCOPED_TRACE(refuseRange);
        ::unlink((dst() + "/big").constData());
        FaultyFileOps sys;
        if (refuseRange)
            sys.failOn(FaultyFileOps::CopyRange, {}, EXDEV);
        ScriptedHost host;
        std::vector<qint64> seen;
        host.onProgress = [&](const FileOpProgress &p) {
            if (p.phase == FileOpProgress::Working)
                seen.push_back(p.bytesDone);
        };
        const FileOpResult r = run(FileOpKind::Copy, {src() + "/big"}, dst(), host, sys);
        EXPECT_EQ(r.done.size(), 1);
        EXPECT_EQ(QCryptographicHash::hash(content(dst() + "/big"), QCryptographicHash::Sha1), hash);
        EXPECT_EQ(host.last.bytesTotal, size);
        EXPECT_EQ(host.last.bytesDone, size);
        EXPECT_EQ(host.last.itemsDone, 1);
        EXPECT_FALSE(host.bytesWentBack);
        // Progress came between the chunks, not only at the end.
        EXPECT_GE(std::count_if(seen.begin(), seen.end(), [&](qint64 b) { return b > 0 && b < size; }), 2);
        EXPECT_GE(sys.calls(FaultyFileOps::Clone), refuseRange ? 0 : 1);
        if (refuseRange) {
            EXPECT_GT(sys.calls(FaultyFileOps::Read), 20);
        } else
            EXPECT_EQ(sys.calls(FaultyFileOps::Read), 0);
    }
}

// Cancel at any moment: the job is held inside a write, cancelled, released.
TEST_F(Folders, CancelInsideAWriteLeavesNoPartialFile)
{
    putBig(src() + "/big", 30 * 1024 * 1024);
    put(src() + "/after", "after");
    for (FileOpKind kind : {FileOpKind::Copy, FileOpKind::Move}) {
        SCOPED_TRACE(int(kind));
        FaultyFileOps sys;
        sys.failOn(FaultyFileOps::RenameNoReplace, "big", EXDEV);
        sys.blockOn(FaultyFileOps::CopyRange, "big");
        ScriptedHost host;
        FileOpResult r;
        std::thread worker([&] { r = run(kind, {src() + "/big", src() + "/after"}, dst(), host, sys); });
        ASSERT_TRUE(sys.waitUntilBlocked());
        host.cancel = true;
        sys.release();
        worker.join();
        EXPECT_TRUE(r.cancelled);
        EXPECT_FALSE(exists(dst() + "/big"));
        EXPECT_FALSE(exists(dst() + "/after"));
        EXPECT_TRUE(noTemporaries(dst()));
        EXPECT_TRUE(exists(src() + "/big"));
        EXPECT_TRUE(exists(src() + "/after"));
    }
}

// The same while small files are on the helper threads: one of them is held
// inside its copy when Cancel comes.
TEST_F(Folders, CancelWhileHelpersCopy)
{
    mkdirs(src() + "/d");
    std::map<QByteArray, QByteArray> original;
    for (int i = 0; i < 200; ++i) {
        const QByteArray rel = "d/f" + QByteArray::number(i);
        put(src() + '/' + rel, QByteArray(1000 + i, char('a' + i % 26)));
        original[rel] = content(src() + '/' + rel);
    }
    FaultyFileOps sys;
    sys.failOn(FaultyFileOps::RenameNoReplace, "d", EXDEV);
    sys.blockOn(FaultyFileOps::CopyRange, "f100");
    ScriptedHost host;
    FileOpResult r;
    std::thread worker([&] { r = run(FileOpKind::Move, {src() + "/d"}, dst(), host, sys); });
    ASSERT_TRUE(sys.waitUntilBlocked());
    host.cancel = true;
    sys.release();
    worker.join();
    EXPECT_TRUE(r.cancelled);
    EXPECT_TRUE(noTemporaries(dst()));
    EXPECT_FALSE(exists(dst() + "/d/f100"));
    EXPECT_TRUE(exists(src() + "/d/f100"));
    for (const auto &[rel, data] : original) {
        const bool there = exists(dst() + '/' + rel), here = exists(src() + '/' + rel);
        EXPECT_TRUE(there != here) << rel.constData(); // arrived and removed, or not copied at all
        EXPECT_EQ(content((there ? dst() : src()) + '/' + rel), data);
    }
}

// Totals are counted before the work and match it.
TEST_F(Folders, CountsFirst)
{
    mkdirs(src() + "/d");
    put(src() + "/d/a", QByteArray(1000, 'a'));
    put(src() + "/d/b", QByteArray(2000, 'b'));
    ::symlink("a", (src() + "/d/l").constData());
    put(src() + "/e", QByteArray(30, 'e'));
    ScriptedHost host;
    bool countedFirst = true;
    FileOpProgress firstWorking;
    host.onProgress = [&](const FileOpProgress &p) {
        if (p.phase == FileOpProgress::Working && firstWorking.itemsTotal == 0)
            firstWorking = p;
        if (p.phase == FileOpProgress::Counting && firstWorking.itemsTotal != 0)
            countedFirst = false;
    };
    run(FileOpKind::Copy, {src() + "/d", src() + "/e"}, dst(), host);
    EXPECT_TRUE(countedFirst);
    EXPECT_EQ(firstWorking.itemsTotal, 5);
    EXPECT_EQ(firstWorking.bytesTotal, 3030);
    EXPECT_EQ(firstWorking.bytesDone, 0);
    EXPECT_EQ(host.last.itemsDone, 5);
    EXPECT_EQ(host.last.bytesDone, 3030);
}

// A missing source is reported with its own text and the others go on.
TEST_F(Folders, MissingSourceIsReported)
{
    put(src() + "/here", "h");
    ScriptedHost host;
    host.answers[FileOpQuestion::Error] = {answer(FileOpAnswer::Skip)};
    const FileOpResult r = run(FileOpKind::Copy, {src() + "/gone", src() + "/here"}, dst(), host);
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_EQ(host.questions[0].reason, QStringLiteral("コピー元「%1」が見つかりません").arg(qpath(src() + "/gone")));
    EXPECT_EQ(content(dst() + "/here"), "h");
    EXPECT_EQ(r.done, QStringList{qpath(src() + "/here")});
}

// ---------------------------------------------------------------- across real file systems

// A small tmpfs as the other file system (needs root; skipped otherwise).
class TmpfsTest : public Folders
{
protected:
    void SetUp() override
    {
        Folders::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a tmpfs needs root";
        if (::mount("tmpfs", dst().constData(), "tmpfs", 0, "size=1m") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << strerror(errno);
        m_mounted = true;
    }
    void TearDown() override
    {
        if (m_mounted)
            ::umount2(dst().constData(), MNT_DETACH);
    }
    bool m_mounted = false;
};

// A move across file systems onto a disk that fills up half-way, and one
// cancelled half-way: every source still exists or has fully arrived, and no
// partial file stands under a real name.
TEST_F(TmpfsTest, MoveAcrossFullOrCancelledLosesNothing)
{
    const struct
    {
        const char *label;
        int files;
        qint64 fileSize;
        const char *mountOptions;
        bool cancelHalfway;
    } cases[] = {{"full_disk", 10, 200 * 1024, "size=1m", false}, {"cancelled", 6, 3 << 20, "size=32m", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        ::umount2(dst().constData(), MNT_DETACH);
        ASSERT_EQ(::mount("tmpfs", dst().constData(), "tmpfs", 0, c.mountOptions), 0);
        mkdirs(src() + "/d");
        std::map<QByteArray, QByteArray> original;
        for (int i = 0; i < c.files; ++i) {
            const QByteArray rel = "d/f" + QByteArray::number(i);
            putBig(src() + '/' + rel, c.fileSize + i);
            original[rel] = content(src() + '/' + rel);
        }
        ScriptedHost host;
        host.answers[FileOpQuestion::Error] = {answer(FileOpAnswer::Skip, true)};
        const qint64 half = qint64(c.files) * c.fileSize / 2;
        if (c.cancelHalfway)
            host.onProgress = [&](const FileOpProgress &p) {
                if (p.bytesDone >= half)
                    host.cancel = true;
            };
        const FileOpResult r = run(FileOpKind::Move, {src() + "/d"}, dst(), host);
        EXPECT_TRUE(c.cancelHalfway ? r.cancelled : !r.failed.isEmpty());
        if (!c.cancelHalfway) {
            EXPECT_EQ(host.asked(FileOpQuestion::Error).value(0).reason,
                      QStringLiteral("移動先のフォルダー「%1」に書き込めません: ディスクの空き容量が不足しています")
                          .arg(qpath(dst() + "/d")));
        }
        int arrived = 0, stayed = 0;
        for (const auto &[rel, data] : original) {
            const bool there = exists(dst() + '/' + rel);
            const bool here = exists(src() + '/' + rel);
            EXPECT_TRUE(there || here) << rel.constData();
            if (there) {
                EXPECT_EQ(content(dst() + '/' + rel), data);
                ++arrived;
            }
            if (here) {
                EXPECT_EQ(content(src() + '/' + rel), data);
                ++stayed;
            }
        }
        EXPECT_GT(arrived, 0);
        EXPECT_GT(stayed, 0);
        EXPECT_TRUE(exists(src() + "/d")); // not everything arrived
        EXPECT_TRUE(noTemporaries(dst()));
        for (const auto &[rel, data] : original)
            ::unlink((src() + '/' + rel).constData());
        ::rmdir((src() + "/d").constData());
    }
}

TEST_F(TmpfsTest, MoveAcrossArrivesAndRemovesSources)
{
    mkdirs(src() + "/d");
    mkdirs(src() + "/d/e");
    put(src() + "/d/e/x", "x", 0600, 1500000000);
    ::symlink("e/x", (src() + "/d/l").constData());
    const Snapshot before = snapshot(src() + "/d");
    ScriptedHost host;
    const FileOpResult r = run(FileOpKind::Move, {src() + "/d"}, dst(), host);
    EXPECT_EQ(r.done.size(), 1);
    EXPECT_FALSE(exists(src() + "/d"));
    EXPECT_EQ(snapshot(dst() + "/d"), before);
}

} // namespace
