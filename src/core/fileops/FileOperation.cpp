#include "core/fileops/FileOperation.h"

#include "core/fileops/FileJob.h"

#include "core/platform/ErrorText.h"
#include "core/platform/Fd.h"
#include "core/platform/FileNames.h"
#include "core/platform/FileOpsSystem.h"
#include "core/platform/SafeWrite.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

// The one-shot helpers beside the job: a single rename, a chain of folders,
// a small file rewritten whole, the names of copies, the texts of errors.

namespace zelk {

using engine::splitPath;
using platform::decodeFileName;
using platform::encodeFileName;
using platform::Fd;
using platform::FileOpsSystem;
using platform::FileStatus;
using platform::FolderItem;

namespace {

// The part of a name that stays in front of the number: everything before
// the extension's dot, or the whole name.
qsizetype stemLength(const QString &name, bool folder)
{
    if (folder)
        return name.size();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? dot : name.size();
}

} // namespace

int renameNoReplace(const QString &oldPath, const QString &newPath, FileOpsSystem &sys)
{
    if (newPath.endsWith(u'/'))
        return -EINVAL; // no name was given
    const auto [oldParent, oldName] = splitPath(oldPath);
    const auto [newParent, newName] = splitPath(newPath);
    if (oldName.isEmpty() || newName.isEmpty() || newName == u"." || newName == u"..")
        return -EINVAL;
    Fd from(sys, sys.openAt(AT_FDCWD, encodeFileName(oldParent), O_RDONLY | O_DIRECTORY));
    if (!from.ok())
        return from.get();
    Fd to(sys, sys.openAt(AT_FDCWD, encodeFileName(newParent), O_RDONLY | O_DIRECTORY));
    if (!to.ok())
        return to.get();
    return sys.renameNoReplace(from.get(), encodeFileName(oldName), to.get(), encodeFileName(newName));
}

int makeFolders(const QString &path, FileOpsSystem &sys, const QString &within)
{
    QByteArray native = encodeFileName(path);
    if (!native.startsWith('/'))
        return -EINVAL;
    // Inside a folder that must be there: it is opened, never made, and
    // what is made hangs off that very folder even if its path is taken
    // by another meanwhile.
    QByteArray top = "/";
    if (!within.isEmpty()) {
        top = encodeFileName(within);
        if (!top.endsWith('/'))
            top += '/';
        if (!top.startsWith('/') || !(native + '/').startsWith(top))
            return -EINVAL;
        native = native.mid(top.size());
    }
    Fd cur(sys, sys.openAt(AT_FDCWD, top, O_RDONLY | O_DIRECTORY | O_NONBLOCK));
    const QList<QByteArray> parts = native.split('/');
    for (const QByteArray &part : parts) {
        if (!cur.ok())
            return cur.get();
        if (part.isEmpty() || part == ".")
            continue;
        int r = part == ".." ? 0 : sys.makeFolderAt(cur.get(), part, 0777);
        if (r < 0 && r != -EEXIST)
            return r;
        Fd next(sys, sys.openAt(cur.get(), part, O_RDONLY | O_DIRECTORY));
        if (!next.ok())
            return next.get() == -ENOTDIR ? -EEXIST : next.get();
        cur = std::move(next);
    }
    return 0;
}

int replaceFileContents(int dirFd, const QByteArray &name, const QByteArray &bytes, mode_t newMode, FileOpsSystem &sys)
{
    FileStatus old;
    const int found = sys.statAt(dirFd, name, old, false);
    if (found == 0 && !S_ISREG(old.mode))
        return -EPERM; // a link or anything else in its place is left as it is
    if (found < 0 && found != -ENOENT)
        return found;
    platform::SafeWrite how;
    how.old = found == 0 ? &old : nullptr;
    how.newMode = int(newMode);
    return platform::writeBesideAndRename(sys, dirFd, name, bytes, how);
}

QString copyName(const QString &name, int n, bool folder)
{
    const qsizetype stem = stemLength(name, folder);
    const QString suffix = n <= 1 ? QStringLiteral(" - コピー") : QStringLiteral(" - コピー (%1)").arg(n);
    return name.left(stem) + suffix + name.mid(stem);
}

QString keepBothName(const QString &name, int n, bool folder)
{
    const qsizetype stem = stemLength(name, folder);
    return name.left(stem) + QStringLiteral(" (%1)").arg(qMax(n, 2)) + name.mid(stem);
}

QString intoItselfRefusal(const QString &path, FileOpKind kind)
{
    const QString name = platform::displayFileName(splitPath(path).second);
    return kind == FileOpKind::Move
        ? QStringLiteral("フォルダー「%1」を、そのフォルダー自身またはそのサブフォルダーに移動することはできません。")
              .arg(name)
        : QStringLiteral("フォルダー「%1」を、そのフォルダー自身またはそのサブフォルダーにコピーすることはできません。")
              .arg(name);
}

QString errorReason(int error)
{
    return platform::errorText(error);
}

} // namespace zelk
