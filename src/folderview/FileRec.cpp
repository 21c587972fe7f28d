/*
 * Shortens file names at their last dot: "a.tar.gz" shows as "a.tar", folders stay whole.
 */
#include "folderview/FileRec.h"

namespace zelk {

QString displayName(const TFileRec &rec)
{
    if (rec.isDir)
        return rec.name;
    const qsizetype dot = rec.name.lastIndexOf(u'.');
    if (dot <= 0)
        return rec.name;
    return rec.name.left(dot);
}

} // namespace zelk
