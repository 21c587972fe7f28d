#pragma once

#include <QString>

namespace zelk::platform {

// The user's own folders, from the XDG user folders.
enum class SpecialFolder { Documents, Desktop, Pictures, Videos, Music, Downloads };

QString GetSpecialFolderPath(SpecialFolder folder);

} // namespace zelk::platform
