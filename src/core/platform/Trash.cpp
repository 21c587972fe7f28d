#include "core/platform/Trash.h"

#include "core/base/Paths.h"
#include "core/platform/ErrorText.h"
#include "core/platform/Fd.h"
#include "core/platform/FileNames.h"
#include "core/platform/FileOpsSystem.h"
#include "core/platform/FileSystem.h"
#include "core/platform/SpecialFolders.h"
#include "core/platform/TrashInfo.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelk::platform {

namespace {

// Its 10 bytes come off the name limit in candidateName, since the info file's name is the longer
// of the pair.
const QByteArray kInfoSuffix(".trashinfo");
// A name in "files" takes the number of a series ("a (2).txt") first, then
// random tails; both are bounded so that a trash call always ends.
constexpr int kSeriesTries = 1000;
constexpr int kRandomTries = 100;
// restoreTrashedItem takes a larger file for no info at all, which also bounds the buffer it
// allocates from the file's size.
constexpr qint64 kLargestInfo = 64 * 1024;

QString cannot(const char *what, int error)
{
    return QString::fromUtf8(what) + QStringLiteral(": ") + errorText(error);
}

// Resolves links and "..", and gives an empty array when the path cannot be resolved. realpath
// allocates the buffer, hence the free as deleter.
QByteArray canonical(const QByteArray &path)
{
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.constData(), nullptr), &std::free);
    return real ? QByteArray(real.get()) : QByteArray();
}

// The file system of a path, or of the nearest folder above it that exists.
bool deviceOf(QByteArray path, dev_t &device)
{
    for (int depth = 0; depth < 4096 && !path.isEmpty(); ++depth) {
        struct stat st = {};
        if (::stat(path.constData(), &st) == 0) {
            device = st.st_dev;
            return true;
        }
        if (errno != ENOENT || path == "/")
            return false;
        path = paths::withoutSlash(paths::parentFolder(path));
    }
    return false;
}

