#pragma once

// Zip files made of a selection, and archives unpacked into a folder of
// their own, through libarchive (the zip in ZipWriter.cpp, the unpacking in
// ArchiveUnpacker.cpp and ArchiveEntries.cpp). Run by runFileCommand
// (core/fileops/FileCommand.h) on a worker; every read and write goes through the
// FileOpsSystem, so a test can fill the disk or break a read in the middle.
// Qt Core only.
//
// Compress: the entries, with folders whole, symbolic links as links (never
// followed), their modes and last-write times, named in UTF-8 with the zip
// UTF-8 flag. The zip is written as an unnamed file in its folder (a hidden
// part file where the file system has none) and gets its name only once
// complete, never one that is taken: a cancel, a full disk or a source that
// cannot be read leaves neither a zip nor a part file. An entry whose name is
// not UTF-8 cannot be named in the zip and is left out (listed in `failed`),
// and so is one that is no file, folder or link (a FIFO, a socket, a
// device), never opened, not even when it became one after it was looked at.
// One item: source = the zip path asked for, target = the zip made, stamps =
// its stamp as made (undo takes it back only while it is unchanged).
//
// Extract: each archive (zip, 7z, tar plain or with gzip, bzip2, xz or
// zstd) into a new folder beside it named after it. An archive that is no
// regular file (a FIFO, a socket, a device, or a link to one) is refused
// without being opened; Cancel is looked at before every read of an
// archive, also while libarchive works inside one call. The entries go into a
// hidden folder in the same parent, which takes its final name only when
// every entry is in; a cancel, a full disk or a broken archive removes it,
// however deep the archive made it.
// Nothing is ever created outside the new folder: an entry named with an
// absolute path or "..", one whose path passes through a symbolic link, a
// symbolic link that points outside (or anywhere absolute), a hard link to
// something outside, and special files are not extracted and are listed in
// `failed` as "<archive>/<the entry's name as stored>" with the reason. So
// is an entry whose data do not fill exactly the size its header declares
// (ending early or running on): nothing of it is kept, the others come out,
// and so is an entry encrypted with a password. When nothing of an archive
// comes out but something was refused, no folder is made (an archive of
// encrypted entries alone is listed once, as encrypted). Modes are the
// archive's less what the process's umask takes, never with a set-id bit; a
// folder keeps its sticky bit while others may still write in it.
// Items: source = the archive, target = the folder made.

#include "core/fileops/FileCommand.h"

#include <QString>

namespace zelk::commands {

CommandOutcome compress(const CompressCommand &command, FileOpHost &host, platform::FileOpsSystem &sys);
CommandOutcome extract(const ExtractCommand &command, FileOpHost &host, platform::FileOpsSystem &sys);

// The folder name an archive unpacks into: its name without the archive's
// extension (".zip", ".tar.gz", ".tgz", ".7z" ...; any other one after the
// last dot). Case does not matter.
QString extractFolderName(const QString &archiveName);
// Whether the entry at `path` is an archive extraction reads, by its
// extension alone (zip, tar and its compressed forms, 7z).
bool isArchiveName(const QString &path);

} // namespace zelk::commands
