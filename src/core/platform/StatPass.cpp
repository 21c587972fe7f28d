#include "core/platform/StatPass.h"

#include "core/base/TaskRunner.h"
#include "core/platform/FileNames.h"
#include "core/platform/ProcessLimits.h"
#include "core/platform/LocalTime.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zelk::platform {

namespace {

int attributesOf(const struct stat &st, bool isLink)
{
    int attr = 0;
    if (S_ISDIR(st.st_mode))
        attr |= faDirectory;
    else if (S_ISREG(st.st_mode))
        attr |= faArchive;
    else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISFIFO(st.st_mode))
        attr |= faSystem;
    if (!(st.st_mode & S_IWUSR))
        attr |= faReadOnly;
    if (isLink)
        attr |= faReparsePoint;
    return attr;
}

// Threads that read entries' data at once, by what the folder lives on.
constexpr int kMaxLocalWorkers = 8;
// A network or user-space file system answers each request after a round
// trip; many requests in flight hide the wait.
constexpr int kRemoteWorkers = 32;
// A local-looking one that turns out slow by its answers (a disk waking up,
// a file system the type check does not know).
constexpr int kSlowWorkers = 16;
// An entry whose data takes longer than this on average marks the folder slow.
constexpr std::chrono::microseconds kSlowStat{300};
// Entries a thread takes at a time: many where each costs a microsecond,
// few where each costs a round trip, so that none waits on another's share.
constexpr size_t kFastUnit = 64;
constexpr size_t kSlowUnit = 4;
// Bytes of names asked of the kernel at a time when listing.
constexpr size_t kNamesBuffer = 64 * 1024;

int localWorkers()
{
    return std::clamp(platform::usableCores(), 1, kMaxLocalWorkers);
}

} // namespace

bool isRemoteFileSystem(long type)
{
    switch (quint32(type)) {
    case 0x6969:     // NFS
    case 0x517B:     // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x65735546: // FUSE: sshfs, rclone, gvfs and the like
    case 0x01021997: // 9P
    case 0x00C36400: // Ceph
    case 0x5346414F: // AFS
    case 0x6B414653: // kAFS
    case 0x73757245: // Coda
    case 0x564C:     // NCP
    case 0x0BD00BD0: // Lustre
    case 0x20030528: // OrangeFS
    case 0x01161970: // GFS2
    case 0x47504653: // GPFS
        return true;
    default: return false;
    }
}

// By the type of the folder's file system (what the mount table says of it).
int workersForFolder(int dirFd)
{
    struct statfs fs = {};
    if (fstatfs(dirFd, &fs) == 0 && isRemoteFileSystem(long(fs.f_type)))
        return kRemoteWorkers;
    return localWorkers();
}

namespace {

// One read of a folder: the calling thread reads the names in large
// batches, a few threads of its own read the entries' data relative to the
// folder's descriptor meanwhile, and the calling thread hands the entries on
// in the folder's order as batches are done. Every thread started here is
// joined before run() returns.
class StatPass
{
public:
    StatPass(int dirFd, const QString &path, QSet<QByteArray> hidden,
             const std::function<bool(const QString &)> &wanted, const std::function<void(DirEntry &)> &visit,
             const std::atomic_bool &cancel, const SystemReaderOptions &options)
        : m_fd(dirFd),
          m_path(path),
          m_hidden(std::move(hidden)),
          m_wanted(wanted),
          m_visit(visit),
          m_cancel(cancel),
          m_beforeStat(options.beforeStat)
    {
        const int workers = options.workers > 0 ? options.workers : workersForFolder(dirFd);
        m_maxWorkers.store(workers);
        m_unit.store(workers >= kSlowWorkers ? kSlowUnit : kFastUnit);
        // On a network or user-space file system the names come in one go
        // first: its folder read waits behind every lookup in flight there.
        m_namesFirst = workers >= kSlowWorkers;
        // Until the first answers say how fast the folder is, small shares.
        m_measured = options.workers > 0 || workers >= kSlowWorkers;
        if (!m_measured)
            m_unit.store(kSlowUnit);
    }

    // Normally everything is joined already; when a visit threw, the
    // helpers are told there is nothing more and joined here.
    ~StatPass()
    {
        {
            std::lock_guard lock(m_mutex);
            m_readDone = true;
            m_takeChunk = m_chunks.size();
            m_takeItem = 0;
            m_unclaimed = 0;
        }
        m_work.notify_all();
        try {
            m_group.join();
        } catch (...) {}
    }
    StatPass(const StatPass &) = delete;
    StatPass &operator=(const StatPass &) = delete;

