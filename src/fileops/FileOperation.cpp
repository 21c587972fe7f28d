#include "fileops/FileOperation.h"

#include "core/Paths.h"
#include "fileops/Fd.h"

#include "platform/FileNames.h"
#include "platform/FileOpsSystem.h"
#include "platform/LocalTime.h"

#include <QRandomGenerator>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include <cerrno>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace zelk {

using platform::FileOpsSystem;
using platform::FileStatus;
using platform::FolderItem;
using platform::decodeFileName;
using platform::encodeFileName;

namespace {

// One copy_file_range call copies a chunk; Cancel and progress come in
// between. The chunk grows while calls are quick (a call has a cost of its
// own in the kernel) and shrinks on slow devices, so Cancel answers within
// about a quarter of a second either way.
constexpr size_t kChunkFirst = size_t(16) << 20;
constexpr size_t kChunkMin = size_t(1) << 20;
constexpr size_t kChunkMax = size_t(1) << 30;
constexpr std::chrono::milliseconds kChunkQuick{80};
constexpr std::chrono::milliseconds kChunkSlow{300};
constexpr size_t kBufferSize = size_t(1) << 20;  // the read/write fallback's one buffer
constexpr int kBatchItems = 256;                 // a move flushes and removes its sources in batches
constexpr qint64 kBatchBytes = qint64(64) << 20;
constexpr int kNameMax = 255;
constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;

bool sameEntry(const FileStatus &a, const FileStatus &b)
{
    return a.device == b.device && a.inode == b.inode;
}

// "/a/b/" -> ("/a", "b"); the root has no name.
std::pair<QString, QString> splitPath(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return {QStringLiteral("."), path};
    return {slash == 0 ? QStringLiteral("/") : path.left(slash), path.mid(slash + 1)};
}

// The part of a name that stays in front of the number: everything before
// the extension's dot, or the whole name.
qsizetype stemLength(const QString &name, bool folder)
{
    if (folder)
        return name.size();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? dot : name.size();
}

QByteArray tempName(const QByteArray &name)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray suffix(".zelk-part-XXXXXX");
    for (qsizetype i = suffix.size() - 6; i < suffix.size(); ++i)
        suffix[i] = alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))];
    return '.' + name.left(kNameMax - 1 - suffix.size()) + suffix;
}

double dateOf(const FileStatus &st)
{
    return platform::fileTimeToDate(st.modified.tv_sec, st.modified.tv_nsec);
}

bool notOffered(int error)
{
    return error == -EOPNOTSUPP || error == -ENOTTY || error == -EXDEV || error == -EINVAL || error == -ENOSYS
        || error == -EBADF || error == -ENOTSUP;
}

enum class Outcome { Done, Skipped, Failed, Cancelled, Pending };

// What the job's thread and its helper threads share.
struct Shared {
    std::atomic_bool stop{false};
    std::atomic_bool cloneOff{false};   // the file system refused FICLONE once: don't ask again
    std::atomic_bool rangeOff{false};   // the same for copy_file_range
    std::atomic<qint64> bytes{0};       // bytes written to the destination
};

struct CopyOutcome {
    Outcome outcome = Outcome::Done;
    int error = 0;
    QString reason;
};

CopyOutcome failed(int error, const QString &reason = {})
{
    return {Outcome::Failed, error, reason};
}

// Copies one regular file into a temporary beside its destination and gives
// it the real name when it is whole; on any failure or a stop the temporary
// goes again. Talks to nobody: the caller turns the outcome into questions.
// `forMove` also checks that the source did not change meanwhile and that
// the copy holds all of it, for the source is removed next.
// The reason for a source the system cannot find: it went away under us.
QString missingSourceReason(int error)
{
    return error == -ENOENT ? QStringLiteral("元のファイルが見つかりません") : QString();
}

