#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace zelk::platform {

class FileOpsSystem;

// One opening of a file, as the desktop's list of recent files keeps it:
// $XDG_DATA_HOME/recently-used.xbel, the desktop bookmark file that GTK's
// and KDE's file dialogs and the desktops' "recent" places read.
struct RecentUse
{
    QString path;     // absolute
    QString mimeType; // the file's type, as the shared MIME database names it
    QString appName;  // the program that opened it, as the list names it
    QString appExec;  // that program's command line, "%u" standing for the file
    QDateTime time;   // when
};

// The desktop's recent files. Tests answer it with a recorder.
class RecentFiles
{
public:
    virtual ~RecentFiles() = default;
    // Adds the use, keeping every other program's entries. False when
    // nothing was written: a list that cannot be read as one is left as it
    // is. Reads and writes the file: a worker's job.
    virtual bool add(const RecentUse &use) = 0;
};

// The list in $XDG_DATA_HOME, or ~/.local/share, looked up at every add;
// written through `sys` (the system's calls when null).
std::shared_ptr<RecentFiles> systemRecentFiles(std::shared_ptr<FileOpsSystem> sys = {});

// The type of a file for the list: by its name and, for a regular file,
// its first bytes (read without waiting on a FIFO or a device). A worker's job.
QString recentMimeType(const QString &path);

// The bookmark file `document` with `use` added: an entry already there
// for the same file is updated (its times, this program's count), any
// other entry and everything else in the file is kept as it is. An empty
// document starts a new file. Nothing when `document` is not a bookmark
// file this can read (not well-formed XML, not UTF-8, another root).
std::optional<QByteArray> addRecentUse(const QByteArray &document, const RecentUse &use);

} // namespace zelk::platform
