/*
 * Holds the steps a file job goes through around the actual work: it looks at the sources, counts
 * totals, reports progress, turns failures into questions and hands back the result. Progress and
 * questions go through the host, and system calls through the platform layer. Cancel is a latch:
 * whether it comes from polling or from an answer, it also raises the stop flag shared with the
 * helper threads. Sources are examined and counted before their totals mean anything, and finish()
 * comes last. The entry point at the end picks the job by the kind of request.
 */
#include "core/fileops/FileJob.h"

#include "core/base/Paths.h"
#include "core/platform/Fd.h"
#include "core/platform/FileNames.h"
#include "core/platform/FileOpsSystem.h"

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

// ---------------------------------------------------------------- talking

bool Job::isCancelled()
{
    // Once set, the flag stays set and the host is not polled again.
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
    // Relaxed is enough: the sum is only shown, and no other data is read on the strength of it.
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

// A reason of our own wins over the text for the error number, which may be 0 when the system
// reported nothing.
QString Job::message(const Failure &f, QString &faultyPath) const
{
    faultyPath = f.item;
    return f.reason.isEmpty() ? errorReason(f.error) : f.reason;
}

Outcome Job::fail(const Failure &f)
{
    QString faultyPath;
    const QString text = message(f, faultyPath);
    // The record keeps the number positive: -13 is stored as 13.
    const FileOpFailure record{f.item, text, f.error < 0 ? -f.error : f.error};
    // Nobody is asked here, but the failure is still recorded. After a cancel the outcome says so,
    // to tell it from a failed item.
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
    // Appended only after Retry is ruled out, so a step that succeeds the second time leaves no
    // failure behind.
    m_result.failed.append(record);
    if (a.choice == FileOpAnswer::Cancel)
        return Outcome::Cancelled;
    if (a.forAll)
        m_skipAllErrors = true;
    return Outcome::Failed;
}

// ---------------------------------------------------------------- preparation

int Job::openParent(const QString &parent)
{
    // Gives a descriptor the caller must close, or -errno.
    return m_sys.openAt(AT_FDCWD, encodeFileName(parent), O_RDONLY | O_DIRECTORY);
}

void Job::prepareSources()
{
    for (qsizetype i = 0; i < m_request.sources.size(); ++i) {
        const QString &raw = m_request.sources[i];
        Source s;
        auto [parent, name] = splitPath(raw);
        s.parent = parent;
        s.name = encodeFileName(name);
        // value() gives an empty string past the end of the list, so a short or empty `names`
        // falls back to the source's own name.
        const QString wanted = m_request.names.value(i);
        // A name of one component only: a given name never reaches outside
        // the destination.
        s.targetName = wanted.isEmpty() || wanted == u'.' || wanted == QStringLiteral("..") || wanted.contains(u'/')
            ? s.name
            : encodeFileName(wanted);
        s.path = paths::join(parent, name);
        // A source that cannot be examined is still added, carrying its statError, so the order of
        // the request is kept.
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

// Adds the item and everything below it to the totals. Links are not followed.
void Job::count(int dirFd, const QByteArray &name, const FileStatus &st, bool withBytes)
{
    // The item itself counts too: a folder with three files adds 4.
    ++m_progress.itemsTotal;
    if (S_ISREG(st.mode))
        m_progress.bytesTotal += st.size;
    if ((m_progress.itemsTotal & 255) == 0)
        report({});
    if (!S_ISDIR(st.mode) || isCancelled())
        return;
    Fd dir(m_sys, m_sys.openAt(dirFd, name, kOpenFolder));
    // A folder that cannot be opened stays in the total as one item.
    if (!dir.ok())
        return;
    std::vector<FolderItem> items;
    m_sys.listFolder(dir.get(), items);
    for (const FolderItem &item : items) {
        if (isCancelled())
            return;
        FileStatus child;
        // An unknown type may be a folder, so it still needs the stat below.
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

// ---------------------------------------------------------------- the end

Outcome Job::taskOutcome(const CopyOutcome &c, const Task &task)
{
    if (c.outcome == Outcome::Done) {
        itemDone(task.srcPath);
        return Outcome::Done;
    }
    if (c.outcome == Outcome::Cancelled)
        return Outcome::Cancelled;
    const Outcome o = fail(Failure{task.srcPath, c.error, c.side, c.why, c.reason,
                                   c.side == Side::Destination ? task.dstFolder : QString()});
    // If 40 MB of a 100 MB file were written before the failure, those 40 come off first;
    // otherwise the retry would end at 140.
    if (o == Outcome::Retry)
        m_shared.bytes -= c.bytes; // written again from the start
    return o;
}

FileOpResult Job::finish()
{
    m_result.cancelled = m_cancelled;
    // The last report names no item, as nothing is being worked on any more.
    m_progress.currentItem.clear();
    m_host.progress(m_progress);
    return m_result;
}

} // namespace zelk::engine

namespace zelk {

FileOpResult runFileOperation(const FileOpRequest &request, FileOpHost &host, platform::FileOpsSystem &sys)
{
    // Any kind other than copy and move goes to the removal job. Either runs on the calling thread
    // until it ends.
    if (request.kind == FileOpKind::Copy || request.kind == FileOpKind::Move)
        return engine::TransferJob(request, host, sys).run();
    return engine::RemovalJob(request, host, sys).run();
}

} // namespace zelk
