/*
 * Tells from a name alone whether it is a known archive and what folder it unpacks into, both
 * through one suffix table.
 */
#include "core/fileops/ArchiveCommands.h"

#include "core/base/Paths.h"

namespace zelk::commands {

namespace {

// The archive's extension by which it is known; 0 when the name has none of them.
qsizetype archiveSuffixLength(const QString &name)
{
    static const char *const suffixes[] = {".tar.gz", ".tar.bz2", ".tar.xz", ".tar.zst", ".tgz", ".tbz2",
                                           ".txz",    ".tzst",    ".zip",    ".tar",     ".7z"};
    for (const char *suffix : suffixes) {
        const QString s = QString::fromLatin1(suffix);
        // The name must be longer than the suffix, so a bare ".zip" is no archive.
        if (name.size() > s.size() && name.endsWith(s, Qt::CaseInsensitive))
            return s.size();
    }
    return 0;
}

} // namespace

bool isArchiveName(const QString &name)
{
    return archiveSuffixLength(paths::lastComponent(name)) > 0;
}

QString extractFolderName(const QString &archiveName)
{
    if (const qsizetype length = archiveSuffixLength(archiveName))
        return archiveName.chopped(length);
    const qsizetype dot = archiveName.lastIndexOf(u'.');
    // A dot at 0 does not count, or ".rar" would give an empty folder name; "a.b.rar" gives "a.b".
    return dot > 0 ? archiveName.left(dot) : archiveName;
}

} // namespace zelk::commands
