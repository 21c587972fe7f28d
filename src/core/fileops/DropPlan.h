#pragma once

// What a drop of files onto a folder does with each of them: which move,
// which are copied, what stays, and when the whole drop is refused. Decided
// here, apart from the window, so that the rules hold for the list and the
// tree alike. Qt Core and the platform layer only.

#include "core/fileops/FileCommand.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <sys/types.h>

namespace zelk {

namespace platform {
class FileOpsSystem;
}

// What the keys held at the drop ask for.
enum class DropKind {
    Copy,         // Ctrl
    Move,         // Shift
    ByFileSystem, // no key: a move inside one file system, a copy across
};

struct DropPlan
{
    QStringList moved;  // into the destination, moved
    QStringList copied; // into it, copied ("name - コピー" into their own folder)
    QString refusal;    // the whole drop refused (a folder into itself): the text to show
};

// The file system of an entry: a folder's own (a mount point is the file
// system mounted there, not its parent's), a link's own. Nothing when it
// cannot be looked at.
using DeviceOf = std::function<std::optional<dev_t>(const QString &path)>;

// Decides the drop of `items` (absolute paths) into the folder
// `destination`. A folder dropped into itself or into a folder of its own
// refuses the whole drop, with the text a paste of it gives. A move leaves
// out what is already in the destination (there is nothing to do); a copy
// there makes "name - コピー". Without keys an item moves when it shares the
// destination's file system (`destinationDevice`) and is copied otherwise,
// also when either device is not known. `deviceOf` is asked only then.
DropPlan planDrop(const QStringList &items, const QString &destination, DropKind kind,
                  std::optional<dev_t> destinationDevice = std::nullopt, const DeviceOf &deviceOf = {});

// The same with the devices looked up in the file system, the destination
// through a link, each item as itself. Looks at the disk: a worker's call.
DropPlan planDrop(const QStringList &items, const QString &destination, DropKind kind, platform::FileOpsSystem &sys);

// The one command that carries out the plan: a copy, a move, or a move with
// copies among its sources. Nothing when the plan does nothing.
std::optional<FileCommand> dropCommand(const DropPlan &plan, const QString &destination);

} // namespace zelk
