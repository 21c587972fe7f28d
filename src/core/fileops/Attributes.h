#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace zelk {

namespace platform {
class FileOpsSystem;
}

// The attribute bits the attribute command sets; the rest have no meaning here.
constexpr quint32 kAttributeReadOnly = 0x1;
constexpr quint32 kAttributeHidden = 0x2;

// The files the attribute command never touches: the program file, every
// file beside it with the program's name and any extension (its settings
// file is one of them), and the settings file wherever it was put.
struct ProgramFiles
{
    QString program;
    QString settings;
    bool contains(const QString &path) const;
};

// Sets the attribute word of each path, in order, the word replacing what
// the entry had:
// - read-only set takes every write permission away, cleared gives the
//   owner's back (a link's target's);
// - hidden set lists the name in its folder's ".hidden" file, cleared takes
//   it out of there (a name that starts with "." stays hidden: it is not
//   renamed). The ".hidden" file of a folder is written once for all of its
//   names, through a part file renamed into place.
// Program files are skipped. Failures pass silently; the number of paths
// that could not be changed is returned.
int SetFileAttribute(const QStringList &paths, quint32 attributes, const ProgramFiles &own,
                     platform::FileOpsSystem &sys);

// The attribute word an entry has now: read-only when the owner may not
// write it, hidden when its folder's ".hidden" lists its name. 0 when the
// entry cannot be read.
quint32 attributesOf(const QString &path, platform::FileOpsSystem &sys);

// The last-write time of one entry, as the time-stamp command sets it.
enum class TimeStampResult {
    Set,
    Kept,     // the file could not be written (read-only, not ours): left as it was
    NotAFile, // a folder, or nothing at that path: the command stops here
};
// Sets the last-write time of what `path` leads to, leaving its access time.
TimeStampResult setLastWriteTime(const QString &path, qint64 seconds, long nanoseconds, platform::FileOpsSystem &sys);

} // namespace zelk
