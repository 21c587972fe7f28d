/*
 * Finds the icon for a symbol code point, taking the desktop theme's where the table names one and
 * the drawing at the resource path otherwise, and keeps each result for later calls.
 */
#include "app/Glyphs.h"

#include "folderview/IconList.h"

#include <QHash>

namespace zelk {

namespace {

struct Glyph {
    char32_t codePoint;
    const char *themeName;
};

// Two code points may share a theme name, as 0xE1DA and 0xEC51 do, yet each has its own fallback
// drawing path.
constexpr Glyph kGlyphs[] = {
    {0xE1DA, "folder-new"},
    {0xEC51, "folder-new"},
    {0xE104, "edit-rename"},
    {0xE16B, "edit-cut"},
    {0xE16F, "edit-copy"},
    {0xE923, "edit-copy"},
    {0xE77F, "edit-paste"},
    {0xE8DE, "go-jump"},
    {0xE107, "user-trash"},
    {0xE10A, "edit-delete"},
    {0xE7F4, "utilities-terminal"},
    {0xF0E3, "edit-select-all"},
    {0xE75F, "view-list-details"},
    {0xEA61, "view-dual"},
    {0xE094, "system-search"},
    {0xE713, "preferences-system"},
    {0xE973, "go-previous"},
    {0xE974, "go-next"},
    {0xE197, "go-up"},
    {0xE00F, "go-up"},
    {0xE895, "view-refresh"},
};

} // namespace

QIcon glyphIcon(char32_t codePoint)
{
    static QHash<char32_t, QIcon> cache;
    const auto found = cache.constFind(codePoint);
    if (found != cache.cend())
        return *found;
    // Four hex digits, padded with zeros: 0xE1DA gives ":/glyphs/e1da.svg".
    QIcon own = svgIcon(QStringLiteral(":/glyphs/%1.svg").arg(uint(codePoint), 4, 16, QLatin1Char('0')));
    QIcon icon = own;
    for (const Glyph &g : kGlyphs) {
        if (g.codePoint == codePoint) {
            icon = QIcon::fromTheme(QLatin1String(g.themeName), own);
            break;
        }
    }
    cache.insert(codePoint, icon);
    return icon;
}

} // namespace zelk