    void run()
    {
        readNames();
        {
            std::lock_guard lock(m_mutex);
            m_readDone = true;
        }
        m_work.notify_all();
        // The names are in: help with the rest, then wait for the others.
        grow();
        LocalDates dates;
        for (;;) {
            Chunk *chunk = nullptr;
            size_t from = 0, to = 0;
            {
                std::lock_guard lock(m_mutex);
                if (!take(chunk, from, to))
                    break;
            }
            process(*chunk, from, to, dates);
            grow();
            visitDone();
        }
        m_group.join();
        visitDone();
    }

private:
    enum State : quint8 { Pending, Listed, Left };
    struct Item
    {
        const char *name = nullptr;
        quint32 length = 0;
        quint8 type = DT_UNKNOWN;
        quint8 state = Pending;
        DirEntry entry;
    };
    struct Chunk
    {
        std::unique_ptr<char[]> names{new char[kNamesBuffer]};
        std::vector<Item> items;
        std::atomic<size_t> left{0}; // entries whose data is not read yet
    };

    bool cancelled() const { return m_cancel.load(std::memory_order_relaxed); }

    void readNames()
    {
        while (!cancelled()) {
            auto chunk = std::make_unique<Chunk>();
            // The buffer is aligned for dirent64 by new[] of its size.
            const ssize_t n = getdents64(m_fd, chunk->names.get(), kNamesBuffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto *d = reinterpret_cast<const struct dirent64 *>(chunk->names.get() + at);
                at += d->d_reclen;
                Item item;
                item.name = d->d_name;
                item.length = quint32(strlen(d->d_name));
                item.type = d->d_type;
                chunk->items.push_back(std::move(item));
            }
            if (chunk->items.empty())
                continue;
            chunk->left.store(chunk->items.size());
            {
                std::lock_guard lock(m_mutex);
                m_unclaimed += chunk->items.size();
                m_chunks.push_back(std::move(chunk));
            }
            m_work.notify_all();
            if (!m_namesFirst)
                grow();
            visitDone();
        }
    }

    // Starts another thread while there is more waiting than the ones
    // running take soon, up to the folder's number.
    void grow()
    {
        for (;;) {
            const int running = m_group.size() + 1;
            if (running >= m_maxWorkers.load())
                return;
            {
                std::lock_guard lock(m_mutex);
                if (m_readDone && m_unclaimed == 0)
                    return;
                if (m_unclaimed <= 4 * m_unit.load() * size_t(running))
                    return;
            }
            if (!m_group.add([this] { work(); }))
                return;
        }
    }

    // A helper thread: takes shares until the names are all read and taken.
    void work()
    {
        LocalDates dates;
        for (;;) {
            Chunk *chunk = nullptr;
            size_t from = 0, to = 0;
            {
                std::unique_lock lock(m_mutex);
                m_work.wait(lock, [&] { return m_unclaimed > 0 || m_readDone; });
                if (!take(chunk, from, to))
                    return; // read done and nothing left
            }
            process(*chunk, from, to, dates);
        }
    }

    // The next share nobody took; under the lock.
    bool take(Chunk *&chunk, size_t &from, size_t &to)
    {
        if (m_takeChunk >= m_chunks.size())
            return false;
        chunk = m_chunks[m_takeChunk].get();
        from = m_takeItem;
        to = std::min(chunk->items.size(), from + m_unit.load());
        m_takeItem = to;
        m_unclaimed -= to - from;
        if (to == chunk->items.size()) { // the chunk is all taken: never looked up again
            ++m_takeChunk;
            m_takeItem = 0;
        }
        return true;
    }

    void process(Chunk &chunk, size_t from, size_t to, LocalDates &dates)
    {
        const auto start = std::chrono::steady_clock::now();
        size_t statted = 0;
        for (size_t i = from; i < to && !cancelled(); ++i)
            statted += readEntry(chunk.items[i], dates) ? 1 : 0;
        if (!m_measured && statted > 0) {
            const auto spent = std::chrono::steady_clock::now() - start;
            m_measured = true;
            if (spent > kSlowStat * statted) {
                m_maxWorkers.store(std::max(m_maxWorkers.load(), kSlowWorkers));
            } else {
                m_unit.store(kFastUnit);
            }
        }
        // Last: once it reaches 0 the chunk may be handed on and freed.
        chunk.left.fetch_sub(to - from, std::memory_order_acq_rel);
    }

