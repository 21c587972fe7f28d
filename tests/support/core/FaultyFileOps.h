/*
 * Lets a test run file operations on the real file system while chosen calls fail, hang, run
 * slowly or meet a full disk, and answers the operation's questions from a script. Calls with a
 * kind of their own first pass through enter(), which counts them, holds them at a gate and gives
 * a negative error or 0; only a 0 lets the call go on. Calls on a descriptor look up their name in
 * a table filled when files are opened. One mutex guards the rules, the table and the space left,
 * so a test can change them during a job. ScriptedHost records progress and questions.
 */
#pragma once

#include "core/fileops/FileOperation.h"
#include "core/platform/FileNames.h"
#include "core/platform/FileOpsSystem.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace zelk::test {

// The real file-operation calls, with faults a test injects: a call that
// fails with a chosen error for a chosen name, a disk that fills up after so
// many bytes, a call that hangs until the test releases it. Names are matched
// on the last component a call is given ("name*" matches every name that
// starts with "name"); calls on a descriptor match the name it was opened
// with, and an unnamed file (TempFile) is known by its folder's name.
class FaultyFileOps final : public platform::FileOpsSystem
{
public:
    // The kinds of call a rule can be set for. Calls that do the same by descriptor and by name
    // share a kind: Stat covers stat() and statAt(), SetTimes covers three methods, and Trash
    // covers the way back too. CallKinds must stay last, since its value is the size of m_calls.
    enum Call {
        Open,
        Stat,
        List,
        Clone,
        CopyRange,
        Read,
        Write,
        Fsync,
        SyncFs,
        MakeFolder,
        Symlink,
        ReadLink,
        MakeNode,
        ChangeMode,
        SetTimes,
        RenameNoReplace,
        RenameReplace,
        Remove,
        Trash,
        Seek,
        Truncate,
        ChangeOwner,
        Access,
        TempFile,
        Link,
        CallKinds
    };

