#pragma once

#include <QColor>
#include <QIcon>

namespace zelk {

// Toolbar and navigation symbols, keyed by the symbol-font code point the
// window's design names them by, drawn from the program's own SVGs in the
// palette's button-text colour (its disabled colour for a disabled button),
// whatever style is in force when they are painted.
QIcon glyphIcon(char32_t codePoint);

// The colour glyphs are painted in for a mode, from the application's palette.
QColor glyphColour(QIcon::Mode mode);

} // namespace zelk
