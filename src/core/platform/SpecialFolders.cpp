/*
 * Maps each SpecialFolder value to a Qt standard location and returns its writable path, which Qt
 * leaves empty when it cannot determine one.
 */
#include "core/platform/SpecialFolders.h"

#include <QStandardPaths>

namespace zelk::platform {

QString GetSpecialFolderPath(SpecialFolder folder)
{
    // The switch has no default, so a value outside the enumerators ends up as Documents.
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

} // namespace zelk::platform
