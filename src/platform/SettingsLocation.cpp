#include "platform/SettingsLocation.h"

#include "platform/FileNames.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelk::platform {

QString settingsFilePath(const QString &programPath)
{
    const QFileInfo program(programPath);
    const QString name = program.completeBaseName() + QStringLiteral(".ini");
    const QString beside = program.absolutePath();
    if (::access(encodeFileName(beside).constData(), W_OK) == 0)
        return beside + u'/' + name;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/zelk");
    QDir().mkpath(config);
    return config + u'/' + name;
}

namespace {

// A link that leads to a link that leads ... : the kernel gives up at 40 too.
constexpr int kMaxLinkHops = 40;

QString errnoReason(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("アクセスが拒否されました。");
    case ENOENT:
        return QStringLiteral("フォルダーが見つかりません。");
    case ENOTDIR:
        return QStringLiteral("パスの途中にフォルダーでないものがあります。");
    case EISDIR:
        return QStringLiteral("同じ名前のフォルダーがあります。");
    case EROFS:
        return QStringLiteral("読み取り専用のファイルシステムです。");
    case ENOSPC:
        return QStringLiteral("ディスクの空き領域が足りません。");
    case EDQUOT:
        return QStringLiteral("ディスクの使用量の上限を超えています。");
    case EFBIG:
        return QStringLiteral("ファイルが大きすぎます。");
    case ENAMETOOLONG:
        return QStringLiteral("名前が長すぎます。");
    case ELOOP:
        return QStringLiteral("シンボリックリンクが多すぎます。");
    case EIO:
        return QStringLiteral("入出力エラーが発生しました。");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("ファイルが使用中です。");
    default:
        return QStringLiteral("システムエラー %1 が発生しました。").arg(error);
    }
}

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor() { reset(); }
    int get() const { return m_fd; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

QByteArray nameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// Puts the finished temporary file in the place of `name`. Where nothing
// may be replaced, a name that appeared meanwhile wins.
bool moveIntoPlace(int dir, const QByteArray &temp, const QByteArray &name, SettingsReplace how)
{
    if (how == SettingsReplace::Replace)
        return ::renameat(dir, temp.constData(), dir, name.constData()) == 0;
    if (::renameat2(dir, temp.constData(), dir, name.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without that flag: a hard link never replaces either.
    if (::linkat(dir, temp.constData(), dir, name.constData(), 0) != 0)
        return false;
    ::unlinkat(dir, temp.constData(), 0);
    return true;
}

// Writes the new file beside `name` in the folder `dir` and renames it over
// `name`. `old` is the file being replaced, null when there is none.
QString replaceIn(int dir, const QByteArray &name, const QByteArray &bytes, const struct stat *old,
                  SettingsReplace how)
{
    // Hidden, beside the target (a rename cannot cross file systems), and
    // short enough for any name the target may have.
    const QByteArray prefix = '.' + (name.size() > 200 ? QByteArrayLiteral("zelk-settings") : name) + '.';
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    FileDescriptor file;
    QByteArray temp;
    for (int attempt = 0; attempt < 100 && file.get() < 0; ++attempt) {
        temp = prefix;
        for (int i = 0; i < 8; ++i)
            temp += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
        // A new file is made with the mode the user's umask gives any new
        // file; one that replaces a file takes that file's mode below.
        const int fd = ::openat(dir, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                                old ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            return errnoReason(errno);
        file.reset(fd);
    }
    if (file.get() < 0)
        return errnoReason(EEXIST);

    auto fail = [&](int error) {
        file.reset();
        ::unlinkat(dir, temp.constData(), 0);
        return errnoReason(error);
    };
    if (!writeAll(file.get(), bytes))
        return fail(errno);
    if (old) {
        // Owner first: a change of owner clears the set-id bits that the
        // mode then puts back.
        if (old->st_uid != ::geteuid() || old->st_gid != ::getegid()) {
            if (::fchown(file.get(), old->st_uid, old->st_gid) != 0
                && ::fchown(file.get(), uid_t(-1), old->st_gid) != 0) {
                // Not this user's to give away: the new file is theirs.
            }
        }
        if (::fchmod(file.get(), old->st_mode & 07777) != 0)
            return fail(errno);
    }
    if (::fsync(file.get()) != 0)
        return fail(errno);
    if (::close(file.release()) != 0)
        return fail(errno);
    if (!moveIntoPlace(dir, temp, name, how)) {
        const int error = errno;
        ::unlinkat(dir, temp.constData(), 0);
        if (error == EEXIST)
            return QStringLiteral("読み込めなかったファイルは上書きしません。");
        return errnoReason(error);
    }
    // The rename itself is safe on disk only once the folder is.
    ::fsync(dir);
    return {};
}

} // namespace

SettingsFileRead readSettingsFile(const QString &path)
{
    SettingsFileRead result;
    const QByteArray native = encodeFileName(path);
    FileDescriptor file(::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        // Nothing there, or a link that leads nowhere: a first start.
        if (errno == ENOENT)
            return result;
        result.status = SettingsFileRead::Status::Failed;
        result.reason = errnoReason(errno);
        return result;
    }
    result.status = SettingsFileRead::Status::Failed;
    struct stat st;
    if (::fstat(file.get(), &st) != 0) {
        result.reason = errnoReason(errno);
        return result;
    }
    if (S_ISDIR(st.st_mode)) {
        result.reason = errnoReason(EISDIR);
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.reason = QStringLiteral("通常のファイルではありません。");
        return result;
    }
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result.reason = errnoReason(errno);
            return result;
        }
        if (n == 0)
            break;
        if (bytes.size() + n > kMaxSettingsFileSize) {
            result.reason = errnoReason(EFBIG);
            return result;
        }
        bytes.append(buffer, n);
    }
    result.status = SettingsFileRead::Status::Read;
    result.bytes = std::move(bytes);
    return result;
}

QString writeSettingsFile(const QString &path, const QByteArray &bytes, SettingsReplace how)
{
    const uid_t me = ::geteuid();
    QByteArray current = encodeFileName(path);
    // Each step looks at one name inside a folder held open, so what is
    // checked is what is written: a link swapped afterwards changes nothing.
    for (int hops = 0;; ++hops) {
        const QByteArray folder = folderOf(current);
        const QByteArray name = nameOf(current);
        if (name.isEmpty() || name == "." || name == "..")
            return errnoReason(EISDIR);
        FileDescriptor dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.get() < 0)
            return errnoReason(errno);
        struct stat st;
        if (::fstatat(dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return errnoReason(errno);
            if (hops > 0)
                return QStringLiteral("シンボリックリンクの先にファイルがありません。");
            return replaceIn(dir.get(), name, bytes, nullptr, how);
        }
        if (S_ISLNK(st.st_mode)) {
            // Whoever owns a link decides where the file goes: only this
            // user's own links are followed.
            if (st.st_uid != me)
                return QStringLiteral("シンボリックリンクが別のユーザーのものです。");
            if (hops >= kMaxLinkHops)
                return errnoReason(ELOOP);
            QByteArray target(qsizetype(st.st_size > 0 ? st.st_size : 255) + 1, Qt::Uninitialized);
            ssize_t n;
            while ((n = ::readlinkat(dir.get(), name.constData(), target.data(), size_t(target.size())))
                   == ssize_t(target.size())) {
                target.resize(target.size() * 2);
            }
            if (n < 0)
                return errnoReason(errno);
            target.truncate(n);
            current = target.startsWith('/') ? target : folder + '/' + target;
            continue;
        }
        if (S_ISDIR(st.st_mode))
            return errnoReason(EISDIR);
        if (!S_ISREG(st.st_mode))
            return QStringLiteral("通常のファイルではありません。");
        if (hops > 0 && st.st_uid != me)
            return QStringLiteral("シンボリックリンクの先のファイルが別のユーザーのものです。");
        if (how == SettingsReplace::OnlyIfMissing)
            return QStringLiteral("読み込めなかったファイルは上書きしません。");
        // Read-only means read-only for everyone, root included, as on
        // Windows.
        if (!(st.st_mode & S_IWUSR))
            return QStringLiteral("ファイルは読み取り専用です。");
        // The folder may let this user replace a file that the file's own
        // permissions keep them from writing: those decide.
        if (me != 0 && ::faccessat(dir.get(), name.constData(), W_OK, AT_EACCESS) != 0)
            return errnoReason(errno);
        return replaceIn(dir.get(), name, bytes, &st, how);
    }
}

} // namespace zelk::platform
