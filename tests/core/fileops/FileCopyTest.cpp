#include "support/core/FileOpTestUtil.h"

#include "support/core/ChildProcess.h"

#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>

using namespace zelk;
using namespace zelk::test;

namespace {

using Snapshot = std::map<std::string, std::string>;

QByteArray realPath(const QByteArray &path)
{
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.constData(), nullptr), &std::free);
    return real ? QByteArray(real.get()) : QByteArray();
}

qint64 diskBytes(const QByteArray &path)
{
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : -1;
}

// The runs of data of an open file, by SEEK_DATA and SEEK_HOLE.
std::vector<std::pair<off_t, off_t>> dataRuns(int fd, off_t size)
{
    std::vector<std::pair<off_t, off_t>> runs;
    for (off_t pos = 0; pos < size;) {
        const off_t data = ::lseek(fd, pos, SEEK_DATA);
        if (data < 0)
            break;
        const off_t hole = qMin<off_t>(::lseek(fd, data, SEEK_HOLE), size);
        runs.push_back({data, hole});
        pos = hole;
    }
    return runs;
}

// Compares two files byte for byte. Outside the data of both a file reads
// as zeros, so only where either holds data is read.
bool sameContent(const QByteArray &a, const QByteArray &b)
{
    const int fa = ::open(a.constData(), O_RDONLY), fb = ::open(b.constData(), O_RDONLY);
    struct stat sa {}, sb {};
    bool same = fa >= 0 && fb >= 0 && ::fstat(fa, &sa) == 0 && ::fstat(fb, &sb) == 0 && sa.st_size == sb.st_size;
    auto runs = same ? dataRuns(fa, sa.st_size) : decltype(dataRuns(0, 0)){};
    if (same) {
        const auto more = dataRuns(fb, sb.st_size);
        runs.insert(runs.end(), more.begin(), more.end());
    }
    std::vector<char> ba(1 << 20), bb(1 << 20);
    for (const auto &[from, to] : runs) {
        for (off_t pos = from; same && pos < to;) {
            const size_t n = size_t(qMin<off_t>(off_t(ba.size()), to - pos));
            same = ::pread(fa, ba.data(), n, pos) == ssize_t(n) && ::pread(fb, bb.data(), n, pos) == ssize_t(n)
                && std::memcmp(ba.data(), bb.data(), n) == 0;
            pos += off_t(n);
        }
    }
    ::close(fa);
    ::close(fb);
    return same;
}

void writeAt(int fd, qint64 offset, qint64 length, char seed)
{
    QByteArray block(1 << 16, Qt::Uninitialized);
    for (qint64 done = 0; done < length;) {
        const qint64 n = qMin<qint64>(block.size(), length - done);
        for (int i = 0; i < n; ++i)
            block[i] = char(seed + (offset + done + i) * 131 % 251);
        ASSERT_EQ(::pwrite(fd, block.constData(), size_t(n), offset + done), n);
        done += n;
    }
}

bool offersUnnamedFiles(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

class CopyTest : public ::testing::Test
{
protected:
    QByteArray root() const { return realPath(QFile::encodeName(m_dir.path())); }
    QByteArray src() const { return root() + "/src"; }
    QByteArray dst() const { return root() + "/dst"; }
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        mkdirs(src());
        mkdirs(dst());
        m_oldHome = qgetenv("HOME");
        m_oldData = qgetenv("XDG_DATA_HOME");
        mkdirs(root() + "/home");
        qputenv("HOME", root() + "/home");
        qunsetenv("XDG_DATA_HOME");
    }
    void TearDown() override
    {
        for (auto it = m_mounts.rbegin(); it != m_mounts.rend(); ++it)
            ::umount2(it->constData(), MNT_DETACH);
        qputenv("HOME", m_oldHome);
        if (!m_oldData.isNull())
            qputenv("XDG_DATA_HOME", m_oldData);
        removeAll(root());
    }
    // A tmpfs at `path` (root only): false when it cannot be had.
    bool mountTmpfs(const QByteArray &path, const char *options, unsigned long flags = 0)
    {
        if (::geteuid() != 0 || ::mount("tmpfs", path.constData(), "tmpfs", flags, options) != 0)
            return false;
        m_mounts.push_back(path);
        return true;
    }
    FileOpResult run(FileOpKind kind, const QList<QByteArray> &sources, const QByteArray &dest, ScriptedHost &host,
                     platform::FileOpsSystem &sys = *platform::systemFileOps())
    {
        FileOpRequest r;
        r.kind = kind;
        for (const QByteArray &s : sources)
            r.sources << qpath(s);
        r.destination = qpath(dest);
        return runFileOperation(r, host, sys);
    }

    QTemporaryDir m_dir;
    QByteArray m_oldHome, m_oldData;
    std::vector<QByteArray> m_mounts;
};

