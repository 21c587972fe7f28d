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

namespace zelk::engine {

using platform::Fd;
using platform::FileOpsSystem;
using platform::FileStatus;
using platform::FolderItem;
using platform::decodeFileName;
using platform::encodeFileName;

// ---------------------------------------------------------------- talking

bool Job::isCancelled()
{
    if (!m_cancelled && m_host.cancelled())
        m_cancelled = true;
    if (m_cancelled)
        m_shared.stop = true;
    return m_cancelled;
}

FileOpAnswer Job::ask(const FileOpQuestion &q)
{
    FileOpQuestion question = q;
    question.operation = m_request.kind;
    const FileOpAnswer a = m_host.ask(question);
    if (a.choice == FileOpAnswer::Cancel) {
        m_cancelled = true;
        m_shared.stop = true;
    }
    return a;
}

void Job::report(const QString &current)
{
    m_progress.currentItem = current;
    m_progress.bytesDone = m_shared.bytes.load(std::memory_order_relaxed);
    m_result.bytesDone = m_progress.bytesDone;
    m_host.progress(m_progress);
}

void Job::itemDone(const QString &current)
{
    ++m_progress.itemsDone;
    ++m_result.itemsDone;
    report(current);
}

QString Job::message(const Failure &f, QString &faultyPath) const
{
    const bool move = m_request.kind == FileOpKind::Move;
    const QString why = f.reason.isEmpty() ? errorReason(f.error) : f.reason;
    auto shown = [](const QString &path) { return platform::displayFileName(path); };
    switch (f.side) {
    case Side::Source:
        if (!f.folder.isEmpty()) {
            faultyPath = f.folder;
            return QStringLiteral("移動元のフォルダー「%1」から移動できません: %2").arg(shown(f.folder), why);
        }
        faultyPath = f.item;
        if (f.why == Why::Missing)
            return (move ? QStringLiteral("移動元「%1」が見つかりません") : QStringLiteral("コピー元「%1」が見つかりません"))
                .arg(shown(f.item));
        if (f.why == Why::Changed)
            return (move ? QStringLiteral("移動中に移動元「%1」が変更されました")
                         : QStringLiteral("コピー中にコピー元「%1」が変更されました"))
                .arg(shown(f.item));
        return (move ? QStringLiteral("移動元「%1」を読み取れません: %2") : QStringLiteral("コピー元「%1」を読み取れません: %2"))
            .arg(shown(f.item), why);
    case Side::Destination:
        faultyPath = f.folder;
        return (move ? QStringLiteral("移動先のフォルダー「%1」に書き込めません: %2")
                     : QStringLiteral("コピー先のフォルダー「%1」に書き込めません: %2"))
            .arg(shown(f.folder), why);
    case Side::Neither:
        break;
    }
    faultyPath = f.item;
    return why;
}

Outcome Job::fail(const Failure &f)
{
    QString faultyPath;
    const QString text = message(f, faultyPath);
    const FileOpFailure record{f.item, text, f.error < 0 ? -f.error : f.error};
    if (m_cancelled || m_request.noErrorUi || m_skipAllErrors) {
        m_result.failed.append(record);
        return m_cancelled ? Outcome::Cancelled : Outcome::Failed;
    }
    FileOpQuestion q;
    q.kind = FileOpQuestion::Error;
    q.path = faultyPath;
    q.item = f.item;
    q.reason = text;
    const FileOpAnswer a = ask(q);
    if (a.choice == FileOpAnswer::Retry)
        return Outcome::Retry; // not a failure yet: the step runs again
    m_result.failed.append(record);
    if (a.choice == FileOpAnswer::Cancel)
        return Outcome::Cancelled;
    if (a.forAll)
        m_skipAllErrors = true;
    return Outcome::Failed;
}

// The first name of the series that the folder does not hold yet.
QByteArray Job::freeName(int dirFd, const QByteArray &name, bool folder, bool copyNames)
{
    const QString text = decodeFileName(name);
    for (int n = copyNames ? 1 : 2;; ++n) {
        const QByteArray candidate = encodeFileName(copyNames ? copyName(text, n, folder) : keepBothName(text, n, folder));
        FileStatus st;
        const int r = m_sys.statAt(dirFd, candidate, st, false);
        if (r == -ENOENT || (r < 0 && n > 10000))
            return candidate;
    }
}

// ---------------------------------------------------------------- preparation

int Job::openParent(const QString &parent)
{
    return m_sys.openAt(AT_FDCWD, encodeFileName(parent), O_RDONLY | O_DIRECTORY);
}

void Job::prepareSources()
{
    for (const QString &raw : m_request.sources) {
        Source s;
        auto [parent, name] = splitPath(raw);
        s.parent = parent;
        s.name = encodeFileName(name);
        s.path = paths::join(parent, name);
        statSource(s);
        m_sources.push_back(std::move(s));
    }
}

int Job::statSource(Source &s)
{
    if (s.name.isEmpty() || s.name == "." || s.name == "..") {
        s.statError = -EINVAL;
    } else {
        Fd dir(m_sys, openParent(s.parent));
        s.statError = dir.ok() ? m_sys.statAt(dir.get(), s.name, s.status, false) : dir.get();
    }
    return s.statError;
}

// A folder into itself or into one of its own subfolders: compared by the
// identity of the entries on the destination's way up to the root, so links
// and bind mounts are seen through.
bool Job::refuseIntoItself(int destFd)
{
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

// Adds the item and everything below it to the totals. Links are not followed.
void Job::count(int dirFd, const QByteArray &name, const FileStatus &st, bool withBytes)
{
    ++m_progress.itemsTotal;
    if (S_ISREG(st.mode))
        m_progress.bytesTotal += st.size;
    if ((m_progress.itemsTotal & 255) == 0)
        report({});
    if (!S_ISDIR(st.mode) || isCancelled())
        return;
    Fd dir(m_sys, m_sys.openAt(dirFd, name, kOpenFolder));
    if (!dir.ok())
        return;
    std::vector<FolderItem> items;
    m_sys.listFolder(dir.get(), items);
    for (const FolderItem &item : items) {
        if (isCancelled())
            return;
        FileStatus child;
        if (!withBytes && item.type != DT_UNKNOWN && item.type != DT_DIR) {
            ++m_progress.itemsTotal; // a delete needs no sizes: spare the stat
            continue;
        }
        if (m_sys.statAt(dir.get(), item.name, child, false) < 0) {
            ++m_progress.itemsTotal;
            continue;
        }
        count(dir.get(), item.name, child, withBytes);
    }
}

// ---------------------------------------------------------------- the jobs

void Job::runCopyMove(int destFd)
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
        QByteArray dstName = s.name;
        if (sameFolder) {
            if (move) {
                // Into its own folder: there is nothing to do.
                m_result.skipped << s.path;
                itemDone(s.path);
                continue;
            }
            dstName = freeName(destFd, s.name, S_ISDIR(s.status.mode), true);
        }
        const int failuresBefore = int(m_result.failed.size());
        QString target;
        const bool byCopy = !move || s.status.device != m_destDevice;
        m_queuedTopLevel = false;
        const Outcome o = transfer(parent->get(), s.name, s.path, s.status, destFd, m_destPath, dstName, byCopy, m_top, &target);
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
    if (parent)
        flush(batch, destFd);
}

// Hands each item of a folder on; a copy names a child that vanished meanwhile.
void Job::transferChildren(int srcFd, const std::vector<FolderItem> &items, const QString &srcPath, int dstFd,
                           const QString &dstFolder, bool byCopy, FolderState &folder)
{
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

FileOpResult Job::run()
{
    m_progress.phase = FileOpProgress::Counting;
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

    if (m_request.kind == FileOpKind::Copy || m_request.kind == FileOpKind::Move) {
        m_destPath = paths::withoutSlash(m_request.destination);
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
    } else if (m_request.kind == FileOpKind::Delete) {
        runDelete();
    } else {
        runTrash();
    }
    m_result.cancelled = m_cancelled;
    m_progress.currentItem.clear();
    m_host.progress(m_progress);
    return m_result;
}

} // namespace zelk::engine

namespace zelk {

FileOpResult runFileOperation(const FileOpRequest &request, FileOpHost &host, platform::FileOpsSystem &sys)
{
    engine::Job job(request, host, sys);
    return job.run();
}

} // namespace zelk
