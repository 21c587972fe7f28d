#include "core/fileops/FileCommand.h"

#include "core/base/Paths.h"
#include "core/fileops/ArchiveCommands.h"
#include "core/fileops/CommandUndo.h"
#include "core/fileops/EntryCommands.h"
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

using commands::statPath;
using commands::stampsOf;

// ------------------------------------------------------------ the commands

// The later jobs of one command get the answers the user gave "for all" in
// an earlier one: a move and a copy made as one command ask once.
class SharedAnswers final : public FileOpHost
{
public:
    explicit SharedAnswers(FileOpHost &outer) : m_outer(outer) {}
    bool cancelled() override { return m_outer.cancelled(); }
    void progress(const FileOpProgress &progress) override { m_outer.progress(progress); }
    FileOpAnswer ask(const FileOpQuestion &question) override
    {
        if (question.kind == FileOpQuestion::Conflict && m_conflict)
            return {*m_conflict, true};
        if (question.kind == FileOpQuestion::Error && m_skipErrors)
            return {FileOpAnswer::Skip, true};
        const FileOpAnswer a = m_outer.ask(question);
        if (a.forAll && question.kind == FileOpQuestion::Conflict && a.choice != FileOpAnswer::Cancel
            && a.choice != FileOpAnswer::Retry)
            m_conflict = a.choice;
        if (a.forAll && question.kind == FileOpQuestion::Error && a.choice == FileOpAnswer::Skip)
            m_skipErrors = true;
        return a;
    }

private:
    FileOpHost &m_outer;
    std::optional<FileOpAnswer::Choice> m_conflict;
    bool m_skipErrors = false;
};

CommandOutcome transfer(const FileCommand &c, FileOpHost &host, FileOpsSystem &sys, const CommandEnv &env)
{
    CommandOutcome out;
    // Another transfer onto the same device goes first; this one waits its turn.
    std::optional<dev_t> device;
    FileStatus dest;
    if (env.devices && statPath(sys, c.destination, dest, true) == 0) {
        static const std::atomic_bool never{false};
        const bool got = env.devices->acquire(
            dest.device, [&host] { return host.cancelled(); }, env.startNow ? *env.startNow : never, [&host] {
                FileOpProgress p;
                p.phase = FileOpProgress::Waiting;
                host.progress(p);
            });
        if (!got) {
            out.cancelled = true;
            return out;
        }
        device = dest.device;
    }

    // Folders already standing where the items go: what a merge puts into
    // them is mixed with what was there, and undo must not take that along.
    QStringList folderBefore;
    for (const QString &source : c.sources) {
        FileStatus st;
        const QString target = paths::join(paths::withoutSlash(c.destination), paths::lastComponent(source));
        if (statPath(sys, target, st, false) == 0 && S_ISDIR(st.mode))
            folderBefore << target;
    }

    // A move with copies among its sources runs as two jobs, the moves
    // first; the record holds both, so one undo takes back both.
    struct Part {
        FileOpKind kind;
        QStringList sources;
    };
    std::vector<Part> parts;
    if (c.kind == CommandKind::Move && !c.copies.isEmpty()) {
        const QSet<QString> copies(c.copies.begin(), c.copies.end());
        Part moved{FileOpKind::Move, {}}, copied{FileOpKind::Copy, {}};
        for (const QString &source : c.sources)
            (copies.contains(source) ? copied : moved).sources << source;
        parts = {moved, copied};
    } else {
        parts = {{c.kind == CommandKind::Move ? FileOpKind::Move : FileOpKind::Copy, c.sources}};
    }
    SharedAnswers answers(host);
    for (const Part &part : parts) {
        if (part.sources.isEmpty())
            continue;
        FileOpRequest request;
        request.kind = part.kind;
        request.sources = part.sources;
        request.destination = c.destination;
        const FileOpResult r = runFileOperation(request, answers, sys);
        out.cancelled = out.cancelled || r.cancelled;
        out.skipped += r.skipped;
        out.failed += r.failed;
        out.displaced += r.displaced;
        for (qsizetype i = 0; i < r.done.size() && i < r.targets.size(); ++i) {
            ItemRecord item;
            item.source = r.done[i];
            item.target = r.targets[i];
            item.merged = folderBefore.contains(item.target) && item.target != item.source;
            item.copied = c.kind == CommandKind::Move && part.kind == FileOpKind::Copy;
            if (part.kind == FileOpKind::Copy && !item.merged)
                item.stamps = stampsOf(sys, item.target);
            out.items.push_back(item);
        }
        if (!r.refusal.isEmpty()) {
            out.refusal = r.refusal;
            break;
        }
        if (r.cancelled)
            break;
    }
    if (device)
        env.devices->release(*device);
    return out;
}