CopyOutcome copyRegularFile(FileOpsSystem &sys, Shared &shared, std::unique_ptr<char[]> &buffer, int srcDirFd,
                            const QByteArray &name, int dstDirFd, const QByteArray &dstName, bool replace,
                            bool forMove, const std::function<bool()> &stopped,
                            const std::function<void()> &chunkDone)
{
    Fd in(sys, sys.openAt(srcDirFd, name, O_RDONLY | O_NOFOLLOW));
    if (!in.ok())
        return failed(in.get(), missingSourceReason(in.get()));
    FileStatus before;
    if (const int r = sys.stat(in.get(), before); r < 0)
        return failed(r);

    QByteArray temp;
    int outFd = -EEXIST;
    for (int attempt = 0; attempt < 100 && outFd == -EEXIST; ++attempt) {
        temp = tempName(dstName);
        outFd = sys.openAt(dstDirFd, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    }
    Fd out(sys, outFd);
    if (!out.ok())
        return failed(out.get());

    // From here on every way out removes the temporary unless it got its name.
    auto abandon = [&](CopyOutcome o) {
        out.reset();
        sys.removeAt(dstDirFd, temp, false);
        return o;
    };

    qint64 copied = 0;
    bool done = false;
    if (!shared.cloneOff.load(std::memory_order_relaxed) && before.size > 0) {
        const int r = sys.cloneFile(in.get(), out.get());
        if (r == 0) {
            copied = before.size;
            done = true;
            shared.bytes += copied;
            chunkDone();
        } else if (notOffered(r)) {
            shared.cloneOff = true;
        }
    }
    bool useRange = !shared.rangeOff.load(std::memory_order_relaxed);
    size_t chunk = kChunkFirst;
    while (!done) {
        if (stopped())
            return abandon({Outcome::Cancelled, 0, {}});
        qint64 n;
        if (useRange) {
            const auto start = std::chrono::steady_clock::now();
            n = sys.copyFileRange(in.get(), out.get(), chunk);
            const auto took = std::chrono::steady_clock::now() - start;
            if (n == qint64(chunk) && took < kChunkQuick)
                chunk = qMin(chunk * 2, kChunkMax);
            else if (took > kChunkSlow)
                chunk = qMax(chunk / 2, kChunkMin);
            if (copied == 0 && (notOffered(int(n)) || (n == 0 && before.size > 0))) {
                // Refused (an older kernel across file systems, a file system
                // without it) or a file that says it is empty: plain reads.
                if (n != 0)
                    shared.rangeOff = true;
                useRange = false;
                continue;
            }
            if (n > 0)
                shared.bytes += n;
        } else {
            if (!buffer)
                buffer.reset(new char[kBufferSize]);
            n = sys.read(in.get(), buffer.get(), kBufferSize);
            for (qint64 written = 0; n > 0 && written < n;) {
                const qint64 w = sys.write(out.get(), buffer.get() + written, size_t(n - written));
                if (w <= 0)
                    return abandon(failed(w < 0 ? int(w) : -EIO));
                written += w;
                shared.bytes += w;
            }
        }
        if (n < 0)
            return abandon(failed(int(n)));
        if (n == 0)
            break;
        copied += n;
        chunkDone();
    }

    if (copied != before.size)
        return abandon(failed(0, QStringLiteral("コピー中に元のファイルが変更されました")));
    if (forMove) {
        FileStatus after, written;
        if (sys.stat(in.get(), after) < 0 || after.size != before.size || after.modified.tv_sec != before.modified.tv_sec
            || after.modified.tv_nsec != before.modified.tv_nsec)
            return abandon(failed(0, QStringLiteral("コピー中に元のファイルが変更されました")));
        if (sys.stat(out.get(), written) < 0 || written.size != before.size)
            return abandon(failed(0, QStringLiteral("コピーしたファイルのサイズが元のファイルと一致しません")));
    }
    const struct timespec times[2] = {before.accessed, before.modified};
    sys.changeMode(out.get(), before.mode & 07777);
    sys.setTimes(out.get(), times);
    if (replace) {
        // The old file goes only for a new one that is surely on the disk.
        if (const int r = sys.fsync(out.get()); r < 0)
            return abandon(failed(r));
    }
    if (const int r = out.reset(); r < 0)
        return abandon(failed(r));
    in.reset();
    const int r = replace ? sys.renameReplace(dstDirFd, temp, dstDirFd, dstName)
                          : sys.renameNoReplace(dstDirFd, temp, dstDirFd, dstName);
    if (r < 0)
        return abandon(failed(r));
    return {};
}

// Sources of a move that have arrived, waiting for their removal: the copies
// are flushed to the disk once for the whole batch before any source goes.
struct RemovalBatch {
    int srcDirFd = -1;
    std::vector<QByteArray> names;
    std::vector<QString> paths;
    std::vector<QString> targets;  // for the sources of the request itself; empty for nested items
    qint64 bytes = 0;
    bool topLevel = false;         // holds sources of the request, reported as done once removed
};

// One folder being filled: what happened to its items so far, and the
// sources of a move waiting for their removal.
struct FolderState {
    int dstDirFd = -1;
    bool fresh = false;   // made by this job: nothing in it can clash
    bool failed = false;
    bool skipped = false;
    RemovalBatch batch;
};

// A small file handed to a helper thread.
struct Task {
    bool remove = false;   // a removal of a file (permanent delete), not a copy
    int srcDirFd = -1;
    int dstDirFd = -1;
    QByteArray name;
    QByteArray dstName;
    QString srcPath;
    qint64 size = 0;
    FolderState *folder = nullptr;
    CopyOutcome result;
};

constexpr qint64 kSmallFile = qint64(1) << 20; // up to this size a file may go to a helper
constexpr int kHelpers = 2;
constexpr int kMaxInFlight = 64;

class Job
{
public:
    Job(const FileOpRequest &request, FileOpHost &host, FileOpsSystem &sys)
        : m_request(request), m_host(host), m_sys(sys)
    {
        m_top.batch.topLevel = true;
    }
    ~Job() { stopHelpers(); }

    FileOpResult run();

private:
    struct Source {
        QString path;        // without a trailing "/"
        QString parent;
        QByteArray name;
        FileStatus status;
        int statError = 0;
    };

    // Where an item goes once its conflict is settled.
    struct Target {
        Outcome outcome = Outcome::Done;  // Done = go on
        QByteArray name;
        bool replace = false;  // a file replaces the existing one
        bool merge = false;    // a folder goes into the existing folder
    };

    // -- preparation --
    bool prepareSources();
    int openParent(const QString &parent);
    bool refuseIntoItself(int destFd);
    void count(int dirFd, const QByteArray &name, const FileStatus &st, bool withBytes);

    // -- the work --
    void runCopyMove(int destFd);
    void runDelete();
    void runTrash();
    Outcome removeSource(const Source &s);
    void transferChildren(int srcFd, const std::vector<FolderItem> &items, const QString &srcPath, int dstFd,
                          const QString &dstFolder, bool byCopy, FolderState &folder);

    Outcome transfer(int srcDirFd, const QByteArray &name, const QString &srcPath, const FileStatus &st,
                     int dstDirFd, const QString &dstFolder, const QByteArray &dstName, bool byCopy,
                     FolderState &folder, QString *finalTarget);
    void queueRemoval(FolderState &folder, int srcDirFd, const QByteArray &name, const QString &srcPath, qint64 size,
                      const QString &target);
    Outcome finishFile(const CopyOutcome &c, const QString &srcPath);

    // -- helper threads for small files --
    void dispatch(Task task);
    void collect();
    void drain();
    void helperLoop();
    void stopHelpers();
    Target settle(const QString &srcPath, const FileStatus &st, int dstDirFd, const QString &dstFolder,
                  const QByteArray &name);
    Outcome copyFolder(int srcDirFd, const QByteArray &name, const QString &srcPath, const FileStatus &st,
                       int dstDirFd, const QString &dstPath, const QByteArray &dstName, bool merge, bool move);
    Outcome moveInto(int srcDirFd, const QByteArray &name, const QString &srcPath, int dstDirFd,
                     const QString &dstFolder, const QByteArray &dstName);
    Outcome copyLinkOrNode(int srcDirFd, const QByteArray &name, const QString &srcPath, const FileStatus &st,
                           int dstDirFd, const QByteArray &dstName, bool replace);
    bool flush(RemovalBatch &batch, int dstDirFd);

    Outcome removeTree(int dirFd, const QByteArray &name, const QString &path, const FileStatus *known);

    // -- talking --
    Outcome fail(const QString &path, int error, const QString &reason = {});
    bool isCancelled();
    FileOpAnswer ask(const FileOpQuestion &q);
    void report(const QString &current);
    void itemDone(const QString &current);
    QByteArray freeName(int dirFd, const QByteArray &name, bool folder, bool copyNames);

    const FileOpRequest &m_request;
    FileOpHost &m_host;
    FileOpsSystem &m_sys;
    FileOpResult m_result;
    FileOpProgress m_progress;
    std::vector<Source> m_sources;
    bool m_cancelled = false;
    std::optional<FileOpAnswer::Choice> m_conflictForAll;
    bool m_skipAllErrors = false;
    std::optional<FileOpAnswer::Choice> m_trashForAll;
    Shared m_shared;
    std::unique_ptr<char[]> m_buffer;
    FolderState m_top;
    std::mutex m_mutex;
    std::condition_variable m_work, m_finishedOne;
    std::deque<Task> m_todo, m_finished;
    std::vector<std::thread> m_helpers;
    int m_inFlight = 0;
    bool m_quit = false;
    dev_t m_destDevice = 0;
    FileStatus m_dest;
    QString m_destPath;
    bool m_queuedTopLevel = false;
};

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

// Records the failure and asks skip / skip all / cancel, unless the request
// wants no questions about errors. Skipped or Cancelled.
Outcome Job::fail(const QString &path, int error, const QString &reason)
{
    const QString text = reason.isEmpty() ? errorReason(error) : reason;
    m_result.failed.append({path, text, error < 0 ? -error : error});
    if (m_cancelled)
        return Outcome::Cancelled;
    if (m_request.noErrorUi || m_skipAllErrors)
        return Outcome::Failed;
    FileOpQuestion q;
    q.kind = FileOpQuestion::Error;
    q.path = path;
    q.reason = text;
    const FileOpAnswer a = ask(q);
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

bool Job::prepareSources()
{
    for (const QString &raw : m_request.sources) {
        Source s;
        auto [parent, name] = splitPath(raw);
        s.parent = parent;
        s.name = encodeFileName(name);
        s.path = paths::join(parent, name);
        if (s.name.isEmpty() || s.name == "." || s.name == "..") {
            s.statError = -EINVAL;
        } else {
            Fd dir(m_sys, openParent(parent));
            s.statError = dir.ok() ? m_sys.statAt(dir.get(), s.name, s.status, false) : dir.get();
        }
        m_sources.push_back(std::move(s));
    }
    return true;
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
            const QString name = platform::displayFileName(decodeFileName(s.name));
            m_result.refusal = m_request.kind == FileOpKind::Move
                ? QStringLiteral("フォルダー「%1」を、そのフォルダー自身またはそのサブフォルダーに移動することはできません。").arg(name)
                : QStringLiteral("フォルダー「%1」を、そのフォルダー自身またはそのサブフォルダーにコピーすることはできません。").arg(name);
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

// ---------------------------------------------------------------- copy and move

Job::Target Job::settle(const QString &srcPath, const FileStatus &st, int dstDirFd, const QString &dstFolder,
                        const QByteArray &name)
{
    Target t;
    t.name = name;
    FileStatus existing;
    const int r = m_sys.statAt(dstDirFd, name, existing, false);
    if (r == -ENOENT)
        return t;
    if (r < 0) {
        t.outcome = fail(srcPath, r);
        return t;
    }
    const bool srcFolder = S_ISDIR(st.mode);
    const bool dstFolder2 = S_ISDIR(existing.mode);
    FileOpAnswer::Choice choice;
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
        if (a.forAll && choice != FileOpAnswer::Cancel)
            m_conflictForAll = choice;
    }
    switch (choice) {
    case FileOpAnswer::Replace:
        if (sameEntry(st, existing)) {
            // The item itself under that name: nothing to replace it with.
            t.outcome = Outcome::Skipped;
        } else if (srcFolder && dstFolder2) {
            t.merge = true;
        } else if (!srcFolder && !dstFolder2) {
            t.replace = true;
        } else {
            t.outcome = fail(srcPath, 0, srcFolder ? QStringLiteral("同じ名前のファイルがあるため、フォルダーで置き換えることはできません")
                                                   : QStringLiteral("同じ名前のフォルダーがあるため、ファイルで置き換えることはできません"));
        }
        break;
    case FileOpAnswer::KeepBoth:
        t.name = freeName(dstDirFd, name, srcFolder, false);
        break;
    case FileOpAnswer::Cancel:
        t.outcome = Outcome::Cancelled;
        break;
    default:
        t.outcome = Outcome::Skipped;
        break;
    }
    return t;
}

// One entry (and all below it) from srcDirFd/name to dstDirFd/dstName.
// `byCopy`: a move that has to copy (another file system). A finished item of
// a move that was copied is queued in its folder's batch for removal; a
// folder's own source goes once its contents are gone. Small files inside a
// folder go to the helper threads: Pending, their outcome lands in `folder`.
Outcome Job::transfer(int srcDirFd, const QByteArray &name, const QString &srcPath, const FileStatus &st,
                      int dstDirFd, const QString &dstFolder, const QByteArray &dstName, bool byCopy,
                      FolderState &folder, QString *finalTarget)
{
    if (isCancelled())
        return Outcome::Cancelled;
    const bool move = m_request.kind == FileOpKind::Move;
    Target t;
    t.name = dstName;
    if (!folder.fresh) {
        report(srcPath);
        t = settle(srcPath, st, dstDirFd, dstFolder, dstName);
        if (t.outcome != Outcome::Done) {
            if (t.outcome == Outcome::Skipped)
                itemDone(srcPath);
            return t.outcome;
        }
    }
    const QString target = finalTarget ? paths::join(dstFolder, decodeFileName(t.name)) : QString();
    if (finalTarget)
        *finalTarget = target;

    if (move && !byCopy) {
        if (t.merge)
            return moveInto(srcDirFd, name, srcPath, dstDirFd, dstFolder, t.name);
        const int r = t.replace ? m_sys.renameReplace(srcDirFd, name, dstDirFd, t.name)
                                : m_sys.renameNoReplace(srcDirFd, name, dstDirFd, t.name);
        if (r == 0) {
            itemDone(srcPath);
            return Outcome::Done;
        }
        if (r != -EXDEV)
            return fail(srcPath, r);
        // Another file system after all (a bind mount): copy it, counted now.
        count(srcDirFd, name, st, true);
        --m_progress.itemsTotal; // the item itself was counted already
    }

    if (S_ISDIR(st.mode))
        return copyFolder(srcDirFd, name, srcPath, st, dstDirFd, paths::join(dstFolder, decodeFileName(t.name)), t.name,
                          t.merge, move);

    if (S_ISREG(st.mode) && !t.replace && &folder != &m_top && st.size <= kSmallFile) {
        Task task;
        task.srcDirFd = srcDirFd;
        task.dstDirFd = dstDirFd;
        task.name = name;
        task.dstName = t.name;
        task.srcPath = srcPath;
        task.size = st.size;
        task.folder = &folder;
        dispatch(std::move(task));
        return Outcome::Pending;
    }
    Outcome o;
    if (S_ISREG(st.mode)) {
        const CopyOutcome c = copyRegularFile(
            m_sys, m_shared, m_buffer, srcDirFd, name, dstDirFd, t.name, t.replace, move,
            [this] { return isCancelled(); }, [&] { report(srcPath); });
        o = finishFile(c, srcPath);
    } else {
        o = copyLinkOrNode(srcDirFd, name, srcPath, st, dstDirFd, t.name, t.replace);
    }
    if (o == Outcome::Done && move) {
        queueRemoval(folder, srcDirFd, name, srcPath, S_ISREG(st.mode) ? st.size : 0, target);
        if (folder.batch.topLevel)
            m_queuedTopLevel = true;
    }
    return o;
}

Outcome Job::finishFile(const CopyOutcome &c, const QString &srcPath)
{
    if (c.outcome == Outcome::Done) {
        itemDone(srcPath);
        return Outcome::Done;
    }
    if (c.outcome == Outcome::Cancelled)
        return Outcome::Cancelled;
    return fail(srcPath, c.error, c.reason);
}

void Job::queueRemoval(FolderState &folder, int srcDirFd, const QByteArray &name, const QString &srcPath, qint64 size,
                       const QString &target)
{
    RemovalBatch &batch = folder.batch;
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

// ---------------------------------------------------------------- helper threads

void Job::dispatch(Task task)
{
    if (m_helpers.empty()) {
        for (int i = 0; i < kHelpers; ++i)
            m_helpers.emplace_back([this] { helperLoop(); });
    }
    while (m_inFlight >= kMaxInFlight)
        collect();
    {
        std::lock_guard lock(m_mutex);
        m_todo.push_back(std::move(task));
    }
    ++m_inFlight;
    m_work.notify_one();
}

// Takes in what the helpers finished (waiting for at least one), asking the
// questions their failures raise. Cancel and progress keep working meanwhile.
void Job::collect()
{
    std::deque<Task> done;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            if (m_finishedOne.wait_for(lock, std::chrono::milliseconds(100), [&] { return !m_finished.empty(); })) {
                done.swap(m_finished);
                break;
            }
        }
        isCancelled();
        report(m_progress.currentItem);
    }
    for (Task &t : done) {
        --m_inFlight;
        const Outcome o = finishFile(t.result, t.srcPath);
        FolderState &folder = *t.folder;
        folder.failed |= o == Outcome::Failed;
        if (o == Outcome::Done && m_request.kind == FileOpKind::Move && !t.remove)
            queueRemoval(folder, t.srcDirFd, t.name, t.srcPath, t.size, {});
    }
}

void Job::drain()
{
    while (m_inFlight > 0)
        collect();
}

void Job::helperLoop()
{
    std::unique_ptr<char[]> buffer;
    const bool move = m_request.kind == FileOpKind::Move;
    for (;;) {
        Task t;
        {
            std::unique_lock lock(m_mutex);
            m_work.wait(lock, [&] { return m_quit || !m_todo.empty(); });
            if (m_todo.empty())
                return;
            t = std::move(m_todo.front());
            m_todo.pop_front();
        }
        if (m_shared.stop) {
            t.result.outcome = Outcome::Cancelled;
        } else if (t.remove) {
            const int r = m_sys.removeAt(t.srcDirFd, t.name, false);
            if (r < 0)
                t.result = failed(r);
        } else {
            t.result = copyRegularFile(
                m_sys, m_shared, buffer, t.srcDirFd, t.name, t.dstDirFd, t.dstName, false, move,
                [this] { return m_shared.stop.load() || m_host.cancelled(); }, [] {});
        }
        {
            std::lock_guard lock(m_mutex);
            m_finished.push_back(std::move(t));
        }
        m_finishedOne.notify_one();
    }
}

void Job::stopHelpers()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_work.notify_all();
    for (std::thread &t : m_helpers)
        t.join();
    m_helpers.clear();
}

