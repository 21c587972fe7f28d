#pragma once

#include "core/platform/Inotify.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace zelk {

// The kinds of change a folder watcher can report. Each stands for one
// event code (its mask); the codes keep the values the Windows shell gave
// them, which is what OnChange receives and the window's handler sorts.
enum TplFolderEventOption : int {
    evt_RENAMEITEM,       // 0x1      item renamed (before and after paths)
    evt_CREATE,           // 0x2      item created
    evt_DELETE,           // 0x4      item deleted
    evt_MKDIR,            // 0x8      folder created
    evt_RMDIR,            // 0x10     folder removed
    evt_MEDIAINSERTED,    // 0x20
    evt_MEDIAREMOVED,     // 0x40
    evt_DRIVEREMOVED,     // 0x80
    evt_DRIVEADD,         // 0x100
    evt_NETSHARE,         // 0x200
    evt_NETUNSHARE,       // 0x400
    evt_ATTRIBUTES,       // 0x800    attributes or times changed
    evt_UPDATEDIR,        // 0x1000   the watched folder as a whole changed
    evt_UPDATEITEM,       // 0x2000   a file's contents were written
    evt_SERVERDISCONNECT, // 0x4000
    evt_UPDATEIMAGE,      // 0x8000
    evt_DRIVEADDGUI,      // 0x10000
    evt_RENAMEFOLDER,     // 0x20000  folder renamed (before and after paths)
    evt_FREESPACE,        // 0x40000
    evt_ASSOCCHANGED,     // 0x8000000
    evt_DISKEVENTS,       // 0x2381F  a group of the above
    evt_GLOBALEVENTS,     // 0xC0581E0
    evt_ALLEVENTS,        // 0x7FFFFFFF
};

inline constexpr int kFolderEventOptionCount = 23;

// The event mask of one option.
constexpr qint32 folderEventMask(TplFolderEventOption option)
{
    constexpr qint32 masks[kFolderEventOptionCount] = {
        0x1,     0x2,     0x4,     0x8,     0x10,      0x20,      0x40,      0x80,
        0x100,   0x200,   0x400,   0x800,   0x1000,    0x2000,    0x4000,    0x8000,
        0x10000, 0x20000, 0x40000, 0x8000000, 0x2381F, 0xC0581E0, 0x7FFFFFFF,
    };
    return (option >= 0 && option < kFolderEventOptionCount) ? masks[option] : 0;
}

// A set of options, one bit per ordinal.
class TplFolderEventOptions
{
public:
    constexpr TplFolderEventOptions() = default;
    constexpr TplFolderEventOptions(std::initializer_list<TplFolderEventOption> options)
    {
        for (TplFolderEventOption o : options)
            insert(o);
    }
    // From the bits of the ordinals (bit n = option n).
    static constexpr TplFolderEventOptions fromOrdinalBits(quint32 bits)
    {
        TplFolderEventOptions set;
        set.m_bits = bits & ((quint32(1) << kFolderEventOptionCount) - 1);
        return set;
    }

    constexpr bool contains(TplFolderEventOption o) const { return (m_bits >> o) & 1u; }
    constexpr void insert(TplFolderEventOption o) { m_bits |= quint32(1) << o; }
    constexpr void remove(TplFolderEventOption o) { m_bits &= ~(quint32(1) << o); }
    constexpr bool isEmpty() const { return m_bits == 0; }
    constexpr quint32 ordinalBits() const { return m_bits; }
    constexpr bool operator==(const TplFolderEventOptions &) const = default;

private:
    quint32 m_bits = 0;
};

// The event mask of a set: the OR of its members' masks.
constexpr qint32 folderEventMask(TplFolderEventOptions options)
{
    qint32 mask = 0;
    for (int o = 0; o < kFolderEventOptionCount; ++o)
        if (options.contains(TplFolderEventOption(o)))
            mask |= folderEventMask(TplFolderEventOption(o));
    return mask;
}

// The name part of a full path as OnChange reports it: the text after the
// last "/"; empty for an empty path.
QString folderEventFileName(const QString &fullPath);

// A watch set up away from the owner's thread (adding a watch touches the
// folder, which may sit on a share that stopped answering), ready to start.
struct PreparedWatch {
    std::unique_ptr<platform::Inotify> inotify;
    QString root;                 // no trailing "/"
    int rootWatch = -1;
    QHash<int, QString> folders;  // watch id -> folder path (the root among them)
    // When the system refused the watch (its limits used up) of a folder
    // that is there: its state then, for checking it instead.
    platform::FolderStamp stamp;
    bool isValid() const { return inotify && rootWatch >= 0; }
    bool canPoll() const { return !isValid() && stamp.exists; }
};

// Watches one folder (and with Recursive its subfolders) and reports each
// change through OnChange, on the thread that owns the watcher, with the
// event code and the full paths and names of the items involved.
//
// Paths: for an item created, deleted, written or changed in attributes the
// item is the before path and the after path is empty; for a rename the
// before path is the old one and the after path the new one; for a change
// of the watched folder as a whole (0x1000) the before path is that folder.
//
// Directory, Recursive and Options take effect at the next StartWatch.
//
// When the system refuses the watch (inotify's limits are used up by other
// programs), the watcher checks the folder's change time every two seconds
// instead and reports a change as "folder updated" (0x1000). The check is a
// stat, so it runs wherever setOffThread says; without that hook there is
// no checking. The next watch the system accepts listens again.
class TplFolderWatcher : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Directory READ Directory WRITE setDirectory)
    Q_PROPERTY(bool Recursive READ Recursive WRITE setRecursive)

