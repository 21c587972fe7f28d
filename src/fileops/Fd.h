#pragma once

#include "platform/FileOpsSystem.h"

#include <utility>

namespace zelk {

// An open descriptor that closes itself.
class Fd
{
public:
    Fd(platform::FileOpsSystem &sys, int fd) : m_sys(&sys), m_fd(fd) {}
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
    int get() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }
    // Closes now and gives close's own result (a delayed write error shows here).
    int reset()
    {
        int r = 0;
        if (m_fd >= 0)
            r = m_sys->close(m_fd);
        m_fd = -1;
        return r;
    }

private:
    platform::FileOpsSystem *m_sys;
    int m_fd;
};

} // namespace zelk