// Removes the sources whose copies have arrived, after one flush of the
// destination's file system. False when any source stays.
bool Job::flush(RemovalBatch &batch, int dstDirFd)
{
    if (batch.names.empty())
        return true;
    bool allGone = true;
    const int s = m_sys.syncFileSystem(dstDirFd);
    for (size_t i = 0; i < batch.names.size(); ++i) {
        const int r = s < 0 ? s : m_sys.removeAt(batch.srcDirFd, batch.names[i], false);
        if (r < 0) {
            allGone = false;
            // The copy is there and so is the source: nothing is lost.
            m_result.failed.append({batch.paths[i], QStringLiteral("元のファイルを削除できませんでした: ") + errorReason(r), -r});
        } else if (batch.topLevel) {
            m_result.done << batch.paths[i];
            m_result.targets << batch.targets[i];
        }
    }
    batch.names.clear();
    batch.paths.clear();
    batch.targets.clear();
    batch.bytes = 0;
    return allGone;
}

// A move of a folder into an existing folder of the same name, on one file
// system: each item is renamed in (asking about its own conflicts), and the
// emptied source folder goes.
Outcome Job::moveInto(int srcDirFd, const QByteArray &name, const QString &srcPath, int dstDirFd,
                      const QString &dstFolder, const QByteArray &dstName)
{
    Fd src(m_sys, m_sys.openAt(srcDirFd, name, kOpenFolder));
    if (!src.ok())
        return fail(srcPath, src.get());
    Fd dst(m_sys, m_sys.openAt(dstDirFd, dstName, kOpenFolder));
    if (!dst.ok())
        return fail(srcPath, dst.get());
    std::vector<FolderItem> items;
    if (const int r = m_sys.listFolder(src.get(), items); r < 0)
        return fail(srcPath, r);
    m_progress.itemsTotal += qint64(items.size());
    const QString innerFolder = paths::join(dstFolder, decodeFileName(dstName));
    FolderState folder;
    folder.dstDirFd = dst.get();
    transferChildren(src.get(), items, srcPath, dst.get(), innerFolder, false, folder);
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
    if (const int r = m_sys.removeAt(srcDirFd, name, true); r < 0)
        return fail(srcPath, r, QStringLiteral("元のフォルダーを削除できませんでした: ") + errorReason(r));
    return Outcome::Done;
}