// ---------------------------------------------------------------- holes

// A sparse file is copied sparse: 4 GiB holding 1 MiB of data takes a few
// MiB at the destination, on the disk the tests run on and on a tmpfs, and
// reads back the same; so do files that start or end with data.
TEST_F(CopyTest, HolesStayHoles)
{
    const qint64 GiB = qint64(1) << 30, MiB = qint64(1) << 20;
    const struct {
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
            struct stat st {};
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
            std::thread worker([&] { r = run(FileOpKind::Copy, {src() + "/small", src() + "/big"}, dst(), host, sys); });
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

// ---------------------------------------------------------------- the side at fault

// An error names the side at fault: the destination folder that refused to
// take an item, or the source that could not be read.
TEST_F(CopyTest, ErrorsNameTheSideAtFault)
{
    const QString destRefused = QStringLiteral("コピー先のフォルダー「%1」に書き込めません: %2");
    const QString sourceRefused = QStringLiteral("コピー元「%1」を読み取れません: %2");
    const QString denied = QStringLiteral("アクセスが拒否されました");
    const QString io = QStringLiteral("デバイスの入出力エラーです");
    const struct {
        const char *label;
        FileOpKind kind;
        QByteArray item;   // in src()
        std::function<void(FaultyFileOps &)> fault;
        bool destinationAtFault;
        QString why;
    } cases[] = {
        {"paste_into_a_folder_that_refuses", FileOpKind::Copy, "a.txt",
         [](FaultyFileOps &s) {
             s.failOn(FaultyFileOps::TempFile, {}, EACCES);
             s.failOn(FaultyFileOps::Open, ".a.txt.zelk-part*", EACCES);
         },
         true, denied},
        {"folder_into_a_folder_that_refuses", FileOpKind::Copy, "d",
         [](FaultyFileOps &s) { s.failOn(FaultyFileOps::MakeFolder, "d", EACCES); }, true, denied},
        {"source_that_cannot_be_opened", FileOpKind::Copy, "a.txt",
         [](FaultyFileOps &s) { s.failOn(FaultyFileOps::Open, "a.txt", EACCES); }, false, denied},
        {"source_that_cannot_be_read", FileOpKind::Copy, "a.txt",
         [](FaultyFileOps &s) {
             s.failOn(FaultyFileOps::CopyRange, {}, EXDEV);
             s.failOn(FaultyFileOps::Read, "a.txt", EIO);
         },
         false, io},
        {"destination_that_fails_to_write", FileOpKind::Copy, "a.txt",
         [](FaultyFileOps &s) {
             s.failOn(FaultyFileOps::CopyRange, {}, EXDEV);
             s.failOn(FaultyFileOps::Write, "dst", EIO);
         },
         true, io},
        {"copy_range_failing_with_a_readable_source", FileOpKind::Copy, "a.txt",
         [](FaultyFileOps &s) { s.failOn(FaultyFileOps::CopyRange, "a.txt", EIO); }, true, io},
        {"move_into_a_folder_that_refuses", FileOpKind::Move, "a.txt",
         [](FaultyFileOps &s) {
             s.failOn(FaultyFileOps::RenameNoReplace, "a.txt", EACCES);
             s.failOn(FaultyFileOps::Access, "dst", EACCES);
         },
         true, denied},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        removeAll(dst());
        mkdirs(dst());
        put(src() + "/a.txt", QByteArray(5000, 'a'));
        mkdirs(src() + "/d");
        put(src() + "/d/in", "in");
        FaultyFileOps sys;
        c.fault(sys);
        ScriptedHost host;
        host.answers[FileOpQuestion::Error] = {answer(FileOpAnswer::Skip)};
        const FileOpResult r = run(c.kind, {src() + '/' + c.item}, dst(), host, sys);
        ASSERT_EQ(host.questions.size(), 1);
        const FileOpQuestion &q = host.questions[0];
        EXPECT_EQ(q.kind, FileOpQuestion::Error);
        EXPECT_EQ(q.item, qpath(src() + '/' + c.item));
        if (c.destinationAtFault) {
            EXPECT_EQ(q.path, qpath(dst()));
            const QString text = c.kind == FileOpKind::Move ? QStringLiteral("移動先のフォルダー「%1」に書き込めません: %2") : destRefused;
            EXPECT_EQ(q.reason, text.arg(qpath(dst()), c.why));
        } else {
            EXPECT_EQ(q.path, qpath(src() + '/' + c.item));
            EXPECT_EQ(q.reason, sourceRefused.arg(qpath(src() + '/' + c.item), c.why));
        }
        ASSERT_EQ(r.failed.size(), 1);
        EXPECT_EQ(r.failed[0].reason, q.reason);
        EXPECT_EQ(r.failed[0].path, qpath(src() + '/' + c.item));
        EXPECT_TRUE(noTemporaries(dst()));
        EXPECT_TRUE(exists(src() + "/a.txt"));
        removeAll(src() + "/d");
    }
}

// The same with the real system: a read-only file system refuses a paste
// (root mounts one), and a folder without write permission (anyone else).
TEST_F(CopyTest, ARealFolderThatRefusesIsNamed)
{
    const QByteArray into = root() + "/locked";
    mkdirs(into);
    QString why;
    if (::geteuid() == 0) {
        if (!mountTmpfs(into, "size=1m", MS_RDONLY))
            GTEST_SKIP() << "cannot mount a read-only tmpfs here";
        why = QStringLiteral("読み取り専用のドライブです");
    } else {
        ::chmod(into.constData(), 0555);
        why = QStringLiteral("アクセスが拒否されました");
    }
    put(src() + "/a.txt", "a");
    ScriptedHost host;
    host.answers[FileOpQuestion::Error] = {answer(FileOpAnswer::Skip)};
    run(FileOpKind::Copy, {src() + "/a.txt"}, into, host);
    ::chmod(into.constData(), 0755);
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_EQ(host.questions[0].path, qpath(into));
    EXPECT_EQ(host.questions[0].reason, QStringLiteral("コピー先のフォルダー「%1」に書き込めません: %2").arg(qpath(into), why));
}

// ---------------------------------------------------------------- retry

// Retry runs the failed step again, from its start, and asks again when it
// fails again: a write refused once and answered Retry arrives whole.
TEST_F(CopyTest, RetryRunsTheFailedStepAgain)
{
    const qint64 big = 3 << 20;
    const struct {
        const char *label;
        FileOpKind kind;
        QList<QByteArray> sources;  // relative to src()
        std::function<void(FaultyFileOps &)> fault;
        std::deque<FileOpAnswer> answers;
        bool arrives;
    } cases[] = {
        {"big_file_write_refused_once", FileOpKind::Copy, {"big"},
         [](FaultyFileOps &s) {
             s.failOn(FaultyFileOps::CopyRange, {}, EXDEV);
             s.failOn(FaultyFileOps::Write, {}, ENOSPC, 1);
         },
         {answer(FileOpAnswer::Retry)}, true},
        {"copy_range_refused_twice", FileOpKind::Copy, {"big"},
         [](FaultyFileOps &s) { s.failOn(FaultyFileOps::CopyRange, "big", EIO, 2); },
         {answer(FileOpAnswer::Retry), answer(FileOpAnswer::Retry)}, true},
        {"retried_then_skipped", FileOpKind::Copy, {"big"},
         [](FaultyFileOps &s) { s.failOn(FaultyFileOps::CopyRange, "big", EIO, 2); },
         {answer(FileOpAnswer::Retry), answer(FileOpAnswer::Skip)}, false},
        {"small_file_on_a_helper", FileOpKind::Copy, {"d"},
         [](FaultyFileOps &s) {
             s.failOn(FaultyFileOps::CopyRange, {}, EXDEV);
             s.failOn(FaultyFileOps::Write, {}, EIO, 1);
         },
         {answer(FileOpAnswer::Retry)}, true},
        {"move_by_copy_source_open_refused", FileOpKind::Move, {"big"},
         [](FaultyFileOps &s) {
             s.failOn(FaultyFileOps::RenameNoReplace, "big", EXDEV);
             s.failOn(FaultyFileOps::Open, "big", EACCES, 1);
         },
         {answer(FileOpAnswer::Retry)}, true},
        {"move_by_rename_refused_once", FileOpKind::Move, {"big", "d"},
         [](FaultyFileOps &s) { s.failOn(FaultyFileOps::RenameNoReplace, "d", EBUSY, 1); },
         {answer(FileOpAnswer::Retry)}, true},
        {"folder_not_made_once", FileOpKind::Copy, {"d"},
         [](FaultyFileOps &s) { s.failOn(FaultyFileOps::MakeFolder, "d", EDQUOT, 1); },
         {answer(FileOpAnswer::Retry)}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        removeAll(src());
        removeAll(dst());
        mkdirs(src());
        mkdirs(dst());
        putBig(src() + "/big", big);
        mkdirs(src() + "/d");
        for (int i = 0; i < 20; ++i)
            put(src() + "/d/f" + QByteArray::number(i), QByteArray(100 + i, char('a' + i)));
        const Snapshot original = snapshot(src());
        FaultyFileOps sys;
        c.fault(sys);
        ScriptedHost host;
        host.answers[FileOpQuestion::Error] = c.answers;
        QList<QByteArray> sources;
        for (const QByteArray &s : c.sources)
            sources << src() + '/' + s;
        const FileOpResult r = run(c.kind, sources, dst(), host, sys);
        EXPECT_EQ(host.questions.size(), c.answers.size());
        EXPECT_TRUE(noTemporaries(dst()));
        if (!c.arrives) {
            EXPECT_FALSE(exists(dst() + "/big"));
            EXPECT_EQ(r.failed.size(), 1);
            EXPECT_TRUE(r.done.isEmpty());
            continue;
        }
        EXPECT_TRUE(r.failed.isEmpty());
        EXPECT_EQ(r.done.size(), c.sources.size());
        Snapshot arrived;
        for (const QByteArray &s : c.sources)
            for (const auto &[rel, what] : snapshot(dst() + '/' + s))
                arrived[(rel.empty() ? s.toStdString() : s.toStdString() + '/' + rel)] = what;
        for (const auto &[rel, what] : arrived)
            EXPECT_EQ(what, original.at(rel)) << rel;
        EXPECT_EQ(host.last.bytesDone, host.last.bytesTotal);
    }
}

// A removal and a trash answered with Retry try again too.
TEST_F(CopyTest, RetryRemovesAndTrashesAgain)
{
    put(src() + "/gone", "g");
    mkdirs(src() + "/tree");
    put(src() + "/tree/stuck", "s");
    put(src() + "/to trash", "t");
    FaultyFileOps sys;
    sys.failOn(FaultyFileOps::Remove, "stuck", EBUSY, 1);
    sys.failOn(FaultyFileOps::Remove, "gone", EACCES, 1);
    sys.failOn(FaultyFileOps::Trash, "to trash", EIO, 1);
    ScriptedHost host;
    host.answers[FileOpQuestion::Error] = {answer(FileOpAnswer::Retry), answer(FileOpAnswer::Retry)};
    host.answers[FileOpQuestion::CannotTrash] = {answer(FileOpAnswer::Retry)};
    FileOpResult r = run(FileOpKind::Delete, {src() + "/gone", src() + "/tree"}, {}, host, sys);
    EXPECT_EQ(host.asked(FileOpQuestion::Error).size(), 2);
    EXPECT_EQ(r.done.size(), 2);
    EXPECT_TRUE(r.failed.isEmpty());
    EXPECT_FALSE(exists(src() + "/tree"));
    EXPECT_FALSE(exists(src() + "/gone"));

    r = run(FileOpKind::Trash, {src() + "/to trash"}, {}, host, sys);
    EXPECT_EQ(host.asked(FileOpQuestion::CannotTrash).size(), 1);
    ASSERT_EQ(r.trashedTo.size(), 1);
    EXPECT_EQ(content(platform::encodeFileName(r.trashedTo[0])), "t");
    EXPECT_FALSE(exists(src() + "/to trash"));
}

// ---------------------------------------------------------------- what a replace displaces

// A replace puts the old file in the trash once the new one is whole, and
// says where it went; copy, move by rename, move by copy and a link alike.
TEST_F(CopyTest, AReplacedFileGoesToTheTrash)
{
    const struct {
        const char *label;
        FileOpKind kind;
        bool acrossFileSystems;
        bool link;
        bool unnamed;
    } cases[] = {
        {"copy", FileOpKind::Copy, false, false, true},
        {"copy_with_part_files", FileOpKind::Copy, false, false, false},
        {"move_by_rename", FileOpKind::Move, false, false, true},
        {"move_by_copy", FileOpKind::Move, true, false, true},
        {"link", FileOpKind::Copy, false, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        removeAll(root() + "/home/.local");
        if (c.link)
            ::symlink("new target", (src() + "/a.txt").constData());
        else
            put(src() + "/a.txt", "new content", 0644, 1600000000);
        put(dst() + "/a.txt", "old", 0600, 1500000000);
        FaultyFileOps sys;
        if (c.acrossFileSystems)
            sys.failOn(FaultyFileOps::RenameNoReplace, "a.txt", EXDEV, 1);
        if (!c.unnamed)
            sys.failOn(FaultyFileOps::TempFile, {}, EOPNOTSUPP);
        ScriptedHost host;
        host.answers[FileOpQuestion::Conflict] = {answer(FileOpAnswer::Replace)};
        const FileOpResult r = run(c.kind, {src() + "/a.txt"}, dst(), host, sys);
        EXPECT_EQ(r.done.size(), 1);
        ASSERT_EQ(r.displaced.size(), 1);
        EXPECT_EQ(r.displaced[0].target, qpath(dst() + "/a.txt"));
        const QByteArray trashed = platform::encodeFileName(r.displaced[0].trashedAs);
        EXPECT_TRUE(trashed.startsWith(root() + "/home/.local/share/Trash/files/")) << trashed.constData();
        EXPECT_EQ(content(trashed), "old");
        EXPECT_TRUE(content(root() + "/home/.local/share/Trash/info/a.txt.trashinfo")
                        .contains("\nPath=" + dst() + "/a.txt\n"));
        if (c.link)
            EXPECT_EQ(snapshot(dst() + "/a.txt"), (Snapshot{{"", "link -> new target"}}));
        else
            EXPECT_EQ(content(dst() + "/a.txt"), "new content");
        EXPECT_EQ(exists(src() + "/a.txt"), c.kind == FileOpKind::Copy);
        EXPECT_TRUE(noTemporaries(dst()));
        ::unlink((src() + "/a.txt").constData());
    }
}

// Where the trash cannot take the old file it is replaced as before, and the
// result says so; where the new file cannot take the name after all, the old
// one comes back from the trash.
TEST_F(CopyTest, AReplaceWithoutTrashOrWithoutSuccess)
{
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        put(src() + "/a.txt", "new content");
        put(dst() + "/a.txt", "old");
        {
            FaultyFileOps sys;
            if (!unnamed)
                sys.failOn(FaultyFileOps::TempFile, {}, EOPNOTSUPP);
            sys.trash = [](const QString &, QString &reason, QString &) {
                reason = QStringLiteral("ごみ箱がありません");
                return -ENOTSUP;
            };
            ScriptedHost host;
            host.answers[FileOpQuestion::Conflict] = {answer(FileOpAnswer::Replace)};
            const FileOpResult r = run(FileOpKind::Copy, {src() + "/a.txt"}, dst(), host, sys);
            EXPECT_EQ(r.done.size(), 1);
            ASSERT_EQ(r.displaced.size(), 1);
            EXPECT_EQ(r.displaced[0].target, qpath(dst() + "/a.txt"));
            EXPECT_TRUE(r.displaced[0].trashedAs.isEmpty());
            EXPECT_EQ(content(dst() + "/a.txt"), "new content");
            EXPECT_TRUE(noTemporaries(dst()));
        }
        put(dst() + "/a.txt", "old");
        {
            FaultyFileOps sys;
            if (unnamed)
                sys.failOn(FaultyFileOps::Link, "a.txt", EIO);
            else {
                sys.failOn(FaultyFileOps::TempFile, {}, EOPNOTSUPP);
                sys.failOn(FaultyFileOps::RenameNoReplace, ".a.txt.zelk-part*", EIO);
            }
            ScriptedHost host;
            host.answers[FileOpQuestion::Conflict] = {answer(FileOpAnswer::Replace)};
            host.answers[FileOpQuestion::Error] = {answer(FileOpAnswer::Skip)};
            const FileOpResult r = run(FileOpKind::Copy, {src() + "/a.txt"}, dst(), host, sys);
            EXPECT_TRUE(r.done.isEmpty());
            EXPECT_EQ(r.failed.size(), 1);
            EXPECT_TRUE(r.displaced.isEmpty());
            EXPECT_EQ(content(dst() + "/a.txt"), "old");
            EXPECT_TRUE(noTemporaries(dst()));
            EXPECT_EQ(snapshot(root() + "/home/.local/share/Trash/files", false), (Snapshot{{"", "dir 700"}}));
        }
    }
}

} // namespace
