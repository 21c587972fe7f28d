#pragma once

#include "core/listing/FileRec.h"

#include <QStringList>

namespace zelk::test {

// Rows of ".txt" files given as "name" or "name:size" (size 1 when left out).
inline TFileList rowsOf(const QStringList &rows)
{
    TFileList out;
    for (const QString &row : rows) {
        const QStringList fields = row.split(u':');
        TFileRec rec;
        rec.name = fields[0];
        rec.ext = QStringLiteral(".txt");
        rec.size = fields.size() > 1 ? fields[1].toLongLong() : 1;
        out.push_back(rec);
    }
    return out;
}

} // namespace zelk::test
