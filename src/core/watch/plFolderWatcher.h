#pragma once

#include "core/platform/Inotify.h"
#include "core/watch/PreparedWatch.h"
#include "core/watch/WatchEvents.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace zelk {

class TaskRunner;

// The name part of a full path as OnChange reports it: the text after the
// last "/"; empty for an empty path.
QString folderEventFileName(const QString &fullPath);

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

    // The folder to watch, an absolute path with or without a trailing "/".
    // Empty: the user's home folder. A relative path watches nothing.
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
    static PreparedWatch
    prepareWatch(const QString &directory, bool recursive, TplFolderEventOptions options,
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
    // Closes the descriptor of a watch that ended, away from this thread:
    // the kernel lets go of its watches first, which can take tens of
    // milliseconds. Without it, the descriptor is closed here.
    using Closer = std::function<void(std::unique_ptr<platform::Inotify>)>;
    void setCloser(Closer closer) { m_closer = std::move(closer); }
    // A closer that closes on a task of `runner`, under `key`.
    static Closer closingOn(TaskRunner *runner, const QString &key);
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
    TplFolderEventOptions FOptions{evt_RENAMEITEM, evt_CREATE,    evt_DELETE,     evt_MKDIR,
                                   evt_RMDIR,      evt_UPDATEDIR, evt_UPDATEITEM, evt_RENAMEFOLDER};
    // The last notification passed on. FOldEvent is -1 when nothing may
    // match it, so folder-wide changes are never taken for repeats.
    QString FOldPathBefore;
    QString FOldPathAfter;
    int FOldEvent = 0;

    std::unique_ptr<platform::Inotify> m_inotify; // present while watching
    QSocketNotifier *m_notifier = nullptr;
    QString m_root; // the watched folder, no trailing "/"
    int m_rootWatch = -1;
    QHash<int, QString> m_folders; // watch id -> folder path (the root among them)
    // Halves of renames out of the folder whose other half has not been read
    // yet; the next read pairs them, or they count as removals.
    std::vector<platform::InotifyEvent> m_held;
    QTimer *m_heldTimer = nullptr;
    // Lets the descriptor rest between two reads (see readEvents).
    QTimer *m_restTimer = nullptr;
    // Changes with every start and stop, so that work under way notices when
    // a handler of OnChange stopped or restarted the watch.
    quint64 m_session = 0;

    std::shared_ptr<platform::InotifySystem> m_system = platform::systemInotify();
    OffThread m_offThread;
    Closer m_closer;
    QTimer *m_pollTimer = nullptr;
    QString m_pollRoot;
    platform::FolderStamp m_pollStamp;
    bool m_pollBusy = false;
};

} // namespace zelk
