#pragma once

// The fixture of the copy's tests: a source and a destination folder on the
// real path of a fresh temporary folder, a home (and so a trash) of its own,
// tmpfs mounts where root may make them, and files compared by their data.

#include "support/core/FileOpTestUtil.h"
#include "support/core/ScopedEnvironment.h"

#include <QFile>

#include <sys/mount.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zelk::test {

using Snapshot = std::map<std::string, std::string>;

inline QByteArray realPath(const QByteArray &path)
{
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.constData(), nullptr), &std::free);
    return real ? QByteArray(real.get()) : QByteArray();
}

inline qint64 diskBytes(const QByteArray &path)
{
    struct stat st = {};
    return ::stat(path.constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : -1;
}

// The runs of data of an open file, by SEEK_DATA and SEEK_HOLE.
inline std::vector<std::pair<off_t, off_t>> dataRuns(int fd, off_t size)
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
inline bool sameContent(const QByteArray &a, const QByteArray &b)
{
    const int fa = ::open(a.constData(), O_RDONLY), fb = ::open(b.constData(), O_RDONLY);
    struct stat sa
    {
    }, sb{};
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

inline void writeAt(int fd, qint64 offset, qint64 length, char seed)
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

inline bool offersUnnamedFiles(const QByteArray &folder)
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
        mkdirs(root() + "/home");
        m_env.set("HOME", root() + "/home");
        m_env.unset("XDG_DATA_HOME");
    }
    void TearDown() override
    {
        for (auto it = m_mounts.rbegin(); it != m_mounts.rend(); ++it)
            ::umount2(it->constData(), MNT_DETACH);
        m_env.restore();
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
    ScopedEnvironment m_env;
    std::vector<QByteArray> m_mounts;
};

} // namespace zelk::test
