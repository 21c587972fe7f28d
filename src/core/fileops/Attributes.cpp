#include "core/fileops/Attributes.h"

#include "core/base/Paths.h"
#include "core/fileops/FileOperation.h"
#include "core/platform/Fd.h"
#include "core/platform/FileNames.h"
#include "core/platform/FileOpsSystem.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace zelk {

using platform::encodeFileName;
using platform::Fd;
using platform::FileOpsSystem;
using platform::FileStatus;

namespace {

const QByteArray kHiddenFile(".hidden");
// A ".hidden" file this large is no list of names: it is not rewritten.
constexpr qint64 kLargestHiddenFile = qint64(16) << 20;

// The path without the extension of its last name (".bashrc" counts as one).
QString withoutExtension(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot > slash ? path.left(dot) : path;
}

// The names to list and to take out of one folder's ".hidden".
struct HiddenChange
{
    QString folder;
    std::vector<QByteArray> add;
    std::vector<QByteArray> remove;
};

HiddenChange &changeOf(std::vector<HiddenChange> &changes, const QString &folder)
{
    for (HiddenChange &c : changes)
        if (c.folder == folder)
            return c;
    changes.push_back({folder, {}, {}});
    return changes.back();
}

// Reads the whole file; false when it cannot be read (a missing file reads
// as empty).
bool readWhole(int dirFd, const QByteArray &name, QByteArray &data, FileOpsSystem &sys)
{
    data.clear();
    Fd in(sys, sys.openAt(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
    if (!in.ok())
        return in.get() == -ENOENT;
    FileStatus st;
    if (sys.stat(in.get(), st) < 0 || !S_ISREG(st.mode) || st.size > kLargestHiddenFile)
        return false;
    char buffer[16384];
    for (;;) {
        const qint64 n = sys.read(in.get(), buffer, sizeof buffer);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        data.append(buffer, qsizetype(n));
        if (data.size() > kLargestHiddenFile)
            return false;
    }
}

QByteArray lineName(QByteArray line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// Applies one folder's changes to its ".hidden"; lines that are not touched
// stay exactly as they were. 0 or -errno.
int updateHiddenList(const HiddenChange &change, FileOpsSystem &sys)
{
    Fd dir(sys, sys.openAt(AT_FDCWD, encodeFileName(change.folder), O_RDONLY | O_DIRECTORY));
    if (!dir.ok())
        return dir.get();
    QByteArray data;
    if (!readWhole(dir.get(), kHiddenFile, data, sys))
        return -EIO;

    QList<QByteArray> lines = data.split('\n');
    // The text after the last line break; empty when the file ends with one.
    const QByteArray tail = lines.takeLast();
    if (!tail.isEmpty())
        lines.push_back(tail);
    bool changed = false;
    for (const QByteArray &name : change.remove) {
        const qsizetype before = lines.size();
        lines.removeIf([&](const QByteArray &line) { return lineName(line) == name; });
        changed = changed || lines.size() != before;
    }
    for (const QByteArray &name : change.add) {
        bool listed = false;
        for (const QByteArray &line : std::as_const(lines))
            listed = listed || lineName(line) == name;
        if (!listed) {
            lines.push_back(name);
            changed = true;
        }
    }
    if (!changed)
        return 0;
    QByteArray out;
    for (const QByteArray &line : std::as_const(lines))
        out += line + '\n';
    return replaceFileContents(dir.get(), kHiddenFile, out, 0644, sys);
}

} // namespace

bool ProgramFiles::contains(const QString &path) const
{
    if (!program.isEmpty() && withoutExtension(path) == withoutExtension(program))
        return true;
    return !settings.isEmpty() && path == settings;
}

int SetFileAttribute(const QStringList &paths, quint32 attributes, const ProgramFiles &own, FileOpsSystem &sys)
{
    int failed = 0;
    std::vector<HiddenChange> hidden;
    for (const QString &given : paths) {
        if (own.contains(given))
            continue;
        const QString path = paths::withoutSlash(given);
        const QString name = paths::lastComponent(path);
        if (name.isEmpty())
            continue;
        const QByteArray native = encodeFileName(path);

        FileStatus st;
        if (sys.statAt(AT_FDCWD, native, st, true) == 0) {
            mode_t mode = st.mode & 07777;
            if (attributes & kAttributeReadOnly)
                mode &= mode_t(~(S_IWUSR | S_IWGRP | S_IWOTH));
            else
                mode |= S_IWUSR;
            if (mode != (st.mode & 07777) && sys.changeModeAt(AT_FDCWD, native, mode) < 0)
                ++failed;
        } else if (sys.statAt(AT_FDCWD, native, st, false) < 0) {
            ++failed; // gone
            continue;
        }

        // A name that starts with a dot is hidden by that alone; listing it
        // would change nothing, and taking it out cannot show it.
        const QByteArray bytes = encodeFileName(name);
        HiddenChange &change = changeOf(hidden, paths::parentFolder(path));
        if (attributes & kAttributeHidden) {
            if (!bytes.startsWith('.'))
                change.add.push_back(bytes);
        } else {
            change.remove.push_back(bytes);
        }
    }
    for (const HiddenChange &change : hidden)
        if ((!change.add.empty() || !change.remove.empty()) && updateHiddenList(change, sys) < 0)
            failed += int(change.add.size() + change.remove.size());
    return failed;
}

quint32 attributesOf(const QString &given, FileOpsSystem &sys)
{
    const QString path = paths::withoutSlash(given);
    FileStatus st;
    if (sys.statAt(AT_FDCWD, encodeFileName(path), st, true) < 0
        && sys.statAt(AT_FDCWD, encodeFileName(path), st, false) < 0)
        return 0;
    quint32 attributes = (st.mode & S_IWUSR) ? 0 : kAttributeReadOnly;
    Fd dir(sys, sys.openAt(AT_FDCWD, encodeFileName(paths::parentFolder(path)), O_RDONLY | O_DIRECTORY));
    QByteArray data;
    if (dir.ok() && readWhole(dir.get(), kHiddenFile, data, sys)) {
        const QByteArray name = encodeFileName(paths::lastComponent(path));
        for (const QByteArray &line : data.split('\n'))
            if (lineName(line) == name)
                attributes |= kAttributeHidden;
    }
    return attributes;
}

TimeStampResult setLastWriteTime(const QString &path, qint64 seconds, long nanoseconds, FileOpsSystem &sys)
{
    const QByteArray native = encodeFileName(path);
    FileStatus st;
    if (sys.statAt(AT_FDCWD, native, st, true) < 0 || S_ISDIR(st.mode))
        return TimeStampResult::NotAFile;
    // A read-only file cannot be opened for writing, so its times stay.
    if (!(st.mode & S_IWUSR))
        return TimeStampResult::Kept;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(seconds);
    times[1].tv_nsec = nanoseconds;
    return sys.setTimesOfTarget(AT_FDCWD, native, times) == 0 ? TimeStampResult::Set : TimeStampResult::Kept;
}

} // namespace zelk
