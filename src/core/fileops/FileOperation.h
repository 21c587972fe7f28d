#pragma once

// The file-operation engine: copy, move, permanent delete and trash of a list
// of paths, with no window. It runs synchronously on whatever thread calls it
// and does all its talking through a FileOpHost: progress, cancel, and the
// questions a user answers (a name conflict, an error, an item that cannot go
// to the trash). Only Qt Core and the platform layer.
//
// What it promises, whatever happens (Cancel, a full disk, a refused
// permission, a vanished device):
// - a file is written as an unnamed file in the destination folder
//   (O_TMPFILE) and linked under its real name only once complete, so that
//   not even a crash or a kill leaves a part of it; where the file system has
//   no unnamed files it is written under a hidden temporary name
//   (".<name>.zelk-part-XXXXXX") that a cancelled or failed copy removes
//   again; the holes of a sparse file stay holes;
// - an existing name is replaced only when the user answered "replace", and
//   then the old file stays until the new one is whole, and goes to the
//   trash (where the trash can take it) rather than away for good;
// - a move removes a source only after its copy has arrived complete (size
//   checked, flushed to the disk) and a folder only when everything it held
//   has arrived.

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <sys/types.h>

namespace zelk {

namespace platform {
class FileOpsSystem;
}

enum class FileOpKind { Copy, Move, Delete, Trash };

struct FileOpRequest
{
    FileOpKind kind = FileOpKind::Copy;
    // Absolute paths; names carried as core/platform/FileNames.h carries them.
    QStringList sources;
    // The folder to copy or move into; unused by delete and trash.
    QString destination;
    // The name each source takes in the destination, by its index; a source
    // beyond the list, or with an empty name, keeps its own. (An item copied
    // out of the trash gets its original name, not its name in the trash.)
    QStringList names;
    // An error skips the item without a question (the permanent delete).
    bool noErrorUi = false;
    // Ask once before a permanent delete ("完全に削除しますか？").
    bool confirm = false;
};

struct FileOpProgress
{
    enum Phase { Counting, Working, Waiting }; // Waiting: for another transfer onto the same device
    Phase phase = Counting;
    qint64 itemsDone = 0;
    qint64 itemsTotal = 0;
    qint64 bytesDone = 0; // bytes that reached the destination
    qint64 bytesTotal = 0;
    QString currentItem; // absolute path of the source being worked on
};

// One question to the user. The answer is a FileOpAnswer.
struct FileOpQuestion
{
    enum Kind {
        Conflict,      // the destination name exists: Replace, Skip, KeepBoth, Cancel
        Error,         // an item failed: Retry, Skip (forAll = skip all), Cancel
        CannotTrash,   // delete permanently instead? Delete (forAll = yes to all), Skip (= no), Retry, Cancel
        ConfirmDelete, // "完全に削除しますか？": Delete or Cancel
    };
    Kind kind = Conflict;
    FileOpKind operation = FileOpKind::Copy;
    // The item asked about (for ConfirmDelete the first of `count`). For an
    // Error it is the path at fault: the source item when the source could
    // not be read, the destination folder when that refused to take the
    // item (for a move the source's folder may refuse to give it up).
    QString path;
    // Error: the whole message in Japanese, naming the side at fault
    // ("コピー先のフォルダー「…」に書き込めません: アクセスが拒否されました",
    // "コピー元「…」を読み取れません: デバイスの入出力エラーです"); a delete
    // or a trash has one side only and gives the reason alone.
    // CannotTrash: why the trash did not take the item.
    QString reason;
    // Error: the source item whose step failed (the same as `path` unless the
    // destination is at fault).
    QString item;
    int count = 0; // ConfirmDelete: the number of items