Outcome Job::copyFolder(int srcDirFd, const QByteArray &name, const QString &srcPath, const FileStatus &st,
                        int dstDirFd, const QString &dstPath, const QByteArray &dstName, bool merge, bool move)
{
    Fd src(m_sys, m_sys.openAt(srcDirFd, name, kOpenFolder));
    if (!src.ok())
        return fail(srcPath, src.get());
    std::vector<FolderItem> items;
    if (const int r = m_sys.listFolder(src.get(), items); r < 0)
        return fail(srcPath, r);
    if (!merge) {
        // Owner-only while it fills, so a read-only source folder still takes its contents.
        if (const int r = m_sys.makeFolderAt(dstDirFd, dstName, S_IRWXU); r < 0)
            return fail(srcPath, r);
    }
    Fd dst(m_sys, m_sys.openAt(dstDirFd, dstName, kOpenFolder));
    if (!dst.ok())
        return fail(srcPath, dst.get());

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
    if (!move)
        return Outcome::Done;
    // A move leaves the source folder while anything it held stayed behind.
    if (skipped)
        return Outcome::Skipped;
    if (const int r = m_sys.removeAt(srcDirFd, name, true); r < 0)
        return fail(srcPath, r, QStringLiteral("元のフォルダーを削除できませんでした: ") + errorReason(r));
    return Outcome::Done;
}

