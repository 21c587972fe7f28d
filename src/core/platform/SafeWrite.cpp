#include "core/platform/SafeWrite.h"

#include "core/platform/Fd.h"
#include "core/platform/FileOpsSystem.h"

#include <QRandomGenerator>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelk::platform {

namespace {

constexpr int kNameMax = 255;

} // namespace

QByteArray partFileName(const QByteArray &name)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray suffix(".zelk-part-XXXXXX");
    for (qsizetype i = suffix.size() - 6; i < suffix.size(); ++i)
        suffix[i] = alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))];
    return '.' + name.left(kNameMax - 1 - suffix.size()) + suffix;
}

int writeBesideAndRename(FileOpsSystem &sys, int dirFd, const QByteArray &name, const QByteArray &bytes,
                         const SafeWrite &how)
{
    // Owner-only while it is written when it is to take an old file's mode.
    const mode_t createMode = how.old ? S_IRUSR | S_IWUSR : how.newMode >= 0 ? mode_t(how.newMode) : 0666;
    QByteArray temp;
    int opened = -EEXIST;
    for (int attempt = 0; attempt < 100 && opened == -EEXIST; ++attempt) {
        temp = partFileName(name);
        opened = sys.openAt(dirFd, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, createMode);
    }
    Fd out(sys, opened);
    if (!out.ok())
        return out.get();

    int r = writeAll(sys, out.get(), bytes.constData(), size_t(bytes.size()));
    if (r == 0 && how.old) {
        // Owner first: a change of owner clears the set-id bits that the
        // mode then puts back. Another user's file stays theirs where this
        // user may give it; where not, the new file is this user's.
        if (how.old->owner != ::geteuid() || how.old->group != ::getegid()) {
            if (sys.changeOwner(out.get(), how.old->owner, how.old->group) < 0)
                sys.changeOwner(out.get(), uid_t(-1), how.old->group);
        }
        r = sys.changeMode(out.get(), how.old->mode & 07777);
    } else if (r == 0 && how.newMode >= 0) {
        r = sys.changeMode(out.get(), mode_t(how.newMode)); // the umask took bits that were asked for
    }
    if (r == 0)
        r = sys.fsync(out.get());
    const int closed = out.reset();
    if (r == 0)
        r = closed;
    if (r == 0)
        r = how.replace ? sys.renameReplace(dirFd, temp, dirFd, name) : sys.renameNoReplace(dirFd, temp, dirFd, name);
    if (r < 0) {
        sys.removeAt(dirFd, temp, false);
        return r;
    }
    // The rename itself is on the disk only once the folder is.
    sys.fsync(dirFd);
    return 0;
}

} // namespace zelk::platform
