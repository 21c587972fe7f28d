/*
 * Maps the program's folder choices to Qt's standard locations, and finds the user's data folder
 * from the environment, with the password database as the last resort.
 */
#include "core/platform/SpecialFolders.h"

#include "core/base/Paths.h"

#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

namespace zelk::platform {

QString GetSpecialFolderPath(SpecialFolder folder)
{
    // Also the answer for a value outside the enumerators, which no case catches.
    QStandardPaths::StandardLocation location = QStandardPaths::DocumentsLocation;
    switch (folder) {
    case SpecialFolder::Documents: location = QStandardPaths::DocumentsLocation; break;
    case SpecialFolder::Desktop: location = QStandardPaths::DesktopLocation; break;
    case SpecialFolder::Pictures: location = QStandardPaths::PicturesLocation; break;
    case SpecialFolder::Videos: location = QStandardPaths::MoviesLocation; break;
    case SpecialFolder::Music: location = QStandardPaths::MusicLocation; break;
    case SpecialFolder::Downloads: location = QStandardPaths::DownloadLocation; break;
    }
    return QStandardPaths::writableLocation(location);
}

QByteArray dataHomeFolder()
{
    const QByteArray xdg = qgetenv("XDG_DATA_HOME");
    // Unset, empty and relative values all fail this test and fall through to the home folder.
    if (xdg.startsWith('/'))
        return paths::withoutSlash(xdg);
    QByteArray home = qgetenv("HOME");
    if (!home.startsWith('/')) {
        if (const struct passwd *pw = ::getpwuid(::geteuid()))
            home = pw->pw_dir;
    }
    // Checked again because the lookup may find no entry, leaving the unusable HOME value;
    // "/home/u/" gives "/home/u/.local/share".
    return home.startsWith('/') ? paths::withoutSlash(home) + "/.local/share" : QByteArray();
}

} // namespace zelk::platform
