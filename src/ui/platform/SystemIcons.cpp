/*
 * Turns an entry's name into a small integer and that integer back into an icon. The name gives a
 * MIME type, whose icon name is looked up in a hash; on a miss the theme is asked and the icon
 * appended to a list. The list only grows, so an index handed out stays valid.
 */
#include "ui/platform/SystemIcons.h"

#include "core/platform/FileNames.h"

#include <QFileInfo>
#include <QMimeDatabase>

namespace zelk::platform {

int SystemIcons::indexFor(const QString &name, bool isDir)
{
    static const QMimeDatabase db;
    QString iconName;
    QString generic;
    if (isDir) {
        iconName = QStringLiteral("folder");
        generic = iconName;
    } else {
        const QMimeType type = db.mimeTypeForFile(displayFileName(name), QMimeDatabase::MatchExtension);
        iconName = type.iconName();
        generic = type.genericIconName();
    }
    const auto found = m_byIconName.constFind(iconName);
    if (found != m_byIconName.cend())
        return *found;

    QIcon icon = QIcon::fromTheme(iconName);
    if (icon.isNull())
        icon = QIcon::fromTheme(generic);
    if (icon.isNull())
        icon = QIcon::fromTheme(isDir ? QStringLiteral("folder") : QStringLiteral("text-x-generic"));
    const int index = int(m_icons.size());
    m_icons.append(icon);
    // Keyed by the name asked for, even when a fallback icon was found, so the theme is searched
    // once per name.
    m_byIconName.insert(iconName, index);
    return index;
}

QIcon SystemIcons::icon(int index) const
{
    return index >= 0 && index < m_icons.size() ? m_icons.at(index) : QIcon();
}

void SystemIcons::ensureTheme()
{
    const QString current = QIcon::themeName();
    // hicolor is the fallback theme that others build on, so it counts as no choice.
    if (!current.isEmpty() && current != QLatin1String("hicolor"))
        return;
    for (const char *name : {"breeze", "Adwaita", "gnome", "oxygen"}) {
        for (const QString &base : QIcon::themeSearchPaths()) {
            if (QFileInfo::exists(base + u'/' + QLatin1String(name) + QStringLiteral("/index.theme"))) {
                QIcon::setThemeName(QLatin1String(name));
                return;
            }
        }
    }
}

} // namespace zelk::platform
