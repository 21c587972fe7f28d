#pragma once

#include <QString>
#include <QStringList>

// GIO's type, named without its headers (they clash with Qt's keywords).
typedef struct _GDesktopAppInfo GDesktopAppInfo;

namespace zelk::platform {

// Starts the program of a desktop entry with `paths` as file: URIs made from
// each path's bytes; GIO hands the Exec line paths (%f, %F) or URIs (%u, %U)
// as it asks, each one argument, and quotes nothing through a shell. The
// child starts in `workingFolder` unless the entry names its own (Path=).
// The caller keeps its reference to `info`.
bool launchEntry(GDesktopAppInfo *info, const QStringList &paths, const QString &workingFolder);

} // namespace zelk::platform
