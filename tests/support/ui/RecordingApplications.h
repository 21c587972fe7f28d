#pragma once

#include "ui/platform/OpenWith.h"

#include <QMap>
#include <QSet>

#include <mutex>

namespace zelk::test {

// Applications the test sets, and a record of what was started. Called on
// workers, so it locks.
class RecordingApplications final : public platform::Applications
{
public:
    struct Launch
    {
        QString appId;
        QStringList paths;
        QString workingFolder;
    };

    QList<platform::AppEntry> forType(const QString &mimeType) override
    {
        std::lock_guard lock(m_mutex);
        return byType.value(mimeType);
    }
    QString defaultFor(const QString &mimeType) override
    {
        std::lock_guard lock(m_mutex);
        if (noDefault.contains(mimeType))
            return {};
        const QList<platform::AppEntry> apps = byType.value(mimeType);
        return apps.isEmpty() ? QStringLiteral("default.desktop") : apps.front().id;
    }
    QList<platform::AppEntry> all() override
    {
        std::lock_guard lock(m_mutex);
        return installed;
    }
    bool launch(const QString &appId, const QStringList &paths, const QString &workingFolder) override
    {
        std::lock_guard lock(m_mutex);
        m_launches.push_back({appId, paths, workingFolder});
        return true;
    }
    QList<Launch> launches() const
    {
        std::lock_guard lock(m_mutex);
        return m_launches;
    }

    // Set before the window asks.
    QMap<QString, QList<platform::AppEntry>> byType;
    QSet<QString> noDefault; // types the desktop has no application for
    QList<platform::AppEntry> installed;

private:
    mutable std::mutex m_mutex;
    QList<Launch> m_launches;
};

} // namespace zelk::test