CommandOutcome removal(const FileCommand &c, FileOpHost &host, FileOpsSystem &sys)
{
    FileOpRequest request;
    request.kind = c.kind == CommandKind::Trash ? FileOpKind::Trash : FileOpKind::Delete;
    request.sources = c.sources;
    // What cannot be deleted for good stays, without a word; the question
    // was asked before the work began.
    request.noErrorUi = c.kind == CommandKind::Delete;
    const FileOpResult r = runFileOperation(request, host, sys);
    CommandOutcome out;
    out.cancelled = r.cancelled;
    out.refusal = r.refusal;
    out.skipped = r.skipped;
    out.failed = r.failed;
    for (qsizetype i = 0; i < r.done.size(); ++i) {
        const QString trashedAs = i < r.trashedTo.size() ? r.trashedTo[i] : QString();
        if (c.kind == CommandKind::Trash && trashedAs.isEmpty())
            continue; // deleted for good, as the user let it go: nothing to undo
        ItemRecord item;
        item.source = r.done[i];
        item.target = trashedAs;
        out.items.push_back(item);
    }
    return out;
}

CommandOutcome newFolder(const FileCommand &c, FileOpsSystem &sys)
{
    CommandOutcome out;
    // The folders that are not there yet, from the top down: only those
    // are the command's to take back.
    QStringList missing;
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
    if (out.error == 0)
        for (const QString &folder : missing)
            out.items.push_back({folder, folder, {}, 0, 0, 0, 0, 0, 0});
    return out;
}

CommandOutcome attributes(const FileCommand &c, FileOpHost &host, FileOpsSystem &sys)
{
    CommandOutcome out;
    StepProgress progress(host, c.sources.size());
    for (const QString &path : c.sources) {
        if (c.own.contains(path))
            continue;
        FileStatus st;
        if (statPath(sys, path, st, true) < 0)
            continue;
        ItemRecord item;
        item.source = item.target = path;
        item.modeBefore = st.mode & 07777;
        item.attributesBefore = attributesOf(path, sys);
        out.items.push_back(item);
    }
    SetFileAttribute(c.sources, c.attributes, c.own, sys);
    for (qsizetype i = 0; i < c.sources.size(); ++i)
        progress.done();
    return out;
}

CommandOutcome lastWriteTime(const FileCommand &c, FileOpHost &host, FileOpsSystem &sys)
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
        const bool known = statPath(sys, path, st, true) == 0;
        const TimeStampResult r = setLastWriteTime(path, c.seconds, c.nanoseconds, sys);
        if (r == TimeStampResult::NotAFile) {
            out.stoppedAt = path;
            break;
        }
        if (r == TimeStampResult::Set && known) {
            ItemRecord item;
            item.source = item.target = path;
            item.accessSec = st.accessed.tv_sec;
            item.accessNsec = st.accessed.tv_nsec;
            item.modifySec = st.modified.tv_sec;
            item.modifyNsec = st.modified.tv_nsec;
            out.items.push_back(item);
        }
        progress.done();
    }
    return out;
}

CommandOutcome renames(const QList<PathPair> &list, FileOpHost &host, FileOpsSystem &sys)
{
    CommandOutcome out;
    StepProgress progress(host, list.size());
    for (const PathPair &r : list) {
        if (host.cancelled()) {
            out.cancelled = true;
            break;
        }
        progress.at(r.from);
        // A name that is taken, in use or too long keeps the entry as it was.
        const int e = renameNoReplace(r.from, r.to, sys);
        if (e == 0)
            out.items.push_back({r.from, r.to, {}, 0, 0, 0, 0, 0, 0});
        else
            out.failed.push_back({r.from, errorReason(e), -e});
        progress.done();
    }
    if (list.size() == 1 && !out.failed.isEmpty())
        out.error = -out.failed.front().error;
    return out;
}

