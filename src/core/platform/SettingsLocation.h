#pragma once

#include <QByteArray>
#include <QString>

namespace zelk::platform {

// Where the settings file of a program file lives: beside it, named after it
// with ".ini", while that folder is writable; otherwise the same name in
// $XDG_CONFIG_HOME/zelk/ (~/.config/zelk/), which is made if missing.
QString settingsFilePath(const QString &programPath);

// What reading the settings file found. A folder, a device or a file that
// cannot be opened is Failed, with the cause in Japanese; reading never
// blocks (a FIFO in the file's place is refused, not waited on).
struct SettingsFileRead
{
    enum class Status { Missing, Read, Failed };
    Status status = Status::Missing;
    QByteArray bytes;
    QString reason;
};
SettingsFileRead readSettingsFile(const QString &path);

// A settings file larger than this is not read: it is no settings file.
constexpr qint64 kMaxSettingsFileSize = 16 * 1024 * 1024;

enum class SettingsReplace {
    Replace,       // the usual save: the new file takes the old one's place
    OnlyIfMissing, // the old file was never read: write only where there is none
};

// Writes `bytes` as the settings file at `path`: into a new file beside the
// target, synced, then renamed over it, so the old file stays whole until
// the new one is. The new file keeps the old one's mode, owner and group
// (the owner and a foreign group only where the system lets this user give
// them).
//
// Nothing is written, and the cause comes back in Japanese, when:
// - `path` is a symbolic link (or a chain of them) of which one link or the
//   file it leads to belongs to another user, or it leads nowhere;
// - the file lacks its owner's write permission (read-only), even for root;
// - this user could not write the file itself (another user's file);
// - a folder or anything but a regular file has the name.
// An empty string means the file was written.
QString writeSettingsFile(const QString &path, const QByteArray &bytes, SettingsReplace how = SettingsReplace::Replace);

} // namespace zelk::platform
