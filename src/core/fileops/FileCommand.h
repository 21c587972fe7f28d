#pragma once

// Every command that changes files, as a value: what the user asked for, and
// what became of it item by item. One function runs any of them on a worker
// against the engine; the record it returns is what undo and redo replay.
// Qt Core and the platform layer only.

#include "core/fileops/Attributes.h"
#include "core/fileops/FileOperation.h"
#include "core/platform/TrashEntries.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

#include <sys/types.h>

namespace zelk {

namespace platform {
class FileOpsSystem;
}

struct PathPair
{
    QString from;
    QString to;
};

// A regular file as a copy left it: undo takes back only what is unchanged.
struct FileStamp
{
    QString path; // relative to the copied item; empty for the item itself
    qint64 size = 0;
    qint64 mtimeSec = 0;
    long mtimeNsec = 0;
    bool operator==(const FileStamp &) const = default;
};

// One item of a command, as it came out: what undo and redo need of it.
struct ItemRecord
{
    QString source; // where it was
    QString target; // where it is now: the copy, the moved or renamed
                    // entry, its place in the trash, the new folder
    // Copy: every regular file of the copy, as it was left.
    QList<FileStamp> stamps;
    // Copy and move: the item went into a folder that was there before
    // (the user chose to merge), which holds more than what came.
    bool merged = false;
    // Attributes and permissions: what the entry had before.
    quint32 attributesBefore = 0;
    mode_t modeBefore = 0;
    // Last-write time: the time the entry had before.
    qint64 modifySec = 0;
    long modifyNsec = 0;
    // Move: copied instead (one of MoveCommand::copies); undo takes it back
    // as it takes back a copy.
    bool copied = false;
};

struct CommandRecord;

// The commands, one kind each, with only what that kind needs.

// The sources into the folder `destination`.
struct CopyCommand
{
    QStringList sources;
    QString destination;
    // The name each source gets there, by index (FileOpRequest::names);
    // empty: their own.
    QStringList names = {};
};

// The same, moved. Those of `sources` that are also in `copies` are copied
// and stay where they are: a drop moves what shares the destination's file
// system and copies the rest, and undo takes both back as one step.
struct MoveCommand
{
    QStringList sources;
    QString destination;
    QStringList copies;
};

// The sources to the trash.
struct TrashCommand
{
    QStringList sources;
};

// The sources removed for good (cannot be undone).
struct DeleteCommand
{
    QStringList sources;
};

// `source` to the path `destination`, never over a taken name.
struct RenameCommand
{
    QString source;
    QString destination;
};

// The folder `destination` and every missing one above it, up to `within`:
// the folder the name was typed in, which must be there (only what lies
// below it is made). Empty `within`: from the root.
struct NewFolderCommand
{
    QString destination;
    QString within;
};

// Read-only and hidden of the sources; those in `own` are left alone.
struct AttributesCommand
{
    QStringList sources;
    quint32 attributes = 0;
    ProgramFiles own;
};

// The last-write time of the sources.
struct TimesCommand
{
    QStringList sources;
    qint64 seconds = 0;
    long nanoseconds = 0;
};

// `renames`, in order, all in the folder `folder` (shown again after).
struct SerialRenameCommand
{
    QList<PathPair> renames;
    QString folder;
};

// A symbolic link beside each source: "<stem> - ショートカット<ext>"
// ("<name> - ショートカット" for a folder), " (2)" when taken.
struct LinkCommand
{
    QStringList sources;
};

// The sources (entries of one folder) into the zip file `destination`,
// "<stem> (2).zip" when that name is taken.
struct CompressCommand
{
    QStringList sources;
    QString destination;
};

// Each archive of `sources` into a new folder beside it named after the
// archive, " (2)" when taken.
struct ExtractCommand
{
    QStringList sources;
};

// The permission bits `mode` (07777) of the sources.
struct PermissionsCommand
{
    QStringList sources;
    mode_t mode = 0;
};

// The file `destination`, empty or a copy of `templatePath` (empty for an
// empty file), " (2)" when the name is taken.
struct NewFileCommand
{
    QString destination;
    QString templatePath;
};

// Items of the trash put back (元に戻す): each to the path it came from,
// or, with `into`, into that folder (a drag out of the trash). A taken name
// is asked about; a missing folder above the original path is made again.
struct RestoreCommand
{
    std::vector<platform::TrashEntry> entries;
    QString into;
};

// Items of the trash removed for good (完全に削除; cannot be undone).
// Broken entries go too: only what lies inside the trash is touched.
struct EraseCommand
{
    std::vector<platform::TrashEntry> entries;
};

// Everything the trash place listed, removed for good (ゴミ箱を空にする):
// goes on past what it cannot remove and says how much it removed.
struct EmptyTrashCommand
{
    std::vector<platform::TrashEntry> entries;
};

// Takes back `undone`: a command and its record.
struct UndoCommand
{
    std::shared_ptr<const CommandRecord> undone;
};

// Every command that changes files. A plain variant: it is copied into the
// worker's closure and the finished report by value, and needs no metatype
// of its own (the report that carries it has one).
using FileCommand =
    std::variant<CopyCommand, MoveCommand, TrashCommand, DeleteCommand, RenameCommand, NewFolderCommand,
                 AttributesCommand, TimesCommand, SerialRenameCommand, LinkCommand, CompressCommand, ExtractCommand,
                 PermissionsCommand, NewFileCommand, UndoCommand, RestoreCommand, EraseCommand, EmptyTrashCommand>;

// Something the command (or an undo) could not do, with the reason.
struct LeftItem
{
    QString path;
    QString reason;
};

struct CommandOutcome
{
    bool cancelled = false;
    QString refusal;                          // the whole command refused: the text to show
    int error = 0;                            // RenameCommand and NewFolderCommand: 0 or -errno
    QString stoppedAt;                        // TimesCommand: the folder or missing entry it stopped at
    QList<ItemRecord> items;                  // what was done, in the order done
    QList<FileOpResult::Displaced> displaced; // files a replace took the place of
    QStringList skipped;
    QList<FileOpFailure> failed;
    QList<LeftItem> left; // Undo: what stays as it was, and why
};

struct CommandRecord
{
    FileCommand command;
    CommandOutcome outcome;
};

// Transfers onto one device take turns: a later one waits until the device
// is free, unless the user lets it start at once. Shared by every worker.
class DeviceQueue
{
public:
    // Waits for the device. `waiting` is called once when the wait begins.
    // False when `cancelled` said so meanwhile.
    bool acquire(dev_t device, const std::function<bool()> &cancelled, const std::atomic_bool &startNow,
                 const std::function<void()> &waiting);
    void release(dev_t device);
    // Wakes the waiters to look at their flags again.
    void poke();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<dev_t, int> m_busy;
};

// What a command needs besides the command itself.
struct CommandEnv
{
    DeviceQueue *devices = nullptr; // none: transfers do not take turns
    const std::atomic_bool *startNow = nullptr;
};

// Runs the command to its end, its cancel or its refusal, on the calling
// thread. Progress and questions go through `host`.
CommandOutcome runFileCommand(const FileCommand &command, FileOpHost &host, platform::FileOpsSystem &sys,
                              const CommandEnv &env = {});

// Whether the command removes for good, and so is asked about first.
bool removesForGood(const FileCommand &command);

// Whether the record can be taken back at all (a permanent delete cannot,
// nor can a command that did nothing).
bool canUndo(const CommandRecord &record);
// The command that does again what an undo took back.
std::optional<FileCommand> redoCommand(const CommandRecord &undo);

// Progress of a command that is a plain list of one-step items.
class StepProgress
{
public:
    StepProgress(FileOpHost &host, qint64 total) : m_host(host)
    {
        m_progress.phase = FileOpProgress::Working;
        m_progress.itemsTotal = total;
        m_host.progress(m_progress);
    }
    void at(const QString &path)
    {
        m_progress.currentItem = path;
        m_host.progress(m_progress);
    }
    void done()
    {
        ++m_progress.itemsDone;
        m_host.progress(m_progress);
    }

private:
    FileOpHost &m_host;
    FileOpProgress m_progress;
};

// "コピー「a.txt」", "ゴミ箱に移動 (3 個の項目)": what the command did, in words.
QString commandLabel(const FileCommand &command);

} // namespace zelk

Q_DECLARE_METATYPE(zelk::CommandOutcome)
