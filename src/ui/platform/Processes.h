#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace zelk::platform {

// Starting other programs. Nothing here goes through a shell: every
// argument reaches the program as one argument, exactly as given. Tests
// answer it with a recorder.
class Processes
{
public:
    virtual ~Processes() = default;

    // Starts `program` with `arguments` in `workingFolder` and does not
    // wait for it; false when it could not be started. Safe on a worker.
    virtual bool startDetached(const QString &program, const QStringList &arguments, const QString &workingFolder) = 0;

    // Starts the program of a desktop entry file through its Exec line with
    // `files`, its field codes and quoting expanded by the desktop's own
    // entry rules (GIO), in `workingFolder` unless the entry names its
    // own; false when the entry cannot be read or started. Safe on a worker.
    virtual bool launchDesktopEntry(const QString &desktopFile, const QStringList &files,
                                    const QString &workingFolder) = 0;

    // Opens a URL with the desktop's default application. Window's thread only.
    virtual bool openUrl(const QUrl &url) = 0;

    // The full path of an installed program: a name is looked up in the
    // absolute folders of PATH (never the current folder), a path is taken
    // as it is; empty when it is not an executable file. Safe on a worker.
    virtual QString findProgram(const QString &name) = 0;
};

std::shared_ptr<Processes> systemProcesses();

// A file: URL made from the path's own bytes, so any name survives.
QUrl localFileUrl(const QString &path);
// The path of a file: URL, from its own bytes (the other side of
// localFileUrl); empty for any other URL, and for one that no file can have:
// a NUL (%00) in it, or a "/" inside a name (%2F). Every file URL that
// reaches the program (drops, the clipboard) becomes a path here.
QString localFilePath(const QUrl &url);
// The paths of the file: URLs among `urls`, in order.
QStringList localFilePaths(const QList<QUrl> &urls);

} // namespace zelk::platform
