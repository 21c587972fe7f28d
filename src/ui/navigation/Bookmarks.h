#pragma once

#include <QString>
#include <QStringList>

namespace zelk {

// A bookmark entry is "name,path"; a field holding a comma or starting with
// a double quote is quoted, with doubled quotes inside.
QStringList splitBookmark(const QString &entry);
QString joinBookmark(const QString &name, const QString &path);

} // namespace zelk