public:
    explicit TplFolderWatcher(QObject *parent = nullptr);
    ~TplFolderWatcher() override;

    // The folder to watch, with or without a trailing "/". Empty: the user's
    // home folder.
    QString Directory() const { return FDirectory; }
    void setDirectory(const QString &directory) { FDirectory = directory; }
    bool Recursive() const { return FRecursive; }
    void setRecursive(bool recursive) { FRecursive = recursive; }
    TplFolderEventOptions Options() const { return FOptions; }
    void setOptions(TplFolderEventOptions options) { FOptions = options; }

    // Stops any watch under way and watches Directory. False when the
    // folder cannot be watched: missing, not a folder, not readable, or the
    // system's limit of watches reached.
    bool StartWatch();
    // Sets up the watch of `directory` the way StartWatch would; runs on any
    // thread. An invalid result when the folder cannot be watched.
    static PreparedWatch prepareWatch(const QString &directory, bool recursive, TplFolderEventOptions options,
                                      const std::shared_ptr<platform::InotifySystem> &system = platform::systemInotify());
    // Starts a watch prepared for this watcher's settings.
    bool StartWatch(PreparedWatch prepared);
    // Ends the watch; what happened meanwhile and was not read yet is
    // dropped. The repeat filter keeps its memory.
    void StopWatch();

    bool isWatching() const { return m_inotify != nullptr; }
    // Changes the system has reported that OnChange has not passed on yet:
    // queued and not read, or the first half of a rename still waiting for
    // its second. False means every change made so far has been delivered.
    bool hasUndelivered() const { return (m_inotify && m_inotify->hasQueued()) || !m_held.empty(); }
    // Checking the folder's change time, the system having refused a watch.
    bool isPolling() const { return m_pollTimer != nullptr && !m_pollRoot.isEmpty(); }

    // The system calls the watch is made with (a test refuses them here).
    std::shared_ptr<platform::InotifySystem> system() const { return m_system; }
    void setSystem(std::shared_ptr<platform::InotifySystem> system);
    // Runs `check` away from this thread and hands its result to `done` on
    // this thread; the owner's worker pool does it.
    using OffThread = std::function<void(std::function<platform::FolderStamp()> check,
                                         std::function<void(platform::FolderStamp)> done)>;
    void setOffThread(OffThread offThread) { m_offThread = std::move(offThread); }
    static constexpr int kPollIntervalMs = 2000;
    // The folder being watched, without a trailing "/"; empty when stopped.
    QString watchedFolder() const { return m_root; }

    // The one path every notification takes on its way to OnChange, the
    // ones read from the kernel and the ones a test makes up alike: a code
    // outside Options is dropped, then a notification that repeats the
    // previous one (same code, same paths) is dropped, then OnChange.
    void deliver(int AEvent, const QString &BeforeFullPath, const QString &AfterFullPath);

signals:
    // The watch began or ended checking instead of listening.
    void pollingChanged(bool polling);
    void OnChange(int AEvent, const QString &BeforeFullPath, const QString &BeforeFileName,
                  const QString &AfterFullPath, const QString &AfterFileName);

private:
    void readEvents();
    void poll();
    void setPolling(const QString &root, const platform::FolderStamp &stamp);
    void process(std::vector<platform::InotifyEvent> &batch);
    void renamed(const platform::InotifyEvent &from, const platform::InotifyEvent &to);
    void movedAway(const platform::InotifyEvent &from);
    void arrived(const platform::InotifyEvent &event, bool created);
    QString pathOf(const platform::InotifyEvent &event) const;
    void watchSubfolders(const QString &top, bool reportContents);
    void forgetFolder(const QString &folder);
    void moveFolder(const QString &from, const QString &to);

    QString FDirectory;
    bool FRecursive = true;
    TplFolderEventOptions FOptions{evt_RENAMEITEM, evt_CREATE, evt_DELETE, evt_MKDIR, evt_RMDIR,
                                   evt_UPDATEDIR, evt_UPDATEITEM, evt_RENAMEFOLDER};
    // The last notification passed on. FOldEvent is -1 when nothing may
    // match it, so folder-wide changes are never taken for repeats.
    QString FOldPathBefore;
    QString FOldPathAfter;
    int FOldEvent = 0;

    std::unique_ptr<platform::Inotify> m_inotify; // present while watching
    QSocketNotifier *m_notifier = nullptr;
    QString m_root;                 // the watched folder, no trailing "/"
    int m_rootWatch = -1;
    QHash<int, QString> m_folders;  // watch id -> folder path (the root among them)
    // Halves of renames out of the folder whose other half has not been read
    // yet; the next read pairs them, or they count as removals.
    std::vector<platform::InotifyEvent> m_held;
    QTimer *m_heldTimer = nullptr;
    // Changes with every start and stop, so that work under way notices when
    // a handler of OnChange stopped or restarted the watch.
    quint64 m_session = 0;

    std::shared_ptr<platform::InotifySystem> m_system = platform::systemInotify();
    OffThread m_offThread;
    QTimer *m_pollTimer = nullptr;
    QString m_pollRoot;
    platform::FolderStamp m_pollStamp;
    bool m_pollBusy = false;
};

} // namespace zelk
