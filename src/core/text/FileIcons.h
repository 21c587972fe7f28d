#pragma once

#include <QStringView>

namespace zelk {

// Indices of the program's own icon list that the listing assigns.
enum IconIndex : int {
    iiFolder = 0,
    iiTreeFolder = 1,
    iiTreeFolderOpen = 2,
    iiDisc = 3,
    iiProgram = 5,
    iiDocument = 7,
    iiHidden = 23,
    iiFixedDrive = 49,
    iiRemovableDrive = 51,
    iiReadOnly = 52,
};

constexpr int kIconCount = 56;

// The icon for an extension (with its dot, any letter case), from the
// extension table; iiDocument when the table has no such key.
int extensionIconIndex(QStringView ext);

// The icon of an entry: by extension, then hidden, then read-only, then folder.
int entryIconIndex(QStringView ext, int attributes);

} // namespace zelk
