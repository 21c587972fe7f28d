#pragma once

#include <QPalette>
#include <QString>
#include <QStringList>

namespace zelk {

// The look of the whole program, by name: "Windows" is the desktop's own
// style and palette; the others are Fusion with a palette of the program's.
// Returns false for a name that is not available (compared without case);
// the active style then stays as it was.
bool applyStyle(const QString &name);
QString activeStyleName();
// The Qt style that draws it ("fusion", or the desktop's), under the proxy
// that carries the scale.
QString activeBaseStyleName();
// The window's scale (1 at 96 pixels per inch) for what the style draws at
// a fixed size: indicators, icons and scroll bars. Re-applies the style.
void setStyleScale(double factor);
// Every available style name, sorted.
QStringList styleNames();
// The palette a program style sets (name compared without case). "Windows"
// has none of its own, so it and unknown names give an empty QPalette
// (resolveMask() == 0).
QPalette stylePalette(const QString &name);

} // namespace zelk
