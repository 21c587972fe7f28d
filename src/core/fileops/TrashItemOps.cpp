/*
 * Moves single entries out of a trash folder, back to a place on disk or away for good, and keeps
 * the trash's info files and folder size cache in step. A restore checks that the entry is still
 * the one listed, prepares the parent folder, then renames within a volume or copies and removes
 * across volumes. Erasing one entry and emptying a list share one removal routine, which differs
 * only in when the size cache is rewritten. In both directions the info file goes last, after the
 * item has left, so an item that could not be moved or removed keeps its info. Functions return 0
 * or a negative errno value.
 */
#include "core/fileops/TrashItemOps.h"

#include "core/base/Paths.h"
#include "core/fileops/FileCopy.h"
#include "core/platform/ErrorText.h"
#include "core/platform/Fd.h"
#include "core/platform/FileNames.h"
#include "core/platform/SafeWrite.h"
#include "core/platform/TrashInfo.h"

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace zelk {

using platform::Fd;
using platform::FileOpsSystem;
using platform::FileStatus;
using platform::FolderItem;
using platform::TrashEntry;

namespace {

// O_NOFOLLOW makes the open fail when the last part of the path is a link, so a walk through the
// trash cannot be led out of it by a folder swapped for a link.
constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;
// Bounds the recursion of the copy and the removal, which keep descriptors open at each level;
// deeper trees give -ELOOP.
constexpr int kDeepestFolder = 4096;
constexpr qint64 kLargestInfo = 64 * 1024;

QString because(const QString &what, int error)
{
    return what + QStringLiteral(": ") + platform::errorText(error);
}

// Clean-up that must run to its end even after a Cancel.
class NoCancelHost final : public FileOpHost
{
public:
    // Only the answer to cancelled() differs; progress and questions still reach the wrapped host,
    // which must outlive this object.
    explicit NoCancelHost(FileOpHost &host) : m_host(host) {}
    bool cancelled() override { return false; }
    void progress(const FileOpProgress &progress) override { m_host.progress(progress); }
    FileOpAnswer ask(const FileOpQuestion &question) override { return m_host.ask(question); }

private:
    FileOpHost &m_host;
};

// The trash folder of an entry with its "files" and "info", none a link.
struct OpenTrash
{
    Fd trash, files, info;
    // Opens "files" and "info" relative to the trash descriptor, so the three belong together even
    // if the path is renamed meanwhile. A failed Fd holds the negative error code, which is what
    // get() returns here.
    int open(FileOpsSystem &sys, const QByteArray &path)
    {
        trash = Fd(sys, sys.openAt(AT_FDCWD, path, kOpenFolder));
        if (!trash.ok())
            return trash.get();
        files = Fd(sys, sys.openAt(trash.get(), "files", kOpenFolder));
        if (!files.ok())
            return files.get();
        info = Fd(sys, sys.openAt(trash.get(), "info", kOpenFolder));
        return info.ok() ? 0 : info.get();
    }
};

// Removes a name and everything below it; the first error, having gone on
// past it to remove what it can.
int removeTree(FileOpsSystem &sys, int dirFd, const QByteArray &name, FileOpHost &host, int depth = 0)
{
    FileStatus st;
    // A name that is already gone counts as removed.
    if (const int r = sys.statAt(dirFd, name, st, false); r < 0)
        return r == -ENOENT ? 0 : r;
    if (!S_ISDIR(st.mode))
        return sys.removeAt(dirFd, name, false);
    if (depth >= kDeepestFolder)
        return -ELOOP;
    Fd dir(sys, sys.openAt(dirFd, name, kOpenFolder));
    if (!dir.ok() && dir.get() == -EACCES) {
        // A folder made unreadable in the trash still belongs to the user.
        sys.changeModeAt(dirFd, name, (st.mode & 07777) | S_IRWXU);
        dir = Fd(sys, sys.openAt(dirFd, name, kOpenFolder));
    }
    if (!dir.ok())
        return dir.get();
    // Removing entries needs write and search permission on the folder itself: mode 0555 can be
    // listed but not emptied, so it becomes 0755. A failure here is not checked, as the removals
    // below would report it.
    if (!(st.mode & S_IWUSR) || !(st.mode & S_IXUSR))
        sys.changeMode(dir.get(), (st.mode & 07777) | S_IRWXU);
    std::vector<FolderItem> items;
    if (const int r = sys.listFolder(dir.get(), items); r < 0)
        return r;
    int first = 0;
    for (const FolderItem &item : items) {
        // Cancel returns at once, leaving the folder partly emptied; other errors let the loop go
        // on.
        if (host.cancelled())
            return -ECANCELED;
        const int r = removeTree(sys, dir.get(), item.name, host, depth + 1);
        if (r < 0 && first == 0)
            first = r;
    }
    dir.reset();
    // With something left inside, removing the folder would fail too, and that error would hide
    // the real cause.
    if (first < 0)
        return first;
    return sys.removeAt(dirFd, name, true);
}

// The copy of a trashed item into another volume.
class TreeCopy
{
public:
    TreeCopy(FileOpsSystem &sys, FileOpHost &host, FileOpProgress &progress)
        : m_sys(sys), m_host(host), m_progress(progress), m_buffer(new char[engine::kBufferSize])
    {}

    // Copies one item of whatever type, recursing into folders, and returns the first error.
    // Unlike removeTree it does not go on past an error, since an incomplete copy is of no use;
    // what has been made by then stays for the caller to remove.
    int copy(int srcDirFd, const QByteArray &name, const FileStatus &st, int dstDirFd, const QByteArray &dstName,
             int depth = 0)
    {
        if (m_host.cancelled())
            return -ECANCELED;
        if (S_ISREG(st.mode))
            return copyFile(srcDirFd, name, dstDirFd, dstName);
        const struct timespec times[2] = {st.accessed, st.modified};
        if (S_ISLNK(st.mode)) {
            QByteArray target;
            if (const int r = m_sys.readLinkAt(srcDirFd, name, target); r < 0)
                return r;
            if (const int r = m_sys.symlinkAt(target, dstDirFd, dstName); r < 0)
                return r;
            m_sys.setTimesAt(dstDirFd, dstName, times);
            return 0;
        }
        if (!S_ISDIR(st.mode)) {
            // FIFOs, sockets and device nodes: made anew, never opened.
            if (const int r = m_sys.makeNodeAt(dstDirFd, dstName, st.mode & (S_IFMT | 07777), st.rdev); r < 0)
                return r;
            // The process's umask can take bits away when the node is created, so the exact mode
            // is set afterwards.
            m_sys.changeModeAt(dstDirFd, dstName, st.mode & 07777);
            m_sys.setTimesAt(dstDirFd, dstName, times);
            return 0;
        }
        if (depth >= kDeepestFolder)
            return -ELOOP;
        // Created with 0700 whatever the source has, so that a read-only folder such as 0555 can
        // still be filled; its real mode follows at the end.
        if (const int r = m_sys.makeFolderAt(dstDirFd, dstName, 0700); r < 0)
            return r;
        Fd src(m_sys, m_sys.openAt(srcDirFd, name, kOpenFolder));
        if (!src.ok())
            return src.get();
        Fd dst(m_sys, m_sys.openAt(dstDirFd, dstName, kOpenFolder));
        if (!dst.ok())
            return dst.get();
        std::vector<FolderItem> items;
        if (const int r = m_sys.listFolder(src.get(), items); r < 0)
            return r;
        for (const FolderItem &item : items) {
            FileStatus child;
            if (const int r = m_sys.statAt(src.get(), item.name, child, false); r < 0)
                return r;
            if (const int r = copy(src.get(), item.name, child, dst.get(), item.name, depth + 1); r < 0)
                return r;
        }
        // The folder's own mode and times last: its entries changed both.
        m_sys.changeMode(dst.get(), st.mode & 07777);
        m_sys.setTimes(dst.get(), times);
        return 0;
    }

private:
    int copyFile(int srcDirFd, const QByteArray &name, int dstDirFd, const QByteArray &dstName)
    {
        engine::CopyRequest request;
        request.srcDirFd = srcDirFd;
        request.name = name;
        request.dstDirFd = dstDirFd;
        request.dstName = dstName;
        request.forMove = true;
        // The callbacks let a long file copy notice a Cancel and report bytes while it runs.
        const engine::CopyOutcome c = engine::copyRegularFile(
            m_sys, m_shared, m_buffer, request, [this] { return m_host.cancelled(); },
            [this] {
                m_progress.bytesDone = m_shared.bytes.load();
                m_host.progress(m_progress);
            });
        switch (c.outcome) {
        case engine::Outcome::Done: return 0;
        case engine::Outcome::Cancelled: return -ECANCELED;
        // A failure without an error code becomes -EIO, so it can never be taken for success.
        default: return c.error < 0 ? c.error : -EIO;
        }
    }

    FileOpsSystem &m_sys;
    FileOpHost &m_host;
    FileOpProgress &m_progress;
    // Shared by all files of one copy, and the source from which bytesDone is set rather than
    // added up.
    engine::Shared m_shared;
    std::unique_ptr<char[]> m_buffer;
};

// The item and its info leave the trash, its cache line after them.
void forget(FileOpsSystem &sys, OpenTrash &t, const TrashEntry &entry, bool folder)
{
    // Called only once the item has left "files"; dropping the info earlier would leave an item
    // without its original path if the move then failed.
    sys.removeAt(t.info.get(), platform::trashInfoName(entry.name), false);
    if (folder)
        platform::updateDirectorySizes(sys, t.trash.get(), {entry.name}, {});
}

} // namespace

// Returns -EEXIST for a taken destination, which the caller can answer with another name and a new
// call; the entry is then still in the trash. A return of 0 can come with a reason set: the item
// was restored but its trashed copy could not be removed.
int restoreTrashEntry(const TrashEntry &entry, const QString &destination, FileOpHost &host, FileOpsSystem &sys,
                      QString &reason)
{
    if (!entry.restorable()) {
        reason = QStringLiteral("ゴミ箱の情報が壊れているため元に戻せません");
        return -EINVAL;
    }
    // The trailing slash goes first, so that "/home/a/docs/" yields the name "docs" and not an
    // empty one.
    const QByteArray target = paths::withoutSlash(platform::encodeFileName(destination));
    const QByteArray targetName = paths::lastComponent(target);
    if (!target.startsWith('/') || targetName.isEmpty() || targetName == "." || targetName == "..") {
        reason = platform::errorText(EINVAL);
        return -EINVAL;
    }
    OpenTrash t;
    if (const int r = t.open(sys, entry.trashPath); r < 0) {
        reason = because(QStringLiteral("ゴミ箱を開けません"), r);
        return r;
    }
    // Still the item the list showed, and still with its info: otherwise
    // someone else restored or emptied it, and what has its name now is not
    // this entry's to move.
    QByteArray infoBytes;
    FileStatus item;
    // The name alone proves nothing, as it can be reused in the trash; inode and device together
    // tell whether it is the same item.
    if (!platform::readSmallFile(sys, t.info.get(), platform::trashInfoName(entry.name), kLargestInfo, infoBytes)
        || !platform::parseTrashInfo(infoBytes).isInfo || sys.statAt(t.files.get(), entry.name, item, false) < 0
        || item.inode != entry.status.inode || item.device != entry.status.device) {
        reason = QStringLiteral("ゴミ箱の項目が見つかりません");
        return -ENOENT;
    }

    const QByteArray parent = paths::withoutSlash(paths::parentFolder(target));
    if (const int r = makeFolders(platform::decodeFileName(parent), sys); r < 0) {
        reason = because(QStringLiteral("元のフォルダーを作成できません"), r);
        return r;
    }
    // Opened without O_NOFOLLOW, unlike the folders of the trash: a destination reached through a
    // linked folder is allowed.
    Fd parentFd(sys, sys.openAt(AT_FDCWD, parent, O_RDONLY | O_DIRECTORY));
    FileStatus parentStatus, taken;
    if (!parentFd.ok() || sys.stat(parentFd.get(), parentStatus) < 0) {
        const int e = parentFd.ok() ? -EIO : parentFd.get();
        reason = because(QStringLiteral("元のフォルダーを開けません"), e);
        return e;
    }
    // An early answer that spares a long copy. The name can still be taken after this check, which
    // is why the renames below refuse to replace as well.
    if (sys.statAt(parentFd.get(), targetName, taken, false) == 0) {
        reason = QStringLiteral("同じ名前の項目が既にあります");
        return -EEXIST;
    }
    const bool folder = S_ISDIR(item.mode);
    FileOpProgress progress;
    progress.phase = FileOpProgress::Working;
    progress.itemsTotal = 1;
    progress.currentItem = platform::decodeFileName(entry.filePath());

    // Within one volume a rename is enough, and no data is copied.
    if (parentStatus.device == item.device) {
        const int r = sys.renameNoReplace(t.files.get(), entry.name, parentFd.get(), targetName);
        if (r == 0) {
            forget(sys, t, entry, folder);
            progress.itemsDone = 1;
            host.progress(progress);
            return 0;
        }
        // Equal device numbers do not guarantee a rename, for example between two mounts of one
        // file system; -EXDEV therefore falls through to the copy.
        if (r != -EXDEV) {
            reason = r == -EEXIST ? QStringLiteral("同じ名前の項目が既にあります")
                                  : because(QStringLiteral("元に戻せません"), r);
            return r;
        }
    }

    // Across volumes: a whole copy first, under a hidden name for a folder
    // (a file is written unnamed and named only once whole).
    if (folder)
        progress.bytesTotal = entry.folderSize >= 0
            ? entry.folderSize
            : qMax<qint64>(0, platform::countTrashedBytes(sys, t.files.get(), entry.name));
    else
        progress.bytesTotal = item.size;
    host.progress(progress);
    TreeCopy copier(sys, host, progress);
    // Only a folder needs the temporary name, as it is filled step by step under a visible entry.
    // It lies in the same parent, so the final rename stays within one volume.
    const QByteArray temp = folder ? platform::partFileName(targetName) : targetName;
    int r = copier.copy(t.files.get(), entry.name, item, parentFd.get(), temp);
    if (r == 0 && folder) {
        r = sys.renameNoReplace(parentFd.get(), temp, parentFd.get(), targetName);
        if (r < 0) {
            NoCancelHost quiet(host);
            removeTree(sys, parentFd.get(), temp, quiet);
        }
    } else if (r < 0 && folder) {
        // After a Cancel the plain host would stop this removal at its first item and leave the
        // partial folder behind.
        NoCancelHost quiet(host);
        removeTree(sys, parentFd.get(), temp, quiet);
    }
    if (r < 0) {
        if (r == -ECANCELED)
            reason = QStringLiteral("中止しました");
        else if (r == -EEXIST)
            reason = QStringLiteral("同じ名前の項目が既にあります");
        else
            reason = because(QStringLiteral("元に戻せません"), r);
        return r;
    }
    // The item is whole at its destination: the trash's copy may go now.
    NoCancelHost quiet(host);
    // From here a Cancel is ignored: the restore has succeeded, and stopping would leave a partly
    // removed duplicate in the trash.
    if (const int removed = removeTree(sys, t.files.get(), entry.name, quiet); removed < 0) {
        // Restored all the same; what stays in the trash keeps its info, so
        // the list still shows it for the user to remove.
        reason = because(QStringLiteral("元に戻しましたが、ゴミ箱の項目を削除できません"), removed);
        return 0;
    }
    forget(sys, t, entry, folder);
    progress.itemsDone = 1;
    host.progress(progress);
    return 0;
}

namespace {

// The removal; a folder's cache line goes at once, or is noted in `folders`
// for one rewrite of the cache at the end.
int erase(const TrashEntry &entry, FileOpHost &host, FileOpsSystem &sys, QString &reason, QList<QByteArray> *folders)
{
    // Item first, info second. If the item cannot be removed, the function returns before touching
    // the info, so the entry stays complete enough to be listed and tried again.
    OpenTrash t;
    if (const int r = t.open(sys, entry.trashPath); r < 0) {
        reason = because(QStringLiteral("ゴミ箱を開けません"), r);
        return r;
    }
    FileStatus st;
    // An item that is already gone is no error; its leftover info is still removed, and a missing
    // info is accepted in the same way below.
    const bool has = sys.statAt(t.files.get(), entry.name, st, false) == 0;
    if (has) {
        if (const int r = removeTree(sys, t.files.get(), entry.name, host); r < 0) {
            reason = r == -ECANCELED ? QStringLiteral("中止しました") : because(QStringLiteral("削除できません"), r);
            return r;
        }
    }
    const int r = sys.removeAt(t.info.get(), platform::trashInfoName(entry.name), false);
    if (r < 0 && r != -ENOENT) {
        reason = because(QStringLiteral("ゴミ箱の情報ファイルを削除できません"), r);
        return r;
    }
    // When the item was gone there is no status to look at, so the entry's own type decides
    // whether a cache line may remain.
    if ((has && S_ISDIR(st.mode)) || entry.isFolder()) {
        if (folders)
            folders->append(entry.name);
        else
            platform::updateDirectorySizes(sys, t.trash.get(), {entry.name}, {});
    }
    return 0;
}

} // namespace

int eraseTrashEntry(const TrashEntry &entry, FileOpHost &host, FileOpsSystem &sys, QString &reason)
{
    // Without a list to collect names, the cache is rewritten straight away.
    return erase(entry, host, sys, reason, nullptr);
}

EmptyTrashResult emptyTrash(const std::vector<TrashEntry> &entries, FileOpHost &host, FileOpsSystem &sys)
{
    EmptyTrashResult result;
    FileOpProgress progress;
    progress.phase = FileOpProgress::Working;
    progress.itemsTotal = qint64(entries.size());
    // The cache is rewritten once per trash, not once per folder: emptying
    // a trash of many folders costs what removing them costs.
    std::map<QByteArray, QList<QByteArray>> folders; // trash folder -> names that left it
    for (const TrashEntry &entry : entries) {
        // Checked between entries here and inside folders by removeTree; an entry interrupted
        // halfway is counted neither as removed nor as failed.
        if (host.cancelled()) {
            result.cancelled = true;
            break;
        }
        progress.currentItem = platform::decodeFileName(entry.filePath());
        host.progress(progress);
        QString reason;
        // The index creates an empty list for each trash it meets, even if no folder is removed
        // from it.
        const int r = erase(entry, host, sys, reason, &folders[entry.trashPath]);
        if (r == -ECANCELED) {
            result.cancelled = true;
            break;
        }
        if (r < 0)
            result.failed.append({progress.currentItem, reason, -r});
        else
            ++result.removed;
        // Failed entries count as done too, so the progress reaches the total unless cancelled.
        ++progress.itemsDone;
    }
    // Runs after a Cancel as well, because the folders removed until then must leave the cache.
    // With 300 folders erased from one trash, this is one update with 300 names.
    for (const auto &[trashPath, names] : folders) {
        if (names.isEmpty())
            continue;
        Fd trash(sys, sys.openAt(AT_FDCWD, trashPath, kOpenFolder));
        if (trash.ok())
            platform::updateDirectorySizes(sys, trash.get(), names, {});
    }
    // The loop reports before each entry, so three entries give 0, 1 and 2 done; this last report
    // brings the 3.
    host.progress(progress);
    return result;
}

} // namespace zelk