    // `call` on `name` (any name when empty) fails with -error; `times` > 0
    // fails only that many calls, then lets them through.
    void failOn(Call call, const QByteArray &name, int error, int times = 0)
    {
        std::lock_guard lock(m_mutex);
        // Faults are tried in the order they were added, and the first match decides.
        // failOn(Write, "a*", EIO, 2) makes two writes to names starting with "a" give -EIO; the
        // third goes through.
        m_faults.push_back({call, name, error, times});
    }
    // Writes beyond this many bytes in total (write and copy_file_range)
    // fail with ENOSPC, after a short write up to the limit.
    void fullAfter(qint64 bytes)
    {
        std::lock_guard lock(m_mutex);
        // With 100 bytes left, a write of 64 leaves 36, the next write of 64 is cut to 36, and the
        // one after that fails.
        m_spaceLeft = bytes;
    }
    // `call` on `name` waits until release(); the first `after` such calls
    // pass (to hold a copy in its middle).
    void blockOn(Call call, const QByteArray &name, int after = 0)
    {
        std::lock_guard lock(m_mutex);
        // With `after` 2 the count goes from 2 to 1 to 0 while two calls pass, and the third one
        // waits.
        m_gates.push_back({call, name, 0, after});
    }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            // Opens every gate for good, also for calls still to come; faults, pauses and the
            // space limit stay as they are.
            m_gates.clear();
        }
        // All must be woken: several held calls and a thread in waitUntilBlocked() can wait on
        // this one condition.
        m_changed.notify_all();
    }
    // `call` on `name` takes this long, as on a slow device.
    void slowDown(Call call, const QByteArray &name, std::chrono::microseconds pause)
    {
        std::lock_guard lock(m_mutex);
        // If several pauses match a call, enter() uses the last one added, unlike faults, where
        // the first one wins.
        m_slow.push_back({call, name, int(pause.count()), 0});
    }
    // Waits (for at most the timeout) until a call sits at a gate.
    bool waitUntilBlocked(std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        std::unique_lock lock(m_mutex);
        // The condition is tested before the wait, so a call that is already held counts at once.
        // False means that the time ran out.
        return m_changed.wait_for(lock, timeout, [&] { return m_waiting > 0; });
    }
    // Counts attempts, so a call that was made to fail or is still held at a gate is included.
    int calls(Call call) const { return m_calls[call].load(); }
    // Trash stands in for the desktop's trash when set (and restore for the
    // way back): the path goes to the given folder, or the call fails with
    // the given error.
    std::function<int(const QString &path, QString &reason, QString &trashedAs)> trash;
    // Both hooks are read without the lock, so set them before the job starts. A fault on Trash
    // comes first, and then the hook is not called.
    std::function<int(const QString &trashedAs, const QString &destination)> restore;

    int openAt(int dirFd, const QByteArray &name, int flags, mode_t mode) override
    {
        if (const int e = enter(Open, name))
            return e;
        const int fd = real().openAt(dirFd, name, flags, mode);
        if (fd >= 0) {
            std::lock_guard lock(m_mutex);
            // Later calls bring only the descriptor, so its name is kept here for nameOf(). A
            // failed open leaves no entry.
            m_fdNames[fd] = lastPart(name);
        }
        return fd;
    }
    int close(int fd) override
    {
        {
            std::lock_guard lock(m_mutex);
            // The name must go before the real close: once the number is free, another thread's
            // open can receive it, and a later erase would drop the new file's name.
            m_fdNames.erase(fd);
        }
        return real().close(fd);
    }
    int statAt(int dirFd, const QByteArray &name, platform::FileStatus &st, bool follow) override
    {
        if (const int e = enter(Stat, name))
            return e;
        return real().statAt(dirFd, name, st, follow);
    }
    int stat(int fd, platform::FileStatus &st) override
    {
        if (const int e = enter(Stat, nameOf(fd)))
            return e;
        return real().stat(fd, st);
    }
    int listFolder(int dirFd, std::vector<platform::FolderItem> &items) override
    {
        if (const int e = enter(List, nameOf(dirFd)))
            return e;
        return real().listFolder(dirFd, items);
    }
    int cloneFile(int srcFd, int dstFd) override
    {
        // Matched by the source's name, and not charged to the limit of fullAfter().
        if (const int e = enter(Clone, nameOf(srcFd)))
            return e;
        return real().cloneFile(srcFd, dstFd);
    }
    qint64 copyFileRange(int srcFd, int dstFd, size_t length) override
    {
        // The source's name decides here, while write() is matched by the descriptor it writes to.
        if (const int e = enter(CopyRange, nameOf(srcFd)))
            return e;
        // The space is taken before the call, so two threads cannot both count on the same bytes.
        const qint64 allowed = allow(qint64(length));
        if (allowed == 0)
            return -ENOSPC;
        const qint64 n = real().copyFileRange(srcFd, dstFd, size_t(allowed));
        // If 36 bytes were allowed and 20 were copied, 16 go back; after an error all 36 do.
        refund(qint64(allowed), n);
        return n;
    }
    qint64 read(int fd, void *buffer, size_t length) override
    {
        if (const int e = enter(Read, nameOf(fd)))
            return e;
        return real().read(fd, buffer, length);
    }
    qint64 write(int fd, const void *buffer, size_t length) override
    {
        if (const int e = enter(Write, nameOf(fd)))
            return e;
        // A request larger than the space left is cut to it, so the caller first sees a short
        // write and gets -ENOSPC only on its next try.
        const qint64 allowed = allow(qint64(length));
        if (allowed == 0)
            return -ENOSPC;
        const qint64 n = real().write(fd, buffer, size_t(allowed));
        refund(allowed, n);
        return n;
    }
    int fsync(int fd) override
    {
        if (const int e = enter(Fsync, nameOf(fd)))
            return e;
        return real().fsync(fd);
    }
    qint64 seek(int fd, qint64 offset, int whence) override
    {
        if (const int e = enter(Seek, nameOf(fd)))
            return e;
        return real().seek(fd, offset, whence);
    }
    int truncate(int fd, qint64 size) override
    {
        if (const int e = enter(Truncate, nameOf(fd)))
            return e;
        return real().truncate(fd, size);
    }
    int syncFileSystem(int fd) override
    {
        if (const int e = enter(SyncFs, nameOf(fd)))
            return e;
        return real().syncFileSystem(fd);
    }
    int makeFolderAt(int dirFd, const QByteArray &name, mode_t mode) override
    {
        if (const int e = enter(MakeFolder, name))
            return e;
        return real().makeFolderAt(dirFd, name, mode);
    }
    int symlinkAt(const QByteArray &target, int dirFd, const QByteArray &name) override
    {
        // The name of the link itself is matched, not its target.
        if (const int e = enter(Symlink, name))
            return e;
        return real().symlinkAt(target, dirFd, name);
    }
    int readLinkAt(int dirFd, const QByteArray &name, QByteArray &target) override
    {
        if (const int e = enter(ReadLink, name))
            return e;
        return real().readLinkAt(dirFd, name, target);
    }
    int makeNodeAt(int dirFd, const QByteArray &name, mode_t mode, dev_t device) override
    {
        if (const int e = enter(MakeNode, name))
            return e;
        return real().makeNodeAt(dirFd, name, mode, device);
    }
    int changeMode(int fd, mode_t mode) override
    {
        if (const int e = enter(ChangeMode, nameOf(fd)))
            return e;
        return real().changeMode(fd, mode);
    }
    int changeOwner(int fd, uid_t owner, gid_t group) override
    {
        if (const int e = enter(ChangeOwner, nameOf(fd)))
            return e;
        return real().changeOwner(fd, owner, group);
    }
    int changeModeAt(int dirFd, const QByteArray &name, mode_t mode) override
    {
        if (const int e = enter(ChangeMode, name))
            return e;
        return real().changeModeAt(dirFd, name, mode);
    }
    int setTimes(int fd, const struct timespec times[2]) override
    {
        if (const int e = enter(SetTimes, nameOf(fd)))
            return e;
        return real().setTimes(fd, times);
    }
    int setTimesAt(int dirFd, const QByteArray &name, const struct timespec times[2]) override
    {
        if (const int e = enter(SetTimes, name))
            return e;
        return real().setTimesAt(dirFd, name, times);
    }
    int setTimesOfTarget(int dirFd, const QByteArray &name, const struct timespec times[2]) override
    {
        if (const int e = enter(SetTimes, name))
            return e;
        return real().setTimesOfTarget(dirFd, name, times);
    }
    int renameNoReplace(int oldDirFd, const QByteArray &oldName, int newDirFd, const QByteArray &newName) override
    {
        // Only the old name is matched; a rule for the new name does not catch a rename.
        if (const int e = enter(RenameNoReplace, oldName))
            return e;
        return real().renameNoReplace(oldDirFd, oldName, newDirFd, newName);
    }
    int renameReplace(int oldDirFd, const QByteArray &oldName, int newDirFd, const QByteArray &newName) override
    {
        if (const int e = enter(RenameReplace, oldName))
            return e;
        return real().renameReplace(oldDirFd, oldName, newDirFd, newName);
    }
    int removeAt(int dirFd, const QByteArray &name, bool folder) override
    {
        if (const int e = enter(Remove, name))
            return e;
        return real().removeAt(dirFd, name, folder);
    }
    int checkAccess(int dirFd, const QByteArray &name, int mode) override
    {
        // "." means the open folder itself, so the name of its descriptor is used; a rule for that
        // folder's name would not match "." otherwise.
        if (const int e = enter(Access, name == "." ? nameOf(dirFd) : name))
            return e;
        return real().checkAccess(dirFd, name, mode);
    }
    int openTempFile(int dirFd, mode_t mode) override
    {
        const QByteArray folder = nameOf(dirFd);
        if (const int e = enter(TempFile, folder))
            return e;
        const int fd = real().openTempFile(dirFd, mode);
        if (fd >= 0) {
            std::lock_guard lock(m_mutex);
            // A write or fsync on this descriptor is therefore matched by the folder's name, too.
            m_fdNames[fd] = folder;
        }
        return fd;
    }
    int linkTempFile(int fd, int dirFd, const QByteArray &name) override
    {
        // The new name is matched here, but the descriptor keeps the folder's name in the table
        // even after the link is made.
        if (const int e = enter(Link, name))
            return e;
        return real().linkTempFile(fd, dirFd, name);
    }
    int moveToTrash(const QString &path, QString &reason, QString &trashedAs) override
    {
        if (const int e =
                enter(Trash, platform::encodeFileName(path).mid(platform::encodeFileName(path).lastIndexOf('/') + 1)))
            return e;
        return trash ? trash(path, reason, trashedAs) : real().moveToTrash(path, reason, trashedAs);
    }
    int restoreFromTrash(const QString &trashedAs, const QString &destination) override
    {
        // The last part of `trashedAs` is matched, not that of the destination.
        if (const int e = enter(
                Trash,
                platform::encodeFileName(trashedAs).mid(platform::encodeFileName(trashedAs).lastIndexOf('/') + 1)))
            return e;
        return restore ? restore(trashedAs, destination) : real().restoreFromTrash(trashedAs, destination);
    }

