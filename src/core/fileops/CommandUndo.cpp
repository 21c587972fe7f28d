#include "core/fileops/CommandUndo.h"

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
    FileStatus st;
    if (sys.statAt(dirFd, name, st, false) < 0)
        return;
    if (!S_ISDIR(st.mode)) {
        out.push_back({relative, st.size, qint64(st.modified.tv_sec), long(st.modified.tv_nsec)});
        return;
    }
    // A folder stands for what it holds; its own times change with that.
    out.push_back({relative + u'/', -1, 0, 0});
    if (depth > 256)
        return;
    Fd dir(sys, sys.openAt(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    std::vector<platform::FolderItem> items;
    if (!dir.ok() || sys.listFolder(dir.get(), items) < 0)
        return;
    std::sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
    for (const auto &item : items)
        collectStamps(sys, dir.get(), item.name, relative + u'/' + decodeFileName(item.name), out, depth + 1);
}

// ------------------------------------------------------------ putting back

// The first free name for `destination`, keeping both: "a (2).txt" ...
// Puts the trashed item there; its final path, or empty with `error` set.
QString restoreKeepingBoth(FileOpsSystem &sys, const QString &trashedAs, const QString &destination, int &error)
{
    FileStatus st;
    const bool folder = sys.statAt(AT_FDCWD, encodeFileName(trashedAs), st, false) == 0 && S_ISDIR(st.mode);
    const QString folderPath = paths::parentFolder(destination);
    const QString name = paths::lastComponent(destination);
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = n == 1 ? destination : folderPath + keepBothName(name, n, folder);
        error = sys.restoreFromTrash(trashedAs, candidate);
        if (error == 0)
            return candidate;
        if (error != -EEXIST)
            return {};
    }
    return {};
}

// A host for moving an item back across file systems: a name that is taken
// is never replaced, the item simply stays where it is.
class NeverReplaceHost final : public FileOpHost
{
public:
    explicit NeverReplaceHost(FileOpHost &outer) : m_outer(outer) {}
    bool cancelled() override { return m_outer.cancelled(); }
    void progress(const FileOpProgress &progress) override { m_outer.progress(progress); }
    FileOpAnswer ask(const FileOpQuestion &question) override
    {
        if (question.kind == FileOpQuestion::Conflict)
            return {FileOpAnswer::Skip, true};
        return m_outer.ask(question);
    }

private:
    FileOpHost &m_outer;
};

QString reasonFor(int error)
{
    if (error == -EEXIST || error == EEXIST)
        return QStringLiteral("元の場所に同じ名前の項目があります");
    if (error == -ENOENT || error == ENOENT)
        return QStringLiteral("見つかりません");
    return errorReason(error);
}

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
            out.items.push_back({d.trashedAs, put, {}, 0, 0, 0, 0, 0, 0});
    }
}

} // namespace

int statPath(FileOpsSystem &sys, const QString &path, FileStatus &st, bool follow)
{
    return sys.statAt(AT_FDCWD, encodeFileName(paths::withoutSlash(path)), st, follow);
}

QList<FileStamp> stampsOf(FileOpsSystem &sys, const QString &path)
{
    QList<FileStamp> out;
    collectStamps(sys, AT_FDCWD, encodeFileName(paths::withoutSlash(path)), QString(), out, 0);
    return out;
}

// ------------------------------------------------------------ undo

