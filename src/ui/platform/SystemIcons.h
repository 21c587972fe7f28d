#pragma once

#include <QHash>
#include <QIcon>
#include <QString>
#include <QVector>

namespace zelk::platform {

// The desktop's icons for entries, by MIME type from the icon theme. Each
// distinct icon gets an integer index for the run, so records keep an int.
class SystemIcons
{
public:
    // The index of the icon for an entry; decided by the name alone, so no
    // file is opened. Never fails: an unknown type gets the generic icon.
    int indexFor(const QString &name, bool isDir);
    QIcon icon(int index) const;

    // Picks an installed icon theme when the desktop names none.
    static void ensureTheme();

private:
    QHash<QString, int> m_byIconName;
    QVector<QIcon> m_icons;
};

} // namespace zelk::platform
