#include "core/platform/SettingsLocation.h"

#include "core/platform/ErrorText.h"
#include "core/platform/Fd.h"
#include "core/platform/FileNames.h"
#include "core/platform/FileOpsSystem.h"
#include "core/platform/SafeWrite.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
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
    const QString config =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/zelk");
    QDir().mkpath(config);
    return config + u'/' + name;
}

namespace {

// A link that leads to a link that leads ... : the kernel gives up at 40 too.
constexpr int kMaxLinkHops = 40;

QString errnoReason(int error)
{
    return errorText(error) + u'。';
}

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

// Writes the new file beside `name` in the folder `dir` and renames it over
// `name`. `old` is the file being replaced, null when there is none; where
// nothing may be replaced, a name that appeared meanwhile wins.
QString replaceIn(int dir, const QByteArray &name, const QByteArray &bytes, const struct stat *old, SettingsReplace how)
{
    FileStatus oldStatus;
    if (old) {
        oldStatus.mode = old->st_mode;
        oldStatus.owner = old->st_uid;
        oldStatus.group = old->st_gid;
    }
    SafeWrite write;
    write.old = old ? &oldStatus : nullptr;
    write.replace = how == SettingsReplace::Replace;
    const int r = writeBesideAndRename(*systemFileOps(), dir, name, bytes, write);
    if (r == -EEXIST && how != SettingsReplace::Replace)
        return QStringLiteral("読み込めなかったファイルは上書きしません。");
    return r < 0 ? errnoReason(-r) : QString();
}

} // namespace

SettingsFileRead readSettingsFile(const QString &path)
{
    SettingsFileRead result;
    const QByteArray native = encodeFileName(path);
    Fd file(::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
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
        Fd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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