// A symbolic link is copied as a link; a FIFO, socket or device node is made
// anew where the system permits.
Outcome Job::copyLinkOrNode(int srcDirFd, const QByteArray &name, const QString &srcPath, const FileStatus &st,
                            int dstDirFd, const QByteArray &dstName, bool replace)
{
    QByteArray temp;
    int r = -EEXIST;
    if (S_ISLNK(st.mode)) {
        QByteArray target;
        if (const int e = m_sys.readLinkAt(srcDirFd, name, target); e < 0)
            return fail(srcPath, e);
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
            return fail(srcPath, r, QStringLiteral("この種類の項目 (デバイスなど) を作成する権限がありません"));
    }
    if (r < 0)
        return fail(srcPath, r);
    const struct timespec times[2] = {st.accessed, st.modified};
    m_sys.setTimesAt(dstDirFd, temp, times);
    r = replace ? m_sys.renameReplace(dstDirFd, temp, dstDirFd, dstName)
                : m_sys.renameNoReplace(dstDirFd, temp, dstDirFd, dstName);
    if (r < 0) {
        m_sys.removeAt(dstDirFd, temp, false);
        return fail(srcPath, r);
    }
    itemDone(srcPath);
    return Outcome::Done;
}

// ---------------------------------------------------------------- delete

