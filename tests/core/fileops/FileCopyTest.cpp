// The copy on the real file system: holes stay holes, a kill in the middle
// or a fault leaves nothing half-written, an unprivileged copy gets its name.
#include "CopyFixture.h"

#include "support/core/ChildProcess.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <csignal>
#include <iostream>
#include <thread>

using namespace zelk;
using namespace zelk::test;

namespace {

// ---------------------------------------------------------------- holes

// A sparse file is copied sparse: 4 GiB holding 1 MiB of data takes a few
// MiB at the destination, on the disk the tests run on and on a tmpfs, and
// reads back the same; so do files that start or end with data.
TEST_F(CopyTest, HolesStayHoles)
{
    const qint64 GiB = qint64(1) << 30, MiB = qint64(1) << 20;
    const struct
    {
        const char *label;
        qint64 size;
        std::vector<std::pair<qint64, qint64>> data; // offset, length
    } layouts[] = {
        {"4_GiB_holding_1_MiB", 4 * GiB, {{GiB, 256 * 1024}, {2 * GiB + 12345, 512 * 1024}, {3 * GiB, 256 * 1024}}},
        {"data_at_both_ends", 64 * MiB, {{0, MiB}, {64 * MiB - MiB, MiB}}},
        {"ends_in_a_hole", 64 * MiB + 77, {{5 * MiB, 3 * MiB}}},
    };
    QList<QByteArray> places = {root() + "/disk"};
    mkdirs(places[0]);
    mkdirs(root() + "/tmpfs");
    if (mountTmpfs(root() + "/tmpfs", "size=64m"))
        places << root() + "/tmpfs";
    else
        std::cout << "tmpfs case skipped: mounting needs root\n";
    for (const QByteArray &place : places) {
        for (const auto &layout : layouts) {
            SCOPED_TRACE(std::string(place.constData()) + " " + layout.label);
            mkdirs(place + "/from");
            mkdirs(place + "/to");
            const QByteArray from = place + "/from/sparse.img";
            const int fd = ::open(from.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0640);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::ftruncate(fd, layout.size), 0);
            qint64 data = 0;
            for (const auto &[offset, length] : layout.data) {
                writeAt(fd, offset, length, char(data));
                data += length;
            }
            ::close(fd);
            if (diskBytes(from) > data + 4 * MiB)
                GTEST_SKIP() << "this file system keeps no holes";

            ScriptedHost host;
            const FileOpResult r = run(FileOpKind::Copy, {from}, place + "/to", host);
            ASSERT_EQ(r.done.size(), 1);
            const QByteArray to = place + "/to/sparse.img";
            struct stat st = {};
            ASSERT_EQ(::stat(to.constData(), &st), 0);
            EXPECT_EQ(st.st_size, layout.size);
            EXPECT_LE(diskBytes(to), data + 4 * MiB) << "on the disk: " << diskBytes(to);
            EXPECT_TRUE(sameContent(from, to));
            EXPECT_EQ(host.last.bytesDone, layout.size);
            EXPECT_EQ(host.last.bytesTotal, layout.size);
            removeAll(place + "/from");
            removeAll(place + "/to");
        }
    }
}

// ---------------------------------------------------------------- a kill in the middle

// The child: copies a file with its copy held at a gate after the first
// chunk, says so on the pipe, and waits there to be killed.
int copyHeldAtGate(const QList<QByteArray> &args)
{
    if (args.size() != 3)
        return 2;
    const int signal = args[2].toInt();
    FaultyFileOps sys;
    sys.failOn(FaultyFileOps::Clone, {}, EOPNOTSUPP); // the data goes through the chunks
    sys.blockOn(FaultyFileOps::CopyRange, {}, 1);
    std::thread watcher([&] {
        if (sys.waitUntilBlocked(std::chrono::hours(1))) {
            const char held = 'h';
            [[maybe_unused]] const ssize_t n = ::write(signal, &held, 1);
        }
    });
    watcher.detach();
    ScriptedHost host;
    FileOpRequest r;
    r.kind = FileOpKind::Copy;
    r.sources << qpath(args[0]);
    r.destination = qpath(args[1]);
    runFileOperation(r, host, sys);
    return 3; // never reached: the gate holds until the kill
}
const ChildRegistration kCopyHeld("copy-held-at-gate", copyHeldAtGate);

// The names in `fdFolder` (/proc/PID/fd) that lead to a file being written
// in `folder` without a name.
int unnamedFilesIn(const QByteArray &fdFolder, const QByteArray &folder)
{
    int found = 0;
    for (const auto &[name, what] : snapshot(fdFolder, false)) {
        if (what.rfind("link -> " + folder.toStdString() + "/#", 0) == 0)
            ++found;
    }
    return found;
}

