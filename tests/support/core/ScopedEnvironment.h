#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <utility>
#include <vector>

namespace zelk::test {

// Sets environment variables (a home of the test's own, its data folder)
// and puts back what was there when restored or destroyed: a variable that
// was not set is unset again.
class ScopedEnvironment
{
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;
    ~ScopedEnvironment() { restore(); }

    void set(const char *name, const QByteArray &value)
    {
        save(name);
        qputenv(name, value);
    }
    void unset(const char *name)
    {
        save(name);
        qunsetenv(name);
    }
    // Last changed, first put back.
    void restore()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second.isNull())
                qunsetenv(it->first);
            else
                qputenv(it->first, it->second);
        }
        m_saved.clear();
    }

private:
    void save(const char *name)
    {
        for (const auto &saved : m_saved)
            if (qstrcmp(saved.first, name) == 0)
                return;
        // qgetenv gives a null array for a variable that is not set.
        m_saved.emplace_back(name, qgetenv(name));
    }

    std::vector<std::pair<const char *, QByteArray>> m_saved;
};

} // namespace zelk::test
