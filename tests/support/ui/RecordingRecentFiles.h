#pragma once

#include "core/platform/RecentFiles.h"

#include <mutex>
#include <vector>

namespace zelk::test {

// Records the uses the window adds to the desktop's recent files; adds
// come from workers, so it locks.
class RecordingRecentFiles final : public platform::RecentFiles
{
public:
    bool add(const platform::RecentUse &use) override
    {
        std::lock_guard lock(m_mutex);
        m_uses.push_back(use);
        return true;
    }
    std::vector<platform::RecentUse> uses() const
    {
        std::lock_guard lock(m_mutex);
        return m_uses;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<platform::RecentUse> m_uses;
};

} // namespace zelk::test
