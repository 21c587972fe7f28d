#pragma once

#include <QString>

namespace zelk::platform {

// The desktop's trash laid out as freedesktop.org desktops share it,
// done by the program itself:
// - an item on the file system of the home's data folder goes to the home
//   trash, $XDG_DATA_HOME/Trash (~/.local/share/Trash);
// - an item on any other file system goes to the trash at the top of that
//   file system: $topdir/.Trash/$uid where the administrator made $topdir/.Trash
//   (a real folder, not a link, with the sticky bit), else $topdir/.Trash-$uid;
// - the trash folders are made owner-only (0700) and refused when they are
//   symbolic links or belong to another user;
// - the item's ".trashinfo" is written first, with O_EXCL so that no other
//   program's item can share its name, and only then is the item renamed into
//   "files"; a name too long for "<name>.trashinfo" is shortened there with a
//   unique tail (the original name stays in the info's Path=);
// - Path= is the original path percent-encoded byte by byte (a name that is
//   not UTF-8 comes back the same), absolute in the home trash and relative
//   to $topdir elsewhere; DeletionDate= is the local time.
// An item is never copied into a trash: it is renamed, or it cannot be
// trashed. Every loop is bounded, so a trash call always ends.

// Moves `path` (absolute) to its trash. 0 with the absolute path of the
// item inside the trash's "files" folder in `trashedAs`; or -errno with the
// reason in Japanese in `reason`.
int trashItem(const QString &path, QString &reason, QString &trashedAs);

// Puts an item back from the trash (`trashedAs` as trashItem gave it) at the
// absolute path `destination`: only while its ".trashinfo" still exists and
// is one, and the item is still in "files"; never replacing an existing name
// (-EEXIST); the ".trashinfo" goes once the item is back. -ENOENT when the
// item or its info has gone.
int restoreTrashedItem(const QString &trashedAs, const QString &destination);

} // namespace zelk::platform
