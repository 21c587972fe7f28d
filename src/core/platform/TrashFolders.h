#pragma once

// Which trash folders belong to the user: the home trash
// ($XDG_DATA_HOME/Trash) and, on every mounted volume, $topdir/.Trash/$uid
// and $topdir/.Trash-$uid. A folder counts only when it passes the checks
// the desktops agree on: $topdir/.Trash a real folder (not a link) with the
// sticky bit, the user's own folder below it and $topdir/.Trash-$uid real
// folders (not links) that belong to the user, and "files" and "info" real
// folders in each. Anything else is ignored: it could be another user's
// bait. Every check goes through FileOpsSystem, so a test can hang a volume
// or fake an owner.

#include <QByteArray>
#include <QList>

#include <sys/types.h>

#include <vector>

namespace zelk::platform {

class FileOpsSystem;

// A mounted volume as the trash sees it.
struct TrashVolume
{
    QByteArray top;    // its mount point, absolute, no trailing "/" but the root's
    QByteArray fsType; // "ext4", "tmpfs" ...
    // Other programs (GLib/gio and the desktops built on it) neither trash
    // to nor list a volume they take for the system's own: a tmpfs, /proc,
    // /run ... Items there are seen by this program alone.
    bool othersLook = true;
    // Mount points below this one: what lies there is another volume's.
    QList<QByteArray> nestedTops;
};

// The volumes of the live mount table that can hold a user's trash: each
// mount point once (the last mount over it wins, as the kernel shows it);
// kernel pseudo file systems left out.
std::vector<TrashVolume> trashVolumes();
// The same from the text of a /proc/self/mountinfo.
std::vector<TrashVolume> trashVolumesOf(const QByteArray &mountinfo);

// The user whose trashes these are: the process's effective user.
uid_t trashUser();

// Whether GLib would list a trash on a volume of that type at that place.
bool othersLookAt(const QByteArray &mountPoint, const QByteArray &fsType);

struct TrashLocation
{
    QByteArray path;   // the trash folder: ".../Trash", "$topdir/.Trash-1000", "$topdir/.Trash/1000"
    QByteArray top;    // where relative Path= values start: $topdir, or the home trash's parent folder
    bool home = false; // the home trash: Path= is absolute and may name any volume
    bool othersLook = true;
    QList<QByteArray> nestedTops; // a volume trash's: places of other volumes below its top
};

// The home trash under `dataHome` (no trailing "/"), when it passes the
// checks; `uid` is the user it must belong to.
bool homeTrashLocation(FileOpsSystem &sys, const QByteArray &dataHome, uid_t uid, TrashLocation &out);

// The volume's trash folders that pass the checks, $topdir/.Trash/$uid
// first. May block as long as the volume does: call it on a worker.
std::vector<TrashLocation> volumeTrashLocations(FileOpsSystem &sys, const TrashVolume &volume, uid_t uid);

} // namespace zelk::platform
