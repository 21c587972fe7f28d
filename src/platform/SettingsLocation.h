#pragma once

#include <QString>

namespace zelk::platform {

// Where the settings file of a program file lives: beside it, named after it
// with ".ini", while that folder is writable; otherwise the same name in
// $XDG_CONFIG_HOME/zelk/ (~/.config/zelk/), which is made if missing.
QString settingsFilePath(const QString &programPath);

} // namespace zelk::platform
