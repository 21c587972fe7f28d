/*
 * Deletes the sources of a request for good or moves them to the trash, gathering the outcome in
 * m_result. A delete first counts the work, then walks a folder depth first: plain entries are
 * dispatched to helpers, subfolders are walked on the calling thread, and the folder itself goes
 * once drain() has waited for its entries. The trash path falls back to the same removal when an
 * answer asks for it. Steps that can fail run inside retrying(), and Cancelled unwinds the walk.
 */
#include "core/fileops/FileJob.h"

#include "core/base/Paths.h"
#include "core/platform/Fd.h"
#include "core/platform/FileNames.h"

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace zelk::engine {

using platform::decodeFileName;
using platform::encodeFileName;
using platform::Fd;
using platform::FileOpsSystem;
using platform::FileStatus;
using platform::FolderItem;

namespace {

// The trash says a source has gone with the words it always had.
const QString kSourceGone = QStringLiteral("元のファイルが見つかりません");

} // namespace

FileOpResult RemovalJob::run()
{
    m_progress.phase = FileOpProgress::Counting;
    // The question carries the first path and the number of sources, so three sources show the
    // first with a count of 3. An answer other than Delete ends the job before the sources are
    // even prepared.
    if (m_request.kind == FileOpKind::Delete && m_request.confirm && !m_request.sources.isEmpty()) {
        FileOpQuestion q;
        q.kind = FileOpQuestion::ConfirmDelete;
        q.path = m_request.sources.first();
        q.count = int(m_request.sources.size());
        if (ask(q).choice != FileOpAnswer::Delete) {
            m_result.cancelled = true;
            return m_result;
        }
    }
    prepareSources();
    if (m_request.kind == FileOpKind::Delete)
        runDelete();
    else
        runTrash();
    return finish();
}

// A file of a folder being deleted, removed on a helper.
CopyOutcome RemovalJob::runTask(const Task &t, std::unique_ptr<char[]> &, const std::function<bool()> &)
{
    // The error goes back as a value, since a helper neither asks nor touches m_result here. The
    // descriptor is borrowed from removeTree(), which keeps it open until drain() returns.
    const int r = m_sys.removeAt(t.srcDirFd, t.name, false);
    return r < 0 ? failedAt(Side::Neither, r) : CopyOutcome();
}

// Removes an entry and, for a real folder, all it holds; a symbolic link is
// removed itself, never what it points to.
Outcome RemovalJob::removeTree(int dirFd, const QByteArray &name, const QString &path, const FileStatus *known)
{
    if (isCancelled())
        return Outcome::Cancelled;
    bool folder = known && S_ISDIR(known->mode);
    if (!known) {
        const Outcome o = retrying([&] {
            FileStatus st;
            if (const int r = m_sys.statAt(dirFd, name, st, false); r < 0)
                return fail(path, r);
            folder = S_ISDIR(st.mode);
            return Outcome::Done;
        });
        if (o != Outcome::Done)
            return o;
    }
    if (folder) {
        Fd dir;
        std::vector<FolderItem> items;
        const Outcome opened = retrying([&] {
            // A failed open leaves the negative error code in the Fd, and fail() is given that.
            // The list is emptied below because a Retry runs this whole step again.
            dir = Fd(m_sys, m_sys.openAt(dirFd, name, kOpenFolder));
            if (!dir.ok())
                return fail(path, dir.get());
            items.clear();
            const int r = m_sys.listFolder(dir.get(), items);
            return r < 0 ? fail(path, r) : Outcome::Done;
        });
        if (opened != Outcome::Done)
            return opened;
        // The files of the folder go on the helper threads too: a removal
        // mostly waits for the disk, and two waits overlap.
        FolderState state;
        state.dstDirFd = dir.get();
        Outcome o = Outcome::Done;
        for (const FolderItem &item : items) {
            const QString childPath = paths::join(path, decodeFileName(item.name));
            // DT_UNKNOWN means the file system did not tell the type. Such an entry takes the
            // recursive path with a null status, so a look at it decides; a helper would remove it
            // as a non-folder.
            if (item.type == DT_DIR || item.type == DT_UNKNOWN) {
                o = removeTree(dir.get(), item.name, childPath, nullptr);
            } else if (isCancelled()) {
                o = Outcome::Cancelled;
            } else {
                Task task;
                task.srcDirFd = dir.get();
                task.name = item.name;
                task.srcPath = childPath;
                task.folder = &state;
                dispatch(std::move(task));
                o = Outcome::Pending;
            }
            state.failed |= o == Outcome::Failed;
            if (o == Outcome::Cancelled)
                break;
        }
        // Reached on a cancel as well: dispatched tasks point at `state` and use the descriptor in
        // `dir`, and both end with this block. It also has to come before the failure check and
        // the folder's own removal, which needs the folder empty.
        drain();
        if (o == Outcome::Cancelled || m_cancelled)
            return Outcome::Cancelled;
        if (state.failed)
            return Outcome::Failed; // the failure inside has been reported
    }
    const Outcome removed = retrying([&] {
        const int r = m_sys.removeAt(dirFd, name, folder);
        return r < 0 ? fail(path, r) : Outcome::Done;
    });
    if (removed == Outcome::Done)
        itemDone(path);
    return removed;
}

void RemovalJob::runDelete()
{
    // This pass adds up the work without asking about trouble: a source with no status counts as
    // one item, and one whose parent will not open adds nothing. The second pass meets the same
    // trouble and asks.
    for (const Source &s : m_sources) {
        if (isCancelled())
            return;
        if (s.statError < 0) {
            ++m_progress.itemsTotal;
            continue;
        }
        Fd parent(m_sys, openParent(s.parent));
        if (parent.ok())
            count(parent.get(), s.name, s.status, false);
    }
    m_progress.phase = FileOpProgress::Working;
    report({});
    for (Source &s : m_sources) {
        if (isCancelled())
            return;
        const Outcome found =
            retrying([&] { return s.statError < 0 && statSource(s) < 0 ? fail(s.path, s.statError) : Outcome::Done; });
        if (found == Outcome::Cancelled)
            return;
        if (found != Outcome::Done)
            continue;
        if (removeSource(s) == Outcome::Cancelled)
            return;
    }
}

// Removes one source for good; it counts as done only when nothing in it failed.
Outcome RemovalJob::removeSource(const Source &s)
{
    // With 2 failures before and 3 after, the source stays out of m_result.done even if the
    // outcome is Done.
    const int failuresBefore = int(m_result.failed.size());
    Fd parent;
    Outcome o = retrying([&] {
        parent = Fd(m_sys, openParent(s.parent));
        return parent.ok() ? Outcome::Done : fail(s.path, parent.get());
    });
    if (o == Outcome::Done)
        o = removeTree(parent.get(), s.name, s.path, &s.status);
    if (o == Outcome::Done && int(m_result.failed.size()) == failuresBefore)
        m_result.done << s.path;
    return o;
}

void RemovalJob::runTrash()
{
    m_progress.itemsTotal = qint64(m_sources.size());
    m_progress.phase = FileOpProgress::Working;
    report({});
    for (Source &s : m_sources) {
        if (isCancelled())
            return;
        report(s.path);
        if (trashOne(s) == Outcome::Cancelled)
            return;
    }
}

// Tries the trash until it works or an answer settles the item. m_result.done and
// m_result.trashedTo grow together here, so one index means one source in both; a source deleted
// for good gets an empty string.
Outcome RemovalJob::trashOne(Source &s)
{
    const Outcome found = retrying([&] {
        return s.statError < 0 && statSource(s) < 0
            ? fail(s.path, s.statError, s.statError == -ENOENT ? kSourceGone : QString())
            : Outcome::Done;
    });
    if (found != Outcome::Done) {
        ++m_progress.itemsDone;
        return found;
    }
    for (;;) {
        QString reason, trashedAs;
        const int r = m_sys.moveToTrash(s.path, reason, trashedAs);
        if (r == 0) {
            m_result.done << s.path;
            m_result.trashedTo << trashedAs;
            itemDone(s.path);
            return Outcome::Done;
        }
        // Never deleted for good without an answer that says so.
        FileOpAnswer::Choice choice = FileOpAnswer::Skip;
        // An answer given for the rest comes first, then a question; with noErrorUi and no such
        // answer the choice stays Skip. A remembered Retry would repeat the failing call without
        // asking, so it is not kept.
        if (m_trashForAll) {
            choice = *m_trashForAll;
        } else if (!m_request.noErrorUi) {
            FileOpQuestion q;
            q.kind = FileOpQuestion::CannotTrash;
            q.path = s.path;
            q.item = s.path;
            q.reason = reason.isEmpty() ? errorReason(r) : reason;
            const FileOpAnswer a = ask(q);
            choice = a.choice;
            if (a.forAll && choice != FileOpAnswer::Cancel && choice != FileOpAnswer::Retry)
                m_trashForAll = choice;
        }
        if (choice == FileOpAnswer::Retry)
            continue;
        if (choice == FileOpAnswer::Cancel)
            return Outcome::Cancelled;
        if (choice != FileOpAnswer::Delete) {
            m_result.skipped << s.path;
            itemDone(s.path);
            return Outcome::Skipped;
        }
        const qsizetype doneBefore = m_result.done.size();
        const Outcome o = removeSource(s);
        if (m_result.done.size() > doneBefore)
            m_result.trashedTo << QString(); // deleted for good, as the answer said
        return o;
    }
}

} // namespace zelk::engine
