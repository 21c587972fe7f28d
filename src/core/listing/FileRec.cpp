/*
 * Reads and copies records that two threads may share, and works out the name a row shows without
 * its extension.
 */
#include "core/listing/FileRec.h"

#include <atomic>

namespace zelk {

int iconIndexOf(const TFileRec &rec)
{
    // Relaxed order is enough: the index is a lone number and publishes no other data.
    return std::atomic_ref<int>(rec.index).load(std::memory_order_relaxed);
}

void setIconIndex(const TFileRec &rec, int index)
{
    std::atomic_ref<int>(rec.index).store(index, std::memory_order_relaxed);
}

TFileRec copyRecord(const TFileRec &rec)
{
    // Copied field by field because the copy constructor would read index without the atomic. A
    // field added to TFileRec must be added here too.
    TFileRec copy;
    copy.name = rec.name;
    copy.ext = rec.ext;
    copy.isDir = rec.isDir;
    copy.size = rec.size;
    copy.date = rec.date;
    copy.FileAttrib = rec.FileAttrib;
    copy.index = iconIndexOf(rec);
    return copy;
}

QString displayName(const TFileRec &rec)
{
    if (rec.isDir)
        return rec.name;
    const qsizetype dot = rec.name.lastIndexOf(u'.');
    if (dot <= 0)
        return rec.name;
    return rec.name.left(dot);
}

qsizetype displayNameLength(const TFileRec &rec)
{
    if (rec.isDir)
        return rec.name.size();
    const qsizetype dot = rec.name.lastIndexOf(u'.');
    return dot <= 0 ? rec.name.size() : dot;
}

bool displayNameIs(const TFileRec &rec, QStringView text, bool withKind)
{
    QStringView shown = rec.name;
    if (!rec.isDir) {
        const qsizetype dot = rec.name.lastIndexOf(u'.');
        if (dot > 0)
            shown = shown.left(dot);
    }
    if (!withKind)
        return shown == text;
    // The lengths are compared first, which rejects most texts cheaply. "a.txt" shows "a" and has
    // ext ".txt", so only a text of 1 + 4 characters goes on.
    return text.size() == shown.size() + rec.ext.size() && text.startsWith(shown) && text.mid(shown.size()) == rec.ext;
}

} // namespace zelk