CommandOutcome undo(const CommandRecord &record, FileOpHost &host, FileOpsSystem &sys)
{
    CommandOutcome out;
    const QList<ItemRecord> &items = record.outcome.items;
    StepProgress progress(host, items.size());
    const CommandKind kind = record.command.kind;
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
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
        // What a move copied instead goes as a copy does.
        switch (item.copied ? CommandKind::Copy : kind) {
        case CommandKind::Copy: {
            // Only a copy as it was left goes; one changed since is the user's now.
            if (stampsOf(sys, item.target) != item.stamps) {
                FileStatus st;
                out.left.push_back({item.target, statPath(sys, item.target, st, false) < 0
                                                     ? QStringLiteral("見つかりません")
                                                     : QStringLiteral("コピーの後に変更されたため残しました")});
                break;
            }
            QString reason, trashedAs;
            const int e = sys.moveToTrash(item.target, reason, trashedAs);
            if (e == 0)
                out.items.push_back({item.target, trashedAs, {}, 0, 0, 0, 0, 0, 0});
            else
                out.left.push_back({item.target, reason.isEmpty() ? errorReason(e) : reason});
            break;
        }
        case CommandKind::Move: {
            int e = renameNoReplace(item.target, item.source, sys);
            if (e == -EXDEV && paths::lastComponent(item.target) == paths::lastComponent(item.source)) {
                // It came from another file system: it goes back the way it
                // came, by copy, and never over anything.
                FileOpRequest request;
                request.kind = FileOpKind::Move;
                request.sources = {item.target};
                request.destination = paths::parentFolder(item.source);
                NeverReplaceHost never(host);
                const FileOpResult r = runFileOperation(request, never, sys);
                e = r.done.isEmpty() ? (r.skipped.isEmpty() ? (r.failed.isEmpty() ? -EIO : -r.failed.front().error)
                                                            : -EEXIST)
                                     : 0;
            }
            if (e == 0)
                out.items.push_back({item.target, item.source, {}, 0, 0, 0, 0, 0, 0});
            else
                out.left.push_back({item.target, reasonFor(e)});
            break;
        }
        case CommandKind::Rename:
        case CommandKind::SerialRename: {
            const int e = renameNoReplace(item.target, item.source, sys);
            if (e == 0)
                out.items.push_back({item.target, item.source, {}, 0, 0, 0, 0, 0, 0});
            else
                out.left.push_back({item.target, reasonFor(e)});
            break;
        }
        case CommandKind::NewFolder: {
            // Only while empty: whatever was put in it since stays.
            const int e = sys.removeAt(AT_FDCWD, encodeFileName(item.target), true);
            if (e == 0)
                out.items.push_back({item.target, QString(), {}, 0, 0, 0, 0, 0, 0});
            else
                out.left.push_back({item.target, e == -ENOTEMPTY || e == -EEXIST
                                                     ? QStringLiteral("空でないため残しました")
                                                     : reasonFor(e)});
            break;
        }
        case CommandKind::Trash: {
            int e = 0;
            const QString put = restoreKeepingBoth(sys, item.target, item.source, e);
            if (put.isEmpty())
                out.left.push_back({item.source, e == -ENOENT ? QStringLiteral("ゴミ箱に見つかりません") : reasonFor(e)});
            else
                out.items.push_back({item.target, put, {}, 0, 0, 0, 0, 0, 0});
            break;
        }
        case CommandKind::Attributes: {
            SetFileAttribute({item.target}, item.attributesBefore, {}, sys);
            const int e = sys.changeModeAt(AT_FDCWD, encodeFileName(paths::withoutSlash(item.target)), item.modeBefore);
            if (e == 0)
                out.items.push_back(item);
            else
                out.left.push_back({item.target, reasonFor(e)});
            break;
        }
        case CommandKind::LastWriteTime: {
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
            break;
        }
        case CommandKind::Link:
            commands::undoLink(item, sys, out);
            break;
        case CommandKind::Permissions:
            commands::undoPermissions(item, sys, out);
            break;
        case CommandKind::Compress:
        case CommandKind::NewFile:
            commands::undoMadeFile(item, sys, out);
            break;
        case CommandKind::Extract:
            commands::undoMadeFolder(item, sys, out);
            break;
        case CommandKind::Delete:
        case CommandKind::Undo:
            out.left.push_back({item.source, QStringLiteral("元に戻せません")});
            break;
        }
        progress.done();
    }
    // What a replace took the place of comes back once the new item is gone.
    if (!out.cancelled && (kind == CommandKind::Copy || kind == CommandKind::Move))
        restoreDisplaced(sys, record.outcome.displaced, out);
    return out;
}

} // namespace commands

bool canUndo(const CommandRecord &record)
{
    if (record.command.kind == CommandKind::Delete || record.command.kind == CommandKind::Undo)
        return false;
    return !record.outcome.items.isEmpty() || !record.outcome.displaced.isEmpty();
}

std::optional<FileCommand> redoCommand(const CommandRecord &undoRecord)
{
    if (undoRecord.command.kind != CommandKind::Undo || !undoRecord.command.undone
        || undoRecord.outcome.items.isEmpty())
        return std::nullopt;
    const FileCommand &original = undoRecord.command.undone->command;
    const QList<ItemRecord> &originalItems = undoRecord.command.undone->outcome.items;
    const QList<ItemRecord> &undone = undoRecord.outcome.items;
    FileCommand redo = original;
    redo.sources.clear();
    redo.renames.clear();
    switch (original.kind) {
    case CommandKind::Copy:
    case CommandKind::Link:
    case CommandKind::Extract:
        // The sources whose copies, links or folders went: again from the same sources.
        for (const ItemRecord &u : undone)
            for (const ItemRecord &o : originalItems)
                if (o.target == u.source)
                    redo.sources << o.source;
        break;
    case CommandKind::Compress:
    case CommandKind::NewFile:
        // The same again, under the name it had (" (2)" should it be taken by now).
        redo.sources = original.sources;
        redo.destination = undone.front().source;
        break;
    case CommandKind::Move:
        // Where the undo put the moved items back; what the move copied
        // instead is copied again from where it still is.
        redo.copies.clear();
        for (qsizetype i = undone.size() - 1; i >= 0; --i) {
            const auto copy = std::find_if(originalItems.begin(), originalItems.end(), [&](const ItemRecord &o) {
                return o.copied && o.target == undone[i].source;
            });
            if (copy != originalItems.end()) {
                redo.sources << copy->source;
                redo.copies << copy->source;
            } else if (!undone[i].target.isEmpty()) {
                redo.sources << undone[i].target;
            }
        }
        break;
    case CommandKind::Trash:
    case CommandKind::Attributes:
    case CommandKind::LastWriteTime:
    case CommandKind::Permissions:
        // Where the undo put them back (a restore may have kept both).
        for (qsizetype i = undone.size() - 1; i >= 0; --i)
            if (!undone[i].target.isEmpty())
                redo.sources << undone[i].target;
        break;
    case CommandKind::Rename:
        redo.sources = {undone.front().target};
        redo.destination = undone.front().source;
        break;
    case CommandKind::SerialRename:
        for (qsizetype i = undone.size() - 1; i >= 0; --i)
            redo.renames.push_back({undone[i].target, undone[i].source});
        break;
    case CommandKind::NewFolder:
        break;
    case CommandKind::Delete:
    case CommandKind::Undo:
        return std::nullopt;
    }
    if (redo.sources.isEmpty() && redo.renames.isEmpty() && original.kind != CommandKind::NewFolder
        && original.kind != CommandKind::NewFile)
        return std::nullopt;
    return redo;
}

} // namespace zelk
