/*
 * Takes a recorded command back and works out the command that does it again. undo walks the
 * record's items from last to first and hands each to a handler chosen by the command's type; the
 * handlers defined here append one entry to out.items on success or to out.left with a reason.
 * After a copy or move it then brings back what the command had displaced into the trash.
 * redoCommand later reads the undo's own outcome, where source is usually the place an item was
 * taken from and target the place it went to, so it depends on how the handlers fill those two
 * fields. Names already taken are not overwritten: renames refuse them and restores try numbered
 * names.
 */
#include "core/fileops/CommandUndo.h"
#include "core/fileops/TrashCommands.h"

#include "core/base/Overloaded.h"
#include "core/base/Paths.h"
#include "core/fileops/EntryCommands.h"
#include "core/platform/Fd.h"
#include "core/platform/FileNames.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

namespace zelk {

using platform::decodeFileName;
using platform::encodeFileName;
using platform::Fd;
using platform::FileOpsSystem;
using platform::FileStatus;

namespace commands {

namespace {

// ------------------------------------------------------------ what a copy left

void collectStamps(FileOpsSystem &sys, int dirFd, const QByteArray &name, const QString &relative,
                   QList<FileStamp> &out, int depth)
{
    // The stat does not follow links, so a link is stamped as itself with its own size and time,
    // and a link to a folder is not entered. An entry that cannot be read adds nothing, which
    // leaves the list shorter than the recorded one and makes the comparison in undoCopy fail.
    FileStatus st;
    if (sys.statAt(dirFd, name, st, false) < 0)
        return;
    if (!S_ISDIR(st.mode)) {
        out.push_back({relative, st.size, qint64(st.modified.tv_sec), long(st.modified.tv_nsec)});
        return;
    }
    // A folder stands for what it holds; its own times change with that.
    out.push_back({relative + u'/', -1, 0, 0});
    // Bounds the recursion and the number of folders held open at once, since each level keeps its
    // descriptor while its children are visited. The root has depth 0, so a folder at depth 256 is
    // still listed, while one at depth 257 leaves only its own "/" entry.
    if (depth > 256)
        return;
    // Opening relative to dirFd keeps the walk inside the folder just listed. O_NOFOLLOW makes the
    // open fail if the name has become a link since the stat above, so the walk does not wander
    // off through it.
    Fd dir(sys, sys.openAt(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    std::vector<platform::FolderItem> items;
    if (!dir.ok() || sys.listFolder(dir.get(), items) < 0)
        return;
    // Listing order is up to the file system, and the stamp lists are compared element by element.
    // Sorting by the raw name bytes makes two walks of an unchanged folder give equal lists.
    std::sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
    for (const auto &item : items)
        collectStamps(sys, dir.get(), item.name, relative + u'/' + decodeFileName(item.name), out, depth + 1);
}

// ------------------------------------------------------------ putting back

// The first free name for `destination`, keeping both: "a (2).txt" ...
// Puts the trashed item there; its final path, or empty with `error` set.
QString restoreKeepingBoth(FileOpsSystem &sys, const QString &trashedAs, const QString &destination, int &error)
{
    // A failed stat just leaves folder false; the restore below then reports the real error for a
    // trashed item that is gone.
    FileStatus st;
    const bool folder = sys.statAt(AT_FDCWD, encodeFileName(trashedAs), st, false) == 0 && S_ISDIR(st.mode);
    const QString folderPath = paths::parentFolder(destination);
    const QString name = paths::lastComponent(destination);
    // The first round tries the destination itself, and numbering starts at 2. With "a.txt" and "a
    // (2).txt" both taken, rounds 1 and 2 give -EEXIST and round 3 tries the next number. The
    // restore call itself reports a taken name, so no separate check beforehand could go stale.
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = n == 1 ? destination : folderPath + keepBothName(name, n, folder);
        error = sys.restoreFromTrash(trashedAs, candidate);
        if (error == 0)
            return candidate;
        // Only a taken name is worth another try; with a different error the next name would not
        // help, so it goes to the caller at once.
        if (error != -EEXIST)
            return {};
    }
    // Reached when 9999 names were all taken; error still holds -EEXIST from the last round, so
    // the caller has a reason to show.
    return {};
}

// A host for moving an item back across file systems: a name that is taken
// is never replaced, the item simply stays where it is.
class NeverReplaceHost final : public FileOpHost
{
public:
    // Keeps only a reference, so the outer host must outlive this object; undoMove creates it on
    // the stack for a single operation.
    explicit NeverReplaceHost(FileOpHost &outer) : m_outer(outer) {}
    bool cancelled() override { return m_outer.cancelled(); }
    void progress(const FileOpProgress &progress) override { m_outer.progress(progress); }
    FileOpAnswer ask(const FileOpQuestion &question) override
    {
        // Conflicts are answered here without reaching the user. The skipped item then shows up in
        // the result's skipped list, which undoMove turns into -EEXIST. Other questions still go
        // to the outer host.
        if (question.kind == FileOpQuestion::Conflict)
            return {FileOpAnswer::Skip, true};
        return m_outer.ask(question);
    }

private:
    FileOpHost &m_outer;
};

// Takes an errno value of either sign. The two cases worded here are the ones an undo typically
// meets: the old place has been taken since, or the item is no longer where the command left it.
QString reasonFor(int error)
{
    if (error == -EEXIST || error == EEXIST)
        return QStringLiteral("元の場所に同じ名前の項目があります");
    if (error == -ENOENT || error == ENOENT)
        return QStringLiteral("見つかりません");
    return errorReason(error);
}

// Runs after the items themselves were taken back, so the old names are normally free again. Where
// a changed copy was left in place its name is still taken, and the displaced "b.txt" comes back
// beside it as "b (2).txt". An entry with an empty trashedAs has nothing in the trash to restore
// and is passed over.
void restoreDisplaced(FileOpsSystem &sys, const QList<FileOpResult::Displaced> &displaced, CommandOutcome &out)
{
    for (qsizetype i = displaced.size() - 1; i >= 0; --i) {
        const auto &d = displaced[i];
        if (d.trashedAs.isEmpty())
            continue;
        int error = 0;
        const QString put = restoreKeepingBoth(sys, d.trashedAs, d.target, error);
        if (put.isEmpty())
            out.left.push_back({d.target, reasonFor(error)});
        else
            out.items.push_back({.source = d.trashedAs, .target = put});
    }
}

} // namespace

// The trailing slash has to go for follow to mean anything: POSIX resolves "link/" to the folder
// the link leads to, even in a call that is told not to follow links.
int statPath(FileOpsSystem &sys, const QString &path, FileStatus &st, bool follow)
{
    return sys.statAt(AT_FDCWD, encodeFileName(paths::withoutSlash(path)), st, follow);
}

// The root gets an empty relative name, so the stamps don't depend on where the entry lies. A
// single file gives one stamp named "", while a folder holding "a.txt" and an empty "sub" gives
// "/", "/a.txt" and "/sub/". A missing entry gives an empty list.
QList<FileStamp> stampsOf(FileOpsSystem &sys, const QString &path)
{
    QList<FileStamp> out;
    collectStamps(sys, AT_FDCWD, encodeFileName(paths::withoutSlash(path)), QString(), out, 0);
    return out;
}

// ------------------------------------------------------------ undo

namespace {

// Takes a copy back: only as it was left; one changed since is the user's now.
void undoCopy(const ItemRecord &item, FileOpsSystem &sys, CommandOutcome &out)
{
    // Compares names, sizes and modification times, so a file added, removed or edited anywhere in
    // a copied folder keeps the whole copy in place. A copy that is gone also lands here, because
    // its list is empty; the stat below tells the two cases apart for the message.
    if (stampsOf(sys, item.target) != item.stamps) {
        FileStatus st;
        out.left.push_back({item.target,
                            statPath(sys, item.target, st, false) < 0
                                ? QStringLiteral("見つかりません")
                                : QStringLiteral("コピーの後に変更されたため残しました")});
        return;
    }
    QString reason, trashedAs;
    // The copy goes to the trash and is not erased. Its place there becomes the target of the
    // undone item, while source keeps the copy's path, by which sourcesOfUndone and the move redo
    // find the original item again.
    const int e = sys.moveToTrash(item.target, reason, trashedAs);
    if (e == 0)
        out.items.push_back({.source = item.target, .target = trashedAs});
    else
        out.left.push_back({item.target, reason.isEmpty() ? errorReason(e) : reason});
}

// Tries a plain rename back first, which carries a whole folder in one step, and falls back to a
// file operation only when the two places are on different file systems.
void undoMove(const ItemRecord &item, FileOpHost &host, FileOpsSystem &sys, CommandOutcome &out)
{
    int e = renameNoReplace(item.target, item.source, sys);
    // The fallback request names a destination folder but no new name, so the item arrives under
    // the name it has now. If the move had to store "a.txt" as "a (2).txt", it would come back
    // wrongly named; in that case -EXDEV stands and the item is left where it is.
    if (e == -EXDEV && paths::lastComponent(item.target) == paths::lastComponent(item.source)) {
        // It came from another file system: it goes back the way it
        // came, by copy, and never over anything.
        FileOpRequest request;
        request.kind = FileOpKind::Move;
        request.sources = {item.target};
        request.destination = paths::parentFolder(item.source);
        NeverReplaceHost never(host);
        const FileOpResult r = runFileOperation(request, never, sys);
        // Reduces the result for the one source to a single code: done gives 0, skipped gives
        // -EEXIST because the host above skips on a conflict, and failed gives its first error,
        // negated since it is stored positive there. With all three lists empty, nothing was
        // moved, and -EIO keeps that from passing as success.
        e = r.done.isEmpty() ? (r.skipped.isEmpty() ? (r.failed.isEmpty() ? -EIO : -r.failed.front().error) : -EEXIST)
                             : 0;
    }
    if (e == 0)
        out.items.push_back({.source = item.target, .target = item.source});
    else
        out.left.push_back({item.target, reasonFor(e)});
}

// Source and target swap places in the undone item: after a rename of a.txt to b.txt it holds
// source b.txt and target a.txt. The rename redo reads them in that sense.
void undoRename(const ItemRecord &item, FileOpsSystem &sys, CommandOutcome &out)
{
    const int e = renameNoReplace(item.target, item.source, sys);
    if (e == 0)
        out.items.push_back({.source = item.target, .target = item.source});
    else
        out.left.push_back({item.target, reasonFor(e)});
}

void undoNewFolder(const ItemRecord &item, FileOpsSystem &sys, CommandOutcome &out)
{
    // Only while empty: whatever was put in it since stays.
    const int e = sys.removeAt(AT_FDCWD, encodeFileName(item.target), true);
    // The target stays empty because the folder is gone and has no new place. A folder with
    // contents may be reported as either ENOTEMPTY or EEXIST, as POSIX allows both, so both get
    // the same message.
    if (e == 0)
        out.items.push_back({.source = item.target, .target = QString()});
    else
        out.left.push_back(
            {item.target, e == -ENOTEMPTY || e == -EEXIST ? QStringLiteral("空でないため残しました") : reasonFor(e)});
}

// For a trashed item, target is its place in the trash and source the place it came from, so a
// failure is listed under source, the path the user knows. The place it really got may carry a
// number, and that is the one recorded for a redo.
void undoTrash(const ItemRecord &item, FileOpsSystem &sys, CommandOutcome &out)
{
    int e = 0;
    const QString put = restoreKeepingBoth(sys, item.target, item.source, e);
    if (put.isEmpty())
        out.left.push_back({item.source, e == -ENOENT ? QStringLiteral("ゴミ箱に見つかりません") : reasonFor(e)});
    else
        out.items.push_back({.source = item.target, .target = put});
}

// Two steps whose order matters. SetFileAttribute puts the hidden listing back, but for the mode
// it knows only write permission: 0664 made read-only is 0444, and clearing the bit gives 0644.
// The mode change after it restores the exact 0664; run first, it would be altered again. The
// empty ProgramFiles matches no path, so nothing is skipped.
void undoAttributes(const ItemRecord &item, FileOpsSystem &sys, CommandOutcome &out)
{
    SetFileAttribute({item.target}, item.attributesBefore, {}, sys);
    const int e = sys.changeModeAt(AT_FDCWD, encodeFileName(paths::withoutSlash(item.target)), item.modeBefore);
    if (e == 0)
        out.items.push_back(item);
    else
        out.left.push_back({item.target, reasonFor(e)});
}

// UTIME_OMIT leaves the access time untouched, so only the modification time goes back to the
// recorded seconds and nanoseconds.
void undoTimes(const ItemRecord &item, FileOpsSystem &sys, CommandOutcome &out)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(item.modifySec);
    times[1].tv_nsec = item.modifyNsec;
    const int e = sys.setTimesOfTarget(AT_FDCWD, encodeFileName(item.target), times);
    if (e == 0)
        out.items.push_back(item);
    else
        out.left.push_back({item.target, reasonFor(e)});
}

void cannotUndo(const ItemRecord &item, CommandOutcome &out)
{
    out.left.push_back({item.source, QStringLiteral("元に戻せません")});
}

} // namespace

// Returns what came back in out.items and what stayed in out.left; a failing item does not stop
// the ones after it.
CommandOutcome undo(const CommandRecord &record, FileOpHost &host, FileOpsSystem &sys)
{
    CommandOutcome out;
    const QList<ItemRecord> &items = record.outcome.items;
    StepProgress progress(host, items.size());
    // Going backwards matters when items build on one another. If a serial rename did b to c and
    // then a to b, the undo must first free b by renaming it to a; in the other order c could not
    // become b again.
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        // Checked between items, so an item in progress is finished or failed by its own handler.
        // With five items and a cancel noticed at i = 2, items 4 and 3 keep their results while 2,
        // 1 and 0 are listed as left.
        if (host.cancelled()) {
            out.cancelled = true;
            for (qsizetype k = i; k >= 0; --k)
                out.left.push_back({items[k].target, QStringLiteral("取り消しました")});
            break;
        }
        const ItemRecord &item = items[i];
        progress.at(item.target);
        if (item.merged) {
            // Taken apart again it could carry off what the folder held before.
            out.left.push_back({item.target, QStringLiteral("既にあったフォルダーに統合したため元に戻せません")});
            progress.done();
            continue;
        }
        // There is no catch-all handler, so a command type added to the variant does not compile
        // until its undo is decided here.
        std::visit(Overloaded{
                       [&](const CopyCommand &) { undoCopy(item, sys, out); },
                       [&](const MoveCommand &) {
                           // What a move copied instead goes as a copy does.
                           if (item.copied)
                               undoCopy(item, sys, out);
                           else
                               undoMove(item, host, sys, out);
                       },
                       [&](const RenameCommand &) { undoRename(item, sys, out); },
                       [&](const SerialRenameCommand &) { undoRename(item, sys, out); },
                       [&](const NewFolderCommand &) { undoNewFolder(item, sys, out); },
                       [&](const TrashCommand &) { undoTrash(item, sys, out); },
                       [&](const AttributesCommand &) { undoAttributes(item, sys, out); },
                       [&](const TimesCommand &) { undoTimes(item, sys, out); },
                       [&](const LinkCommand &) { undoLink(item, sys, out); },
                       [&](const PermissionsCommand &) { undoPermissions(item, sys, out); },
                       [&](const CompressCommand &) { undoMadeFile(item, sys, out); },
                       [&](const NewFileCommand &) { undoMadeFile(item, sys, out); },
                       [&](const ExtractCommand &) { undoMadeFolder(item, sys, out); },
                       [&](const DeleteCommand &) { cannotUndo(item, out); },
                       [&](const UndoCommand &) { cannotUndo(item, out); },
                       [&](const RestoreCommand &) { undoRestore(item, out); },
                       [&](const EraseCommand &) { cannotUndo(item, out); },
                       [&](const EmptyTrashCommand &) { cannotUndo(item, out); },
                   },
                   record.command);
        progress.done();
    }
    // What a replace took the place of comes back once the new item is gone.
    const bool transfer =
        std::holds_alternative<CopyCommand>(record.command) || std::holds_alternative<MoveCommand>(record.command);
    // Skipped after a cancel, since new items may then still occupy the names; the displaced ones
    // stay in the trash.
    if (!out.cancelled && transfer)
        restoreDisplaced(sys, record.outcome.displaced, out);
    return out;
}

} // namespace commands

