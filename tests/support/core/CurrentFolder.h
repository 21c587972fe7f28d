#pragma once

#include <QByteArray>

#include <gtest/gtest.h>

#include <climits>
#include <unistd.h>

namespace zelk::test {

// Makes `folder` the process's current folder for as long as the object
// lives: a test puts names there that nothing of the program may reach by
// a path that is empty or relative.
class CurrentFolderScope
{
public:
    explicit CurrentFolderScope(const QByteArray &folder)
    {
        char here[PATH_MAX];
        if (::getcwd(here, sizeof here))
            m_before = here;
        EXPECT_EQ(::chdir(folder.constData()), 0) << folder.constData();
    }
    ~CurrentFolderScope()
    {
        if (!m_before.isEmpty()) {
            EXPECT_EQ(::chdir(m_before.constData()), 0);
        }
    }
    CurrentFolderScope(const CurrentFolderScope &) = delete;
    CurrentFolderScope &operator=(const CurrentFolderScope &) = delete;

private:
    QByteArray m_before;
};

} // namespace zelk::test