// Makes a folder and the missing folders above it, owner-only.
bool makePath(const QByteArray &path)
{
    struct stat st = {};
    if (::stat(path.constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    if (errno != ENOENT || path == "/")
        return false;
    if (!makePath(paths::withoutSlash(paths::parentFolder(path))))
        return false;
    return ::mkdir(path.constData(), 0700) == 0 || errno == EEXIST;
}

bool under(const QByteArray &path, const QByteArray &top)
{
    // The slash test keeps "/mnt/usb2" from counting as under "/mnt/usb". The index is in range
    // because an equal path was already accepted.
    return top == "/" || path == top || (path.startsWith(top) && path[top.size()] == '/');
}

// The top of the file system that holds the folder `folder` (canonical):
// the longest mount point above it in the live mount table; where the table
// cannot be read, the highest folder above it on the same device.
QByteArray topOf(const QByteArray &folder, dev_t device)
{
    QByteArray best;
    for (const QByteArray &mountPoint : mountPoints()) {
        if (under(folder, mountPoint) && mountPoint.size() > best.size())
            best = mountPoint;
    }
    struct stat st = {};
    if (!best.isEmpty() && ::stat(best.constData(), &st) == 0 && st.st_dev == device)
        return best;
    QByteArray top = folder;
    while (top != "/") {
        const QByteArray up = paths::withoutSlash(paths::parentFolder(top));
        if (::stat(up.constData(), &st) != 0 || st.st_dev != device)
            break;
        top = up;
    }
    return top;
}

// Opens one folder of a trash, making it owner-only when it is missing and
// `create` says so. Refused: a symbolic link, anything but a folder, a
// folder of another user.
int openTrashFolder(int atFd, const QByteArray &name, bool create, Fd &out, QString &reason)
{
    int fd = ::openat(atFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && create) {
        if (::mkdirat(atFd, name.constData(), 0700) != 0 && errno != EEXIST) {
            const int e = errno;
            reason = cannot("ゴミ箱のフォルダーを作成できません", e);
            return -e;
        }
        fd = ::openat(atFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
        const int e = errno;
        struct stat st = {};
        if (::fstatat(atFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            reason = QStringLiteral("ゴミ箱のフォルダーがシンボリックリンクのため使えません");
            return -ELOOP;
        }
        if (e == ENOTDIR) {
            reason = QStringLiteral("ゴミ箱のフォルダーの場所にフォルダーでない項目があります");
            return -ENOTDIR;
        }
        reason = cannot("ゴミ箱のフォルダーを開けません", e);
        return -e;
    }
    Fd folder(fd);
    struct stat st = {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        reason = cannot("ゴミ箱のフォルダーを開けません", e);
        return -e;
    }
    if (st.st_uid != ::geteuid()) {
        reason = QStringLiteral("ゴミ箱のフォルダーが別のユーザーのものです");
        return -EPERM;
    }
    out = std::move(folder);
    return 0;
}

struct TrashFolder
{
    QByteArray path; // the trash itself: ".../Trash", "$topdir/.Trash-1000"
    Fd files, info;
};

// Opens or creates both halves; a trash with only one of them usable is a failure.
int openFilesAndInfo(int trashFd, TrashFolder &trash, QString &reason)
{
    if (const int r = openTrashFolder(trashFd, "files", true, trash.files, reason); r < 0)
        return r;
    return openTrashFolder(trashFd, "info", true, trash.info, reason);
}

int openHomeTrash(const QByteArray &data, TrashFolder &trash, QString &reason)
{
    if (!makePath(data)) {
        const int e = errno ? errno : ENOTDIR;
        reason = cannot("ゴミ箱のフォルダーを作成できません", e);
        return -e;
    }
    Fd dataFd(::open(data.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dataFd.ok()) {
        const int e = errno;
        reason = cannot("ゴミ箱のフォルダーを開けません", e);
        return -e;
    }
    Fd trashFd;
    if (const int r = openTrashFolder(dataFd.get(), "Trash", true, trashFd, reason); r < 0)
        return r;
    trash.path = data + "/Trash";
    return openFilesAndInfo(trashFd.get(), trash, reason);
}

// $topdir/.Trash/$uid where the administrator has made $topdir/.Trash for
// everyone (a real folder with the sticky bit); else $topdir/.Trash-$uid.
int openTopTrash(const QByteArray &top, TrashFolder &trash, QString &reason)
{
    Fd topFd(::open(top.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!topFd.ok()) {
        const int e = errno;
        reason = cannot("ゴミ箱のフォルダーを開けません", e);
        return -e;
    }
    const QByteArray uid = QByteArray::number(qulonglong(::geteuid()));
    const QByteArray base = top == "/" ? QByteArray() : top;
    struct stat st = {};
    if (::fstatat(topFd.get(), ".Trash", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)
        && (st.st_mode & S_ISVTX)) {
        Fd shared(::openat(topFd.get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        Fd own;
        QString ignored;
        if (shared.ok() && openTrashFolder(shared.get(), uid, true, own, ignored) == 0) {
            TrashFolder candidate;
            candidate.path = base + "/.Trash/" + uid;
            if (openFilesAndInfo(own.get(), candidate, ignored) == 0) {
                trash = std::move(candidate);
                return 0;
            }
        }
    }
    Fd own;
    if (const int r = openTrashFolder(topFd.get(), ".Trash-" + uid, true, own, reason); r < 0)
        return r;
    trash.path = base + "/.Trash-" + uid;
    return openFilesAndInfo(own.get(), trash, reason);
}

// "a.txt" -> ("a", ".txt"); a leading dot is no extension.
std::pair<QByteArray, QByteArray> splitExtension(const QByteArray &name)
{
    // An extension is at most 16 bytes with its dot; a longer tail stays part of the stem. Only
    // the last dot counts: "a.tar.gz" gives ("a.tar", ".gz").
    const qsizetype dot = name.lastIndexOf('.');
    if (dot <= 0 || name.size() - dot > 16)
        return {name, {}};
    return {name.left(dot), name.mid(dot)};
}

// Cuts bytes off the end without splitting a UTF-8 sequence.
QByteArray cutTo(const QByteArray &bytes, qsizetype length)
{
    if (bytes.size() <= length)
        return bytes;
    qsizetype n = qMax<qsizetype>(length, 0);
    // Bytes of the form 10xxxxxx continue a character. Cutting two 3-byte characters to 4 would
    // land on such a byte, so n steps back to 3 and one whole character remains. A negative length
    // has become 0 by now.
    while (n > 0 && (uchar(bytes[n]) & 0xC0) == 0x80)
        --n;
    return bytes.left(n);
}

// The tilde at index 0 stays and the six places after it are drawn from 62 characters; the -1
// leaves out the literal's closing zero.
QByteArray randomTail()
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray tail("~XXXXXX");
    for (qsizetype i = 1; i < tail.size(); ++i)
        tail[i] = alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))];
    return tail;
}

// The name in "files" for attempt `n`: the name itself, then "a (2).txt",
// "a (3).txt" ..., then random tails; always short enough that the name
// with ".trashinfo" fits in `nameMax` bytes.
QByteArray candidateName(const QByteArray &name, int n, qsizetype nameMax)
{
    // With a limit of 255 the name in "files" gets 245 bytes.
    const qsizetype room = nameMax - kInfoSuffix.size();
    const auto [stem, ext] = splitExtension(name);
    QByteArray tail;
    // Attempts 0 to 999 are the series, and the number shown is n + 1, so attempt 1 gives "a
    // (2).txt". From 1000 on the tail is random.
    if (n >= kSeriesTries)
        tail = randomTail();
    else if (n > 0)
        tail = " (" + QByteArray::number(n + 1) + ')';
    if (stem.size() + tail.size() + ext.size() <= room)
        return stem + tail + ext;
    // Too long: shortened, and a random tail keeps apart the long names that
    // share their beginning.
    if (n < kSeriesTries)
        tail = randomTail();
    // With 245 bytes of room, a 7-byte tail and ".txt", the stem keeps at most 234 bytes. The
    // extension survives whole.
    return cutTo(stem, room - tail.size() - ext.size()) + tail + ext;
}

QByteArray deletionDate(std::time_t when)
{
    struct tm local = {};
    ::localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// A trashed folder's line in the trash's "directorysizes", which lets the
// trash's lists show its size without walking it: its bytes, and the time
// of its info, by which a reader knows the line still belongs to it. A
// cache only: when it cannot be written, nothing else fails.
void noteFolderSize(FileOpsSystem &sys, const TrashFolder &trash, const QByteArray &name, const QByteArray &infoName)
{
    const qint64 bytes = countTrashedBytes(sys, trash.files.get(), name);
    struct stat info = {};
    if (bytes < 0 || ::fstatat(trash.info.get(), infoName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    Fd trashFd(::open(trash.path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (trashFd.ok())
        updateDirectorySizes(sys, trashFd.get(), {}, {{name, DirectorySize{bytes, qint64(info.st_mtim.tv_sec)}}});
}

// Accepts bytes that have a "[Trash Info]" group with a non-empty Path. Blank lines and comments
// may come before the first group, anything else there rejects the file; other groups are skipped.
bool isTrashInfo(const QByteArray &bytes)
{
    bool inGroup = false, seenGroup = false;
    for (QByteArray line : bytes.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            // The wanted group has ended without a Path, so later groups cannot help.
            if (seenGroup && inGroup)
                break;
            inGroup = line == "[Trash Info]";
            seenGroup = true;
            continue;
        }
        if (!seenGroup)
            return false;
        if (inGroup && line.startsWith("Path=") && line.size() > 5)
            return true;
    }
    return false;
}

} // namespace

int trashItem(const QString &path, QString &reason, QString &trashedAs)
{
    const QByteArray native = paths::withoutSlash(encodeFileName(path));
    const QByteArray name = paths::lastComponent(native);
    if (!native.startsWith('/') || name.isEmpty() || name == "." || name == "..") {
        reason = errorText(EINVAL);
        return -EINVAL;
    }
    const QByteArray parent = paths::withoutSlash(paths::parentFolder(native));
    Fd parentFd(::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat folder
    {
    }, item{};
    if (!parentFd.ok() || ::fstat(parentFd.get(), &folder) != 0
        || ::fstatat(parentFd.get(), name.constData(), &item, AT_SYMLINK_NOFOLLOW) != 0) {
        const int e = errno;
        reason = errorText(e);
        return -e;
    }
    const QByteArray realParent = canonical(parent);
    if (realParent.isEmpty()) {
        const int e = errno;
        reason = errorText(e);
        return -e;
    }
    const QByteArray realPath = (realParent == "/" ? QByteArray() : realParent) + '/' + name;

    // The home trash takes what lies on the file system of the home's data
    // folder, and nothing else does.
    TrashFolder trash;
    QByteArray pathValue;
    const QByteArray data = dataHomeFolder();
    dev_t homeDevice = 0;
    int r;
    if (!data.isEmpty() && deviceOf(data, homeDevice) && homeDevice == folder.st_dev) {
        r = openHomeTrash(data, trash, reason);
        pathValue = realPath;
    } else {
        const QByteArray top = topOf(realParent, folder.st_dev);
        r = openTopTrash(top, trash, reason);
        pathValue = top == "/" ? realPath.mid(1) : realPath.mid(top.size() + 1);
    }
    if (r < 0)
        return r;

    const QByteArray info = "[Trash Info]\nPath=" + pathValue.toPercentEncoding("/")
        + "\nDeletionDate=" + deletionDate(std::time(nullptr)) + '\n';
    long nameMax = ::fpathconf(trash.info.get(), _PC_NAME_MAX);
    if (nameMax <= kInfoSuffix.size() + 16 || nameMax > 255)
        nameMax = 255;
    FileOpsSystem &sys = *systemFileOps();
    for (int n = 0; n < kSeriesTries + kRandomTries; ++n) {
        const QByteArray candidate = candidateName(name, n, nameMax);
        const QByteArray infoName = candidate + kInfoSuffix;
        // The info first, made only if no other has its name: from here on
        // the name in "files" is this item's.
        Fd out(::openat(trash.info.get(), infoName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0600));
        if (!out.ok()) {
            const int e = errno;
            if (e == EEXIST)
                continue;
            if (e == ENAMETOOLONG && nameMax > 64) {
                nameMax -= 32; // a file system with shorter names than it says
                continue;
            }
            reason = cannot("ゴミ箱に情報ファイルを作成できません", e);
            return -e;
        }
        int w = writeAll(sys, out.get(), info.constData(), size_t(info.size()));
        const int closed = out.reset();
        if (w == 0)
            w = closed;
        if (w < 0) {
            ::unlinkat(trash.info.get(), infoName.constData(), 0);
            reason = cannot("ゴミ箱に情報ファイルを作成できません", -w);
            return w;
        }
        const int moved = sys.renameNoReplace(parentFd.get(), name, trash.files.get(), candidate);
        if (moved == 0) {
            trashedAs = decodeFileName(trash.path + "/files/" + candidate);
            if (S_ISDIR(item.st_mode))
                noteFolderSize(sys, trash, candidate, infoName);
            return 0;
        }
        ::unlinkat(trash.info.get(), infoName.constData(), 0);
        if (moved == -EEXIST)
            continue; // an item without its info holds the name
        reason = cannot("ゴミ箱に移動できません", -moved);
        return moved;
    }
    reason = QStringLiteral("ゴミ箱に空いている名前が見つかりません");
    return -EEXIST;
}

int restoreTrashedItem(const QString &trashedAs, const QString &destination)
{
    const QByteArray item = paths::withoutSlash(encodeFileName(trashedAs));
    const QByteArray name = paths::lastComponent(item);
    const QByteArray filesPath = paths::withoutSlash(paths::parentFolder(item));
    if (!item.startsWith('/') || name.isEmpty() || name == "." || name == ".."
        || paths::lastComponent(filesPath) != "files")
        return -EINVAL;
    const QByteArray target = paths::withoutSlash(encodeFileName(destination));
    const QByteArray targetName = paths::lastComponent(target);
    if (!target.startsWith('/') || targetName.isEmpty() || targetName == "." || targetName == "..")
        return -EINVAL;

    Fd trash(
        ::open(paths::withoutSlash(paths::parentFolder(filesPath)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!trash.ok())
        return -errno;
    Fd info(::openat(trash.get(), "info", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!info.ok())
        return -errno;
    Fd files(::openat(trash.get(), "files", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!files.ok())
        return -errno;

    // The info must still be there and be one: otherwise the item was
    // restored or emptied by someone else, and what has its name now is
    // not ours to take.
    const QByteArray infoName = name + kInfoSuffix;
    {
        Fd in(::openat(info.get(), infoName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!in.ok())
            return errno == ELOOP ? -ENOENT : -errno;
        struct stat st = {};
        if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kLargestInfo)
            return -ENOENT;
        QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(in.get(), bytes.data() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        bytes.truncate(done);
        if (!isTrashInfo(bytes))
            return -ENOENT;
    }
    struct stat st = {};
    if (::fstatat(files.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return -errno;

    Fd targetFolder(
        ::open(paths::withoutSlash(paths::parentFolder(target)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!targetFolder.ok())
        return -errno;
    if (const int r = systemFileOps()->renameNoReplace(files.get(), name, targetFolder.get(), targetName); r < 0)
        return r;
    ::unlinkat(info.get(), infoName.constData(), 0);
    return 0;
}

} // namespace zelk::platform