private:
    // One rule in any of the three lists; what `error` and `count` mean depends on the list it is
    // in.
    struct Fault
    {
        Call call;
        QByteArray name;
        int error;
        int count; // faults: how many more calls fail (0: all); gates: how many more pass
    };

    static bool matches(const Fault &f, Call call, const QByteArray &name)
    {
        if (f.call != call)
            return false;
        if (f.name.isEmpty() || f.name == name)
            return true;
        // "part*" loses its star and then matches "part" itself as well as "part-1".
        return f.name.endsWith('*') && name.startsWith(f.name.chopped(1));
    }

    static platform::FileOpsSystem &real() { return *platform::systemFileOps(); }
    static QByteArray lastPart(const QByteArray &name) { return name.mid(name.lastIndexOf('/') + 1); }

    QByteArray nameOf(int fd)
    {
        // The mutex is not recursive, so this must not be called with it held; callers get the
        // name before enter() takes the lock.
        std::lock_guard lock(m_mutex);
        const auto it = m_fdNames.find(fd);
        // A descriptor that is not in the table has an empty name, which a rule for a specific
        // name does not match.
        return it == m_fdNames.end() ? QByteArray() : it->second;
    }

    // Counts the call, waits at its gate, and gives the injected error or 0.
    int enter(Call call, const QByteArray &fullName)
    {
        // Counted before any wait, so calls() already shows a call that is being held.
        ++m_calls[call];
        const QByteArray name = lastPart(fullName);
        std::unique_lock lock(m_mutex);
        bool passed = false;
        for (Fault &g : m_gates) {
            if (matches(g, call, name) && g.count > 0) {
                --g.count;
                // This call may have just brought the count from 1 to 0, and gated() would then
                // hold it. The flag lets it pass, so that only the next call waits.
                passed = true;
                break;
            }
        }
        // Searches the list afresh each time, because blockOn() and release() can change it while
        // a call waits.
        auto gated = [&] {
            for (const Fault &g : m_gates)
                if (matches(g, call, name) && g.count == 0)
                    return true;
            return false;
        };
        if (!passed && gated()) {
            // Raised and announced before the wait, which is what wakes waitUntilBlocked().
            ++m_waiting;
            m_changed.notify_all();
            // The wait gives up the mutex, so other calls, and release() itself, can go on
            // meanwhile.
            m_changed.wait(lock, [&] { return !gated(); });
            --m_waiting;
        }
        int pause = 0;
        for (const Fault &f : m_slow)
            if (matches(f, call, name))
                pause = f.error;
        // Faults are looked up after the gate, so a test can hold a call, add a fault and release
        // the call into it.
        for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
            if (matches(*it, call, name)) {
                // Copied first, since erasing the entry below makes the iterator invalid.
                const int error = it->error;
                // A count of 2 goes to 1, then to 0, and the fault is removed with its second
                // failure. A count of 0 from the start is never lowered, so that fault stays.
                if (it->count > 0 && --it->count == 0)
                    m_faults.erase(it);
                return -error;
            }
        }
        if (pause) {
            // Sleeping with the lock held would stop the calls of all other threads as well. A
            // call that fails has already returned and is not slowed.
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::microseconds(pause));
        }
        return 0;
    }

    qint64 allow(qint64 wanted)
    {
        std::lock_guard lock(m_mutex);
        // A negative value means that no limit was set, and then nothing is counted.
        if (m_spaceLeft < 0)
            return wanted;
        const qint64 n = qMin(wanted, m_spaceLeft);
        m_spaceLeft -= n;
        return n;
    }
    void refund(qint64 allowed, qint64 used)
    {
        std::lock_guard lock(m_mutex);
        // A failed call gives a negative `used`, which counts as 0 bytes, so the whole reservation
        // is returned.
        if (m_spaceLeft >= 0)
            m_spaceLeft += allowed - qMax<qint64>(used, 0);
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Fault> m_faults;
    std::vector<Fault> m_gates;
    std::vector<Fault> m_slow; // `error` holds the pause in microseconds
    // The last name component by open descriptor.
    std::map<int, QByteArray> m_fdNames;
    qint64 m_spaceLeft = -1;
    int m_waiting = 0;
    std::atomic_int m_calls[CallKinds] = {};
};

