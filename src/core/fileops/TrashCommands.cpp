/*
 * Brings trashed entries back, erases them for good and takes a restore back, turning the results
 * of the trash item operations into a CommandOutcome. A restore tries each entry in a loop: when
 * the wanted name is taken it asks the host, changes the destination or clears it, and tries again
 * until the entry is restored, skipped or failed, or the command is cancelled. Erasing hands the
 * whole list to emptyTrash and works out afterwards which entries went. Errors arrive as negative
 * errno values and are stored as positive ones in the failures.
 */
#include "core/fileops/TrashCommands.h"

#include "core/base/Paths.h"
#include "core/fileops/TrashItemOps.h"
#include "core/platform/FileNames.h"
#include "core/platform/FileOpsSystem.h"
#include "core/platform/LocalTime.h"
#include "core/platform/Trash.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace zelk::commands {

namespace {

// The conflict question for a restore onto a taken name, with both sides.
FileOpQuestion takenQuestion(const platform::TrashEntry &entry, const QString &source, const QString &destination,
                             platform::FileOpsSystem &sys)
{
    FileOpQuestion q;
    q.kind = FileOpQuestion::Conflict;
    q.operation = FileOpKind::Move;
    q.path = source;
    q.target = destination;
    q.sourceIsFolder = entry.isFolder();
    // A negative folderSize means the size is not known; the question then carries 0.
    q.sourceSize = entry.isFolder() ? qMax<qint64>(0, entry.folderSize) : entry.status.size;
    q.sourceDate = platform::fileTimeToDate(entry.status.modified.tv_sec, entry.status.modified.tv_nsec);
    // Number 2 is also the first one restore() tries when both are kept, so the name offered is
    // the name used unless that one is taken as well.
    q.keepBothName = keepBothName(paths::lastComponent(destination), 2, entry.isFolder());
    q.restoring = true;
    platform::FileStatus there;
    // If the name has become free again the stat fails, the target fields keep their defaults and
    // the question is still asked.
    if (sys.statAt(AT_FDCWD, platform::encodeFileName(destination), there, false) == 0) {
        q.targetIsFolder = S_ISDIR(there.mode);
        q.targetSize = there.size;
        q.targetDate = platform::fileTimeToDate(there.modified.tv_sec, there.modified.tv_nsec);
    }
    return q;
}

} // namespace