// kill -9 in the middle of a copy leaves nothing in the destination folder
// where the file system offers unnamed files: no part file, no partial file.
TEST_F(CopyTest, AKillInTheMiddleLeavesNothing)
{
    QList<QByteArray> places = {root()};
    mkdirs(root() + "/tmpfs");
    if (mountTmpfs(root() + "/tmpfs", "size=128m"))
        places << root() + "/tmpfs";
    int tried = 0;
    for (const QByteArray &place : places) {
        SCOPED_TRACE(place.constData());
        const QByteArray from = place + "/big", to = place + "/into";
        mkdirs(to);
        if (!offersUnnamedFiles(to)) {
            std::cout << place.constData() << ": no unnamed files on this file system\n";
            continue;
        }
        ++tried;
        putBig(from, 20 << 20);
        const QByteArray before = QCryptographicHash::hash(content(from), QCryptographicHash::Sha1);
        int pipe[2];
        ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
        const pid_t child = startChild("copy-held-at-gate", {from, to, QByteArray::number(pipe[1])}, pipe[1]);
        ASSERT_GT(child, 0);
        ::close(pipe[1]);
        char held = 0;
        const ssize_t n = ::read(pipe[0], &held, 1); // returns when the copy is held, or the child has gone
        ::close(pipe[0]);
        ASSERT_EQ(n, 1) << "the child ended before its copy was held";
        // Half-way: the child writes an unnamed file in the destination folder.
        EXPECT_EQ(unnamedFilesIn("/proc/" + QByteArray::number(child) + "/fd", to), 1);
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(snapshot(to, false), (Snapshot{{"", "dir 755"}}));
        EXPECT_EQ(QCryptographicHash::hash(content(from), QCryptographicHash::Sha1), before);
    }
    if (tried == 0)
        GTEST_SKIP() << "no file system here offers unnamed files";
}

// The child: without the privilege to link any descriptor (as any user but
// root has none), copies a file into a folder. 0 when it arrived whole.
int copyWithoutPrivilege(const QList<QByteArray> &args)
{
    if (args.size() != 2)
        return 2;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2] = {};
    if (::syscall(SYS_capget, &header, caps) == 0) {
        caps[0].effective &= ~(1u << CAP_DAC_READ_SEARCH);
        caps[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        if (::syscall(SYS_capset, &header, caps) != 0)
            return 3;
    }
    test::ScriptedHost host;
    FileOpRequest r;
    r.kind = FileOpKind::Copy;
    r.sources << qpath(args[0]);
    r.destination = qpath(args[1]);
    const FileOpResult result = runFileOperation(r, host, *platform::systemFileOps());
    return result.done.size() == 1 && result.failed.isEmpty() ? 0 : 1;
}
const ChildRegistration kCopyUnprivileged("copy-without-privilege", copyWithoutPrivilege);

// A user without privileges gets an unnamed copy linked under its name too:
// directly where the kernel lets the file's opener link it, else through
// /proc/self/fd.
TEST_F(CopyTest, AnUnprivilegedCopyGetsItsName)
{
    if (!offersUnnamedFiles(dst()))
        GTEST_SKIP() << "no unnamed files on this file system";
    put(src() + "/a.txt", "whole", 0640, 1500000000);
    const Snapshot before = snapshot(src() + "/a.txt");
    const pid_t child = startChild("copy-without-privilege", {src() + "/a.txt", dst()});
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(snapshot(dst() + "/a.txt"), before);
    EXPECT_EQ(snapshot(dst(), false).size(), 2u);
}

// ---------------------------------------------------------------- faults leave nothing half-written

// A full disk, a refused write and a Cancel, with unnamed files and with the
// named part files where a file system has none: what did not arrive whole
// is not there at all, and no temporary is left.
TEST_F(CopyTest, FaultsLeaveNothingHalfWritten)
{
    enum Fault { FullDisk, RefusedWrite, Cancel };
    putBig(src() + "/big", 20 << 20); // more than the first chunk
    put(src() + "/small", "small");
    for (const bool unnamed : {true, false}) {
        for (const Fault fault : {FullDisk, RefusedWrite, Cancel}) {
            SCOPED_TRACE((unnamed ? "unnamed " : "named ") + std::to_string(int(fault)));
            removeAll(dst());
            mkdirs(dst());
            FaultyFileOps sys;
            if (!unnamed)
                sys.failOn(FaultyFileOps::TempFile, {}, EOPNOTSUPP);
            ScriptedHost host;
            host.answers[FileOpQuestion::Error] = {answer(FileOpAnswer::Skip, true)};
            if (fault == FullDisk)
                sys.fullAfter(17 << 20);
            if (fault == RefusedWrite)
                sys.failOn(FaultyFileOps::CopyRange, "big", EIO);
            if (fault == Cancel)
                sys.blockOn(FaultyFileOps::CopyRange, "big", 1);
            FileOpResult r;
            std::thread worker([&] {
                r = run(FileOpKind::Copy, {src() + "/small", src() + "/big"}, dst(), host, sys);
            });
            if (fault == Cancel) {
                ASSERT_TRUE(sys.waitUntilBlocked());
                host.cancel = true;
                sys.release();
            }
            worker.join();
            // What arrived is whole; the rest is not there at all.
            EXPECT_FALSE(exists(dst() + "/big"));
            EXPECT_TRUE(noTemporaries(dst()));
            EXPECT_EQ(content(dst() + "/small"), "small");
            EXPECT_EQ(snapshot(dst(), false).size(), 2u);
            EXPECT_EQ(r.cancelled, fault == Cancel);
            EXPECT_EQ(r.failed.size(), fault == Cancel ? 0 : 1);
            EXPECT_EQ(sys.calls(FaultyFileOps::Link) > 0, unnamed);
        }
    }
}

} // namespace