// A host that answers the job's questions from a script and records what the
// job said. Questions without a scripted answer get `fallback`.
class ScriptedHost final : public FileOpHost
{
public:
    // Needs no lock, as the flag is atomic; a test thread or onProgress can set it at any time.
    bool cancelled() override { return cancel.load(); }
    void progress(const FileOpProgress &p) override
    {
        std::lock_guard lock(m_mutex);
        // A new phase may start again from a lower count; only a drop within one phase is
        // recorded.
        if (p.bytesDone < last.bytesDone && p.phase == last.phase)
            bytesWentBack = true;
        last = p;
        ++progressCalls;
        // Runs with the mutex held, so the callback must not call progress() or ask() on this
        // host. Setting `cancel` is fine.
        if (onProgress)
            onProgress(p);
    }
    FileOpAnswer ask(const FileOpQuestion &q) override
    {
        std::lock_guard lock(m_mutex);
        questions.append(q);
        // A kind without a script gets an empty queue here and so falls through to `fallback`.
        auto &script = answers[q.kind];
        if (script.empty())
            return fallback;
        // Each answer serves once, in order: with two scripted for a kind, its third question gets
        // `fallback`.
        const FileOpAnswer a = script.front();
        script.pop_front();
        return a;
    }
    QList<FileOpQuestion> asked(FileOpQuestion::Kind kind) const
    {
        // Takes no lock, so call this once the job has stopped asking.
        QList<FileOpQuestion> out;
        for (const FileOpQuestion &q : questions)
            if (q.kind == kind)
                out << q;
        return out;
    }

    std::atomic_bool cancel{false};
    std::map<FileOpQuestion::Kind, std::deque<FileOpAnswer>> answers;
    // Cancel by default, so a question the test did not foresee is not answered with a go-ahead.
    FileOpAnswer fallback{FileOpAnswer::Cancel, false};
    std::function<void(const FileOpProgress &)> onProgress;
    QList<FileOpQuestion> questions;
    FileOpProgress last;
    int progressCalls = 0;
    bool bytesWentBack = false;

private:
    std::mutex m_mutex;
};

} // namespace zelk::test
