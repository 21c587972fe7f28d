#pragma once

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

} // namespace zelk::platform
