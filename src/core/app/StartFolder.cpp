/*
 * Picks the home folder for a program under the system folders, and otherwise the top of its
 * volume.
 */
#include "core/app/StartFolder.h"

#include "core/base/Paths.h"

namespace zelk {

namespace {

bool installedIntoSystem(const QString &programFolder)
{
    // The added slash makes "/usr" itself match but not "/usrdata".
    const QString folder = paths::withSlash(programFolder);
    return folder.startsWith(QStringLiteral("/usr/")) || folder.startsWith(QStringLiteral("/opt/"));
}

} // namespace

QString startFolderOf(const QString &programFolder, const QString &mountPoint, const QString &homeFolder)
{
    if (installedIntoSystem(programFolder) && homeFolder.startsWith(u'/'))
        return paths::withSlash(homeFolder);
    return paths::withSlash(mountPoint);
}

} // namespace zelk
