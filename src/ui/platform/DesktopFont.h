#pragma once

#include <QString>

namespace zelk::platform {

// The family fontconfig chooses for the generic family `generic` in the
// language `lang` (what the desktop would draw such text in), e.g. "Noto
// Sans CJK JP" for sans-serif in Japanese. Empty when fontconfig has none.
QString fontFamilyFor(const char *generic, const char *lang);

// Makes the desktop's sans-serif font for Japanese the application's font,
// at the size the application had. Qt's own default ("Sans Serif") can
// resolve to a fixed-pitch font on a desktop without a platform theme.
void applyDesktopFont();

} // namespace zelk::platform
