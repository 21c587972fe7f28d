#pragma once

#include <QString>
#include <QStringList>

namespace zelk {

// The look of the whole program, by name: "Windows" is the desktop's own
// style and palette; the others are Fusion with a palette of the program's.
// Returns false for a name that is not available (compared without case).
bool applyStyle(const QString &name);
QString activeStyleName();
// Every available style name, sorted.
QStringList styleNames();

} // namespace zelk
