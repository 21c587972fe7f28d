#include "core/watch/plFolderWatcher.h"

#include "core/base/TaskRunner.h"

#include "core/base/Paths.h"

#include "core/platform/DirectoryReader.h"

#include <QDir>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <functional>

namespace zelk {

using platform::InotifyChange;
using platform::InotifyEvent;
using platform::InotifyInterest;
using platform::InotifyInterests;

namespace {

// A rename out of the folder shows up as its first half alone; the second
// half of a rename inside it comes right behind, usually in the same read.
// This long we wait for it before calling the first half a removal.
constexpr int kPairWaitMs = 5;

// After a read the descriptor rests this long before it is listened to
// again. Another program writing thousands of files a second keeps it
// readable at almost every turn of the event loop, which would then do
// little but read a handful of changes at a time; with the rest the changes
// come in batches at most this far apart, and the turns between are the
// window's (its painting, its timers, the tick that lists the folder again).
constexpr int kReadRestMs = 5;

// The folder a Directory names. Empty stands for the desktop on Windows; the
// nearest thing a Linux user has is the home folder (the desktop folder is
// often missing or unused), so that is what an empty Directory watches. A
// relative path would lead from wherever the process stands: no folder,
// nothing watched (empty).
QString folderToWatch(const QString &directory)
{
    if (directory.isEmpty())
        return QDir::homePath();
    if (!directory.startsWith(u'/'))
        return QString();
    return paths::withoutSlash(directory);
}

// Watches every folder below `top` that is not watched yet (links to
// folders are not followed: they could lead in a circle), and offers each
// entry met to `visit`, which says whether to go on.
void addSubfolderWatches(platform::Inotify &inotify, QHash<int, QString> &folders, InotifyInterests interests,
                         const QString &top, const std::function<bool(const QString &, bool)> &visit)
{
    const auto reader = platform::systemDirectoryReader();
    const std::atomic_bool cancel{false};
    struct Entry
    {
        QString path;
        bool folder;
    };
    std::vector<QString> pending{top};
    while (!pending.empty()) {
        const QString folder = std::move(pending.back());
        pending.pop_back();
        std::vector<Entry> entries;
        reader->read(
            folder, [](const QString &name) { return name != u"." && name != u".."; },
            [&](platform::DirEntry &entry) {
                const bool isFolder =
                    (entry.attributes & platform::faDirectory) && !(entry.attributes & platform::faReparsePoint);
                entries.push_back({paths::join(folder, entry.name), isFolder});
            },
            cancel);
        for (const Entry &entry : entries) {
            if (entry.folder) {
                const int watch = inotify.addWatch(entry.path, interests);
                // A known id is a folder seen already (through its own event,
                // or mounted twice): its subtree is taken care of.
                if (watch >= 0 && !folders.contains(watch)) {
                    folders.insert(watch, entry.path);
                    pending.push_back(entry.path);
                }
            }
            if (visit && !visit(entry.path, entry.folder))
                return;
        }
    }
}

// Only what the options can use is asked of the kernel: the window, which
// takes no item updates, gets no event for every file a copy writes.
InotifyInterests interestsFor(qint32 mask, bool recursive)
{
    InotifyInterests interests;
    // The two halves of a rename are needed for any of these, since each
    // half alone turns into a creation or a removal.
    if (mask & (kEvtRenameItem | kEvtRenameFolder | kEvtCreate | kEvtDelete | kEvtMkDir | kEvtRmDir))
        interests |= InotifyInterest::Move;
    if (mask & (kEvtCreate | kEvtMkDir))
        interests |= InotifyInterest::Create;
    if (mask & (kEvtDelete | kEvtRmDir))
        interests |= InotifyInterest::Delete;
    if (mask & kEvtAttributes)
        interests |= InotifyInterest::Attributes;
    if (mask & kEvtUpdateItem)
        interests |= InotifyInterest::Write;
    // New subfolders have to be seen to be watched in turn.
    if (recursive)
        interests |= InotifyInterest::Create | InotifyInterest::Move;
    return interests;
}

} // namespace

QString folderEventFileName(const QString &fullPath)
{
    return fullPath.mid(fullPath.lastIndexOf(u'/') + 1);
}

TplFolderWatcher::TplFolderWatcher(QObject *parent)
    : QObject(parent), m_heldTimer(new QTimer(this)), m_restTimer(new QTimer(this))
{
    m_heldTimer->setSingleShot(true);
    m_heldTimer->setInterval(kPairWaitMs);
    // The wait ends with one more read: whatever it brings pairs first.
    connect(m_heldTimer, &QTimer::timeout, this, &TplFolderWatcher::readEvents);
    m_restTimer->setSingleShot(true);
    m_restTimer->setInterval(kReadRestMs);
    connect(m_restTimer, &QTimer::timeout, this, [this] {
        if (m_notifier)
            m_notifier->setEnabled(true);
    });
}

TplFolderWatcher::~TplFolderWatcher()
{
    // Whatever the closer hands the descriptor to may be gone already.
    m_closer = nullptr;
    StopWatch();
}

bool TplFolderWatcher::StartWatch()
{
    StopWatch();
    return StartWatch(prepareWatch(FDirectory, FRecursive, FOptions, m_system));
}

TplFolderWatcher::Closer TplFolderWatcher::closingOn(TaskRunner *runner, const QString &key)
{
    return [runner, key](std::unique_ptr<platform::Inotify> inotify) {
        runner->start(
            key,
            [inotify = std::shared_ptr<platform::Inotify>(std::move(inotify))](TaskContext &) mutable {
                inotify.reset();
                return 0;
            },
            [](int) {});
    };
}

void TplFolderWatcher::setSystem(std::shared_ptr<platform::InotifySystem> system)
{
    m_system = system ? std::move(system) : platform::systemInotify();
}

PreparedWatch TplFolderWatcher::prepareWatch(const QString &directory, bool recursive, TplFolderEventOptions options,
                                             const std::shared_ptr<platform::InotifySystem> &system)
{
    PreparedWatch prepared;
    const QString root = folderToWatch(directory);
    if (root.isEmpty())
        return prepared;
    // A watch refused for a folder that is there: it is checked instead.
    const auto refused = [&] {
        prepared = PreparedWatch();
        prepared.root = root;
        prepared.stamp = system->stamp(root);
        return std::move(prepared);
    };
    auto inotify = std::make_unique<platform::Inotify>(system);
    if (!inotify->isOpen())
        return refused();
    const InotifyInterests interests = interestsFor(folderEventMask(options), recursive);
    const int watch = inotify->addWatch(root, interests | InotifyInterest::Self);
    if (watch < 0)
        return refused();
    prepared.inotify = std::move(inotify);
    prepared.root = root;
    prepared.rootWatch = watch;
    prepared.folders.insert(watch, root);
    if (recursive)
        addSubfolderWatches(*prepared.inotify, prepared.folders, interestsFor(folderEventMask(options), true), root,
                            {});
    return prepared;
}

bool TplFolderWatcher::StartWatch(PreparedWatch prepared)
{
    StopWatch();
    if (prepared.canPoll() && m_offThread) {
        setPolling(prepared.root, prepared.stamp);
        return true;
    }
    if (!prepared.isValid())
        return false;
    m_inotify = std::move(prepared.inotify);
    m_root = prepared.root;
    m_rootWatch = prepared.rootWatch;
    m_folders = std::move(prepared.folders);
    m_notifier = new QSocketNotifier(m_inotify->descriptor(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TplFolderWatcher::readEvents);
    // What happened since the preparation is queued already; the notifier
    // reads it on its first turn.
    return true;
}

void TplFolderWatcher::setPolling(const QString &root, const platform::FolderStamp &stamp)
{
    if (!m_pollTimer) {
        m_pollTimer = new QTimer(this);
        m_pollTimer->setInterval(kPollIntervalMs);
        connect(m_pollTimer, &QTimer::timeout, this, &TplFolderWatcher::poll);
    }
    m_pollRoot = root;
    m_pollStamp = stamp;
    m_pollBusy = false;
    m_pollTimer->start();
    emit pollingChanged(true);
}

void TplFolderWatcher::poll()
{
    // One check at a time: a folder on a share that stopped answering does
    // not pile up checks.
    if (m_pollBusy || m_pollRoot.isEmpty() || !m_offThread)
        return;
    m_pollBusy = true;
    const quint64 session = m_session;
    QPointer<TplFolderWatcher> self(this);
    m_offThread([system = m_system, root = m_pollRoot] { return system->stamp(root); },
                [self, session](platform::FolderStamp stamp) {
                    if (!self || session != self->m_session)
                        return;
                    self->m_pollBusy = false;
                    if (stamp == self->m_pollStamp)
                        return;
                    self->m_pollStamp = stamp;
                    self->deliver(kEvtUpdateDir, self->m_pollRoot, QString());
                });
}

void TplFolderWatcher::StopWatch()
{
    ++m_session;
    if (m_pollTimer && !m_pollRoot.isEmpty()) {
        m_pollTimer->stop();
        m_pollRoot.clear();
        m_pollBusy = false;
        emit pollingChanged(false);
    }
    if (m_notifier) {
        // This may run inside the notifier's own signal (a handler of
        // OnChange that lists the folder again), so it goes later; disabled
        // first, since its descriptor closes now.
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_inotify && m_closer)
        m_closer(std::move(m_inotify));
    m_inotify.reset();
    m_restTimer->stop();
    m_heldTimer->stop();
    m_held.clear();
    m_folders.clear();
    m_rootWatch = -1;
    m_root.clear();
}

void TplFolderWatcher::deliver(int AEvent, const QString &BeforeFullPath, const QString &AfterFullPath)
{
    // The shell never sent what the options leave out, so it does not take
    // part in the repeat filter either.
    if ((AEvent & folderEventMask(FOptions)) == 0)
        return;
    if (AEvent == FOldEvent && BeforeFullPath == FOldPathBefore && AfterFullPath == FOldPathAfter)
        return;
    FOldEvent = AEvent;
    FOldPathBefore = BeforeFullPath;
    FOldPathAfter = AfterFullPath;
    // Two folder-wide changes in a row are two changes: never a repeat.
    if (FOldEvent == kEvtUpdateDir)
        FOldEvent = -1;
    emit OnChange(AEvent, BeforeFullPath, folderEventFileName(BeforeFullPath), AfterFullPath,
                  folderEventFileName(AfterFullPath));
}

void TplFolderWatcher::readEvents()
{
    if (!m_inotify)
        return;
    const quint64 session = m_session;
    // Handlers of OnChange may run an event loop of their own; the notifier
    // rests meanwhile so that it neither nests nor spins on unread events.
    m_notifier->setEnabled(false);
    m_restTimer->stop();
    std::vector<InotifyEvent> batch;
    // One read (some two thousand events at most): a full queue is taken
    // over several turns, with the window's own work in between.
    const bool readable = m_inotify->readPending(batch);
    process(batch);
    // A descriptor that fails to read would only fail again.
    if (session == m_session && m_notifier && readable)
        m_restTimer->start();
}

void TplFolderWatcher::process(std::vector<InotifyEvent> &batch)
{
    const quint64 session = m_session;

    // Second halves of renames, by cookie, to pair with their first halves.
    QHash<quint32, size_t> arrivals;
    for (size_t i = 0; i < batch.size(); ++i)
        if (batch[i].change == InotifyChange::MovedTo && !arrivals.contains(batch[i].cookie))
            arrivals.insert(batch[i].cookie, i);
    std::vector<bool> paired(batch.size(), false);
    auto secondHalf = [&](quint32 cookie) -> const InotifyEvent * {
        const auto it = arrivals.constFind(cookie);
        if (it == arrivals.cend() || paired[*it])
            return nullptr;
        paired[*it] = true;
        return &batch[*it];
    };

    // First halves held from the last read: paired now, or gone for good.
    m_heldTimer->stop();
    std::vector<InotifyEvent> held;
    held.swap(m_held);
    for (const InotifyEvent &from : held) {
        if (const InotifyEvent *to = secondHalf(from.cookie))
            renamed(from, *to);
        else
            movedAway(from);
        if (session != m_session)
            return;
    }

    for (size_t i = 0; i < batch.size(); ++i) {
        if (paired[i])
            continue;
        const InotifyEvent &event = batch[i];
        const bool root = event.watch == m_rootWatch;
        switch (event.change) {
        case InotifyChange::Created: arrived(event, true); break;
        case InotifyChange::MovedTo: arrived(event, false); break;
        case InotifyChange::Deleted:
            if (const QString path = pathOf(event); !path.isEmpty())
                deliver(event.isFolder ? kEvtRmDir : kEvtDelete, path, QString());
            break;
        case InotifyChange::MovedFrom:
            // The kernel queues the two halves of a rename back to back, so
            // a first half with later events but no second half in this read
            // went out of the folder. Only one that ends the read may still
            // have its second half coming.
            if (const InotifyEvent *to = secondHalf(event.cookie))
                renamed(event, *to);
            else if (i + 1 < batch.size())
                movedAway(event);
            else
                m_held.push_back(event);
            break;
        case InotifyChange::Attributes:
            // A subfolder's own watch repeats what its parent reports.
            if (root || !event.name.isEmpty())
                if (const QString path = pathOf(event); !path.isEmpty())
                    deliver(kEvtAttributes, path, QString());
            break;
        case InotifyChange::Written:
            if (const QString path = pathOf(event); !path.isEmpty())
                deliver(kEvtUpdateItem, path, QString());
            break;
        case InotifyChange::WatchedGone:
            // A subfolder that goes was reported by its parent already.
            if (root)
                deliver(kEvtUpdateDir, m_root, QString());
            break;
        case InotifyChange::Overflow:
            // Changes were lost: the folder as a whole has to be read again.
            deliver(kEvtUpdateDir, m_root, QString());
            break;
        case InotifyChange::WatchEnded:
            m_folders.remove(event.watch);
            if (root)
                m_rootWatch = -1;
            break;
        }
        if (session != m_session)
            return;
    }

    if (!m_held.empty())
        m_heldTimer->start();
}

void TplFolderWatcher::renamed(const InotifyEvent &from, const InotifyEvent &to)
{
    const QString before = pathOf(from);
    const QString after = pathOf(to);
    if (before.isEmpty()) { // its folder is no longer known: only the arrival can be told
        if (!after.isEmpty())
            arrived(to, false);
        return;
    }
    if (after.isEmpty()) {
        movedAway(from);
        return;
    }
    if (from.isFolder && FRecursive)
        moveFolder(before, after);
    deliver(from.isFolder ? kEvtRenameFolder : kEvtRenameItem, before, after);
}

void TplFolderWatcher::movedAway(const InotifyEvent &from)
{
    const QString path = pathOf(from);
    if (path.isEmpty())
        return;
    // The kernel's watches follow a folder wherever it goes; out of the
    // tree they must end.
    if (from.isFolder && FRecursive)
        forgetFolder(path);
    deliver(from.isFolder ? kEvtRmDir : kEvtDelete, path, QString());
}

void TplFolderWatcher::arrived(const InotifyEvent &event, bool created)
{
    const QString path = pathOf(event);
    if (path.isEmpty())
        return;
    const quint64 session = m_session;
    deliver(event.isFolder ? kEvtMkDir : kEvtCreate, path, QString());
    if (!event.isFolder || !FRecursive || session != m_session)
        return;
    const int watch = m_inotify->addWatch(path, interestsFor(folderEventMask(FOptions), true));
    if (watch < 0 || m_folders.contains(watch))
        return;
    m_folders.insert(watch, path);
    // What was made in a new folder before its watch took hold would go
    // unseen (mkdir -p, a copied tree): report it now. A folder moved in
    // brings nothing new, so only its subfolders are watched.
    watchSubfolders(path, created);
}

QString TplFolderWatcher::pathOf(const InotifyEvent &event) const
{
    const auto it = m_folders.constFind(event.watch);
    if (it == m_folders.cend())
        return QString();
    return paths::join(*it, event.name);
}

void TplFolderWatcher::watchSubfolders(const QString &top, bool reportContents)
{
    const quint64 session = m_session;
    addSubfolderWatches(*m_inotify, m_folders, interestsFor(folderEventMask(FOptions), true), top,
                        [&](const QString &path, bool folder) {
                            if (!reportContents)
                                return true;
                            deliver(folder ? kEvtMkDir : kEvtCreate, path, QString());
                            return session == m_session;
                        });
}

void TplFolderWatcher::forgetFolder(const QString &folder)
{
    for (auto it = m_folders.begin(); it != m_folders.end();) {
        if (it.key() != m_rootWatch && paths::isSameOrBelow(*it, folder)) {
            m_inotify->removeWatch(it.key());
            it = m_folders.erase(it);
        } else {
            ++it;
        }
    }
}

void TplFolderWatcher::moveFolder(const QString &from, const QString &to)
{
    for (auto it = m_folders.begin(); it != m_folders.end(); ++it)
        if (it.key() != m_rootWatch && paths::isSameOrBelow(*it, from))
            *it = to + it->mid(from.size());
}

} // namespace zelk