// A record with no items can still be worth undoing if it displaced something into the trash. True
// means only that there is something to try: undo may still leave items behind, such as merged
// folders or copies changed since.
bool canUndo(const CommandRecord &record)
{
    if (removesForGood(record.command) || std::holds_alternative<UndoCommand>(record.command))
        return false;
    return !record.outcome.items.isEmpty() || !record.outcome.displaced.isEmpty();
}

namespace {

// The sources whose copies, links or folders the undo took away: again
// from the same sources.
QStringList sourcesOfUndone(const QList<ItemRecord> &originalItems, const QList<ItemRecord> &undone)
{
    // Matches an undone item's source, the path the copy had, against the targets of the original
    // command. A copy the undo left in place is missing from undone, so it is not made a second
    // time.
    QStringList sources;
    for (const ItemRecord &u : undone)
        for (const ItemRecord &o : originalItems)
            if (o.target == u.source)
                sources << o.source;
    return sources;
}

// Where the undo put the items back (a restore may have kept both).
QStringList placesPutBack(const QList<ItemRecord> &undone)
{
    QStringList sources;
    // The undo worked from last to first, so reading its items backwards gives the original order:
    // a, b, c were undone as c, b, a and come out as a, b, c. Items with an empty target have no
    // place to start from.
    for (qsizetype i = undone.size() - 1; i >= 0; --i)
        if (!undone[i].target.isEmpty())
            sources << undone[i].target;
    return sources;
}

} // namespace

