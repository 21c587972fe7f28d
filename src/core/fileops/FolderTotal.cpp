#include "core/fileops/FolderTotal.h"

#include "core/base/Paths.h"
#include "core/base/TaskRunner.h"
#include "core/platform/FileNames.h"

#include <QByteArray>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace zelk {

namespace {

struct FolderId
{
    quint64 device;
    quint64 inode;
    bool operator==(const FolderId &) const = default;
};

struct FolderIdHash
{
    size_t operator()(const FolderId &id) const noexcept
    {
        return size_t(id.inode * 0x9E3779B97F4A7C15ull ^ id.device);
    }
};

// What the workers of one count share. Folders still to read wait on a
// stack (last in, first out: the walk stays deep and the stack short); the
// count ends when it is empty and nobody is reading, since only a reader
// can add to it.
class Walk
{
public:
    Walk(platform::DirectoryReader &reader, const std::atomic_bool &cancel, QByteArray root)
        : m_reader(reader), m_cancel(cancel)
    {
        m_toRead.push_back(std::move(root));
    }

    void work()
    {
        qint64 total = 0;
        try {
            readUntilDone(total);
        } catch (...) {
            std::lock_guard lock(m_mutex);
            if (!m_error)
                m_error = std::current_exception();
            m_stop = true;
            m_changed.notify_all();
        }
        std::lock_guard lock(m_mutex);
        m_total += total;
    }

    // The sum over every worker; throws what a worker threw.
    qint64 total()
    {
        if (m_error)
            std::rethrow_exception(m_error);
        return m_total;
    }

private:
    void readUntilDone(qint64 &total)
    {
        platform::FolderSizes sizes;
        const auto enter = [this](quint64 device, quint64 inode) {
            if (device == 0 && inode == 0)
                return true; // cannot tell: the system's path limit ends a loop
            std::lock_guard lock(m_mutex);
            return m_visited.insert(FolderId{device, inode}).second;
        };
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            m_changed.wait(lock, [&] { return m_stop || !m_toRead.empty() || m_reading == 0; });
            --m_idle;
            if (m_stop || m_toRead.empty() || m_cancel.load(std::memory_order_relaxed))
                break;
            QByteArray folder = std::move(m_toRead.back());
            m_toRead.pop_back();
            ++m_reading;
            lock.unlock();

            const bool read = m_reader.readSizes(folder, sizes, enter, m_cancel);
            if (read) {
                total += sizes.files;
                if (!folder.endsWith('/'))
                    folder += '/';
            }

            lock.lock();
            --m_reading;
            if (read) {
                for (const QByteArray &name : sizes.subfolders)
                    m_toRead.push_back(folder + name);
            }
            if (m_cancel.load(std::memory_order_relaxed))
                m_stop = true;
            // One folder left is this worker's next; more are for the idle.
            if (m_idle > 0 && (m_stop || m_reading == 0 || m_toRead.size() > 1))
                m_changed.notify_all();
        }
        // Whoever leaves wakes the others: the count is over for all.
        m_changed.notify_all();
    }

    platform::DirectoryReader &m_reader;
    const std::atomic_bool &m_cancel;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<QByteArray> m_toRead;
    std::unordered_set<FolderId, FolderIdHash> m_visited;
    int m_reading = 0; // workers reading a folder now
    int m_idle = 0;    // workers waiting for a folder to read
    bool m_stop = false;
    qint64 m_total = 0;
    std::exception_ptr m_error;
};

} // namespace

qint64 GetFolderSize(platform::DirectoryReader &reader, const QString &folder, const std::atomic_bool &cancel,
                     int workers, const ParallelRun &parallel)
{
    if (folder.isEmpty())
        return 0;
    Walk walk(reader, cancel, platform::encodeFileName(paths::withoutSlash(folder)));
    const auto body = [&walk](int) { walk.work(); };
    if (workers <= 1)
        body(0);
    else if (parallel)
        parallel(workers, body);
    else
        runInParallel(workers, body);
    return walk.total();
}

} // namespace zelk
