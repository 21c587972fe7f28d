#pragma once

// The trash place's commands (restore, erase, empty), run by runFileCommand
// and taken back by its undo (core/fileops/FileCommand.h). Qt Core and the
// platform layer only.
//
// What each records, item by item (ItemRecord):
// - Restore: source = the item's path in the trash, target = where it went;
//   a replace the user chose puts the entry that was there in the trash
//   (outcome.displaced), so nothing is lost;
// - Erase and EmptyTrash: source = the item's path in the trash (gone).

#include "core/fileops/FileCommand.h"

namespace zelk::commands {

CommandOutcome restore(const RestoreCommand &command, FileOpHost &host, platform::FileOpsSystem &sys);
CommandOutcome erase(const std::vector<platform::TrashEntry> &entries, FileOpHost &host, platform::FileOpsSystem &sys);

// Undo of a restore: the item goes to the trash again.
void undoRestore(const ItemRecord &item, CommandOutcome &out);

} // namespace zelk::commands
