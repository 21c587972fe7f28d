/*
 * Turns the byte stream of a kernel inotify descriptor into InotifyEvent values. Interests go down
 * through kernelMask into a watch, and what the kernel queues comes back through readPending,
 * where changeOf picks the one change that an event stands for. System calls that a test may want
 * to refuse go through InotifySystem, while reading, the queue check and closing act on the
 * descriptor directly. An instance whose init failed keeps a negative descriptor, and its methods
 * then report failure or do nothing.
 */
#include "core/platform/Inotify.h"

#include "core/platform/FileNames.h"

#include <cerrno>
#include <cstring>

#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelk::platform {

namespace {

constexpr size_t kReadBufferSize = 64 * 1024;

uint32_t kernelMask(InotifyInterests interests)
{
    // IN_ONLYDIR: a file given by mistake is refused rather than watched.
    // IN_EXCL_UNLINK: a file deleted while a program still has it open
    // stops producing events for the folder it no longer is in.
    uint32_t mask = IN_ONLYDIR | IN_EXCL_UNLINK;
    if (interests & InotifyInterest::Create)
        mask |= IN_CREATE;
    if (interests & InotifyInterest::Delete)
        mask |= IN_DELETE;
    if (interests & InotifyInterest::Move)
        mask |= IN_MOVED_FROM | IN_MOVED_TO;
    if (interests & InotifyInterest::Attributes)
        mask |= IN_ATTRIB;
    if (interests & InotifyInterest::Write)
        mask |= IN_CLOSE_WRITE;
    if (interests & InotifyInterest::Self)
        mask |= IN_DELETE_SELF | IN_MOVE_SELF;
    return mask;
}

// The kernel sets exactly one of these bits per event (IN_ISDIR aside).
bool changeOf(uint32_t mask, InotifyChange &change)
{
    // Overflow, IN_IGNORED and IN_UNMOUNT arrive whatever the watch asked for, so WatchedGone can
    // come without the Self interest when the file system is unmounted.
    if (mask & IN_Q_OVERFLOW)
        change = InotifyChange::Overflow;
    else if (mask & IN_IGNORED)
        change = InotifyChange::WatchEnded;
    else if (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT))
        change = InotifyChange::WatchedGone;
    else if (mask & IN_CREATE)
        change = InotifyChange::Created;
    else if (mask & IN_DELETE)
        change = InotifyChange::Deleted;
    else if (mask & IN_MOVED_FROM)
        change = InotifyChange::MovedFrom;
    else if (mask & IN_MOVED_TO)
        change = InotifyChange::MovedTo;
    else if (mask & IN_ATTRIB)
        change = InotifyChange::Attributes;
    else if (mask & IN_CLOSE_WRITE)
        change = InotifyChange::Written;
    else
        return false;
    return true;
}

} // namespace

int InotifySystem::init()
{
    return inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

int InotifySystem::addWatch(int fd, const QByteArray &path, quint32 mask)
{
    return inotify_add_watch(fd, path.constData(), mask);
}

void InotifySystem::removeWatch(int fd, int watch)
{
    inotify_rm_watch(fd, watch);
}

FolderStamp InotifySystem::stamp(const QString &folder)
{
    FolderStamp stamp;
    struct stat st = {};
    // stat follows links, so a link to a folder gives the stamp of its target. A missing folder
    // and a name that is no folder both leave the default stamp, and two such stamps compare
    // equal.
    if (::stat(encodeFileName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return stamp;
    stamp.exists = true;
    // Seconds and nanoseconds become one count, so that two changes within the same second still
    // differ: 2 s and 5 ns give 2000000005.
    stamp.changeNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    stamp.modifyNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.device = quint64(st.st_dev);
    stamp.inode = quint64(st.st_ino);
    return stamp;
}

std::shared_ptr<InotifySystem> systemInotify()
{
    static const std::shared_ptr<InotifySystem> system = std::make_shared<InotifySystem>();
    return system;
}

// A null system is replaced by the shared one, so m_system can be called without a check from here
// on.
Inotify::Inotify(std::shared_ptr<InotifySystem> system) : m_system(system ? std::move(system) : systemInotify())
{
    m_fd = m_system->init();
}

Inotify::~Inotify()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int Inotify::addWatch(const QString &path, InotifyInterests interests)
{
    if (m_fd < 0)
        return -1;
    const QByteArray native = encodeFileName(path);
    return m_system->addWatch(m_fd, native, kernelMask(interests));
}

void Inotify::removeWatch(int watch)
{
    if (m_fd >= 0 && watch >= 0)
        m_system->removeWatch(m_fd, watch);
}

bool Inotify::hasQueued() const
{
    // FIONREAD tells how many bytes wait without taking them, so a later readPending still gets
    // these events.
    int bytes = 0;
    return m_fd >= 0 && ::ioctl(m_fd, FIONREAD, &bytes) == 0 && bytes > 0;
}

bool Inotify::readPending(std::vector<InotifyEvent> &out)
{
    if (m_fd < 0)
        return false;
    // Aligned for the event header. The size is far above one event with the longest name, since
    // read fails with EINVAL when the next event does not fit.
    alignas(struct inotify_event) char buffer[kReadBufferSize];
    ssize_t n;
    do
        n = ::read(m_fd, buffer, sizeof buffer);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        // An empty queue on a non-blocking descriptor is no failure: true, with nothing appended.
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }

    for (ssize_t offset = 0; offset + ssize_t(sizeof(struct inotify_event)) <= n;) {
        struct inotify_event header;
        std::memcpy(&header, buffer + offset, sizeof header);
        const char *name = buffer + offset + sizeof header;
        // Moved on before the event is judged, so that the continue below cannot meet the same
        // event again. A 16-byte header with a name padded to 16 bytes advances by 32.
        offset += ssize_t(sizeof header) + ssize_t(header.len);

        InotifyEvent event;
        if (!changeOf(header.mask, event.change))
            continue;
        event.watch = header.wd;
        event.isFolder = (header.mask & IN_ISDIR) != 0;
        event.cookie = header.cookie;
        // The name is padded with NULs up to `len`.
        if (header.len > 0)
            event.name = decodeFileName(name, qsizetype(strnlen(name, header.len)));
        out.push_back(std::move(event));
    }
    return true;
}

} // namespace zelk::platform
