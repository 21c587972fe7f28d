#pragma once

// The jobs behind runFileOperation: the policy of copy, move, delete and
// trash (what to ask, what to skip, what to report). What every job shares
// (progress, cancel, questions, the sources, the helper threads) is the base
// Job, in FileJob.cpp and FileJobThreads.cpp; a TransferJob copies and moves
// (FileTransfer.cpp), a RemovalJob deletes and trashes (FileRemoval.cpp).

#include "core/fileops/FileCopy.h"
#include "core/fileops/FileOperation.h"

#include "core/platform/FileOpsSystem.h"
#include "core/platform/LocalTime.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>

namespace zelk::engine {

constexpr int kBatchItems = 256; // a move flushes and removes its sources in batches
constexpr qint64 kBatchBytes = qint64(64) << 20;
constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;

inline bool sameEntry(const platform::FileStatus &a, const platform::FileStatus &b)
{
    return a.device == b.device && a.inode == b.inode;
}

// "/a/b/" -> ("/a", "b"); the root has no name.
inline std::pair<QString, QString> splitPath(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return {QStringLiteral("."), path};
    return {slash == 0 ? QStringLiteral("/") : path.left(slash), path.mid(slash + 1)};
}

inline double dateOf(const platform::FileStatus &st)
{
    return platform::fileTimeToDate(st.modified.tv_sec, st.modified.tv_nsec);
}

// Sources of a move that have arrived, waiting for their removal: the copies
// are flushed to the disk once for the whole batch before any source goes.
struct RemovalBatch
{
    int srcDirFd = -1;
    std::vector<QByteArray> names;
    std::vector<QString> paths;
    std::vector<QString> targets; // for the sources of the request itself; empty for nested items
    qint64 bytes = 0;
    bool topLevel = false; // holds sources of the request, reported as done once removed
};

// One folder being filled: what happened to its items so far, and the
// sources of a move waiting for their removal.
struct FolderState
{
    int dstDirFd = -1;
    bool fresh = false; // made by this job: nothing in it can clash
    bool failed = false;
    bool skipped = false;
    RemovalBatch batch;
};

// A small file handed to a helper thread: copied for a transfer, removed for
// a permanent delete.
struct Task
{
    int srcDirFd = -1;
    int dstDirFd = -1;
    QByteArray name;
    QByteArray dstName;
    QString srcPath;
    QString dstFolder;
    bool replace = false;
    qint64 size = 0;
    FolderState *folder = nullptr;
    CopyOutcome result;
};

constexpr qint64 kSmallFile = qint64(1) << 20; // up to this size a file may go to a helper
constexpr int kHelpers = 2;
constexpr int kMaxInFlight = 64;

// What every job shares: the request, the host it reports to and asks, the
// sources as found, the totals, the answers given "for all" to errors, and
// the helper threads that take small files off the job's own thread.
class Job
{
public:
    Job(const FileOpRequest &request, FileOpHost &host, platform::FileOpsSystem &sys)
        : m_request(request), m_host(host), m_sys(sys)
    {}
    // A job that used helpers stops them in its own destructor, before its
    // own part goes: the helpers run its tasks.
    virtual ~Job() { stopHelpers(); }
    Job(const Job &) = delete;
    Job &operator=(const Job &) = delete;

    virtual FileOpResult run() = 0;

protected:
    struct Source
    {
        QString path; // without a trailing "/"
        QString parent;
        QByteArray name;
        QByteArray targetName; // its name in the destination
        platform::FileStatus status;
        int statError = 0;
    };

    // One failed step of an item, as fail() reports it.
    struct Failure
    {
        QString item;  // the source item being worked on
        int error = 0; // -errno, 0 when not from the system
        Side side = Side::Neither;
        Why why = Why::Error;
        QString reason; // a text of our own in place of the error's
        // The folder at fault: the destination folder for Side::Destination;
        // for Side::Source the source's folder when it refused to let the
        // item go (empty: the item itself could not be read).
        QString folder;
    };

    // -- preparation --
    void prepareSources();
    int statSource(Source &s);
    int openParent(const QString &parent);
    void count(int dirFd, const QByteArray &name, const platform::FileStatus &st, bool withBytes);

    // -- helper threads for small files --
    // Runs a task; on a helper, and again on the job's thread for a Retry.
    virtual CopyOutcome runTask(const Task &t, std::unique_ptr<char[]> &buffer,
                                const std::function<bool()> &stopped) = 0;
    // On the job's thread: what became of a task, asking about a failure.
    virtual Outcome finishTask(const Task &t) = 0;
    // On the job's thread, once a task is done for good.
    virtual void taskDone(Task &) {}
    // A task's outcome as every job reports it: done, or a failure asked about.
    Outcome taskOutcome(const CopyOutcome &c, const Task &task);
    void dispatch(Task task);
    void collect();
    void drain();
    void helperLoop();
    void stopHelpers();

    // -- talking --
    // Records the failure and asks Retry / Skip / Skip all / Cancel, unless
    // the request wants no questions about errors. Failed, Retry or Cancelled.
    Outcome fail(const Failure &f);
    Outcome fail(const QString &path, int error, const QString &reason = {})
    {
        return fail(Failure{path, error, Side::Neither, Why::Error, reason, {}});
    }
    // The message of a failure and the path at fault; a failure on neither
    // side says the system's reason (or ours) alone.
    virtual QString message(const Failure &f, QString &faultyPath) const;
    // Runs a step again for as long as its failure is answered with Retry.
    template<class Step>
    Outcome retrying(Step step)
    {
        for (;;) {
            const Outcome o = step();
            if (o != Outcome::Retry)
                return o;
        }
    }
    bool isCancelled();
    FileOpAnswer ask(const FileOpQuestion &q);
    void report(const QString &current);
    void itemDone(const QString &current);
    // The end of a job that ran: whether it was cancelled, the last progress.
    FileOpResult finish();