    // Fills one entry; true when its data was asked of the file system.
    bool readEntry(Item &item, LocalDates &dates)
    {
        const char *raw = item.name;
        QString name = decodeFileName(raw, qsizetype(item.length));
        if (!m_wanted(name)) {
            item.state = Left;
            return false;
        }
        DirEntry &entry = item.entry;
        entry.name = std::move(name);
        const bool dotEntry =
            (item.length == 1 && raw[0] == '.') || (item.length == 2 && raw[0] == '.' && raw[1] == '.');
        if (dotEntry) {
            // The folder itself and its parent: never hidden, nothing to read.
            entry.attributes = faDirectory;
            item.state = Listed;
            return false;
        }
        if (m_beforeStat)
            m_beforeStat(m_path, QByteArray(raw, qsizetype(item.length)));

        struct stat st = {};
        bool isLink = item.type == DT_LNK;
        bool ok;
        if (item.type == DT_UNKNOWN) {
            ok = fstatat(m_fd, raw, &st, AT_SYMLINK_NOFOLLOW) == 0;
            if (ok && S_ISLNK(st.st_mode)) {
                isLink = true;
                struct stat target = {};
                if (fstatat(m_fd, raw, &target, 0) == 0)
                    st = target;
            }
        } else {
            ok = fstatat(m_fd, raw, &st, 0) == 0;
            if (!ok && isLink) // dangling: the link's own data
                ok = fstatat(m_fd, raw, &st, AT_SYMLINK_NOFOLLOW) == 0;
        }
        if (!ok) {
            // Gone between the read of the names and now: not listed.
            if (errno == ENOENT) {
                item.state = Left;
                return true;
            }
            // There but unreadable: list what is known.
            st = {};
            st.st_mode = item.type == DT_DIR ? S_IFDIR | S_IWUSR : S_IFREG | S_IWUSR;
        }

        int attr = attributesOf(st, isLink);
        if (raw[0] == '.'
            || (!m_hidden.isEmpty() && m_hidden.contains(QByteArray::fromRawData(raw, qsizetype(item.length)))))
            attr |= faHidden;
        entry.attributes = attr;
        entry.size = (attr & faDirectory) ? 0 : qint64(st.st_size);
        entry.date = ok ? dates.dateOf(st.st_mtim.tv_sec, st.st_mtim.tv_nsec) : 0;
        item.state = Listed;
        return true;
    }

    // Hands on, in order, the chunks whose entries are all read, and frees them.
    void visitDone()
    {
        for (;;) {
            Chunk *chunk = nullptr;
            {
                std::lock_guard lock(m_mutex);
                if (m_visitChunk >= m_chunks.size())
                    return;
                chunk = m_chunks[m_visitChunk].get();
            }
            if (chunk->left.load(std::memory_order_acquire) != 0)
                return;
            if (!cancelled())
                for (Item &item : chunk->items)
                    if (item.state == Listed)
                        m_visit(item.entry);
            std::lock_guard lock(m_mutex);
            m_chunks[m_visitChunk].reset();
            ++m_visitChunk;
        }
    }

    const int m_fd;
    const QString &m_path;
    const QSet<QByteArray> m_hidden;
    const std::function<bool(const QString &)> &m_wanted;
    const std::function<void(DirEntry &)> &m_visit;
    const std::atomic_bool &m_cancel;
    const std::function<void(const QString &, const QByteArray &)> &m_beforeStat;

    std::atomic_int m_maxWorkers{1};
    std::atomic<size_t> m_unit{kFastUnit};
    std::atomic_bool m_measured{false};
    bool m_namesFirst = false;

    std::mutex m_mutex;
    std::condition_variable m_work;
    // Under m_mutex: the chunks read so far in the folder's order (null once
    // handed on), the next entry nobody took, and how many are untaken.
    std::vector<std::unique_ptr<Chunk>> m_chunks;
    size_t m_takeChunk = 0, m_takeItem = 0, m_unclaimed = 0;
    bool m_readDone = false;
    size_t m_visitChunk = 0; // written by the calling thread only

    WorkerGroup m_group; // last: joined before the rest goes
};

} // namespace

void readEntries(int dirFd, const QString &path, QSet<QByteArray> hidden,
                 const std::function<bool(const QString &)> &wanted, const std::function<void(DirEntry &)> &visit,
                 const std::atomic_bool &cancel, const SystemReaderOptions &options)
{
    StatPass pass(dirFd, path, std::move(hidden), wanted, visit, cancel, options);
    pass.run();
}

} // namespace zelk::platform
