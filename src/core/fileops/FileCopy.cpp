#include "core/fileops/FileCopy.h"

#include "core/base/Paths.h"
#include "core/platform/Fd.h"
#include "core/platform/FileNames.h"
#include "core/platform/SafeWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelk::engine {

using platform::Fd;
using platform::FileOpsSystem;
using platform::FileStatus;

namespace {

// An error of O_TMPFILE that says the file system has no unnamed files (or
// the kernel does not know the flag), rather than that the folder refused.
bool noUnnamedFiles(int error)
{
    return error == -EOPNOTSUPP || error == -EISDIR || error == -EINVAL || error == -ENOENT || error == -ENOSYS;
}

// Copies the data of one open file into another, chunk by chunk, with
// Cancel and progress in between.
class Copier
{
public:
    Copier(FileOpsSystem &sys, Shared &shared, std::unique_ptr<char[]> &buffer, int in, int out,
           const std::function<bool()> &stopped, const std::function<void()> &chunkDone)
        : m_sys(sys),
          m_shared(shared),
          m_buffer(buffer),
          m_in(in),
          m_out(out),
          m_stopped(stopped),
          m_chunkDone(chunkDone),
          m_useRange(!shared.rangeOff.load(std::memory_order_relaxed))
    {}

    void count(qint64 n)
    {
        m_shared.bytes += n;
        m_counted += n;
    }
    qint64 counted() const { return m_counted; }
    // The source says it holds data: a copy_file_range that finds none at
    // once is not believed (files of /proc, some file systems).
    void expectData(bool expect) { m_expectData = expect; }
    const CopyOutcome &problem() const { return m_problem; }

    // Copies from the current offsets, `length` bytes or (length < 0) up to
    // the end. The bytes copied, or -1 after a failure or a stop (problem()).
    qint64 span(qint64 length);

    // Copies the data of a file with holes and leaves the holes: each run of
    // data found with SEEK_DATA and SEEK_HOLE is copied at its offset, and the
    // copy gets its size at the end. 1 done, 0 the file system cannot tell
    // (copy it whole), -1 failed or stopped.
    int sparse(qint64 size);

private:
    qint64 stop(Side side, int error)
    {
        m_problem = failedAt(side, error);
        return -1;
    }
    // copy_file_range does not say which side failed: a read of the source
    // does.
    Side sideOfRangeError(int error)
    {
        if (error == -ENOSPC || error == -EDQUOT || error == -EFBIG || error == -EROFS)
            return Side::Destination;
        char probe;
        return m_sys.read(m_in, &probe, 1) < 0 ? Side::Source : Side::Destination;
    }

    FileOpsSystem &m_sys;
    Shared &m_shared;
    std::unique_ptr<char[]> &m_buffer;
    const int m_in, m_out;
    const std::function<bool()> &m_stopped;
    const std::function<void()> &m_chunkDone;
    bool m_useRange;
    bool m_anyCopied = false;
    bool m_expectData = true;
    size_t m_chunk = kChunkFirst;
    qint64 m_counted = 0;
    CopyOutcome m_problem;
};

qint64 Copier::span(qint64 length)
{
    qint64 copied = 0;
    while (length < 0 || copied < length) {
        if (m_stopped()) {
            m_problem.outcome = Outcome::Cancelled;
            return -1;
        }
        const size_t want = length < 0 ? m_chunk : size_t(qMin<qint64>(qint64(m_chunk), length - copied));
        qint64 n;
        if (m_useRange) {
            const auto start = std::chrono::steady_clock::now();
            n = m_sys.copyFileRange(m_in, m_out, want);
            const auto took = std::chrono::steady_clock::now() - start;
            if (n == qint64(m_chunk) && took < kChunkQuick)
                m_chunk = qMin(m_chunk * 2, kChunkMax);
            else if (took > kChunkSlow)
                m_chunk = qMax(m_chunk / 2, kChunkMin);
            if (!m_anyCopied && (notOffered(int(n)) || (n == 0 && m_expectData))) {
                // Refused (an older kernel across file systems, a file system
                // without it) or a file that says it is empty: plain reads.
                if (n != 0)
                    m_shared.rangeOff = true;
                m_useRange = false;
                continue;
            }
            if (n < 0)
                return stop(sideOfRangeError(int(n)), int(n));
            count(n);
        } else {
            if (!m_buffer)
                m_buffer.reset(new char[kBufferSize]);
            n = m_sys.read(m_in, m_buffer.get(), qMin(want, kBufferSize));
            if (n < 0)
                return stop(Side::Source, int(n));
            for (qint64 written = 0; written < n;) {
                const qint64 w = m_sys.write(m_out, m_buffer.get() + written, size_t(n - written));
                if (w <= 0)
                    return stop(Side::Destination, w < 0 ? int(w) : -EIO);
                written += w;
                count(w);
            }
        }
        if (n == 0)
            break;
        m_anyCopied = true;
        copied += n;
        m_chunkDone();
    }
    return copied;
}

int Copier::sparse(qint64 size)
{
    qint64 pos = 0;
    while (pos < size) {
        const qint64 data = m_sys.seek(m_in, pos, SEEK_DATA);
        if (data == -ENXIO)
            break; // a hole up to the end
        if (data < 0) {
            if (pos == 0 && notOffered(int(data)))
                return 0;
            return int(stop(Side::Source, int(data)));
        }
        qint64 hole = m_sys.seek(m_in, data, SEEK_HOLE);
        if (hole < 0)
            return int(stop(Side::Source, int(hole)));
        hole = qMin(hole, size);
        if (data >= hole)
            break;
        if (const qint64 r = m_sys.seek(m_in, data, SEEK_SET); r < 0)
            return int(stop(Side::Source, int(r)));
        if (const qint64 r = m_sys.seek(m_out, data, SEEK_SET); r < 0)
            return int(stop(Side::Destination, int(r)));
        count(data - pos); // a hole is done as soon as it is seen
        const qint64 n = span(hole - data);
        if (n < 0)
            return -1;
        pos = data + n;
        if (n < hole - data)
            break; // the file ended early: it was cut meanwhile
    }
    if (pos < size)
        count(size - pos);
    if (const int r = m_sys.truncate(m_out, size); r < 0)
        return int(stop(Side::Destination, r));
    return 1;
}

} // namespace

