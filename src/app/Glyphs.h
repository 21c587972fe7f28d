#pragma once

#include <QIcon>

namespace zelk {

// Toolbar and navigation symbols, keyed by the symbol-font code point the
// window's design names them by: from the desktop's icon theme, with the
// program's own drawing when the theme has none.
QIcon glyphIcon(char32_t codePoint);

} // namespace zelk
