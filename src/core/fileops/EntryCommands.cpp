/*
 * Makes symbolic links, sets permission bits and creates one file, empty or copied from a
 * template, and takes such work back from the records kept. Links and new files are made relative
 * to one opened folder descriptor, so the checks and the creation look at the same folder. The
 * platform calls answer with a negative errno, which goes positive into out.failed. makeLinks and
 * setPermissions go on after a failed item, and a cancel keeps what was recorded so far. undoLink
 * and undoMadeFile first compare the entry with its record and leave a changed one in place.
 */
#include "core/fileops/EntryCommands.h"

#include "core/base/Paths.h"
#include "core/fileops/FileCopy.h"
#include "core/platform/Fd.h"
#include "core/platform/FileNames.h"
#include "core/platform/FileOpsSystem.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

namespace zelk::commands {

using platform::decodeFileName;
using platform::encodeFileName;
using platform::Fd;
using platform::FileOpsSystem;
using platform::FileStatus;

namespace {

// The folder that holds `path` and the entry's own name in it, as bytes.
struct Place
{
    QString folder; // with a trailing "/"
    QByteArray name;
};

// The slash kept on the folder lets makeLinks and newFile build a full path as folder + name. The
// name is held encoded because the calls relative to a folder take bytes.
Place placeOf(const QString &path)
{
    return {paths::parentFolder(path), encodeFileName(paths::lastComponent(path))};
}

// Gives a descriptor or a negative errno. Callers put either one into an Fd: ok() tells them
// apart, and get() still hands on the errno.
int openFolder(FileOpsSystem &sys, const QString &folder)
{
    return sys.openAt(AT_FDCWD, encodeFileName(folder), O_RDONLY | O_DIRECTORY);
}

ItemRecord record(const QString &source, const QString &target)
{
    return {.source = source, .target = target};
}

// Takes the negative errno as the platform layer gives it; a missing entry gets its own wording.
QString reasonFor(int error)
{
    if (error == -ENOENT)
        return QStringLiteral("見つかりません");
    return errorReason(error);
}

} // namespace

QString linkName(const QString &name, bool folder)
{
    // With "a.tar.gz" the last dot is at 5, so the stem is "a.tar" and the result "a.tar -
    // ショートカット.gz". With ".profile" the dot is at 0, which is not > 0: the stem is the whole name
    // and mid() adds nothing.
    const qsizetype dot = folder ? -1 : name.lastIndexOf(u'.');
    const qsizetype stem = dot > 0 ? dot : name.size();
    return name.left(stem) + QStringLiteral(" - ショートカット") + name.mid(stem);
}

std::optional<FileStamp> fileStampOf(FileOpsSystem &sys, const QString &path)
{
    FileStatus st;
    if (sys.statAt(AT_FDCWD, encodeFileName(paths::withoutSlash(path)), st, false) < 0 || !S_ISREG(st.mode))
        return std::nullopt;
    // The first field is left empty. newFile's stamp and the one undoMadeFile compares with it
    // both come from here, so only size and time can differ.
    return FileStamp{QString(), st.size, qint64(st.modified.tv_sec), long(st.modified.tv_nsec)};
}

// ------------------------------------------------------------ links

CommandOutcome makeLinks(const LinkCommand &c, FileOpHost &host, FileOpsSystem &sys)
{
    CommandOutcome out;
    StepProgress steps(host, c.sources.size());
    for (const QString &source : c.sources) {
        if (host.cancelled()) {
            out.cancelled = true;
            break;
        }
        steps.at(source);
        const Place place = placeOf(source);
        Fd folder(sys, openFolder(sys, place.folder));
        FileStatus st;
        // When the folder did not open, get() is its negative errno and takes the place of the
        // stat result, so one check covers both failures.
        int r = folder.ok() ? sys.statAt(folder.get(), place.name, st, false) : folder.get();
        if (r < 0) {
            out.failed.push_back({source, reasonFor(r), -r});
            steps.done();
            continue;
        }
        // A link to a folder opens like a folder, and is named like one.
        bool isFolder = S_ISDIR(st.mode);
        // A link whose target cannot be reached keeps isFolder false and is named like a file.
        FileStatus target;
        if (S_ISLNK(st.mode) && sys.statAt(folder.get(), place.name, target, true) == 0)
            isFolder = S_ISDIR(target.mode);
        // The link names its original by its name alone: the pair can move
        // together and the link still finds it.
        const QString base = linkName(decodeFileName(place.name), isFolder);
        QString made;
        // Making the link is itself the test for a free name, so nothing can slip in between a
        // check and the creation. The first try uses the plain name, later ones ask keepBothName
        // for number 2 and up; any error but EEXIST ends the search.
        for (int n = 1; n < 10000; ++n) {
            const QString name = n == 1 ? base : keepBothName(base, n, isFolder);
            r = sys.symlinkAt(place.name, folder.get(), encodeFileName(name));
            if (r == -EEXIST)
                continue;
            if (r == 0)
                made = place.folder + name;
            break;
        }
        // Still empty after an error, or when all 9999 names were taken; r then holds the last
        // -EEXIST.
        if (made.isEmpty()) {
            out.failed.push_back({source, errorReason(r < 0 ? r : -EEXIST), r < 0 ? -r : EEXIST});
        } else {
            out.items.push_back(record(source, made));
        }
        steps.done();
    }
    return out;
}

void undoLink(const ItemRecord &item, FileOpsSystem &sys, CommandOutcome &out)
{
    // The lookup, the reading of the link and the removal go through one folder descriptor, so
    // they stay in the same folder even if that folder is renamed meanwhile.
    const Place place = placeOf(item.target);
    Fd folder(sys, openFolder(sys, place.folder));
    FileStatus st;
    const int found = folder.ok() ? sys.statAt(folder.get(), place.name, st, false) : folder.get();
    if (found < 0) {
        out.left.push_back({item.target, reasonFor(found)});
        return;
    }
    QByteArray target;
    if (!S_ISLNK(st.mode) || sys.readLinkAt(folder.get(), place.name, target) < 0) {
        out.left.push_back({item.target, QStringLiteral("リンクではなくなったため残しました")});
        return;
    }
    // makeLinks wrote the bare name of the original as the link's text, so that is what must still
    // stand there. The comparison is of bytes: a link rewritten as "./name" counts as changed.
    if (target != encodeFileName(paths::lastComponent(item.source))) {
        out.left.push_back({item.target, QStringLiteral("リンク先が変わったため残しました")});
        return;
    }
    const int e = sys.removeAt(folder.get(), place.name, false);
    if (e == 0)
        out.items.push_back(record(item.target, QString()));
    else
        out.left.push_back({item.target, reasonFor(e)});
}

// ------------------------------------------------------------ permissions

CommandOutcome setPermissions(const PermissionsCommand &c, FileOpHost &host, FileOpsSystem &sys)
{
    CommandOutcome out;
    StepProgress steps(host, c.sources.size());
    // Keeps the permission bits with setuid, setgid and sticky, and drops the file type: 0100644
    // becomes 0644.
    const mode_t mode = c.mode & 07777;
    for (const QString &path : c.sources) {
        if (host.cancelled()) {
            out.cancelled = true;
            break;
        }
        steps.at(path);
        // The path as given: a link's target's bits are what a link has.
        const QByteArray native = encodeFileName(paths::withoutSlash(path));
        FileStatus st;
        // The old bits must be read before the change, as modeBefore is all undo has to go by. If
        // they cannot be read, the mode is not touched.
        int e = sys.statAt(AT_FDCWD, native, st, true);
        if (e == 0)
            e = sys.changeModeAt(AT_FDCWD, native, mode);
        if (e < 0) {
            out.failed.push_back({path, reasonFor(e), -e});
        } else {
            out.items.push_back({.source = path, .target = path, .modeBefore = mode_t(st.mode & 07777)});
        }
        steps.done();
    }
    return out;
}

void undoPermissions(const ItemRecord &item, FileOpsSystem &sys, CommandOutcome &out)
{
    // Puts the old bits back whatever the bits are now; there is no comparison as for links and
    // made files.
    const int e = sys.changeModeAt(AT_FDCWD, encodeFileName(paths::withoutSlash(item.target)), item.modeBefore);
    if (e == 0)
        out.items.push_back(item);
    else
        out.left.push_back({item.target, reasonFor(e)});
}

// ------------------------------------------------------------ a new file

CommandOutcome newFile(const NewFileCommand &c, FileOpHost &host, FileOpsSystem &sys)
{
    CommandOutcome out;
    const Place place = placeOf(c.destination);
    const QString wanted = decodeFileName(place.name);
    FileOpProgress progress;
    progress.phase = FileOpProgress::Working;
    progress.itemsTotal = 1;
    progress.currentItem = c.templatePath.isEmpty() ? c.destination : c.templatePath;
    host.progress(progress);

    Fd folder(sys, openFolder(sys, place.folder));
    // A destination without a last component has no name to create and fails as -EINVAL, ahead of
    // any error from opening the folder.
    if (place.name.isEmpty() || !folder.ok()) {
        out.error = place.name.isEmpty() ? -EINVAL : folder.get();
        out.failed.push_back({c.destination, reasonFor(out.error), -out.error});
        return out;
    }

    // Stays unopened for an empty file. With a template its folder is opened once, before the
    // search for a name, so a missing folder is reported against the template and not the
    // destination.
    Fd templateFolder;
    Place from;
    if (!c.templatePath.isEmpty()) {
        from = placeOf(c.templatePath);
        templateFolder = Fd(sys, openFolder(sys, from.folder));
        if (!templateFolder.ok()) {
            out.error = templateFolder.get();
            out.failed.push_back({c.templatePath, reasonFor(out.error), -out.error});
            return out;
        }
    }

    engine::Shared shared;
    std::unique_ptr<char[]> buffer;
    const std::function<bool()> stopped = [&host] { return host.cancelled(); };
    const std::function<void()> chunkDone = [&] {
        progress.bytesDone = shared.bytes.load();
        host.progress(progress);
    };

    QString made;
    int error = 0;
    // Each round tries one name: the wanted one, then numbered ones. `continue` means the name is
    // taken, `break` leaves the loop with made or error set, and a `return` has already filled the
    // outcome.
    for (int n = 1; n < 10000 && made.isEmpty(); ++n) {
        const QString name = n == 1 ? wanted : keepBothName(wanted, n, false);
        const QByteArray native = encodeFileName(name);
        FileStatus st;
        // Only -ENOENT means the name is free. Any other error would meet the next names as well,
        // so the search ends there.
        if (const int r = sys.statAt(folder.get(), native, st, false); r != -ENOENT) {
            if (r == 0)
                continue; // taken: the next name
            error = r;
            break;
        }
        if (c.templatePath.isEmpty()) {
            // Empty, so whole the moment it exists; O_EXCL never takes a name
            // that appeared meanwhile.
            Fd file(sys, sys.openAt(folder.get(), native, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666));
            if (file.get() == -EEXIST)
                continue;
            if (!file.ok()) {
                error = file.get();
                break;
            }
            // Closing can report a failure too. The file just made is then removed, so that a
            // failed command leaves no entry behind.
            if (const int closed = file.reset(); closed < 0) {
                sys.removeAt(folder.get(), native, false);
                error = closed;
                break;
            }
            made = place.folder + name;
            break;
        }
        // A copy of the template, written as every copy is: whole under its
        // name or not at all, never over another file.
        FileStatus templ;
        // The link itself is looked at, not its target, so a symbolic link given as template is
        // refused with -EINVAL.
        const int r = sys.statAt(templateFolder.get(), from.name, templ, false);
        if (r < 0 || !S_ISREG(templ.mode)) {
            out.error = r < 0 ? r : -EINVAL;
            out.failed.push_back({c.templatePath,
                                  r < 0 ? reasonFor(r) : QStringLiteral("ひな形が通常のファイルではありません"),
                                  -out.error});
            return out;
        }
        progress.bytesTotal = templ.size;
        engine::CopyRequest request;
        request.srcDirFd = templateFolder.get();
        request.name = from.name;
        request.dstDirFd = folder.get();
        request.dstName = native;
        request.dstFolder = place.folder;
        const engine::CopyOutcome copied = engine::copyRegularFile(sys, shared, buffer, request, stopped, chunkDone);
        if (copied.outcome == engine::Outcome::Cancelled) {
            out.cancelled = true;
            return out;
        }
        // The name was free at the stat but taken by the time of the copy: go on to the next
        // number. The side is checked because the same errno from the template would not be cured
        // by another name.
        if (copied.outcome == engine::Outcome::Failed && copied.error == -EEXIST
            && copied.side == engine::Side::Destination)
            continue;
        if (copied.outcome != engine::Outcome::Done) {
            // An outcome without an errno becomes -EIO, because error 0 after the loop is read as
            // "all names taken".
            error = copied.error ? copied.error : -EIO;
            if (copied.side == engine::Side::Source) {
                out.error = error;
                out.failed.push_back(
                    {c.templatePath, copied.reason.isEmpty() ? reasonFor(error) : copied.reason, -error});
                return out;
            }
            break;
        }
        // A new file is new: it takes the time of its making, not the template's.
        const struct timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
        // Must come before the stamp is taken below: a time changed afterwards would make
        // undoMadeFile see the file as altered. The result is ignored, so a failure here does not
        // fail the command.
        sys.setTimesAt(folder.get(), native, now);
        made = place.folder + name;
    }
    if (made.isEmpty()) {
        out.error = error ? error : -EEXIST;
        out.failed.push_back({c.destination, reasonFor(out.error), -out.error});
        return out;
    }
    ItemRecord item = record(c.destination, made);
    // Without a stamp the list stays empty, and undoMadeFile then leaves the file where it is.
    if (const auto stamp = fileStampOf(sys, made))
        item.stamps = {*stamp};
    out.items.push_back(item);
    ++progress.itemsDone;
    host.progress(progress);
    return out;
}

// ------------------------------------------------------------ what a command made

void undoMadeFile(const ItemRecord &item, FileOpsSystem &sys, CommandOutcome &out)
{
    const auto now = fileStampOf(sys, item.target);
    // No stamp means gone or no longer a regular file; the second look only chooses between the
    // two texts.
    if (!now) {
        FileStatus st;
        const bool there = sys.statAt(AT_FDCWD, encodeFileName(item.target), st, false) == 0;
        out.left.push_back(
            {item.target,
             there ? QStringLiteral("作成後に変更されたため残しました") : QStringLiteral("見つかりません")});
        return;
    }
    // A file made empty and since filled with 12 bytes differs in size and stays. So does a record
    // that does not hold exactly one stamp.
    if (item.stamps.size() != 1 || *now != item.stamps.front()) {
        out.left.push_back({item.target, QStringLiteral("作成後に変更されたため残しました")});
        return;
    }
    undoMadeFolder(item, sys, out);
}

void undoMadeFolder(const ItemRecord &item, FileOpsSystem &sys, CommandOutcome &out)
{
    QString reason, trashedAs;
    const int e = sys.moveToTrash(item.target, reason, trashedAs);
    // The new record runs from the old path to the place in the trash.
    if (e == 0)
        out.items.push_back(record(item.target, trashedAs));
    else
        out.left.push_back({item.target,
                            e == -ENOENT           ? QStringLiteral("見つかりません")
                                : reason.isEmpty() ? errorReason(e)
                                                   : reason});
}

} // namespace zelk::commands
