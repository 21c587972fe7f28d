/*
 * Picks the icon index for a directory entry: a fixed table maps the extension to an index, with
 * iiDocument for unknown ones, and the entry's attributes may then override it.
 */
#include "core/text/FileIcons.h"

#include "core/platform/DirectoryReader.h"

#include <array>
#include <string_view>

namespace zelk {

namespace {

struct ExtIcon
{
    std::string_view key; // upper case, with the dot
    int index;
};

// Keys are compared exactly with the raised extension, so a key with a lower-case letter or no dot
// would not match such an extension.
constexpr std::array kExtensionTable{
    ExtIcon{".EXE", 5},   ExtIcon{".MSI", 5},   ExtIcon{".BAT", 5},   ExtIcon{".DLL", 43}, ExtIcon{".MP4", 53},
    ExtIcon{".MKV", 53},  ExtIcon{".WMV", 53},  ExtIcon{".AVI", 53},  ExtIcon{".ZIP", 55}, ExtIcon{".LZH", 55},
    ExtIcon{".RAR", 55},  ExtIcon{".TAZ", 55},  ExtIcon{".TAR", 55},  ExtIcon{".GZ", 55},  ExtIcon{".MP3", 36},
    ExtIcon{".WAV", 36},  ExtIcon{".OGG", 36},  ExtIcon{".M4A", 36},  ExtIcon{".PDF", 27}, ExtIcon{".SVG", 44},
    ExtIcon{".JPG", 17},  ExtIcon{".PNG", 17},  ExtIcon{".ICO", 17},  ExtIcon{".BMP", 17}, ExtIcon{".ODT", 9},
    ExtIcon{".DOCX", 9},  ExtIcon{".DOC", 9},   ExtIcon{".RTF", 9},   ExtIcon{".ISO", 3},  ExtIcon{".BIN", 3},
    ExtIcon{".IMG", 3},   ExtIcon{".HTML", 16}, ExtIcon{".HTM", 16},  ExtIcon{".URL", 16}, ExtIcon{".PPT", 31},
    ExtIcon{".PPTX", 31}, ExtIcon{".ODP", 31},  ExtIcon{".PAS", 14},  ExtIcon{".DPR", 14}, ExtIcon{".DPROJ", 14},
    ExtIcon{".CS", 13},   ExtIcon{".TXT", 54},  ExtIcon{".XLSX", 30}, ExtIcon{".ODS", 30},
};

// Length of the longest key, ".DPROJ", counting the dot. It sizes the lookup buffer and must grow
// along with any longer key.
constexpr qsizetype kLongestKey = 6;

} // namespace

int extensionIconIndex(QStringView ext)
{
    // Turns away an empty extension and a lone dot, and keeps the loop below within `key`.
    if (ext.size() < 2 || ext.size() > kLongestKey)
        return iiDocument;
    // Only a-z are raised; anything outside ASCII can match no key.
    char key[kLongestKey];
    for (qsizetype i = 0; i < ext.size(); ++i) {
        const char16_t c = ext[i].unicode();
        if (c >= 0x80)
            return iiDocument;
        key[i] = (c >= u'a' && c <= u'z') ? char(c - 32) : char(c);
    }
    const std::string_view upper(key, size_t(ext.size()));
    for (const ExtIcon &e : kExtensionTable)
        if (e.key == upper)
            return e.index;
    return iiDocument;
}

int entryIconIndex(QStringView ext, int attributes)
{
    int index = extensionIconIndex(ext);
    // The order sets the precedence, as each later test overwrites the earlier ones: a hidden,
    // read-only directory ends up with iiFolder.
    if (attributes & platform::faHidden)
        index = iiHidden;
    if (attributes & platform::faReadOnly)
        index = iiReadOnly;
    if (attributes & platform::faDirectory)
        index = iiFolder;
    return index;
}

} // namespace zelk
