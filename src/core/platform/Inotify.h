#pragma once

#include <QFlags>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

namespace zelk::platform {

// What the kernel says happened, in words of our own, so that the folder
// watcher above knows nothing of the kernel's flag values.
enum class InotifyChange : quint8 {
    Created,     // a name appeared in the folder
    Deleted,     // a name was removed from the folder
    MovedFrom,   // a name left the folder by a rename; `cookie` names the rename
    MovedTo,     // a name arrived by a rename; `cookie` names the rename
    Attributes,  // permissions, owner, times or links of the item changed
    Written,     // a file opened for writing was closed
    WatchedGone, // the watched folder itself was deleted, moved or unmounted
    Overflow,    // the kernel's queue ran over and events were lost
    WatchEnded,  // the kernel dropped the watch (removed, or its folder is gone)
};

struct InotifyEvent
{
    int watch = -1; // the watch it belongs to; -1 for Overflow
    InotifyChange change = InotifyChange::Overflow;
    bool isFolder = false; // the item is a directory (a link to one is not)
    quint32 cookie = 0;    // the same for the two halves of one rename
    QString name;          // decoded with decodeFileName; empty when the event is about the watched folder itself
};

// The kinds of events a watch asks for; the fewer, the less the kernel queues.
enum class InotifyInterest : quint32 {
    Create = 0x01,     // Created
    Delete = 0x02,     // Deleted
    Move = 0x04,       // MovedFrom and MovedTo
    Attributes = 0x08, // Attributes
    Write = 0x10,      // Written
    Self = 0x20,       // WatchedGone
};
Q_DECLARE_FLAGS(InotifyInterests, InotifyInterest)
Q_DECLARE_OPERATORS_FOR_FLAGS(InotifyInterests)

// What a folder's inode says of its last change: a name added, removed or
// renamed in it changes its change time (and its modification time).
struct FolderStamp
{
    bool exists = false;
    qint64 changeNs = 0; // st_ctim
    qint64 modifyNs = 0; // st_mtim
    quint64 device = 0, inode = 0;
    bool operator==(const FolderStamp &) const = default;
};

// The system calls under the watcher, so that a test can refuse a watch
// (as the kernel does when the user's limits are used up) or an instance.
class InotifySystem
{
public:
    virtual ~InotifySystem() = default;
    // inotify_init1 with IN_NONBLOCK | IN_CLOEXEC: a descriptor, or -1 with errno set.
    virtual int init();
    // inotify_add_watch: a watch id, or -1 with errno set.
    virtual int addWatch(int fd, const QByteArray &path, quint32 mask);
    virtual void removeWatch(int fd, int watch);
    // stat of the folder, for the watch that checks instead of listening.
    virtual FolderStamp stamp(const QString &folder);
};

std::shared_ptr<InotifySystem> systemInotify();

// One inotify instance: a non-blocking descriptor that becomes readable when
// events are queued (hand it to a QSocketNotifier) and the watches on it.
// Closing the instance drops every watch and every event still queued.
class Inotify
{
public:
    explicit Inotify(std::shared_ptr<InotifySystem> system = systemInotify());
    ~Inotify();
    Inotify(const Inotify &) = delete;
    Inotify &operator=(const Inotify &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }

    // Watches the folder `path` (a link to a folder is followed). Returns the
    // watch id, or -1 when it is not a folder, cannot be read, or the user's
    // watch limit is reached. Watching the same folder twice gives the same id
    // and replaces its interests.
    int addWatch(const QString &path, InotifyInterests interests);
    void removeWatch(int watch);

    // Appends events queued now to `out` without waiting: one read of up to
    // 64 KiB (a thousand events and more), so that a flood is taken in
    // batches; the descriptor stays readable for the rest. False when
    // reading failed.
    bool readPending(std::vector<InotifyEvent> &out);
    // Whether events are queued and not read yet.
    bool hasQueued() const;

private:
    std::shared_ptr<InotifySystem> m_system;
    int m_fd = -1;
};

} // namespace zelk::platform
