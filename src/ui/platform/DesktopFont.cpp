/*
 * Asks fontconfig for the best match to a generic family and language, and makes the answer for
 * Japanese sans-serif the application font. If no family is found, the font stays as it was.
 */
#include "ui/platform/DesktopFont.h"

#include <QApplication>
#include <QFont>

#include <fontconfig/fontconfig.h>

namespace zelk::platform {

QString fontFamilyFor(const char *generic, const char *lang)
{
    QString family;
    FcPattern *pattern = FcPatternCreate();
    if (!pattern)
        return family;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(generic));
    if (FcLangSet *langs = FcLangSetCreate()) {
        FcLangSetAdd(langs, reinterpret_cast<const FcChar8 *>(lang));
        // The pattern keeps its own copy, so the set can be freed right after.
        FcPatternAddLangSet(pattern, FC_LANG, langs);
        FcLangSetDestroy(langs);
    }
    // Both substitutions must come before the match: they add the user's configuration and the
    // default values to the pattern.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern *match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8 *name = nullptr;
        // The name belongs to the matched pattern, so it is copied into the QString before that
        // pattern is destroyed.
        if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name)
            family = QString::fromUtf8(reinterpret_cast<const char *>(name));
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return family;
}

void applyDesktopFont()
{
    const QString family = fontFamilyFor("sans-serif", "ja");
    if (family.isEmpty())
        return;
    QFont font = QApplication::font();
    font.setFamilies({family});
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);
}

} // namespace zelk::platform
