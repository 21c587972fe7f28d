#pragma once

#include <QFlags>
#include <QString>
#include <QtGlobal>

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

struct InotifyEvent {
    int watch = -1;        // the watch it belongs to; -1 for Overflow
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

// One inotify instance: a non-blocking descriptor that becomes readable when
// events are queued (hand it to a QSocketNotifier) and the watches on it.
// Closing the instance drops every watch and every event still queued.
class Inotify
{
public:
    Inotify();
    ~Inotify();
    Inotify(const Inotify &) = delete;
    Inotify &operator=(const Inotify &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    // errno of the last failed call (open, add, read); 0 when none failed.
    int lastError() const { return m_error; }

    // Watches the folder `path` (a link to a folder is followed). Returns the
    // watch id, or -1 when it is not a folder, cannot be read, or the user's
    // watch limit is reached. Watching the same folder twice gives the same id
    // and replaces its interests.
    int addWatch(const QString &path, InotifyInterests interests);
    void removeWatch(int watch);

    // Appends the events queued now to `out` without waiting. One read takes
    // up to 64 KiB (a thousand events and more); at most `maxReads` reads are
    // made so that a flood leaves the event loop room, and the descriptor
    // stays readable for the rest. False when reading failed.
    bool readPending(std::vector<InotifyEvent> &out, int maxReads = 8);

private:
    int m_fd = -1;
    int m_error = 0;
};

} // namespace zelk::platform