    // Conflict: the destination entry and both sides' data.
    QString target;
    QString keepBothName; // the name "keep both" would give the new item
    bool sourceIsFolder = false;
    bool targetIsFolder = false;
    qint64 sourceSize = 0;
    qint64 targetSize = 0;
    double sourceDate = 0; // last-write times as local date-time values
    double targetDate = 0;
    // A restore from the trash: the item can go to another folder
    // (OtherFolder), and a replace puts the entry that is there in the trash
    // instead of merging into it.
    bool restoring = false;
};

// Retry runs the failed step of the item again from its start (the whole
// file is copied anew, the removal or the trash tried again) and asks again
// should it fail again; for a Conflict it looks at the name once more and
// asks again while it is still taken. forAll is ignored with Retry.
struct FileOpAnswer
{
    enum Choice { Replace, Skip, KeepBoth, Delete, Cancel, Retry, OtherFolder };
    Choice choice = Cancel;
    bool forAll = false; // the same answer for every later question of this kind
    QString folder;      // OtherFolder: the folder the user chose instead
};

// Everything a running job says to the outside. Called on the job's thread,
// except cancelled(), which the job's helper threads poll too.
class FileOpHost
{
public:
    virtual ~FileOpHost() = default;
    // Polled between items and between chunks of a file; thread-safe.
    virtual bool cancelled() = 0;
    // Called often (after each chunk and item): a host throttles as it likes.
    virtual void progress(const FileOpProgress &progress) = 0;
    // Blocks until the user has answered.
    virtual FileOpAnswer ask(const FileOpQuestion &question) = 0;
};

struct FileOpFailure
{
    QString path;   // the source item
    QString reason; // Japanese, as the Error question gave it
    int error = 0;  // errno, 0 when not from the system
};

struct FileOpResult
{
    bool cancelled = false;
    // The whole job was refused before anything was done (a folder into
    // itself, no destination folder): the text to show.
    QString refusal;
    // Per source of the request, one of the three lists:
    QStringList done;    // the sources fully handled
    QStringList targets; // where each of `done` went (copy and move), in the same order
    // Trash: where each of `done` went, in the same order: the item's
    // absolute path in the trash's "files" folder, or an empty string for an
    // item deleted for good after the answer "Delete" to CannotTrash.
    QStringList trashedTo;
    QStringList skipped;         // skipped by an answer, or left as they were (a move onto itself)
    QList<FileOpFailure> failed; // every failure, nested items included (not those retried to success)
    // What a replace put aside (copy and move, nested items included): the
    // path whose old entry was replaced, and where that entry went in the
    // trash; empty when the trash could not take it and it was replaced for
    // good, as before there was a trash to take it.
    struct Displaced
    {
        QString target;
        QString trashedAs;
    };
    QList<Displaced> displaced;
    qint64 itemsDone = 0;
    qint64 bytesDone = 0;
};

// Runs the job to its end, its cancel, or its refusal.
FileOpResult runFileOperation(const FileOpRequest &request, FileOpHost &host, platform::FileOpsSystem &sys);

// A single rename that never replaces: fails with -EEXIST when the new name
// is taken; a change of letter case alone succeeds. Both are absolute paths;
// the new one may lie in another folder of the same file system. 0 or -errno.
int renameNoReplace(const QString &oldPath, const QString &newPath, platform::FileOpsSystem &sys);

// Makes the folder and every missing folder above it. 0 also when the folder
// already exists; -EEXIST when a file holds the name; otherwise -errno.
// With `within` (an absolute folder that `path` lies in), only what lies
// below `within` is made: when `within` itself is gone, nothing is made and
// the result is -ENOENT.
int makeFolders(const QString &path, platform::FileOpsSystem &sys, const QString &within = {});

// Writes `bytes` as the file `name` of the open folder `dirFd`: into a
// hidden part file beside it, synced, then renamed over the old file, which
// stays whole until then (core/platform/SafeWrite.h, as the settings file is
// written). The new file keeps the old one's mode, owner and group (`newMode`
// when there was none). Anything but a plain file in the name's place is
// left alone (-EPERM). 0 or -errno; a failed write leaves no part file.
int replaceFileContents(int dirFd, const QByteArray &name, const QByteArray &bytes, mode_t newMode,
                        platform::FileOpsSystem &sys);

// Names for a copy beside its original: "a - コピー.txt" for n = 1,
// "a - コピー (2).txt" for n = 2, and so on. A folder's name has no extension,
// nor does a name whose only dot leads it (".bashrc - コピー").
QString copyName(const QString &name, int n, bool folder);
// The name "keep both" gives: "a (2).txt" for n = 2, "a (3).txt" ...
QString keepBothName(const QString &name, int n, bool folder);

// Why a copy or move of the folder `path` into itself or one of its own
// subfolders is refused: the text the window shows, for a paste and a drop alike.
QString intoItselfRefusal(const QString &path, FileOpKind kind);

// The Japanese reason for a system error number (positive or negative): the
// program's one table, core/platform/ErrorText.h; the system's own message for a
// number it has no text for.
QString errorReason(int error);

} // namespace zelk

Q_DECLARE_METATYPE(zelk::FileOpRequest)
Q_DECLARE_METATYPE(zelk::FileOpProgress)
Q_DECLARE_METATYPE(zelk::FileOpQuestion)
Q_DECLARE_METATYPE(zelk::FileOpAnswer)
Q_DECLARE_METATYPE(zelk::FileOpResult)