QByteArray tempName(const QByteArray &name)
{
    return platform::partFileName(name);
}

CopyOutcome copyRegularFile(FileOpsSystem &sys, Shared &shared, std::unique_ptr<char[]> &buffer, const CopyRequest &req,
                            const std::function<bool()> &stopped, const std::function<void()> &chunkDone)
{
    Fd in(sys, sys.openAt(req.srcDirFd, req.name, O_RDONLY | O_NOFOLLOW));
    if (!in.ok())
        return failedAt(Side::Source, in.get(), missingOr(in.get()));
    FileStatus before;
    if (const int r = sys.stat(in.get(), before); r < 0)
        return failedAt(Side::Source, r);

    // An unnamed file first; a named part file where the file system has none.
    QByteArray temp;
    int outFd = sys.openTempFile(req.dstDirFd, S_IRUSR | S_IWUSR);
    const bool unnamed = outFd >= 0;
    if (!unnamed) {
        if (!noUnnamedFiles(outFd))
            return failedAt(Side::Destination, outFd);
        outFd = -EEXIST;
        for (int attempt = 0; attempt < 100 && outFd == -EEXIST; ++attempt) {
            temp = tempName(req.dstName);
            outFd = sys.openAt(req.dstDirFd, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, S_IRUSR | S_IWUSR);
        }
    }
    Fd out(sys, outFd);
    if (!out.ok())
        return failedAt(Side::Destination, out.get());

    Copier copier(sys, shared, buffer, in.get(), out.get(), stopped, chunkDone);
    // From here on every way out removes the part file unless it got its name.
    QByteArray linkedAs; // an unnamed copy linked under a hidden name, for a plain replace
    auto abandon = [&](CopyOutcome o) {
        out.reset();
        if (!temp.isEmpty())
            sys.removeAt(req.dstDirFd, temp, false);
        if (!linkedAs.isEmpty())
            sys.removeAt(req.dstDirFd, linkedAs, false);
        o.bytes = copier.counted();
        return o;
    };

    qint64 copied = -1;
    if (!shared.cloneOff.load(std::memory_order_relaxed) && before.size > 0) {
        const int r = sys.cloneFile(in.get(), out.get());
        if (r == 0) {
            copied = before.size;
            copier.count(copied);
            chunkDone();
        } else if (notOffered(r)) {
            shared.cloneOff = true;
        }
    }
    // Fewer blocks than the size needs: there are holes to keep, as
    // cp --sparse=auto keeps them.
    if (copied < 0 && before.size > 0 && before.blocks * 512 < before.size) {
        const int r = copier.sparse(before.size);
        if (r < 0)
            return abandon(copier.problem());
        if (r > 0) {
            FileStatus now;
            if (sys.stat(in.get(), now) < 0 || now.size != before.size)
                return abandon(failedAt(Side::Source, 0, Why::Changed));
            copied = before.size;
        }
    }
    if (copied < 0) {
        copier.expectData(before.size > 0);
        copied = copier.span(-1);
        if (copied < 0)
            return abandon(copier.problem());
    }

    if (copied != before.size)
        return abandon(failedAt(Side::Source, 0, Why::Changed));
    if (req.forMove) {
        FileStatus after, written;
        if (sys.stat(in.get(), after) < 0 || after.size != before.size
            || after.modified.tv_sec != before.modified.tv_sec || after.modified.tv_nsec != before.modified.tv_nsec)
            return abandon(failedAt(Side::Source, 0, Why::Changed));
        if (sys.stat(out.get(), written) < 0 || written.size != before.size)
            return abandon(failedAt(Side::Destination, 0, Why::Error,
                                    QStringLiteral("書き込んだファイルのサイズがコピー元と一致しません")));
    }
    const struct timespec times[2] = {before.accessed, before.modified};
    sys.changeMode(out.get(), before.mode & 07777);
    sys.setTimes(out.get(), times);
    in.reset();

    CopyOutcome done;
    if (!req.replace) {
        if (unnamed) {
            if (const int r = sys.linkTempFile(out.get(), req.dstDirFd, req.dstName); r < 0)
                return abandon(failedAt(Side::Destination, r));
            if (const int r = out.reset(); r < 0) {
                sys.removeAt(req.dstDirFd, req.dstName, false);
                return abandon(failedAt(Side::Destination, r));
            }
        } else {
            if (const int r = out.reset(); r < 0)
                return abandon(failedAt(Side::Destination, r));
            if (const int r = sys.renameNoReplace(req.dstDirFd, temp, req.dstDirFd, req.dstName); r < 0)
                return abandon(failedAt(Side::Destination, r));
        }
        done.bytes = copier.counted();
        return done;
    }

    // A replace: the old file goes only for a new one that is surely on the disk.
    if (const int r = sys.fsync(out.get()); r < 0)
        return abandon(failedAt(Side::Destination, r));
    if (!unnamed) {
        if (const int r = out.reset(); r < 0)
            return abandon(failedAt(Side::Destination, r));
    }
    auto place = [&] {
        return unnamed ? sys.linkTempFile(out.get(), req.dstDirFd, req.dstName)
                       : sys.renameNoReplace(req.dstDirFd, temp, req.dstDirFd, req.dstName);
    };
    auto placeOver = [&] {
        if (!unnamed)
            return sys.renameReplace(req.dstDirFd, temp, req.dstDirFd, req.dstName);
        // linkat never replaces: a hidden name first, then a rename over.
        int r = -EEXIST;
        for (int attempt = 0; attempt < 100 && r == -EEXIST; ++attempt) {
            linkedAs = tempName(req.dstName);
            r = sys.linkTempFile(out.get(), req.dstDirFd, linkedAs);
        }
        if (r < 0) {
            linkedAs.clear();
            return r;
        }
        r = sys.renameReplace(req.dstDirFd, linkedAs, req.dstDirFd, req.dstName);
        if (r == 0)
            linkedAs.clear();
        return r;
    };
    const int r = placeReplacing(sys, req.dstFolder, req.dstName, place, placeOver, done.displaced);
    if (r < 0) {
        CopyOutcome o = failedAt(Side::Destination, r);
        o.displaced = done.displaced; // the old one stayed in the trash: say where
        return abandon(o);
    }
    temp.clear();
    out.reset();
    done.bytes = copier.counted();
    return done;
}

int placeReplacing(FileOpsSystem &sys, const QString &dstFolder, const QByteArray &dstName,
                   const std::function<int()> &place, const std::function<int()> &placeOver, Displacement &displaced)
{
    QString reason, trashedAs;
    const QString target = paths::join(dstFolder, platform::decodeFileName(dstName));
    const int trashed = sys.moveToTrash(target, reason, trashedAs);
    if (trashed == -ENOENT)
        return place(); // gone meanwhile: nothing is displaced
    if (trashed < 0) {
        // No trash for it: replaced as it always was, and said so.
        const int r = placeOver();
        if (r == 0)
            displaced = {true, {}};
        return r;
    }
    const int r = place();
    if (r == 0) {
        displaced = {true, trashedAs};
        return 0;
    }
    // The new entry could not take the name: the old one comes back.
    if (sys.restoreFromTrash(trashedAs, target) < 0)
        displaced = {true, trashedAs};
    return r;
}

} // namespace zelk::engine
