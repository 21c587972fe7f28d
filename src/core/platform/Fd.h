#pragma once

#include <initializer_list>
#include <utility>

namespace zelk::platform {

class FileOpsSystem;

// An open descriptor that closes itself: through the file-operation calls
// it was opened with (so that a test's fault layer sees the close too), or
// with close(2) for one opened directly.
class Fd
{
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(FileOpsSystem &sys, int fd) : m_sys(&sys), m_fd(fd) {}
    Fd(Fd &&o) noexcept : m_sys(o.m_sys), m_fd(std::exchange(o.m_fd, -1)) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    Fd &operator=(Fd &&o) noexcept
    {
        if (this != &o) {
            reset();
            m_sys = o.m_sys;
            m_fd = std::exchange(o.m_fd, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }

    // The descriptor, or the negative error of the call that failed to open it.
    int get() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }
    // Closes now and gives close's own result (a delayed write error shows here).
    int reset();
    // Gives the descriptor up without closing it.
    int release() { return std::exchange(m_fd, -1); }

private:
    FileOpsSystem *m_sys = nullptr;
    int m_fd = -1;
};

// Gives the calling thread a descriptor table of its own that holds the
// standard streams and `keep` only. Every open and close takes the lock of
// its table, so threads of one process that open many small files (a
// trash's infos) are no faster than two of them; with tables of their own
// they go as fast as their status calls. Only for a thread started for its
// share of one run that ends with it (runInParallel's helpers, never the
// calling thread or a pool's): what it opens is its own, and no descriptor
// goes from it to another thread. False when the system refuses: the
// thread then shares the process's table, as correct and only slower.
bool keepOwnDescriptors(std::initializer_list<int> keep);

} // namespace zelk::platform
