#pragma once

#include <QIcon>
#include <QString>

namespace zelk {

// Makes the compiled-in icons and glyphs readable through ":/" paths.
void ensureIconResources();

// An icon drawn from one of the program's own SVG files, at the sizes the
// lists and toolbars use. Does not rely on an SVG icon-engine plugin.
QIcon svgIcon(const QString &resourcePath);

// The program's own 56-icon list, by index; a null icon outside 0..55.
QIcon listIcon(int index);

} // namespace zelk
