#pragma once

// The commands that make or change one entry per item: symbolic links beside
// their originals, permission bits, a new file. Run by runFileCommand and
// taken back by its undo (core/fileops/FileCommand.h); Qt Core and the platform
// layer only.
//
// What each records, item by item (ItemRecord):
// - Link: source = the original entry, target = the link made beside it;
// - Permissions: source = target = the entry, modeBefore = its bits before;
// - NewFile: source = the path asked for, target = the file made (" (2)"
//   when the name was taken), stamps = its one stamp as made.

#include "core/fileops/FileCommand.h"

#include <QString>

namespace zelk::commands {

// "<stem> - ショートカット<ext>"; a folder, and a name whose only dot leads
// it, has no extension: "<name> - ショートカット".
QString linkName(const QString &name, bool folder);

CommandOutcome makeLinks(const LinkCommand &command, FileOpHost &host, platform::FileOpsSystem &sys);
CommandOutcome setPermissions(const PermissionsCommand &command, FileOpHost &host, platform::FileOpsSystem &sys);
CommandOutcome newFile(const NewFileCommand &command, FileOpHost &host, platform::FileOpsSystem &sys);

// The stamp of a regular file as it stands now (not following a link);
// nullopt when it is gone or is not a regular file.
std::optional<FileStamp> fileStampOf(platform::FileOpsSystem &sys, const QString &path);

// Undo of one item: what came back goes into out.items, what stays into
// out.left with the reason.
// A link goes only while it is still a symbolic link to its original.
void undoLink(const ItemRecord &item, platform::FileOpsSystem &sys, CommandOutcome &out);
void undoPermissions(const ItemRecord &item, platform::FileOpsSystem &sys, CommandOutcome &out);
// A file the command made (a new file, a zip file) goes to the trash only
// while it is as it was made (size and last-write time).
void undoMadeFile(const ItemRecord &item, platform::FileOpsSystem &sys, CommandOutcome &out);
// A folder the command made goes to the trash as it is.
void undoMadeFolder(const ItemRecord &item, platform::FileOpsSystem &sys, CommandOutcome &out);

} // namespace zelk::commands
