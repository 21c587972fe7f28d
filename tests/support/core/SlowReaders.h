#pragma once

#include "core/platform/DirectoryReader.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace zelk::test {

// The real reader, slowed down by a pause before each entry.
class SlowReader final : public platform::DirectoryReader
{
public:
    explicit SlowReader(std::chrono::microseconds perEntry) : m_pause(perEntry) {}

    bool read(const QString &path, const std::function<bool(const QString &)> &wanted,
              const std::function<void(platform::DirEntry &)> &visit, const std::atomic_bool &cancel) override
    {
        return platform::systemDirectoryReader()->read(
            path, wanted,
            [&](platform::DirEntry &e) {
                std::this_thread::sleep_for(m_pause);
                ++m_visited;
                visit(e);
            },
            cancel);
    }

    // Entries handed on so far, over all reads.
    int visited() const { return m_visited.load(); }

private:
    std::chrono::microseconds m_pause;
    std::atomic_int m_visited{0};
};

// Holds callers of a blocked path until released, as a hung network share
// would; it ignores their cancel flag on purpose.
class PathGate
{
public:
    void block(const QString &path)
    {
        std::lock_guard lock(m_mutex);
        m_blocked.insert(path);
    }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_blocked.clear();
        }
        m_changed.notify_all();
    }
    int waiting() const
    {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }
    void pass(const QString &path)
    {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.wait(lock, [&] { return !m_blocked.count(path); });
        --m_waiting;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::set<QString> m_blocked;
    int m_waiting = 0;
};

// The real reader, except that reading a folder on the blocked list hangs
// until it is released, as a hung network share would.
class GatedReader final : public platform::DirectoryReader, public PathGate
{
public:
    bool read(const QString &path, const std::function<bool(const QString &)> &wanted,
              const std::function<void(platform::DirEntry &)> &visit, const std::atomic_bool &cancel) override
    {
        pass(path);
        return platform::systemDirectoryReader()->read(path, wanted, visit, cancel);
    }
};

// The real reader, except that whatever the listing does after reading a
// blocked folder hangs until released: a share that stops answering right
// after its folder was read.
class HangAfterReadReader final : public platform::DirectoryReader, public PathGate
{
public:
    bool read(const QString &path, const std::function<bool(const QString &)> &wanted,
              const std::function<void(platform::DirEntry &)> &visit, const std::atomic_bool &cancel) override
    {
        return platform::systemDirectoryReader()->read(path, wanted, visit, cancel);
    }
    platform::DiskSpace diskSpace(const QString &path) override
    {
        pass(path);
        return platform::systemDirectoryReader()->diskSpace(path);
    }
};

} // namespace zelk::test
