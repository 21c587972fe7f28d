/*
 * Copies or moves the sources into one destination folder. Once run() has opened it and refused a
 * folder going into itself, a source passes through settle(), which decides its name and whether
 * to merge or replace, and transferSettled(), which renames it, copies it or descends into it;
 * children come back to transfer() through transferChildren(). A move that had to copy queues the
 * source in a batch, and flush() syncs the destination before removing it. Queued names and
 * dispatched tasks borrow open descriptors, so drain() and flush() must run before those close.
 */
#include "core/fileops/FileJob.h"

#include "core/base/Paths.h"
#include "core/platform/Fd.h"
#include "core/platform/FileNames.h"
#include "core/platform/FileOpsSystem.h"

#include <set>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Copy and move: where an item goes, how it gets there, and the removal of
// the sources of a move once their copies have arrived.

namespace zelk::engine {

using platform::decodeFileName;
using platform::encodeFileName;
using platform::Fd;
using platform::FileStatus;
using platform::FolderItem;

namespace {

const QString kSourceFolderStays = QStringLiteral("元のフォルダーを削除できませんでした: ");

} // namespace

// ---------------------------------------------------------------- the job

FileOpResult TransferJob::run()
{
    m_progress.phase = FileOpProgress::Counting;
    prepareSources();
    m_destPath = paths::withoutSlash(m_request.destination);
    {
        // This descriptor stays open for the whole transfer, so entries are placed relative to the
        // folder itself. The check for a folder going into itself comes before runCopyMove(),
        // while nothing has been written.
        Fd dest(m_sys, m_sys.openAt(AT_FDCWD, encodeFileName(m_destPath), O_RDONLY | O_DIRECTORY));
        if (!dest.ok() || m_sys.stat(dest.get(), m_dest) < 0) {
            m_result.refusal = QStringLiteral("フォルダー「%1」を開けません: %2")
                                   .arg(platform::displayFileName(m_destPath), errorReason(dest.get()));
            return m_result;
        }
        m_destDevice = m_dest.device;
        if (refuseIntoItself(dest.get()))
            return m_result;
        runCopyMove(dest.get());
    }
    return finish();
}

// Words a failure by its side and sets faultyPath to what it is about: the item for a source that
// cannot be read, the folder for a destination that cannot be written. A reason given with the
// failure wins over the text for its error code.
QString TransferJob::message(const Failure &f, QString &faultyPath) const
{
    const bool move = m_request.kind == FileOpKind::Move;
    const QString why = f.reason.isEmpty() ? errorReason(f.error) : f.reason;
    auto shown = [](const QString &path) { return platform::displayFileName(path); };
    switch (f.side) {
    case Side::Source:
        // renameInto() fills in the folder when the source's folder refused the rename; the item
        // itself is not at fault then.
        if (!f.folder.isEmpty()) {
            faultyPath = f.folder;
            return QStringLiteral("移動元のフォルダー「%1」から移動できません: %2").arg(shown(f.folder), why);
        }
        faultyPath = f.item;
        if (f.why == Why::Missing)
            return (move ? QStringLiteral("移動元「%1」が見つかりません")
                         : QStringLiteral("コピー元「%1」が見つかりません"))
                .arg(shown(f.item));
        if (f.why == Why::Changed)
            return (move ? QStringLiteral("移動中に移動元「%1」が変更されました")
                         : QStringLiteral("コピー中にコピー元「%1」が変更されました"))
                .arg(shown(f.item));
        return (move ? QStringLiteral("移動元「%1」を読み取れません: %2")
                     : QStringLiteral("コピー元「%1」を読み取れません: %2"))
            .arg(shown(f.item), why);
    case Side::Destination:
        faultyPath = f.folder;
        return (move ? QStringLiteral("移動先のフォルダー「%1」に書き込めません: %2")
                     : QStringLiteral("コピー先のフォルダー「%1」に書き込めません: %2"))
            .arg(shown(f.folder), why);
    case Side::Neither: break;
    }
    faultyPath = f.item;
    return why;
}

// The first name of the series that the folder does not hold yet.
QByteArray TransferJob::freeName(int dirFd, const QByteArray &name, bool folder, bool copyNames)
{
    const QString text = decodeFileName(name);
    // Copy names count from 1 and keep-both names from 2; with copy names 1 and 2 taken, the one
    // for 3 comes back. An error other than ENOENT does not prove a name free, so the search goes
    // on, but past 10000 such an error ends it: if every look fails, the name for 10001 is
    // returned.
    for (int n = copyNames ? 1 : 2;; ++n) {
        const QByteArray candidate =
            encodeFileName(copyNames ? copyName(text, n, folder) : keepBothName(text, n, folder));
        FileStatus st;
        const int r = m_sys.statAt(dirFd, candidate, st, false);
        if (r == -ENOENT || (r < 0 && n > 10000))
            return candidate;
    }
}

// A folder into itself or into one of its own subfolders: compared by the
// identity of the entries on the destination's way up to the root, so links
// and bind mounts are seen through.
bool TransferJob::refuseIntoItself(int destFd)
{
    // Device and inode are kept together, as an inode number is unique just within one file
    // system. For a destination /a/b/c the set gets c, b, a and the root: a source folder /a/b is
    // found in it and refused, while /a/b/x is not in it and passes.
    std::set<std::pair<dev_t, ino_t>> above;
    Fd cur(m_sys, m_sys.openAt(destFd, ".", O_RDONLY | O_DIRECTORY));
    for (int depth = 0; cur.ok() && depth < 4096; ++depth) {
        FileStatus st;
        if (m_sys.stat(cur.get(), st) < 0)
            break;
        if (!above.insert({st.device, st.inode}).second)
            break; // the root is its own parent
        Fd up(m_sys, m_sys.openAt(cur.get(), "..", O_RDONLY | O_DIRECTORY));
        cur = std::move(up);
    }
    for (const Source &s : m_sources) {
        if (s.statError == 0 && S_ISDIR(s.status.mode) && above.count({s.status.device, s.status.inode})) {
            m_result.refusal = intoItselfRefusal(s.path, m_request.kind);
            return true;
        }
    }
    return false;
}

// Counts the work, then transfers the sources one by one. m_result.done and m_result.targets grow
// together, here or in flush(), so one index means one source in both.
void TransferJob::runCopyMove(int destFd)
{
    const bool move = m_request.kind == FileOpKind::Move;
    // Totals first: a move on one file system is one rename per item.
    for (const Source &s : m_sources) {
        if (isCancelled())
            return;
        if (s.statError < 0) {
            ++m_progress.itemsTotal;
            continue;
        }
        Fd parent(m_sys, openParent(s.parent));
        if (move && s.status.device == m_destDevice)
            ++m_progress.itemsTotal;
        else if (parent.ok())
            count(parent.get(), s.name, s.status, true);
    }
    m_progress.phase = FileOpProgress::Working;
    report({});

    RemovalBatch &batch = m_top.batch;
    m_top.dstDirFd = destFd;
    std::optional<Fd> parent;
    QString parentPath;
    for (Source &s : m_sources) {
        if (isCancelled())
            break;
        // A source that could not be looked at: asked about, and looked at
        // again for a Retry.
        const Outcome found = retrying([&] {
            return s.statError < 0 && statSource(s) < 0 ? failSource(s.path, s.statError, missingOr(s.statError))
                                                        : Outcome::Done;
        });
        if (found != Outcome::Done) {
            ++m_progress.itemsDone;
            if (found == Outcome::Cancelled)
                break;
            continue;
        }
        // One parent stays open for neighbouring sources. For /a/x, /a/y and /b/z it is opened
        // twice, with a flush between y and z, because queued names are removed relative to the
        // old descriptor, which emplace() replaces.
        if (!parent || parentPath != s.parent || !parent->ok()) {
            if (parent && parent->ok())
                flush(batch, destFd);
            parentPath = s.parent;
            const Outcome opened = retrying([&] {
                parent.emplace(m_sys, openParent(s.parent));
                return parent->ok() ? Outcome::Done : failSource(s.path, parent->get(), missingOr(parent->get()));
            });
            if (opened == Outcome::Cancelled)
                break;
            if (opened != Outcome::Done)
                continue;
        }
        FileStatus parentStatus;
        const bool sameFolder = m_sys.stat(parent->get(), parentStatus) == 0 && sameEntry(parentStatus, m_dest);
        QByteArray dstName = s.targetName;
        // The folders are compared by identity, not by path. A copy into its own folder gets a
        // free copy name up front, which spares it a conflict with its own source.
        if (sameFolder) {
            if (move) {
                // Into its own folder: there is nothing to do.
                m_result.skipped << s.path;
                itemDone(s.path);
                continue;
            }
            dstName = freeName(destFd, s.targetName, S_ISDIR(s.status.mode), true);
        }
        const int failuresBefore = int(m_result.failed.size());
        QString target;
        const bool byCopy = !move || s.status.device != m_destDevice;
        // transferSettled() sets this when the source was copied and queued for removal. Left set,
        // it would make a later source look queued and drop it from the results.
        m_queuedTopLevel = false;
        const Outcome o =
            transfer(parent->get(), s.name, s.path, s.status, destFd, m_destPath, dstName, byCopy, m_top, &target);
        if (m_queuedTopLevel) {
            // Reported as done when its source has gone, in the batch's flush.
        } else if (o == Outcome::Done && int(m_result.failed.size()) == failuresBefore) {
            m_result.done << s.path;
            m_result.targets << target;
        } else if (o == Outcome::Skipped) {
            m_result.skipped << s.path;
        }
        if (o == Outcome::Cancelled)
            break;
    }
    // Runs after a cancel too, so files whose copies have arrived still lose their sources and are
    // listed as done. The removals need `parent` open, as it still is here.
    if (parent)
        flush(batch, destFd);
}

// Hands each item of a folder on; a copy names a child that vanished meanwhile.
void TransferJob::transferChildren(int srcFd, const std::vector<FolderItem> &items, const QString &srcPath, int dstFd,
                                   const QString &dstFolder, bool byCopy, FolderState &folder)
{
    // A failed or skipped child is remembered in `folder` and does not stop its siblings; the
    // caller reads the flags to decide whether the source folder may go. Pending sets neither
    // flag, as a helper still has the file.
    for (const FolderItem &item : items) {
        const QString childPath = paths::join(srcPath, decodeFileName(item.name));
        FileStatus st;
        Outcome o = retrying([&] {
            const int r = m_sys.statAt(srcFd, item.name, st, false);
            return r < 0 ? failSource(childPath, r, missingOr(r)) : Outcome::Done;
        });
        if (o == Outcome::Done)
            o = transfer(srcFd, item.name, childPath, st, dstFd, dstFolder, item.name, byCopy, folder, nullptr);
        folder.failed |= o == Outcome::Failed;
        folder.skipped |= o == Outcome::Skipped;
        if (o == Outcome::Cancelled)
            break;
    }
}

// ---------------------------------------------------------------- one item

TransferJob::Target TransferJob::settle(const QString &srcPath, const FileStatus &st, int dstDirFd,
                                        const QString &dstFolder, const QByteArray &name)
{
    // The result is a plan that changes nothing on disk yet: a free name comes back as it is, two
    // folders give merge, two non-folders give replace, and a mixed pair fails.
    Target t;
    t.name = name;
    const bool srcFolder = S_ISDIR(st.mode);
    for (;;) {
        t.outcome = Outcome::Done;
        FileStatus existing;
        const int r = m_sys.statAt(dstDirFd, name, existing, false);
        if (r == -ENOENT)
            return t;
        if (r < 0) {
            t.outcome = failDestination(srcPath, dstFolder, r);
            if (t.outcome == Outcome::Retry)
                continue;
            return t;
        }
        const bool dstFolder2 = S_ISDIR(existing.mode);
        FileOpAnswer::Choice choice;
        // An answer for the rest is used without asking. Cancel and Retry are kept out of it
        // below; a remembered Retry would loop here for as long as the name is taken.
        if (m_conflictForAll) {
            choice = *m_conflictForAll;
        } else {
            FileOpQuestion q;
            q.kind = FileOpQuestion::Conflict;
            q.path = srcPath;
            q.target = paths::join(dstFolder, decodeFileName(name));
            q.keepBothName = decodeFileName(freeName(dstDirFd, name, srcFolder, false));
            q.sourceIsFolder = srcFolder;
            q.targetIsFolder = dstFolder2;
            q.sourceSize = srcFolder ? 0 : st.size;
            q.targetSize = dstFolder2 ? 0 : existing.size;
            q.sourceDate = dateOf(st);
            q.targetDate = dateOf(existing);
            const FileOpAnswer a = ask(q);
            choice = a.choice;
            if (a.forAll && choice != FileOpAnswer::Cancel && choice != FileOpAnswer::Retry)
                m_conflictForAll = choice;
        }
        switch (choice) {
        case FileOpAnswer::Retry: continue; // looked at again: the name may be free by now
        case FileOpAnswer::Replace:
            // Tested before merge and replace: putting an item over itself, for example through a
            // second hard link, would displace the very source being transferred.
            if (sameEntry(st, existing)) {
                // The item itself under that name: nothing to replace it with.
                t.outcome = Outcome::Skipped;
            } else if (srcFolder && dstFolder2) {
                t.merge = true;
            } else if (!srcFolder && !dstFolder2) {
                t.replace = true;
            } else {
                t.outcome = fail(
                    srcPath, 0,
                    srcFolder ? QStringLiteral("同じ名前のファイルがあるため、フォルダーで置き換えることはできません")
                              : QStringLiteral("同じ名前のフォルダーがあるため、ファイルで置き換えることはできません"));
                if (t.outcome == Outcome::Retry) {
                    t.outcome = Outcome::Done;
                    continue;
                }
            }
            break;
        // The name is searched anew instead of taken from the question: a remembered answer comes
        // without a question, and the offered name may have been taken since.
        case FileOpAnswer::KeepBoth: t.name = freeName(dstDirFd, name, srcFolder, false); break;
        case FileOpAnswer::Cancel: t.outcome = Outcome::Cancelled; break;
        default: t.outcome = Outcome::Skipped; break;
        }
        return t;
    }
}

// One entry (and all below it) from srcDirFd/name to dstDirFd/dstName.
// `byCopy`: a move that has to copy (another file system). A finished item of
// a move that was copied is queued in its folder's batch for removal; a
// folder's own source goes once its contents are gone. Small files inside a
// folder go to the helper threads: Pending, their outcome lands in `folder`.
Outcome TransferJob::transfer(int srcDirFd, const QByteArray &name, const QString &srcPath, const FileStatus &st,
                              int dstDirFd, const QString &dstFolder, const QByteArray &dstName, bool byCopy,
                              FolderState &folder, QString *finalTarget)
{
    if (isCancelled())
        return Outcome::Cancelled;
    Target t;
    t.name = dstName;
    // A folder this job has just made starts out empty, so its children keep their names and save
    // a look each. Elsewhere settle() may change the name, which is why the target path is built
    // after it.
    if (!folder.fresh) {
        report(srcPath);
        t = settle(srcPath, st, dstDirFd, dstFolder, dstName);
        if (t.outcome != Outcome::Done) {
            if (t.outcome == Outcome::Skipped)
                itemDone(srcPath);
            return t.outcome;
        }
    }
    const QString target = paths::join(dstFolder, decodeFileName(t.name));
    if (finalTarget)
        *finalTarget = target;
    return transferSettled(srcDirFd, name, srcPath, st, dstDirFd, dstFolder, t, byCopy, folder,
                           finalTarget ? target : QString());
}

Outcome TransferJob::transferSettled(int srcDirFd, const QByteArray &name, const QString &srcPath, const FileStatus &st,
                                     int dstDirFd, const QString &dstFolder, const Target &t, bool byCopy,
                                     FolderState &folder, const QString &target)
{
    const bool move = m_request.kind == FileOpKind::Move;
    // A rename takes a folder along with its contents. A merge cannot be one rename, because the
    // target folder exists and keeps its own entries, so moveInto() goes through the items.
    if (move && !byCopy) {
        if (t.merge)
            return moveInto(srcDirFd, name, srcPath, dstDirFd, dstFolder, t.name);
        const Outcome o = renameInto(srcDirFd, name, srcPath, dstDirFd, dstFolder, t);
        if (o != Outcome::Pending)
            return o;
        // Another file system after all (a bind mount): copy it, counted now.
        count(srcDirFd, name, st, true);
        --m_progress.itemsTotal; // the item itself was counted already
    }

    if (S_ISDIR(st.mode))
        return copyFolder(srcDirFd, name, srcPath, st, dstDirFd, paths::join(dstFolder, decodeFileName(t.name)), t.name,
                          t.merge, move);

    Task task;
    task.srcDirFd = srcDirFd;
    task.dstDirFd = dstDirFd;
    task.name = name;
    task.dstName = t.name;
    task.srcPath = srcPath;
    task.dstFolder = dstFolder;
    task.replace = t.replace;
    task.size = st.size;
    task.folder = &folder;
    // A replacing file stays on this thread because what it displaces is recorded in m_result, and
    // a top-level file because runCopyMove() needs its outcome at once. For a dispatched file the
    // descriptors and `folder` must outlive the task; the method that owns the folder sees to that
    // with drain().
    if (S_ISREG(st.mode) && !t.replace && &folder != &m_top && st.size <= kSmallFile) {
        dispatch(std::move(task));
        return Outcome::Pending;
    }
    Outcome o;
    if (S_ISREG(st.mode)) {
        o = retrying([&] {
            const CopyOutcome c = copyFile(
                task, m_buffer, [this] { return isCancelled(); }, [&] { report(srcPath); });
            return finishFile(c, task);
        });
    } else {
        o = copyLinkOrNode(srcDirFd, name, srcPath, st, dstDirFd, dstFolder, t.name, t.replace);
    }
    // The source is queued instead of removed at once, so that one sync serves many files. Files
    // copied by helpers join the same queue through taskDone().
    if (o == Outcome::Done && move) {
        queueRemoval(folder, srcDirFd, name, srcPath, S_ISREG(st.mode) ? st.size : 0, target);
        if (folder.batch.topLevel)
            m_queuedTopLevel = true;
    }
    return o;
}

// A move inside one file system: a rename. Pending when the rename finds
// another file system after all (the caller copies then).
Outcome TransferJob::renameInto(int srcDirFd, const QByteArray &name, const QString &srcPath, int dstDirFd,
                                const QString &dstFolder, const Target &t)
{
    return retrying([&] {
        int r;
        // Two ways to place the item are handed over, one that refuses a taken name and one that
        // overwrites. What was displaced is noted before the result is checked, so it is on record
        // even if the placing failed.
        if (t.replace) {
            Displacement displaced;
            r = placeReplacing(
                m_sys, dstFolder, t.name, [&] { return m_sys.renameNoReplace(srcDirFd, name, dstDirFd, t.name); },
                [&] { return m_sys.renameReplace(srcDirFd, name, dstDirFd, t.name); }, displaced);
            noteDisplaced(displaced, dstFolder, t.name);
        } else {
            r = m_sys.renameNoReplace(srcDirFd, name, dstDirFd, t.name);
        }
        if (r == 0) {
            itemDone(srcPath);
            return Outcome::Done;
        }
        // The codes are sorted by who is to blame: ENOENT and EBUSY the source, access errors
        // whichever folder refuses, the rest the destination. EXDEV is no failure; it can come up
        // between two mounts of one file system, where the device numbers match.
        if (r == -EXDEV)
            return Outcome::Pending;
        if (r == -ENOENT)
            return failSource(srcPath, r, Why::Missing);
        if (r == -EACCES || r == -EPERM || r == -EROFS) {
            // A rename needs both folders: ask the destination whether it
            // would take the item; if it would, the source's folder refused.
            if (m_sys.checkAccess(dstDirFd, ".", W_OK | X_OK) < 0)
                return failDestination(srcPath, dstFolder, r);
            return fail(Failure{srcPath, r, Side::Source, Why::Error, {}, splitPath(srcPath).first});
        }
        if (r == -EBUSY)
            return failSource(srcPath, r);
        return failDestination(srcPath, dstFolder, r);
    });
}

// Runs on the job's thread and, through runTask(), on helpers, so it leaves m_result alone and
// takes the buffer from its caller. `stopped` and `chunkDone` let a long copy be cancelled and
// reported.
CopyOutcome TransferJob::copyFile(const Task &task, std::unique_ptr<char[]> &buffer,
                                  const std::function<bool()> &stopped, const std::function<void()> &chunkDone)
{
    CopyRequest request;
    request.srcDirFd = task.srcDirFd;
    request.name = task.name;
    request.dstDirFd = task.dstDirFd;
    request.dstName = task.dstName;
    request.dstFolder = task.dstFolder;
    request.replace = task.replace;
    request.forMove = m_request.kind == FileOpKind::Move;
    return copyRegularFile(m_sys, m_shared, buffer, request, stopped, chunkDone);
}

Outcome TransferJob::finishFile(const CopyOutcome &c, const Task &task)
{
    noteDisplaced(c.displaced, task.dstFolder, task.dstName);
    return taskOutcome(c, task);
}

CopyOutcome TransferJob::runTask(const Task &t, std::unique_ptr<char[]> &buffer, const std::function<bool()> &stopped)
{
    return copyFile(t, buffer, stopped, [] {});
}

// A move removes the source of a file the helpers copied with the rest of its batch.
void TransferJob::taskDone(Task &t)
{
    // The target stays empty because a dispatched file is never top-level, and flush() reads
    // targets for a top-level batch alone. A plain copy keeps its source and queues nothing.
    if (m_request.kind == FileOpKind::Move)
        queueRemoval(*t.folder, t.srcDirFd, t.name, t.srcPath, t.size, {});
}

void TransferJob::noteDisplaced(const Displacement &d, const QString &dstFolder, const QByteArray &dstName)
{
    if (d.happened)
        m_result.displaced.append({paths::join(dstFolder, decodeFileName(dstName)), d.trashedAs});
}

void TransferJob::queueRemoval(FolderState &folder, int srcDirFd, const QByteArray &name, const QString &srcPath,
                               qint64 size, const QString &target)
{
    RemovalBatch &batch = folder.batch;
    // Names are removed relative to one descriptor, so a change of source folder empties the batch
    // first. A source that stays marks the folder failed, which keeps the removal of the source
    // folder itself from being tried.
    if (batch.srcDirFd != srcDirFd) {
        if (!flush(batch, folder.dstDirFd))
            folder.failed = true;
        batch.srcDirFd = srcDirFd;
    }
    batch.names.push_back(name);
    batch.paths.push_back(srcPath);
    batch.targets.push_back(target);
    batch.bytes += size;
    if (int(batch.names.size()) >= kBatchItems || batch.bytes >= kBatchBytes) {
        if (!flush(batch, folder.dstDirFd))
            folder.failed = true;
    }
}

// Removes the sources whose copies have arrived, after one flush of the
// destination's file system. False when any source stays.
bool TransferJob::flush(RemovalBatch &batch, int dstDirFd)
{
    if (batch.names.empty())
        return true;
    bool allGone = true;
    // The sync comes before the first removal, or a crash could lose both the unwritten copy and
    // its source. If it fails, its error stands in for each removal and no source is touched. With
    // three names and the second removal failing, a top-level batch adds two to done and one to
    // failed, and the result is false.
    const int s = m_sys.syncFileSystem(dstDirFd);
    for (size_t i = 0; i < batch.names.size(); ++i) {
        const int r = s < 0 ? s : m_sys.removeAt(batch.srcDirFd, batch.names[i], false);
        if (r < 0) {
            allGone = false;
            // The copy is there and so is the source: nothing is lost.
            m_result.failed.append(
                {batch.paths[i], QStringLiteral("元のファイルを削除できませんでした: ") + errorReason(r), -r});
        } else if (batch.topLevel) {
            m_result.done << batch.paths[i];
            m_result.targets << batch.targets[i];
        }
    }
    // Entries that failed are dropped as well: they are already reported, and the next flush does
    // not try them again.
    batch.names.clear();
    batch.paths.clear();
    batch.targets.clear();
    batch.bytes = 0;
    return allGone;
}

// A move of a folder into an existing folder of the same name, on one file
// system: each item is renamed in (asking about its own conflicts), and the
// emptied source folder goes.
Outcome TransferJob::moveInto(int srcDirFd, const QByteArray &name, const QString &srcPath, int dstDirFd,
                              const QString &dstFolder, const QByteArray &dstName)
{
    Fd src, dst;
    std::vector<FolderItem> items;
    Outcome o = retrying([&] {
        src = Fd(m_sys, m_sys.openAt(srcDirFd, name, kOpenFolder));
        if (!src.ok())
            return failSource(srcPath, src.get(), missingOr(src.get()));
        dst = Fd(m_sys, m_sys.openAt(dstDirFd, dstName, kOpenFolder));
        if (!dst.ok())
            return failDestination(srcPath, dstFolder, dst.get());
        items.clear();
        const int r = m_sys.listFolder(src.get(), items);
        return r < 0 ? failSource(srcPath, r) : Outcome::Done;
    });
    if (o != Outcome::Done)
        return o;
    // One rename per item is expected, so the direct children are added and not what lies deeper;
    // a nested merge adds its own.
    m_progress.itemsTotal += qint64(items.size());
    const QString innerFolder = paths::join(dstFolder, decodeFileName(dstName));
    FolderState folder;
    folder.dstDirFd = dst.get();
    transferChildren(src.get(), items, srcPath, dst.get(), innerFolder, false, folder);
    // Items may have been copied after all when a rename met another file system. drain() lets
    // their files finish and join the batch, and flush() then removes those sources, so both must
    // precede the removal of the source folder.
    drain();
    if (!flush(folder.batch, dst.get()))
        folder.failed = true;
    src.reset();
    itemDone(srcPath);
    if (m_cancelled)
        return Outcome::Cancelled;
    if (folder.failed)
        return Outcome::Failed;
    if (folder.skipped)
        return Outcome::Skipped;
    return retrying([&] {
        const int r = m_sys.removeAt(srcDirFd, name, true);
        return r < 0 ? fail(srcPath, r, kSourceFolderStays + errorReason(r)) : Outcome::Done;
    });
}

Outcome TransferJob::copyFolder(int srcDirFd, const QByteArray &name, const QString &srcPath, const FileStatus &st,
                                int dstDirFd, const QString &dstPath, const QByteArray &dstName, bool merge, bool move)
{
    const QString dstFolder = splitPath(dstPath).first;
    Fd src;
    std::vector<FolderItem> items;
    // The source is opened and listed before the target is made, so an unreadable folder leaves no
    // empty copy behind.
    Outcome o = retrying([&] {
        src = Fd(m_sys, m_sys.openAt(srcDirFd, name, kOpenFolder));
        if (!src.ok())
            return failSource(srcPath, src.get(), missingOr(src.get()));
        items.clear();
        const int r = m_sys.listFolder(src.get(), items);
        return r < 0 ? failSource(srcPath, r) : Outcome::Done;
    });
    if (o != Outcome::Done)
        return o;
    Fd dst;
    // Kept outside the lambda: if the folder was made but did not open, a Retry must not make it
    // again, which would fail with EEXIST. A merge starts with true, as its folder exists.
    bool made = merge;
    o = retrying([&] {
        if (!made) {
            // Owner-only while it fills, so a read-only source folder still takes its contents.
            if (const int r = m_sys.makeFolderAt(dstDirFd, dstName, S_IRWXU); r < 0)
                return failDestination(srcPath, dstFolder, r);
            made = true;
        }
        dst = Fd(m_sys, m_sys.openAt(dstDirFd, dstName, kOpenFolder));
        return dst.ok() ? Outcome::Done : failDestination(srcPath, dstFolder, dst.get());
    });
    if (o != Outcome::Done)
        return o;

    FolderState folder;
    folder.dstDirFd = dst.get();
    folder.fresh = !merge;
    transferChildren(src.get(), items, srcPath, dst.get(), dstPath, true, folder);
    // The helpers finish this folder's files before it gets its times and
    // before its descriptors close.
    drain();
    if (move && !flush(folder.batch, dst.get()))
        folder.failed = true;
    const bool failed = folder.failed, skipped = folder.skipped;

    // Comes after the contents because adding entries changes a folder's modification time. The
    // mask keeps the permission bits and drops the type, so 040755 becomes 0755. A merged folder
    // is not given the source's mode or times.
    if (!merge) {
        const struct timespec times[2] = {st.accessed, st.modified};
        m_sys.changeMode(dst.get(), st.mode & 07777);
        m_sys.setTimes(dst.get(), times);
    }
    dst.reset();
    src.reset();
    itemDone(srcPath);
    if (m_cancelled)
        return Outcome::Cancelled;
    if (failed)
        return Outcome::Failed;
    // A copy with skipped items still counts as done; a move in the same state ends as Skipped and
    // its source folder stays.
    if (!move)
        return Outcome::Done;
    // A move leaves the source folder while anything it held stayed behind.
    if (skipped)
        return Outcome::Skipped;
    return retrying([&] {
        const int r = m_sys.removeAt(srcDirFd, name, true);
        return r < 0 ? fail(srcPath, r, kSourceFolderStays + errorReason(r)) : Outcome::Done;
    });
}

// A symbolic link is copied as a link; a FIFO, socket or device node is made
// anew where the system permits.
Outcome TransferJob::copyLinkOrNode(int srcDirFd, const QByteArray &name, const QString &srcPath, const FileStatus &st,
                                    int dstDirFd, const QString &dstFolder, const QByteArray &dstName, bool replace)
{
    return retrying([&] {
        QByteArray temp;
        // The entry is built under a temporary name and renamed into place, so the final name
        // appears after the times have been set. Starting from EEXIST lets the loops run; up to
        // 100 names are tried, and if all are taken that error is reported against the
        // destination.
        int r = -EEXIST;
        if (S_ISLNK(st.mode)) {
            // The link's text is passed on unchanged, so a relative link such as ../x resolves
            // from its new folder afterwards.
            QByteArray target;
            if (const int e = m_sys.readLinkAt(srcDirFd, name, target); e < 0)
                return failSource(srcPath, e, missingOr(e));
            for (int attempt = 0; attempt < 100 && r == -EEXIST; ++attempt) {
                temp = tempName(dstName);
                r = m_sys.symlinkAt(target, dstDirFd, temp);
            }
        } else {
            for (int attempt = 0; attempt < 100 && r == -EEXIST; ++attempt) {
                temp = tempName(dstName);
                r = m_sys.makeNodeAt(dstDirFd, temp, st.mode & (S_IFMT | 07777), st.rdev);
            }
            if (r == -EPERM || r == -EACCES)
                return failDestination(srcPath, dstFolder, r,
                                       QStringLiteral("この種類の項目 (デバイスなど) を作成する権限がありません"));
        }
        if (r < 0)
            return failDestination(srcPath, dstFolder, r);
        const struct timespec times[2] = {st.accessed, st.modified};
        m_sys.setTimesAt(dstDirFd, temp, times);
        if (replace) {
            Displacement displaced;
            r = placeReplacing(
                m_sys, dstFolder, dstName, [&] { return m_sys.renameNoReplace(dstDirFd, temp, dstDirFd, dstName); },
                [&] { return m_sys.renameReplace(dstDirFd, temp, dstDirFd, dstName); }, displaced);
            noteDisplaced(displaced, dstFolder, dstName);
        } else {
            // Fails if the name has been taken since settle() looked, instead of overwriting what
            // is there.
            r = m_sys.renameNoReplace(dstDirFd, temp, dstDirFd, dstName);
        }
        if (r < 0) {
            // Without this the temporary entry would stay behind, as a Retry makes one under a new
            // temporary name.
            m_sys.removeAt(dstDirFd, temp, false);
            return failDestination(srcPath, dstFolder, r);
        }
        itemDone(srcPath);
        return Outcome::Done;
    });
}

} // namespace zelk::engine
