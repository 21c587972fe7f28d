#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace zelk::platform {

// One installed application, as the desktop's entries describe it.
struct AppEntry
{
    QString id;          // desktop id: "org.gnome.gedit.desktop" (a file in a subfolder
                         // "kde/okular.desktop" is "kde-okular.desktop")
    QString name;        // display name, in the user's language where the entry has one
    QString iconName;    // an icon theme name, or an absolute file path; empty when none
    QString desktopFile; // the entry's file
    bool operator==(const AppEntry &) const = default;
};

// Which applications open what, and starting one of them with files. The
// system implementation asks GIO, which follows the freedesktop rules:
// the .desktop files of $XDG_DATA_HOME and $XDG_DATA_DIRS (MimeType= lines,
// a nearer folder's entry hiding a farther one of the same id) and the
// mimeapps.list files of $XDG_CONFIG_HOME, $XDG_CONFIG_DIRS and the data
// folders ([Default Applications], [Added Associations], [Removed
// Associations]), nearer over farther.
//
// Every call reads files: call it on a worker of the task runner, never on
// the window's thread. All calls are safe on any thread, at the same time.
class Applications
{
public:
    virtual ~Applications() = default;

    // The applications that open `mimeType`: the default one first, then
    // the others the desktop associates with it (those the user added
    // first, then those that declare the type, then those of its parent
    // types, e.g. text/plain for text/x-csrc). Each once. Entries hidden
    // from menus (NoDisplay) are included: a helper that only opens files
    // is still a choice for them. Associations the user removed are not.
    virtual QList<AppEntry> forType(const QString &mimeType) = 0;

    // The desktop id of the default application for `mimeType`; empty when
    // none is set and none declares the type, so "open" has nothing to run.
    virtual QString defaultFor(const QString &mimeType) = 0;

    // Every installed application a menu would show (not NoDisplay, not
    // Hidden, not limited to other desktops), sorted by name,
    // case-insensitively, then by id.
    virtual QList<AppEntry> all() = 0;

    // Starts the application `appId` with the files at `paths` (its Exec
    // line's field codes and quoting expanded by the desktop's entry rules,
    // never through a shell; names that are not UTF-8 keep their bytes), in
    // `workingFolder` unless the entry names its own (Path=) or the folder
    // is empty. Does not wait for it. False when there is no such
    // application or it could not be started.
    virtual bool launch(const QString &appId, const QStringList &paths, const QString &workingFolder) = 0;
    bool launch(const QString &appId, const QStringList &paths) { return launch(appId, paths, QString()); }
};

std::shared_ptr<Applications> systemApplications();

// The MIME type of an entry named `name`, decided as the listing decides
// its icon: by the name alone (QMimeDatabase, MatchExtension), opening
// nothing. "application/octet-stream" when the name says nothing. A folder
// is "inode/directory" whatever its name. Safe on any thread.
QString mimeTypeOfName(const QString &name, bool isDir = false);

} // namespace zelk::platform