// Removes an entry and, for a real folder, all it holds; a symbolic link is
// removed itself, never what it points to.
Outcome Job::removeTree(int dirFd, const QByteArray &name, const QString &path, const FileStatus *known)
{
    if (isCancelled())
        return Outcome::Cancelled;
    bool folder;
    if (known) {
        folder = S_ISDIR(known->mode);
    } else {
        FileStatus st;
        if (const int r = m_sys.statAt(dirFd, name, st, false); r < 0)
            return fail(path, r);
        folder = S_ISDIR(st.mode);
    }
    if (folder) {
        Fd dir(m_sys, m_sys.openAt(dirFd, name, kOpenFolder));
        if (!dir.ok())
            return fail(path, dir.get());
        std::vector<FolderItem> items;
        if (const int r = m_sys.listFolder(dir.get(), items); r < 0)
            return fail(path, r);
        // The files of the folder go on the helper threads too: a removal
        // mostly waits for the disk, and two waits overlap.
        FolderState state;
        state.dstDirFd = dir.get();
        Outcome o = Outcome::Done;
        for (const FolderItem &item : items) {
            const QString childPath = paths::join(path, decodeFileName(item.name));
            if (item.type == DT_DIR || item.type == DT_UNKNOWN) {
                o = removeTree(dir.get(), item.name, childPath, nullptr);
            } else if (isCancelled()) {
                o = Outcome::Cancelled;
            } else {
                Task task;
                task.remove = true;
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
        drain();
        if (o == Outcome::Cancelled || m_cancelled)
            return Outcome::Cancelled;
        if (state.failed)
            return Outcome::Failed; // the failure inside has been reported
    }
    if (const int r = m_sys.removeAt(dirFd, name, folder); r < 0)
        return fail(path, r);
    itemDone(path);
    return Outcome::Done;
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
    for (const Source &s : m_sources) {
        if (isCancelled())
            break;
        if (s.statError < 0) {
            const Outcome o = fail(s.path, s.statError, missingSourceReason(s.statError));
            ++m_progress.itemsDone;
            if (o == Outcome::Cancelled)
                break;
            continue;
        }
        if (!parent || parentPath != s.parent) {
            if (parent)
                flush(batch, destFd);
            parent.emplace(m_sys, openParent(s.parent));
            parentPath = s.parent;
        }
        if (!parent->ok()) {
            if (fail(s.path, parent->get()) == Outcome::Cancelled)
                break;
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

void Job::runDelete()
{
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
    for (const Source &s : m_sources) {
        if (isCancelled())
            return;
        if (s.statError < 0) {
            if (fail(s.path, s.statError) == Outcome::Cancelled)
                return;
            continue;
        }
        if (removeSource(s) == Outcome::Cancelled)
            return;
    }
}

// Hands each item of a folder on; a copy names a child that vanished meanwhile.
void Job::transferChildren(int srcFd, const std::vector<FolderItem> &items, const QString &srcPath, int dstFd,
                           const QString &dstFolder, bool byCopy, FolderState &folder)
{
    for (const FolderItem &item : items) {
        const QString childPath = paths::join(srcPath, decodeFileName(item.name));
        FileStatus st;
        Outcome o;
        if (const int r = m_sys.statAt(srcFd, item.name, st, false); r < 0)
            o = fail(childPath, r, byCopy ? missingSourceReason(r) : QString());
        else
            o = transfer(srcFd, item.name, childPath, st, dstFd, dstFolder, item.name, byCopy, folder, nullptr);
        folder.failed |= o == Outcome::Failed;
        folder.skipped |= o == Outcome::Skipped;
        if (o == Outcome::Cancelled)
            break;
    }
}

// Removes one source for good; it counts as done only when nothing in it failed.
Outcome Job::removeSource(const Source &s)
{
    Fd parent(m_sys, openParent(s.parent));
    const int failuresBefore = int(m_result.failed.size());
    const Outcome o = parent.ok() ? removeTree(parent.get(), s.name, s.path, &s.status) : fail(s.path, parent.get());
    if (o == Outcome::Done && int(m_result.failed.size()) == failuresBefore)
        m_result.done << s.path;
    return o;
}

void Job::runTrash()
{
    m_progress.itemsTotal = qint64(m_sources.size());
    m_progress.phase = FileOpProgress::Working;
    report({});
    for (const Source &s : m_sources) {
        if (isCancelled())
            return;
        report(s.path);
        if (s.statError < 0) {
            if (fail(s.path, s.statError, missingSourceReason(s.statError))
                == Outcome::Cancelled)
                return;
            ++m_progress.itemsDone;
            continue;
        }
        QString reason, trashedAs;
        const int r = m_sys.moveToTrash(s.path, reason, trashedAs);
        if (r == 0) {
            m_result.done << s.path;
            m_result.trashedTo << trashedAs;
            itemDone(s.path);
            continue;
        }
        // Never deleted for good without an answer that says so.
        FileOpAnswer::Choice choice = FileOpAnswer::Skip;
        if (m_trashForAll) {
            choice = *m_trashForAll;
        } else if (!m_request.noErrorUi) {
            FileOpQuestion q;
            q.kind = FileOpQuestion::CannotTrash;
            q.path = s.path;
            q.reason = reason.isEmpty() ? errorReason(r) : reason;
            const FileOpAnswer a = ask(q);
            choice = a.choice;
            if (a.forAll && choice != FileOpAnswer::Cancel)
                m_trashForAll = choice;
        }
        if (choice == FileOpAnswer::Cancel)
            return;
        if (choice != FileOpAnswer::Delete) {
            m_result.skipped << s.path;
            itemDone(s.path);
            continue;
        }
        const qsizetype doneBefore = m_result.done.size();
        const Outcome removed = removeSource(s);
        if (m_result.done.size() > doneBefore)
            m_result.trashedTo << QString(); // gone for good, as the answer said
        if (removed == Outcome::Cancelled)
            return;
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
        m_destPath = m_request.destination;
        while (m_destPath.size() > 1 && m_destPath.endsWith(u'/'))
            m_destPath.chop(1);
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

} // namespace

FileOpResult runFileOperation(const FileOpRequest &request, FileOpHost &host, FileOpsSystem &sys)
{
    Job job(request, host, sys);
    return job.run();
}

int renameNoReplace(const QString &oldPath, const QString &newPath, FileOpsSystem &sys)
{
    if (newPath.endsWith(u'/'))
        return -EINVAL; // no name was given
    const auto [oldParent, oldName] = splitPath(oldPath);
    const auto [newParent, newName] = splitPath(newPath);
    if (oldName.isEmpty() || newName.isEmpty() || newName == u"." || newName == u"..")
        return -EINVAL;
    Fd from(sys, sys.openAt(AT_FDCWD, encodeFileName(oldParent), O_RDONLY | O_DIRECTORY));
    if (!from.ok())
        return from.get();
    Fd to(sys, sys.openAt(AT_FDCWD, encodeFileName(newParent), O_RDONLY | O_DIRECTORY));
    if (!to.ok())
        return to.get();
    return sys.renameNoReplace(from.get(), encodeFileName(oldName), to.get(), encodeFileName(newName));
}

int makeFolders(const QString &path, FileOpsSystem &sys)
{
    const QByteArray native = encodeFileName(path);
    if (!native.startsWith('/'))
        return -EINVAL;
    Fd cur(sys, sys.openAt(AT_FDCWD, "/", O_RDONLY | O_DIRECTORY));
    const QList<QByteArray> parts = native.split('/');
    for (const QByteArray &part : parts) {
        if (!cur.ok())
            return cur.get();
        if (part.isEmpty() || part == ".")
            continue;
        int r = part == ".." ? 0 : sys.makeFolderAt(cur.get(), part, 0777);
        if (r < 0 && r != -EEXIST)
            return r;
        Fd next(sys, sys.openAt(cur.get(), part, O_RDONLY | O_DIRECTORY));
        if (!next.ok())
            return next.get() == -ENOTDIR ? -EEXIST : next.get();
        cur = std::move(next);
    }
    return 0;
}

int replaceFileContents(int dirFd, const QByteArray &name, const QByteArray &bytes, mode_t newMode,
                        FileOpsSystem &sys)
{
    FileStatus old;
    const int found = sys.statAt(dirFd, name, old, false);
    if (found == 0 && !S_ISREG(old.mode))
        return -EPERM; // a link or anything else in its place is left as it is
    if (found < 0 && found != -ENOENT)
        return found;
    const mode_t mode = found == 0 ? (old.mode & 07777) : newMode;
    const QByteArray temp = tempName(name);
    Fd out(sys, sys.openAt(dirFd, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode));
    if (!out.ok())
        return out.get();
    int r = 0;
    for (qsizetype done = 0; done < bytes.size() && r == 0;) {
        const qint64 n = sys.write(out.get(), bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0)
            r = int(n);
        else if (n == 0)
            r = -EIO;
        else
            done += qsizetype(n);
    }
    if (r == 0)
        r = sys.changeMode(out.get(), mode); // the umask took bits the old file had
    if (r == 0)
        r = sys.fsync(out.get());
    const int closed = out.reset();
    if (r == 0)
        r = closed;
    if (r == 0)
        r = sys.renameReplace(dirFd, temp, dirFd, name);
    if (r < 0)
        sys.removeAt(dirFd, temp, false);
    return r;
}

QString copyName(const QString &name, int n, bool folder)
{
    const qsizetype stem = stemLength(name, folder);
    const QString suffix = n <= 1 ? QStringLiteral(" - コピー") : QStringLiteral(" - コピー (%1)").arg(n);
    return name.left(stem) + suffix + name.mid(stem);
}

QString keepBothName(const QString &name, int n, bool folder)
{
    const qsizetype stem = stemLength(name, folder);
    return name.left(stem) + QStringLiteral(" (%1)").arg(qMax(n, 2)) + name.mid(stem);
}

QString errorReason(int error)
{
    switch (error < 0 ? -error : error) {
    case 0: return QStringLiteral("不明なエラーです");
    case EACCES:
    case EPERM: return QStringLiteral("アクセスが拒否されました");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("ディスクの空き容量が不足しています");
    case ENAMETOOLONG: return QStringLiteral("名前が長すぎます");
    case ENOENT: return QStringLiteral("ファイルまたはフォルダーが見つかりません");
    case EEXIST: return QStringLiteral("同じ名前の項目が既にあります");
    case EROFS: return QStringLiteral("読み取り専用のドライブです");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("ファイルは使用中です");
    case EIO: return QStringLiteral("デバイスの入出力エラーです");
    case ENODEV:
    case ENXIO: return QStringLiteral("デバイスが見つかりません");
    case ENOTEMPTY: return QStringLiteral("フォルダーが空ではありません");
    case ENOTDIR: return QStringLiteral("フォルダーではありません");
    case EISDIR: return QStringLiteral("フォルダーです");
    case EXDEV: return QStringLiteral("別のドライブへは名前の変更で移動できません");
    case ELOOP: return QStringLiteral("シンボリックリンクの階層が深すぎます");
    case EFBIG: return QStringLiteral("ファイルが大きすぎます");
    case EMFILE:
    case ENFILE: return QStringLiteral("開いているファイルが多すぎます");
    case EINVAL: return QStringLiteral("名前または操作が無効です");
    case EILSEQ: return QStringLiteral("名前に使えない文字が含まれています");
    case ENOMEM: return QStringLiteral("メモリが不足しています");
    case EOPNOTSUPP: return QStringLiteral("このファイルシステムではできない操作です");
    default: return QStringLiteral("システムエラー %1 が発生しました").arg(error < 0 ? -error : error);
    }
}

} // namespace zelk
