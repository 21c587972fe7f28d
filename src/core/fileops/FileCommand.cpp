/*
 * Runs each kind of file command and gathers what it did into a CommandOutcome, whose item records
 * are what undo works from. runFileCommand picks the handler by the command's type; copies, moves
 * and removals go through runFileOperation, while the other handlers here look at the old state
 * first, make the change and then report. Transfers may first wait in DeviceQueue, which holds
 * back a second one onto the same device until it is released, started at once or cancelled.
 * commandLabel and removesForGood describe a command without running it.
 */
#include "core/fileops/FileCommand.h"

#include "core/base/Overloaded.h"
#include "core/base/Paths.h"
#include "core/fileops/ArchiveCommands.h"
#include "core/fileops/CommandUndo.h"
#include "core/fileops/EntryCommands.h"
#include "core/fileops/TrashCommands.h"
#include "core/platform/FileNames.h"
#include "core/platform/FileOpsSystem.h"

#include <QSet>

#include <chrono>
#include <vector>

#include <sys/stat.h>

namespace zelk {

using platform::FileOpsSystem;
using platform::FileStatus;

namespace {

using commands::stampsOf;
using commands::statPath;

// ------------------------------------------------------------ the commands

// The later jobs of one command get the answers the user gave "for all" in
// an earlier one: a move and a copy made as one command ask once.
class SharedAnswers final : public FileOpHost
{
public:
    // Keeps only a reference, so the outer host must outlive this object; transfer makes one for
    // all parts of a command.
    explicit SharedAnswers(FileOpHost &outer) : m_outer(outer) {}
    bool cancelled() override { return m_outer.cancelled(); }
    void progress(const FileOpProgress &progress) override { m_outer.progress(progress); }
    FileOpAnswer ask(const FileOpQuestion &question) override
    {
        // The kept choice is returned with forAll set, as if the user had just given it, and the
        // outer host is not asked.
        if (question.kind == FileOpQuestion::Conflict && m_conflict)
            return {*m_conflict, true};
        if (question.kind == FileOpQuestion::Error && m_skipErrors)
            return {FileOpAnswer::Skip, true};
        const FileOpAnswer a = m_outer.ask(question);
        // Cancel and Retry are not kept, even when given for all: replayed in the next part, they
        // would answer questions the user never saw.
        if (a.forAll && question.kind == FileOpQuestion::Conflict && a.choice != FileOpAnswer::Cancel
            && a.choice != FileOpAnswer::Retry)
            m_conflict = a.choice;
        // For errors only Skip carries over; any other answer holds for the job that asked.
        if (a.forAll && question.kind == FileOpQuestion::Error && a.choice == FileOpAnswer::Skip)
            m_skipErrors = true;
        return a;
    }

private:
    FileOpHost &m_outer;
    std::optional<FileOpAnswer::Choice> m_conflict;
    bool m_skipErrors = false;
};

// A copy, or a move with those of `copies` copied instead.
struct Transfer
{
    // References and pointers into the command, nothing copied: the command must live until
    // transfer returns.
    const QStringList &sources;
    const QString &destination;
    bool move = false;
    const QStringList *copies = nullptr;
    const QStringList *names = nullptr; // a copy's names in the destination
};

CommandOutcome transfer(const Transfer &c, FileOpHost &host, FileOpsSystem &sys, const CommandEnv &env)
{
    CommandOutcome out;
    // Another transfer onto the same device goes first; this one waits its turn.
    std::optional<dev_t> device;
    FileStatus dest;
    // Without a queue, or when the destination cannot be looked at, the transfer runs at once and
    // holds no device.
    if (env.devices && statPath(sys, c.destination, dest, true) == 0) {
        // acquire takes a reference to a flag, so a caller without a "start now" flag gets this
        // one, which stays false.
        static const std::atomic_bool never{false};
        const bool got = env.devices->acquire(
            dest.device, [&host] { return host.cancelled(); }, env.startNow ? *env.startNow : never,
            [&host] {
                FileOpProgress p;
                p.phase = FileOpProgress::Waiting;
                host.progress(p);
            });
        if (!got) {
            out.cancelled = true;
            return out;
        }
        // Set only once the device is held, so that the release at the end matches an acquire that
        // succeeded.
        device = dest.device;
    }

    // Folders already standing where the items go: what a merge puts into
    // them is mixed with what was there, and undo must not take that along.
    QStringList folderBefore;
    // This must run before the transfer, as afterwards every target folder would seem to have
    // stood there. Copying /a/photos into /b with a /b/photos present notes /b/photos, and its
    // item is later marked merged. A link to a folder is not counted, since the link itself is
    // looked at.
    for (qsizetype i = 0; i < c.sources.size(); ++i) {
        const QString &source = c.sources[i];
        // value() gives an empty string past the end of the list, so a short or empty list of
        // names falls back to the source's own name.
        const QString given = c.names ? c.names->value(i) : QString();
        FileStatus st;
        const QString target =
            paths::join(paths::withoutSlash(c.destination), given.isEmpty() ? paths::lastComponent(source) : given);
        if (statPath(sys, target, st, false) == 0 && S_ISDIR(st.mode))
            folderBefore << target;
    }

    // A move with copies among its sources runs as two jobs, the moves
    // first; the record holds both, so one undo takes back both.
    struct Part
    {
        FileOpKind kind;
        QStringList sources;
    };
    std::vector<Part> parts;
    if (c.move && c.copies && !c.copies->isEmpty()) {
        // Sources a, b, c with b in copies become a move of a, c and a copy of b, each in the
        // given order. If every source is to be copied, the move part is empty and is passed over
        // below.
        const QSet<QString> copies(c.copies->begin(), c.copies->end());
        Part moved{FileOpKind::Move, {}}, copied{FileOpKind::Copy, {}};
        for (const QString &source : c.sources)
            (copies.contains(source) ? copied : moved).sources << source;
        parts = {moved, copied};
    } else {
        parts = {{c.move ? FileOpKind::Move : FileOpKind::Copy, c.sources}};
    }
    SharedAnswers answers(host);
    for (const Part &part : parts) {
        if (part.sources.isEmpty())
            continue;
        FileOpRequest request;
        request.kind = part.kind;
        request.sources = part.sources;
        request.destination = c.destination;
        // Names match the sources by position. That holds only for a plain copy, which runs as one
        // part with the full list; the parts of a divided move would shift the positions.
        if (c.names && !c.move)
            request.names = *c.names;
        const FileOpResult r = runFileOperation(request, answers, sys);
        out.cancelled = out.cancelled || r.cancelled;
        out.skipped += r.skipped;
        out.failed += r.failed;
        out.displaced += r.displaced;
        // Sources and targets are paired by index, so the shorter list sets the end.
        for (qsizetype i = 0; i < r.done.size() && i < r.targets.size(); ++i) {
            ItemRecord item;
            item.source = r.done[i];
            item.target = r.targets[i];
            // An item whose target is its own source was not merged into something else, even
            // though its folder stood there before.
            item.merged = folderBefore.contains(item.target) && item.target != item.source;
            // Tells undo which items of a move were copied, as the command as a whole says "move".
            item.copied = c.move && part.kind == FileOpKind::Copy;
            // Stamps are taken right after the copy, to show the state it left. A merged folder
            // gets none, as it also holds what was there before.
            if (part.kind == FileOpKind::Copy && !item.merged)
                item.stamps = stampsOf(sys, item.target);
            out.items.push_back(item);
        }
        // The items are recorded before this check, so what was done ahead of a refusal or a
        // cancel can still be undone. Either one keeps the copy part from starting.
        if (!r.refusal.isEmpty()) {
            out.refusal = r.refusal;
            break;
        }
        if (r.cancelled)
            break;
    }
    // The loops above leave with break and not return, so that every path that took the device
    // comes through here; a return in between would keep it busy for later transfers.
    if (device)
        env.devices->release(*device);
    return out;
}

CommandOutcome removal(const QStringList &sources, bool trash, FileOpHost &host, FileOpsSystem &sys)
{
    FileOpRequest request;
    request.kind = trash ? FileOpKind::Trash : FileOpKind::Delete;
    request.sources = sources;
    // What cannot be deleted for good stays, without a word; the question
    // was asked before the work began.
    request.noErrorUi = !trash;
    const FileOpResult r = runFileOperation(request, host, sys);
    CommandOutcome out;
    out.cancelled = r.cancelled;
    out.refusal = r.refusal;
    out.skipped = r.skipped;
    out.failed = r.failed;
    // For a delete the target stays empty. For the trash it is the place the item went to, and
    // without one there is no record.
    for (qsizetype i = 0; i < r.done.size(); ++i) {
        const QString trashedAs = i < r.trashedTo.size() ? r.trashedTo[i] : QString();
        if (trash && trashedAs.isEmpty())
            continue; // deleted for good, as the user let it go: nothing to undo
        out.items.push_back({.source = r.done[i], .target = trashedAs});
    }
    return out;
}

CommandOutcome newFolder(const NewFolderCommand &c, FileOpsSystem &sys)
{
    CommandOutcome out;
    // The folders that are not there yet, from the top down: only those
    // are the command's to take back.
    QStringList missing;
    // Walks up until something exists, so it has to run before makeFolders. With only /a present,
    // /a/b/c gives the list /a/b, /a/b/c: prepend puts the parents first. Links are followed, so a
    // link to a folder counts as existing.
    QString path = paths::withoutSlash(c.destination);
    while (!path.isEmpty() && path != QStringLiteral("/")) {
        FileStatus st;
        if (statPath(sys, path, st, true) == 0)
            break;
        missing.prepend(path);
        path = paths::withoutSlash(paths::parentFolder(path));
    }
    out.error = makeFolders(c.destination, sys, c.within);
    // Below the folder it was typed in, everything missing is made: only
    // that folder itself can be missing, and it is not made again.
    if (out.error == -ENOENT && !c.within.isEmpty())
        out.refusal = QStringLiteral("作成に失敗しました！！\nフォルダーが見つかりません: %1").arg(c.within);
    // Recorded only when the whole path was made, one item per new folder, parents first.
    if (out.error == 0)
        for (const QString &folder : missing)
            out.items.push_back({.source = folder, .target = folder});
    return out;
}

CommandOutcome attributes(const AttributesCommand &c, FileOpHost &host, FileOpsSystem &sys)
{
    CommandOutcome out;
    StepProgress progress(host, c.sources.size());
    // Reads the old attributes and mode of all items before the single call below changes them.
    // Paths in c.own, and those that cannot be looked at, get no record and so nothing to undo.
    for (const QString &path : c.sources) {
        if (c.own.contains(path))
            continue;
        FileStatus st;
        if (statPath(sys, path, st, true) < 0)
            continue;
        out.items.push_back({.source = path,
                             .target = path,
                             .attributesBefore = attributesOf(path, sys),
                             .modeBefore = mode_t(st.mode & 07777)});
    }
    SetFileAttribute(c.sources, c.attributes, c.own, sys);
    // The change is one call for all items, so there is no cancel between them and the steps are
    // counted afterwards.
    for (qsizetype i = 0; i < c.sources.size(); ++i)
        progress.done();
    return out;
}

CommandOutcome lastWriteTime(const TimesCommand &c, FileOpHost &host, FileOpsSystem &sys)
{
    CommandOutcome out;
    StepProgress progress(host, c.sources.size());
    for (const QString &path : c.sources) {
        if (host.cancelled()) {
            out.cancelled = true;
            break;
        }
        progress.at(path);
        FileStatus st;
        // The old time is read before it is overwritten. If that fails the new time is still set,
        // but the item is not recorded, as there is no time to go back to.
        const bool known = statPath(sys, path, st, true) == 0;
        const TimeStampResult r = setLastWriteTime(path, c.seconds, c.nanoseconds, sys);
        // Ends the whole run and not just this item: later paths stay untouched, and the ones
        // already set remain recorded.
        if (r == TimeStampResult::NotAFile) {
            out.stoppedAt = path;
            break;
        }
        if (r == TimeStampResult::Set && known) {
            out.items.push_back(
                {.source = path, .target = path, .modifySec = st.modified.tv_sec, .modifyNsec = st.modified.tv_nsec});
        }
        progress.done();
    }
    return out;
}

CommandOutcome renames(const QList<PathPair> &list, FileOpHost &host, FileOpsSystem &sys)
{
    CommandOutcome out;
    StepProgress progress(host, list.size());
    // Works strictly in list order, each rename seeing the result of those before it. A failure is
    // noted and the next pair is tried.
    for (const PathPair &r : list) {
        if (host.cancelled()) {
            out.cancelled = true;
            break;
        }
        progress.at(r.from);
        // A name that is taken, in use or too long keeps the entry as it was.
        const int e = renameNoReplace(r.from, r.to, sys);
        if (e == 0)
            out.items.push_back({.source = r.from, .target = r.to});
        else
            out.failed.push_back({r.from, errorReason(e), -e});
        progress.done();
    }
    // A single rename also reports its failure as the command's own error. The list holds the
    // errno positive, so the sign is turned back: EEXIST becomes -EEXIST.
    if (list.size() == 1 && !out.failed.isEmpty())
        out.error = -out.failed.front().error;
    return out;
}

QString itemsText(const QStringList &paths)
{
    // One item is shown by name, any other number as a count; an empty list reads " (0 個の項目)".
    if (paths.size() == 1)
        return QStringLiteral("「%1」").arg(platform::displayFileName(paths::lastComponent(paths.front())));
    return QStringLiteral(" (%1 個の項目)").arg(paths.size());
}

// The items of the trash by the names the place shows.
QString trashItemsText(const std::vector<platform::TrashEntry> &entries)
{
    if (entries.size() == 1)
        return QStringLiteral("「%1」").arg(platform::displayFileName(entries.front().displayName()));
    return QStringLiteral(" (%1 個の項目)").arg(entries.size());
}

} // namespace

// ------------------------------------------------------------ the device queue

bool DeviceQueue::acquire(dev_t device, const std::function<bool()> &cancelled, const std::atomic_bool &startNow,
                          const std::function<void()> &waiting)
{
    // The count and the condition are checked under one lock, so a release cannot fall between the
    // test and the wait.
    std::unique_lock lock(m_mutex);
    bool told = false;
    while (m_busy[device] > 0 && !startNow.load() && !cancelled()) {
        // The callback reports to the host, code outside this class, and runs without the lock so
        // that it cannot block release or poke, or deadlock by calling them. It is called once per
        // wait, and the condition is tested again after it since the device may have been freed
        // meanwhile.
        if (!told) {
            told = true;
            lock.unlock();
            waiting();
            lock.lock();
            continue;
        }
        // Cancel and "start now" poke the queue; the timeout only keeps a
        // missed poke from holding the job for good.
        m_changed.wait_for(lock, std::chrono::milliseconds(250));
    }
    // The state decides, not the flag that ended the loop: a device that became free at the moment
    // of a cancel is still taken, and "start now" wins over a cancel. After false the caller must
    // not call release.
    if (m_busy[device] > 0 && !startNow.load())
        return false; // cancelled while waiting
    // A count and not a flag, because "start now" lets several jobs hold one device. With two
    // running it is 2, and a waiting job goes on only after both have released.
    ++m_busy[device];
    return true;
}

void DeviceQueue::release(dev_t device)
{
    {
        std::lock_guard lock(m_mutex);
        // From 2 to 1 the device stays busy; at 0 its entry goes, so the map does not keep idle
        // devices.
        if (--m_busy[device] <= 0)
            m_busy.erase(device);
    }
    // Jobs for different devices wait on the same condition, so all are woken and each tests its
    // own device again.
    m_changed.notify_all();
}

void DeviceQueue::poke()
{
    // Set the cancel or "start now" flag first, then call this. The lock makes the poke wait until
    // a job that has just tested the flags is really asleep, so the wake-up reaches it.
    std::lock_guard lock(m_mutex);
    m_changed.notify_all();
}

// ------------------------------------------------------------ entry points

CommandOutcome runFileCommand(const FileCommand &command, FileOpHost &host, FileOpsSystem &sys, const CommandEnv &env)
{
    // One handler per command type: a type added to FileCommand will not compile until it has one
    // here and in commandLabel.
    return std::visit(
        Overloaded{
            [&](const CopyCommand &c) {
                return transfer({.sources = c.sources, .destination = c.destination, .names = &c.names}, host, sys,
                                env);
            },
            [&](const MoveCommand &c) {
                return transfer({.sources = c.sources, .destination = c.destination, .move = true, .copies = &c.copies},
                                host, sys, env);
            },
            [&](const TrashCommand &c) { return removal(c.sources, true, host, sys); },
            [&](const DeleteCommand &c) { return removal(c.sources, false, host, sys); },
            [&](const RenameCommand &c) {
                // An empty source gives an empty outcome: nothing done and no error.
                if (c.source.isEmpty())
                    return CommandOutcome();
                return renames({{.from = c.source, .to = c.destination}}, host, sys);
            },
            [&](const NewFolderCommand &c) { return newFolder(c, sys); },
            [&](const AttributesCommand &c) { return attributes(c, host, sys); },
            [&](const TimesCommand &c) { return lastWriteTime(c, host, sys); },
            [&](const SerialRenameCommand &c) { return renames(c.renames, host, sys); },
            [&](const UndoCommand &c) {
                // With no record, or one that cannot be undone, nothing happens and the outcome
                // stays empty.
                if (!c.undone || !canUndo(*c.undone))
                    return CommandOutcome();
                return commands::undo(*c.undone, host, sys);
            },
            [&](const LinkCommand &c) { return commands::makeLinks(c, host, sys); },
            [&](const CompressCommand &c) { return commands::compress(c, host, sys); },
            [&](const ExtractCommand &c) { return commands::extract(c, host, sys); },
            [&](const PermissionsCommand &c) { return commands::setPermissions(c, host, sys); },
            [&](const NewFileCommand &c) { return commands::newFile(c, host, sys); },
            [&](const RestoreCommand &c) { return commands::restore(c, host, sys); },
            [&](const EraseCommand &c) { return commands::erase(c.entries, host, sys); },
            [&](const EmptyTrashCommand &c) { return commands::erase(c.entries, host, sys); },
        },
        command);
}

bool removesForGood(const FileCommand &command)
{
    // Goes by the command's type alone. A TrashCommand answers false, although single items of it
    // may end up deleted for good, as removal() allows for.
    return std::holds_alternative<DeleteCommand>(command) || std::holds_alternative<EraseCommand>(command)
        || std::holds_alternative<EmptyTrashCommand>(command);
}

QString commandLabel(const FileCommand &command)
{
    // An undo takes the label of the command it takes back, by calling this function again, or an
    // empty text when it holds none.
    return std::visit(
        Overloaded{
            [](const RestoreCommand &c) { return QStringLiteral("ゴミ箱から元に戻す") + trashItemsText(c.entries); },
            [](const EraseCommand &c) { return QStringLiteral("完全に削除") + trashItemsText(c.entries); },
            [](const EmptyTrashCommand &) { return QStringLiteral("ゴミ箱を空にする"); },
            [](const CopyCommand &c) { return QStringLiteral("コピー") + itemsText(c.sources); },
            [](const MoveCommand &c) {
                return (c.copies.isEmpty() ? QStringLiteral("移動") : QStringLiteral("移動とコピー"))
                    + itemsText(c.sources);
            },
            [](const TrashCommand &c) { return QStringLiteral("ゴミ箱に移動") + itemsText(c.sources); },
            [](const DeleteCommand &c) { return QStringLiteral("完全削除") + itemsText(c.sources); },
            [](const RenameCommand &c) {
                return QStringLiteral("名前の変更")
                    + itemsText(c.source.isEmpty() ? QStringList() : QStringList{c.source});
            },
            [](const NewFolderCommand &c) { return QStringLiteral("フォルダー作成") + itemsText({c.destination}); },
            [](const AttributesCommand &c) { return QStringLiteral("属性の変更") + itemsText(c.sources); },
            [](const TimesCommand &c) { return QStringLiteral("最終書き込み日時の変更") + itemsText(c.sources); },
            [](const SerialRenameCommand &c) {
                // The label is built from the old names, so a list of one pair shows the name
                // before the change.
                QStringList from;
                for (const PathPair &r : c.renames)
                    from << r.from;
                return QStringLiteral("連番の名前変更") + itemsText(from);
            },
            [](const UndoCommand &c) { return c.undone ? commandLabel(c.undone->command) : QString(); },
            [](const LinkCommand &c) { return QStringLiteral("リンクの作成") + itemsText(c.sources); },
            [](const CompressCommand &c) { return QStringLiteral("ZIP 圧縮") + itemsText(c.sources); },
            [](const ExtractCommand &c) { return QStringLiteral("展開") + itemsText(c.sources); },
            [](const PermissionsCommand &c) { return QStringLiteral("アクセス権の変更") + itemsText(c.sources); },
            [](const NewFileCommand &c) { return QStringLiteral("新規ファイル作成") + itemsText({c.destination}); },
        },
        command);
}

} // namespace zelk
