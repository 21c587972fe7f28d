#pragma once

namespace zelk::platform {

// Qt's own texts (the standard buttons OK, キャンセル, はい, いいえ, the font
// dialog, the context menu of a text field) in Japanese, as the rest of the
// window is: Qt's Japanese catalogue from the folder Qt keeps its
// translations in (Debian's qt6-translations-l10n). Without the catalogue
// those texts stay English and nothing else changes. Returns whether it
// was installed; once is enough per application.
bool installQtTranslations();

// Takes the catalogue out again (for tests that need Qt's own texts).
void removeQtTranslations();

} // namespace zelk::platform
