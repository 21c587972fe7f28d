#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

namespace zelk {

// One entry of the shown folder. Its full path is always BasePath + name.
struct TFileRec {
    QString name;        // as the file system returns it, extension included
    QString ext;         // ".docx" in the file's own case, empty without a dot, "DIR" for a folder
    bool isDir = false;
    qint64 size = 0;     // 0 for folders
    double date = 0;     // last-write time, local date-time value
    int FileAttrib = 0;  // attribute bits
    mutable int index = -1; // icon index; -1 = not yet known (filled on first draw with system icons)
};

// The shown folder's entries in display order; row i of the list is entry i.
using TFileList = std::vector<TFileRec>;

// The name a row shows: a folder's full name; a file's name without its
// extension, or the whole name when that leaves nothing (".gitignore").
QString displayName(const TFileRec &rec);

} // namespace zelk
