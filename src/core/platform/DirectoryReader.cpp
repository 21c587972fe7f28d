#include "core/platform/DirectoryReader.h"

#include "core/platform/Fd.h"
#include "core/platform/FileNames.h"
#include "core/platform/StatPass.h"

#include <QByteArray>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace zelk::platform {

namespace {

// Names listed in the folder's ".hidden" file, one a line.
QSet<QByteArray> readHiddenList(int dirFd)
{
    QSet<QByteArray> names;
    const int fd = openat(dirFd, ".hidden", O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return names;
    QByteArray data;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0 || data.size() > (1 << 20))
            break;
        data.append(buf, n);
    }
    ::close(fd);
    for (QByteArray line : data.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            names.insert(line);
    }
    return names;
}

// The folder of an absolute path, open for reading; -1 for any other path,
// which would lead from wherever the process happens to stand.
int openFolderFd(const QByteArray &native)
{
    if (!native.startsWith('/'))
        return -1;
    return open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The same as a directory stream.
DIR *openFolder(const QString &path)
{
    const int fd = openFolderFd(encodeFileName(path));
    if (fd < 0)
        return nullptr;
    DIR *dir = fdopendir(fd);
    if (!dir)
        ::close(fd);
    return dir;
}

// Bytes of names asked of the kernel at a time when adding up sizes.
constexpr size_t kSizesBuffer = 64 * 1024;

class SystemDirectoryReader final : public DirectoryReader
{
public:
    // One path lookup for the folder, none per entry: names are read in
    // large batches straight from the kernel, a subfolder costs nothing
    // more (its type comes with its name) and any other entry one stat
    // relative to the folder's descriptor.
    bool readSizes(const QByteArray &path, FolderSizes &out, const std::function<bool(quint64, quint64)> &enter,
                   const std::atomic_bool &cancel) override
    {
        out.files = 0;
        out.subfolders.clear();
        const int fd = openFolderFd(path);
        if (fd < 0)
            return false;
        const Fd closer(fd);
        struct stat self = {};
        const bool known = fstat(fd, &self) == 0;
        if (!enter(known ? quint64(self.st_dev) : 0, known ? quint64(self.st_ino) : 0))
            return false;

        alignas(struct dirent64) char buffer[kSizesBuffer];
        qint64 files = 0;
        while (!cancel.load(std::memory_order_relaxed)) {
            const ssize_t n = getdents64(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto *d = reinterpret_cast<const struct dirent64 *>(buffer + at);
                at += d->d_reclen;
                const char *name = d->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                    continue;
                if (d->d_type == DT_DIR) {
                    out.subfolders.emplace_back(name);
                    continue;
                }
                struct stat st = {};
                // A plain file is no link: nothing to follow. A link (or a
                // name of unknown type) is followed as the listing does.
                const int flags = d->d_type == DT_REG ? AT_SYMLINK_NOFOLLOW : 0;
                if (fstatat(fd, name, &st, flags) != 0) {
                    // A dangling link counts with its own size; a name gone
                    // since the read counts nothing.
                    if (d->d_type == DT_REG || fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                        continue;
                }
                if (S_ISDIR(st.st_mode))
                    out.subfolders.emplace_back(name);
                else
                    files += qint64(st.st_size);
            }
        }
        out.files = files;
        return true;
    }

    explicit SystemDirectoryReader(SystemReaderOptions options = {}) : m_options(std::move(options)) {}

    bool read(const QString &path, const std::function<bool(const QString &)> &wanted,
              const std::function<void(DirEntry &)> &visit, const std::atomic_bool &cancel) override
    {
        const int fd = openFolderFd(encodeFileName(path));
        if (fd < 0)
            return false;
        const Fd closer(fd);
        readEntries(fd, path, readHiddenList(fd), wanted, visit, cancel, m_options);
        return true;
    }

    QStringList subfolders(const QString &path, bool includeHidden, int limit) override
    {
        QStringList names;
        DIR *dir = openFolder(path);
        if (!dir)
            return names;
        const int dirFd = dirfd(dir);
        QSet<QByteArray> hidden;
        bool hiddenRead = includeHidden;
        while (names.size() < limit) {
            const struct dirent *d = readdir(dir);
            if (!d)
                break;
            const char *raw = d->d_name;
            if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
                continue;
            // Only the type is needed: files cost no system call at all.
            bool isDir = d->d_type == DT_DIR;
            if (d->d_type == DT_LNK || d->d_type == DT_UNKNOWN) {
                struct stat st = {};
                isDir = fstatat(dirFd, raw, &st, 0) == 0 && S_ISDIR(st.st_mode);
            }
            if (!isDir)
                continue;
            if (!includeHidden) {
                if (raw[0] == '.')
                    continue;
                if (!hiddenRead) {
                    hidden = readHiddenList(dirFd);
                    hiddenRead = true;
                }
                if (hidden.contains(QByteArray(raw)))
                    continue;
            }
            names << decodeFileName(raw, qsizetype(strlen(raw)));
        }
        closedir(dir);
        return names;
    }

private:
    SystemReaderOptions m_options;
};

} // namespace

QStringList DirectoryReader::subfolders(const QString &path, bool includeHidden, int limit)
{
    QStringList names;
    std::atomic_bool stop{false};
    read(
        path, [](const QString &name) { return name != u"." && name != u".."; },
        [&](DirEntry &e) {
            if ((e.attributes & faDirectory) && (includeHidden || !(e.attributes & faHidden)))
                names << e.name;
            if (names.size() >= limit)
                stop = true;
        },
        stop);
    return names;
}

bool DirectoryReader::readSizes(const QByteArray &path, FolderSizes &out,
                                const std::function<bool(quint64, quint64)> &enter, const std::atomic_bool &cancel)
{
    out.files = 0;
    out.subfolders.clear();
    // The folder's identity by its path; the listing's read gives no more.
    struct stat self = {};
    if (!path.startsWith('/') || ::stat(path.constData(), &self) != 0 || !S_ISDIR(self.st_mode))
        return false;
    if (!enter(quint64(self.st_dev), quint64(self.st_ino)))
        return false;
    qint64 files = 0;
    const bool opened = read(
        decodeFileName(path), [](const QString &name) { return name != u"." && name != u".."; },
        [&](DirEntry &e) {
            if (e.attributes & faDirectory)
                out.subfolders.push_back(encodeFileName(e.name));
            else
                files += e.size;
        },
        cancel);
    if (!opened) {
        out.subfolders.clear();
        return false;
    }
    out.files = files;
    return true;
}

DiskSpace DirectoryReader::diskSpace(const QString &path)
{
    return diskSpaceOf(path);
}

int DirectoryReader::unreadableReason(const QString &path)
{
    const QByteArray native = encodeFileName(path);
    if (!native.startsWith('/'))
        return ENOENT;
    // Non-blocking: asking why must not wait where the read could not.
    const int fd = open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

std::shared_ptr<DirectoryReader> systemDirectoryReader()
{
    static const std::shared_ptr<DirectoryReader> reader = std::make_shared<SystemDirectoryReader>();
    return reader;
}

std::shared_ptr<DirectoryReader> makeSystemDirectoryReader(SystemReaderOptions options)
{
    return std::make_shared<SystemDirectoryReader>(std::move(options));
}

int statWorkersFor(const QString &path)
{
    const int fd = openFolderFd(encodeFileName(path));
    if (fd < 0)
        return 0;
    const Fd closer(fd);
    return workersForFolder(fd);
}

} // namespace zelk::platform