QString itemsText(const QStringList &paths)
{
    if (paths.size() == 1)
        return QStringLiteral("「%1」").arg(platform::displayFileName(paths::lastComponent(paths.front())));
    return QStringLiteral(" (%1 個の項目)").arg(paths.size());
}

} // namespace

// ------------------------------------------------------------ the device queue

bool DeviceQueue::acquire(dev_t device, const std::function<bool()> &cancelled, const std::atomic_bool &startNow,
                          const std::function<void()> &waiting)
{
    std::unique_lock lock(m_mutex);
    bool told = false;
    while (m_busy[device] > 0 && !startNow.load() && !cancelled()) {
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
    if (m_busy[device] > 0 && !startNow.load())
        return false; // cancelled while waiting
    ++m_busy[device];
    return true;
}

void DeviceQueue::release(dev_t device)
{
    {
        std::lock_guard lock(m_mutex);
        if (--m_busy[device] <= 0)
            m_busy.erase(device);
    }
    m_changed.notify_all();
}

void DeviceQueue::poke()
{
    std::lock_guard lock(m_mutex);
    m_changed.notify_all();
}

// ------------------------------------------------------------ entry points

CommandOutcome runFileCommand(const FileCommand &c, FileOpHost &host, FileOpsSystem &sys, const CommandEnv &env)
{
    switch (c.kind) {
    case CommandKind::Copy:
    case CommandKind::Move:
        return transfer(c, host, sys, env);
    case CommandKind::Trash:
    case CommandKind::Delete:
        return removal(c, host, sys);
    case CommandKind::Rename: {
        if (c.sources.isEmpty())
            return {};
        return renames({{c.sources.front(), c.destination}}, host, sys);
    }
    case CommandKind::NewFolder:
        return newFolder(c, sys);
    case CommandKind::Attributes:
        return attributes(c, host, sys);
    case CommandKind::LastWriteTime:
        return lastWriteTime(c, host, sys);
    case CommandKind::SerialRename:
        return renames(c.renames, host, sys);
    case CommandKind::Undo:
        if (!c.undone || !canUndo(*c.undone))
            return {};
        return commands::undo(*c.undone, host, sys);
    case CommandKind::Link:
        return commands::makeLinks(c, host, sys);
    case CommandKind::Compress:
        return commands::compress(c, host, sys);
    case CommandKind::Extract:
        return commands::extract(c, host, sys);
    case CommandKind::Permissions:
        return commands::setPermissions(c, host, sys);
    case CommandKind::NewFile:
        return commands::newFile(c, host, sys);
    }
    return {};
}

QString commandLabel(const FileCommand &c)
{
    switch (c.kind) {
    case CommandKind::Copy: return QStringLiteral("コピー") + itemsText(c.sources);
    case CommandKind::Move:
        return (c.copies.isEmpty() ? QStringLiteral("移動") : QStringLiteral("移動とコピー")) + itemsText(c.sources);
    case CommandKind::Trash: return QStringLiteral("ゴミ箱に移動") + itemsText(c.sources);
    case CommandKind::Delete: return QStringLiteral("完全削除") + itemsText(c.sources);
    case CommandKind::Rename: return QStringLiteral("名前の変更") + itemsText(c.sources);
    case CommandKind::NewFolder: return QStringLiteral("フォルダー作成") + itemsText({c.destination});
    case CommandKind::Attributes: return QStringLiteral("属性の変更") + itemsText(c.sources);
    case CommandKind::LastWriteTime: return QStringLiteral("最終書き込み日時の変更") + itemsText(c.sources);
    case CommandKind::SerialRename: {
        QStringList from;
        for (const PathPair &r : c.renames)
            from << r.from;
        return QStringLiteral("連番の名前変更") + itemsText(from);
    }
    case CommandKind::Undo: return c.undone ? commandLabel(c.undone->command) : QString();
    case CommandKind::Link: return QStringLiteral("リンクの作成") + itemsText(c.sources);
    case CommandKind::Compress: return QStringLiteral("ZIP 圧縮") + itemsText(c.sources);
    case CommandKind::Extract: return QStringLiteral("展開") + itemsText(c.sources);
    case CommandKind::Permissions: return QStringLiteral("アクセス権の変更") + itemsText(c.sources);
    case CommandKind::NewFile: return QStringLiteral("新規ファイル作成") + itemsText({c.destination});
    }
    return {};
}

} // namespace zelk
