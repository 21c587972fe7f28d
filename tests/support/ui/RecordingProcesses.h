#pragma once

#include "ui/platform/Processes.h"

#include <QMap>

#include <mutex>
#include <vector>

namespace zelk::test {

// Records every process the window asks to start, and answers program
// look-ups from a list the test sets. Starts come from workers, so
// everything is behind a lock.
class RecordingProcesses final : public platform::Processes
{
public:
    struct Start
    {
        bool desktopEntry = false;
        QString program;
        QStringList arguments;
        QString workingFolder;
    };

    bool startDetached(const QString &program, const QStringList &arguments, const QString &workingFolder) override
    {
        std::lock_guard lock(m_mutex);
        m_starts.push_back({false, program, arguments, workingFolder});
        return true;
    }
    bool launchDesktopEntry(const QString &desktopFile, const QStringList &files, const QString &workingFolder) override
    {
        std::lock_guard lock(m_mutex);
        m_starts.push_back({true, desktopFile, files, workingFolder});
        return true;
    }
    bool openUrl(const QUrl &url) override
    {
        std::lock_guard lock(m_mutex);
        m_urls.push_back(url);
        return true;
    }
    QString findProgram(const QString &name) override
    {
        std::lock_guard lock(m_mutex);
        return m_installed.value(name);
    }

    // A program the look-ups find: `name` on PATH at `path`.
    void install(const QString &name, const QString &path)
    {
        std::lock_guard lock(m_mutex);
        m_installed[name] = path;
    }
    void uninstallAll()
    {
        std::lock_guard lock(m_mutex);
        m_installed.clear();
    }
    std::vector<Start> starts() const
    {
        std::lock_guard lock(m_mutex);
        return m_starts;
    }
    std::vector<QUrl> urls() const
    {
        std::lock_guard lock(m_mutex);
        return m_urls;
    }
    void forget()
    {
        std::lock_guard lock(m_mutex);
        m_starts.clear();
        m_urls.clear();
    }

private:
    mutable std::mutex m_mutex;
    QMap<QString, QString> m_installed;
    std::vector<Start> m_starts;
    std::vector<QUrl> m_urls;
};

} // namespace zelk::test
