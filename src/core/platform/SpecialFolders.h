#pragma once

#include <QByteArray>
#include <QString>

namespace zelk::platform {

// The user's own folders, from the XDG user folders.
enum class SpecialFolder { Documents, Desktop, Pictures, Videos, Music, Downloads };

QString GetSpecialFolderPath(SpecialFolder folder);

// The user's data folder: $XDG_DATA_HOME when it is absolute, else
// ~/.local/share; empty when there is no home to find. Read at every call,
// without a trailing "/".
QByteArray dataHomeFolder();

} // namespace zelk::platform