// Needs the record of an undo that still carries the command it undid, and at least one item that
// was really taken back. The lambdas take the command by value because they change a copy of it
// and leave the record alone.
std::optional<FileCommand> redoCommand(const CommandRecord &undoRecord)
{
    const auto *undoCommand = std::get_if<UndoCommand>(&undoRecord.command);
    if (!undoCommand || !undoCommand->undone || undoRecord.outcome.items.isEmpty())
        return std::nullopt;
    const FileCommand &original = undoCommand->undone->command;
    const QList<ItemRecord> &originalItems = undoCommand->undone->outcome.items;
    const QList<ItemRecord> &undone = undoRecord.outcome.items;
    // Nothing left to do again: no redo.
    auto unlessEmpty = [](FileCommand redo, const QStringList &sources) -> std::optional<FileCommand> {
        // A command with an empty source list would do nothing, so it is turned into no redo at
        // all.
        if (sources.isEmpty())
            return std::nullopt;
        return redo;
    };
    // std::visit needs the same return type from every lambda. Those returning redo or
    // std::nullopt directly therefore spell out the optional, while the others get it from
    // unlessEmpty.
    return std::visit(Overloaded{
                          [&](CopyCommand redo) {
                              redo.sources = sourcesOfUndone(originalItems, undone);
                              return unlessEmpty(redo, redo.sources);
                          },
                          [&](LinkCommand redo) {
                              redo.sources = sourcesOfUndone(originalItems, undone);
                              return unlessEmpty(redo, redo.sources);
                          },
                          [&](ExtractCommand redo) {
                              redo.sources = sourcesOfUndone(originalItems, undone);
                              return unlessEmpty(redo, redo.sources);
                          },
                          [&](CompressCommand redo) {
                              // The same again, under the name it had (" (2)" should it be taken by now).
                              redo.destination = undone.front().source;
                              return unlessEmpty(redo, redo.sources);
                          },
                          [&](NewFileCommand redo) -> std::optional<FileCommand> {
                              redo.destination = undone.front().source;
                              return redo;
                          },
                          [&](MoveCommand redo) {
                              // Where the undo put the moved items back; what the move copied
                              // instead is copied again from where it still is.
                              redo.sources.clear();
                              // Both lists are rebuilt from what was actually undone, in the
                              // original order. An item in copies must be in sources too, since
                              // copies only marks which of the sources are copied and not moved.
                              redo.copies.clear();
                              for (qsizetype i = undone.size() - 1; i >= 0; --i) {
                                  // Looked up before the target is considered, because for a
                                  // copied item the undone target is a place in the trash. The
                                  // original record's source is where the item still lies.
                                  const auto copy = std::find_if(
                                      originalItems.begin(), originalItems.end(),
                                      [&](const ItemRecord &o) { return o.copied && o.target == undone[i].source; });
                                  if (copy != originalItems.end()) {
                                      redo.sources << copy->source;
                                      redo.copies << copy->source;
                                  } else if (!undone[i].target.isEmpty()) {
                                      redo.sources << undone[i].target;
                                  }
                              }
                              return unlessEmpty(redo, redo.sources);
                          },
                          [&](TrashCommand redo) {
                              redo.sources = placesPutBack(undone);
                              return unlessEmpty(redo, redo.sources);
                          },
                          [&](AttributesCommand redo) {
                              redo.sources = placesPutBack(undone);
                              return unlessEmpty(redo, redo.sources);
                          },
                          [&](TimesCommand redo) {
                              redo.sources = placesPutBack(undone);
                              return unlessEmpty(redo, redo.sources);
                          },
                          [&](PermissionsCommand redo) {
                              redo.sources = placesPutBack(undone);
                              return unlessEmpty(redo, redo.sources);
                          },
                          [&](RenameCommand redo) -> std::optional<FileCommand> {
                              // The undone item runs from new name to old, so reading it backwards
                              // gives the rename again: source b.txt and target a.txt become a
                              // rename of a.txt to b.txt.
                              redo.source = undone.front().target;
                              redo.destination = undone.front().source;
                              return redo;
                          },
                          [&](SerialRenameCommand redo) -> std::optional<FileCommand> {
                              redo.renames.clear();
                              // Back in the original order, for the same reason the undo ran in
                              // reverse: with b to c and a to b, b must move away before a can
                              // take its name.
                              for (qsizetype i = undone.size() - 1; i >= 0; --i)
                                  redo.renames.push_back({.from = undone[i].target, .to = undone[i].source});
                              if (redo.renames.isEmpty())
                                  return std::nullopt;
                              return redo;
                          },
                          [&](const NewFolderCommand &redo) -> std::optional<FileCommand> { return redo; },
                          [&](const DeleteCommand &) -> std::optional<FileCommand> { return std::nullopt; },
                          [&](const UndoCommand &) -> std::optional<FileCommand> { return std::nullopt; },
                          // The entries a restore took back are in the trash under new
                          // names: no redo of it (restore them from the place again).
                          [&](const RestoreCommand &) -> std::optional<FileCommand> { return std::nullopt; },
                          [&](const EraseCommand &) -> std::optional<FileCommand> { return std::nullopt; },
                          [&](const EmptyTrashCommand &) -> std::optional<FileCommand> { return std::nullopt; },
                      },
                      original);
}

} // namespace zelk
