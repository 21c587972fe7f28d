#pragma once

#include <condition_variable>
#include <mutex>

namespace zelk::test {

// Holds every thread that waits at it until the test opens it, as a call
// into a file system that stopped answering would; it ignores cancel flags
// on purpose. Tells how many are held.
class Latch
{
public:
    void wait()
    {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open; });
        --m_waiting;
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    int waiting() const
    {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_waiting = 0;
};

} // namespace zelk::test
