#include "core/platform/TrashFolders.h"

#include "core/platform/Fd.h"
#include "core/platform/FileOpsSystem.h"
#include "core/platform/FileSystem.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelk::platform {

namespace {

constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;

// File systems of the kernel's own, where no user's trash can be.
bool isPseudo(const QByteArray &type)
{
    static const char *const types[] = {
        "proc",        "sysfs",  "cgroup",   "cgroup2",    "devpts",    "securityfs", "debugfs",
        "tracefs",     "pstore", "bpf",      "mqueue",     "hugetlbfs", "configfs",   "fusectl",
        "binfmt_misc", "autofs", "efivarfs", "rpc_pipefs", "nsfs",      "selinuxfs",  "devtmpfs",
    };
    return std::any_of(std::begin(types), std::end(types), [&](const char *t) { return type == t; });
}

bool under(const QByteArray &path, const QByteArray &folder)
{
    return path == folder || (path.startsWith(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

// A folder of a trash: a real folder, the user's.
bool ownFolder(FileOpsSystem &sys, int atFd, const QByteArray &name, uid_t uid)
{
    FileStatus st;
    return sys.statAt(atFd, name, st, false) == 0 && S_ISDIR(st.mode) && st.owner == uid;
}

// The trash folder `name` of the open folder `atFd`: itself, "files" and
// "info" the user's real folders. A trash without "files" and "info" yet
// holds nothing, and is not listed.
bool trashPasses(FileOpsSystem &sys, int atFd, const QByteArray &name, uid_t uid)
{
    if (!ownFolder(sys, atFd, name, uid))
        return false;
    Fd trash(sys, sys.openAt(atFd, name, kOpenFolder));
    if (!trash.ok())
        return false;
    // The descriptor is the folder checked, not what a rename put there since.
    FileStatus st;
    if (sys.stat(trash.get(), st) < 0 || !S_ISDIR(st.mode) || st.owner != uid)
        return false;
    return ownFolder(sys, trash.get(), "files", uid) && ownFolder(sys, trash.get(), "info", uid);
}

} // namespace

bool othersLookAt(const QByteArray &mountPoint, const QByteArray &fsType)
{
    // GLib takes these for the system's own and neither trashes to them nor
    // lists their trash: kernel and memory file systems by type, and the
    // folders of the system's own layout by place (exactly them, and
    // anything below the kernel's and the runtime's).
    static const char *const types[] = {"tmpfs", "ramfs", "devtmpfs", "proc", "sysfs", "nfsd", "rootfs", "lxcfs"};
    if (std::any_of(std::begin(types), std::end(types), [&](const char *t) { return fsType == t; }))
        return false;
    static const char *const trees[] = {"/proc", "/sys", "/dev", "/run", "/var/run"};
    if (std::any_of(std::begin(trees), std::end(trees), [&](const char *p) { return under(mountPoint, p); }))
        return false;
    static const char *const places[] = {"/",         "/bin",     "/boot",    "/etc",       "/home", "/lib",
                                         "/lib64",    "/media",   "/mnt",     "/opt",       "/root", "/sbin",
                                         "/srv",      "/tmp",     "/usr",     "/usr/local", "/var",  "/var/log",
                                         "/var/mail", "/var/tmp", "/var/lib", "/net"};
    return std::none_of(std::begin(places), std::end(places), [&](const char *p) { return mountPoint == p; });
}

std::vector<TrashVolume> trashVolumesOf(const QByteArray &mountinfo)
{
    std::vector<TrashVolume> volumes;
    for (const QByteArray &line : mountinfo.split('\n')) {
        // "36 35 98:0 /root /mnt rw,noatime master:1 - ext3 /dev/root rw"
        const qsizetype dash = line.indexOf(" - ");
        if (dash < 0)
            continue;
        const QList<QByteArray> before = line.left(dash).split(' ');
        const QList<QByteArray> after = line.mid(dash + 3).split(' ');
        if (before.size() < 5 || after.isEmpty())
            continue;
        TrashVolume v;
        v.top = unescapeMountField(before[4]);
        v.fsType = after[0];
        if (!v.top.startsWith('/') || isPseudo(v.fsType))
            continue;
        v.othersLook = othersLookAt(v.top, v.fsType);
        volumes.erase(
            std::remove_if(volumes.begin(), volumes.end(), [&](const TrashVolume &o) { return o.top == v.top; }),
            volumes.end());
        volumes.push_back(std::move(v));
    }
    for (TrashVolume &v : volumes)
        for (const TrashVolume &o : volumes)
            if (o.top != v.top && (v.top == "/" || under(o.top, v.top)))
                v.nestedTops << o.top;
    return volumes;
}

std::vector<TrashVolume> trashVolumes()
{
    return trashVolumesOf(readMountTable());
}

bool homeTrashLocation(FileOpsSystem &sys, const QByteArray &dataHome, uid_t uid, TrashLocation &out)
{
    if (!dataHome.startsWith('/'))
        return false;
    Fd data(sys, sys.openAt(AT_FDCWD, dataHome, O_RDONLY | O_DIRECTORY));
    if (!data.ok() || !trashPasses(sys, data.get(), "Trash", uid))
        return false;
    out.path = (dataHome == "/" ? QByteArray() : dataHome) + "/Trash";
    out.top = dataHome;
    out.home = true;
    out.othersLook = true;
    return true;
}

std::vector<TrashLocation> volumeTrashLocations(FileOpsSystem &sys, const TrashVolume &volume, uid_t uid)
{
    std::vector<TrashLocation> found;
    Fd top(sys, sys.openAt(AT_FDCWD, volume.top, O_RDONLY | O_DIRECTORY));
    if (!top.ok())
        return found;
    const QByteArray base = volume.top == "/" ? QByteArray() : volume.top;
    const QByteArray id = QByteArray::number(qulonglong(uid));
    auto add = [&](const QByteArray &path) {
        TrashLocation l;
        l.path = path;
        l.top = volume.top;
        l.othersLook = volume.othersLook;
        l.nestedTops = volume.nestedTops;
        found.push_back(std::move(l));
    };
    FileStatus shared;
    // The administrator's $topdir/.Trash: only a real folder with the sticky
    // bit, so that no user can swap another's folder in it.
    if (sys.statAt(top.get(), ".Trash", shared, false) == 0 && S_ISDIR(shared.mode) && (shared.mode & S_ISVTX)) {
        Fd sharedFd(sys, sys.openAt(top.get(), ".Trash", kOpenFolder));
        FileStatus opened;
        if (sharedFd.ok() && sys.stat(sharedFd.get(), opened) == 0 && (opened.mode & S_ISVTX)
            && trashPasses(sys, sharedFd.get(), id, uid))
            add(base + "/.Trash/" + id);
    }
    if (trashPasses(sys, top.get(), ".Trash-" + id, uid))
        add(base + "/.Trash-" + id);
    return found;
}

uid_t trashUser()
{
    return ::geteuid();
}

} // namespace zelk::platform