    const FileOpRequest &m_request;
    FileOpHost &m_host;
    platform::FileOpsSystem &m_sys;
    FileOpResult m_result;
    FileOpProgress m_progress;
    std::vector<Source> m_sources;
    bool m_cancelled = false;
    bool m_skipAllErrors = false;
    Shared m_shared;
    std::unique_ptr<char[]> m_buffer;

private:
    std::mutex m_mutex;
    std::condition_variable m_work, m_finishedOne;
    std::deque<Task> m_todo, m_finished;
    std::vector<std::thread> m_helpers;
    int m_inFlight = 0;
    bool m_quit = false;
};

// Copy and move: into the destination folder, asking about conflicts; a
// move on one file system renames, across file systems it copies and
// removes each source once its copy is on the disk.
class TransferJob final : public Job
{
public:
    TransferJob(const FileOpRequest &request, FileOpHost &host, platform::FileOpsSystem &sys) : Job(request, host, sys)
    {
        m_top.batch.topLevel = true;
    }
    ~TransferJob() override { stopHelpers(); }

    FileOpResult run() override;

private:
    // Where an item goes once its conflict is settled.
    struct Target
    {
        Outcome outcome = Outcome::Done; // Done = go on
        QByteArray name;
        bool replace = false; // a file replaces the existing one
        bool merge = false;   // a folder goes into the existing folder
    };

    bool refuseIntoItself(int destFd);
    void runCopyMove(int destFd);
    void transferChildren(int srcFd, const std::vector<platform::FolderItem> &items, const QString &srcPath, int dstFd,
                          const QString &dstFolder, bool byCopy, FolderState &folder);

    Outcome transfer(int srcDirFd, const QByteArray &name, const QString &srcPath, const platform::FileStatus &st,
                     int dstDirFd, const QString &dstFolder, const QByteArray &dstName, bool byCopy,
                     FolderState &folder, QString *finalTarget);
    Outcome transferSettled(int srcDirFd, const QByteArray &name, const QString &srcPath,
                            const platform::FileStatus &st, int dstDirFd, const QString &dstFolder, const Target &t,
                            bool byCopy, FolderState &folder, const QString &target);
    Outcome renameInto(int srcDirFd, const QByteArray &name, const QString &srcPath, int dstDirFd,
                       const QString &dstFolder, const Target &t);
    void queueRemoval(FolderState &folder, int srcDirFd, const QByteArray &name, const QString &srcPath, qint64 size,
                      const QString &target);
    Outcome finishFile(const CopyOutcome &c, const Task &task);
    CopyOutcome copyFile(const Task &task, std::unique_ptr<char[]> &buffer, const std::function<bool()> &stopped,
                         const std::function<void()> &chunkDone);
    void noteDisplaced(const Displacement &d, const QString &dstFolder, const QByteArray &dstName);

    CopyOutcome runTask(const Task &t, std::unique_ptr<char[]> &buffer, const std::function<bool()> &stopped) override;
    Outcome finishTask(const Task &t) override { return finishFile(t.result, t); }
    void taskDone(Task &t) override;

    Target settle(const QString &srcPath, const platform::FileStatus &st, int dstDirFd, const QString &dstFolder,
                  const QByteArray &name);
    Outcome copyFolder(int srcDirFd, const QByteArray &name, const QString &srcPath, const platform::FileStatus &st,
                       int dstDirFd, const QString &dstPath, const QByteArray &dstName, bool merge, bool move);
    Outcome moveInto(int srcDirFd, const QByteArray &name, const QString &srcPath, int dstDirFd,
                     const QString &dstFolder, const QByteArray &dstName);
    Outcome copyLinkOrNode(int srcDirFd, const QByteArray &name, const QString &srcPath, const platform::FileStatus &st,
                           int dstDirFd, const QString &dstFolder, const QByteArray &dstName, bool replace);
    bool flush(RemovalBatch &batch, int dstDirFd);

    Outcome failSource(const QString &item, int error, Why why = Why::Error)
    {
        return fail(Failure{item, error, Side::Source, why, {}, {}});
    }
    Outcome failDestination(const QString &item, const QString &folder, int error, const QString &reason = {})
    {
        return fail(Failure{item, error, Side::Destination, Why::Error, reason, folder});
    }
    // Says which side failed, in the words of a copy or of a move.
    QString message(const Failure &f, QString &faultyPath) const override;
    QByteArray freeName(int dirFd, const QByteArray &name, bool folder, bool copyNames);

    std::optional<FileOpAnswer::Choice> m_conflictForAll;
    FolderState m_top;
    dev_t m_destDevice = 0;
    platform::FileStatus m_dest;
    QString m_destPath;
    bool m_queuedTopLevel = false;
};

// Delete and trash: a permanent delete removes each source whole (the files
// of a folder on the helpers); the trash takes each source as it is and asks
// before anything goes for good instead.
class RemovalJob final : public Job
{
public:
    using Job::Job;
    ~RemovalJob() override { stopHelpers(); }

    FileOpResult run() override;

private:
    void runDelete();
    void runTrash();
    Outcome trashOne(Source &s);
    Outcome removeSource(const Source &s);
    Outcome removeTree(int dirFd, const QByteArray &name, const QString &path, const platform::FileStatus *known);

    CopyOutcome runTask(const Task &t, std::unique_ptr<char[]> &buffer, const std::function<bool()> &stopped) override;
    Outcome finishTask(const Task &t) override { return taskOutcome(t.result, t); }

    std::optional<FileOpAnswer::Choice> m_trashForAll;
};

} // namespace zelk::engine
