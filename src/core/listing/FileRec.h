#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

namespace zelk {

// One entry of the shown folder. Its full path is always BasePath + name.
struct TFileRec
{
    QString name; // as the file system returns it, extension included
    QString ext;  // ".docx" in the file's own case, empty without a dot, "DIR" for a folder
    bool isDir = false;
    qint64 size = 0;        // 0 for folders
    double date = 0;        // last-write time, local date-time value
    int FileAttrib = 0;     // attribute bits
    mutable int index = -1; // icon index; -1 = not yet known (filled on first draw with system icons)
};

// The shown folder's entries in display order; row i of the list is entry i.
using TFileList = std::vector<TFileRec>;

// Where a sorted listing's rows came from: row i is the entry read
// order[i]-th.
using ReadOrder = std::vector<quint32>;

// The icon index of a record, read and written so that a worker copying the
// record never races the window's thread filling it in.
int iconIndexOf(const TFileRec &rec);
void setIconIndex(const TFileRec &rec, int index);
// A copy of a record, made on a worker while the window's thread may fill in
// its icon index.
TFileRec copyRecord(const TFileRec &rec);

// Records a worker reads while the window goes on (a sort, the comparison of
// a new listing with the rows). The list model hands these out: while one is
// held, the records it points at are neither changed nor freed; a change
// goes to a fresh list, and the old records stay here until the last holder
// lets go.
struct RowsLease
{
    const TFileRec *rows = nullptr;
    size_t count = 0;
    quint64 version = 0; // of the rows when it was handed out
    TFileList retired;   // the records, once the model moved on from them
};

// The name a row shows: a folder's full name; a file's name without its
// extension, or the whole name when that leaves nothing (".gitignore").
QString displayName(const TFileRec &rec);
// Its length, without making it.
qsizetype displayNameLength(const TFileRec &rec);
// displayName(rec) == text, or with `withKind` displayName(rec) + rec.ext ==
// text, without making either string (a selection request searches a
// million rows with it).
bool displayNameIs(const TFileRec &rec, QStringView text, bool withKind = false);

} // namespace zelk