CommandOutcome restore(const RestoreCommand &command, FileOpHost &host, platform::FileOpsSystem &sys)
{
    CommandOutcome out;
    StepProgress progress(host, qint64(command.entries.size()));
    // An answer given for all: keep both or skip every later taken name.
    std::optional<FileOpAnswer::Choice> forAll;
    for (const platform::TrashEntry &entry : command.entries) {
        // Entries restored before a Cancel stay in the outcome, so they can still be undone.
        if (host.cancelled()) {
            out.cancelled = true;
            break;
        }
        const QString source = platform::decodeFileName(entry.filePath());
        progress.at(source);
        if (!entry.restorable()) {
            out.failed.push_back({source, QStringLiteral("壊れた項目のため元に戻せません"), EINVAL});
            progress.done();
            continue;
        }
        const QString wanted = command.into.isEmpty() ? platform::decodeFileName(entry.originalPath)
                                                      : paths::withSlash(command.into) + entry.displayName();
        // Names are appended to this directly, so it must end in a slash; a folder chosen later
        // gets one from withSlash for the same reason.
        QString folder = paths::parentFolder(wanted);
        const QString name = paths::lastComponent(wanted);
        QString destination = wanted;
        // Incremented before use, so the first numbered name is 2, then 3 and so on until one is
        // free.
        int n = 1;
        bool keepBoth = false;
        for (;;) {
            QString reason;
            const int e = restoreTrashEntry(entry, destination, host, sys, reason);
            if (e == 0) {
                out.items.push_back({.source = source, .target = destination});
                break;
            }
            if (e == -ECANCELED) {
                out.cancelled = true;
                break;
            }
            // Only a taken name is open to a decision by the user; other errors end this entry and
            // the loop goes on with the next.
            if (e != -EEXIST) {
                out.failed.push_back({source, reason, -e});
                break;
            }
            // Taken: the next " (n)" while keeping both, else ask.
            if (keepBoth) {
                destination = folder + keepBothName(name, ++n, entry.isFolder());
                continue;
            }
            FileOpAnswer::Choice choice;
            FileOpAnswer a;
            if (forAll) {
                choice = *forAll;
            } else {
                a = host.ask(takenQuestion(entry, source, destination, sys));
                choice = a.choice;
                // Replace and OtherFolder are never kept for later entries: each replace needs its
                // own consent, and a remembered choice is used without an answer whose folder
                // could be read.
                if (a.forAll && (choice == FileOpAnswer::KeepBoth || choice == FileOpAnswer::Skip))
                    forAll = choice;
            }
            if (choice == FileOpAnswer::OtherFolder && a.folder.startsWith(u'/')) {
                // Under its own name in the folder the user chose; taken
                // there too, it asks again.
                folder = paths::withSlash(a.folder);
                destination = folder + name;
                n = 1;
                continue;
            }
            if (choice == FileOpAnswer::KeepBoth) {
                keepBoth = true;
                destination = folder + keepBothName(name, ++n, entry.isFolder());
                continue;
            }
            if (choice == FileOpAnswer::Replace) {
                // The user chose it: what is there goes to the trash (not
                // away for good), then the item takes its place.
                QString why, trashedAs;
                const int t = platform::trashItem(destination, why, trashedAs);
                if (t != 0) {
                    out.failed.push_back({source, why, -t});
                    break;
                }
                // Recorded before the restore is tried again, so the displaced entry is known even
                // if that next try fails.
                out.displaced.push_back({destination, trashedAs});
                continue;
            }
            if (choice == FileOpAnswer::Retry)
                continue;
            if (choice == FileOpAnswer::Skip) {
                out.skipped << source;
                break;
            }
            // Cancel ends up here, and so does a choice not handled above, such as another folder
            // without an absolute path. The whole command stops, and this entry is listed neither
            // as restored, failed nor skipped.
            out.cancelled = true;
            break;
        }
        if (out.cancelled)
            break;
        progress.done();
    }
    return out;
}

CommandOutcome erase(const std::vector<platform::TrashEntry> &entries, FileOpHost &host, platform::FileOpsSystem &sys)
{
    CommandOutcome out;
    const EmptyTrashResult r = emptyTrash(entries, host, sys);
    out.cancelled = r.cancelled;
    out.failed = r.failed;
    QSet<QString> failed;
    for (const FileOpFailure &f : r.failed)
        failed.insert(f.path);
    // What went: every entry not among the failures, up to the count removed.
    qint64 left = r.removed;
    // emptyTrash works in list order and stops at a Cancel, so the removed entries are the first
    // ones that did not fail. With five entries, the second failing and a Cancel during the
    // fourth, removed is 2 and the first and third are listed. The interrupted entry is not a
    // failure either; the count keeps it out.
    for (const platform::TrashEntry &e : entries) {
        if (left <= 0)
            break;
        const QString path = platform::decodeFileName(e.filePath());
        if (failed.contains(path))
            continue;
        out.items.push_back({.source = path});
        --left;
    }
    return out;
}

void undoRestore(const ItemRecord &item, CommandOutcome &out)
{
    QString reason, trashedAs;
    // The item may get another name in the trash than it had before, so the new place is taken
    // from trashedAs.
    const int e = platform::trashItem(item.target, reason, trashedAs);
    if (e == 0)
        out.items.push_back({.source = item.target, .target = trashedAs});
    else
        out.left.push_back({item.target, reason});
}

} // namespace zelk::commands
