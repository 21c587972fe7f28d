#pragma once

// The program's own context-menu provider: the commands a Linux user expects
// of a file manager on the selected entries (open, open with, cut, copy,
// link, trash, rename, zip, extract, terminal, properties) and on the shown
// folder (New, paste, undo, redo, terminal, properties). Every command has a
// fixed offset and a canonical verb; what a command does is asked of the
// window through ContextMenuActions.

#include "core/fileops/FileCommand.h"
#include "ui/shell/ContextMenuHandler.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

namespace zelk {

// An application that opens a type of file.
struct MenuApp
{
    QString id;       // its desktop id
    QString name;     // as the desktop names it
    QString iconName; // of the icon theme; may be empty
};

// A template of the New submenu.
struct MenuTemplate
{
    QString path; // the template file
    QString name; // the name a new file gets
};

// What the menu's commands do; the window answers. Nothing here may wait on
// the file system: lists come back later through their callbacks, on the
// window's thread, while `context` lives.
class ContextMenuActions
{
public:
    virtual ~ContextMenuActions() = default;
    // What the list knows of an entry: whether it opens as a folder, and
    // its caption (a file's name without its extension, a folder's name).
    virtual bool isFolder(const QString &path) const = 0;
    virtual QString caption(const QString &path) const = 0;
    // The MIME type of an entry, by its name alone ("inode/directory" for a folder).
    virtual QString mimeTypeOf(const QString &path) const = 0;
    virtual void applicationsFor(const QString &mimeType, QObject *context,
                                 std::function<void(const QList<MenuApp> &)> then) = 0;
    virtual void templates(QObject *context, std::function<void(const QList<MenuTemplate> &)> then) = 0;

    // A folder opens in the list; files with the desktop's application for
    // them, or the chooser when there is none.
    virtual void open(const QStringList &paths) = 0;
    virtual void openWith(const QString &appId, const QStringList &paths) = 0;
    virtual void chooseApplication(const QStringList &paths) = 0;
    virtual void setClipboard(const QStringList &paths, bool cut) = 0;
    virtual bool canPaste() const = 0;
    virtual void paste(const QString &folder) = 0;
    // Through the one path of commands that change files.
    virtual void run(const FileCommand &command) = 0;
    virtual void newFolder(const QString &folder) = 0;
    virtual void properties(const QStringList &paths) = 0;
    virtual bool canOpenTerminal() const = 0;
    virtual void openTerminal(const QString &folder) = 0;
    // What undo and redo would do ("コピー「a.txt」"); empty when nothing.
    virtual QString undoLabel() const = 0;
    virtual QString redoLabel() const = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;
};

// The offsets of the program's commands (the id a menu shows is the first
// id plus the offset). Compress has id 33 in a menu without items of its own.
enum MenuCommand : int {
    mcOpen = 0,
    mcOpenAs = 1, // the application chooser
    mcLink = 16,
    mcDelete = 17,
    mcRename = 18,
    mcProperties = 19,
    mcCut = 24,
    mcCopy = 25,
    mcPaste = 26,
    mcCompress = 32,
    mcExtract = 34,
    mcTerminal = 35,
    mcUndo = 40,
    mcRedo = 41,
    mcOpenWithFirst = 200, // the applications of Open With, in order
    mcOpenWithLast = 299,
    // The New submenu's own handler.
    mcNewFolder = 300,
    mcNewTextFile = 301,
    mcNewTemplateFirst = 310,
    mcNewTemplateLast = 499,
};

class ZelkMenuShell final : public ContextMenuShell
{
public:
    explicit ZelkMenuShell(ContextMenuActions &actions);
    std::unique_ptr<ContextMenuHandler> handlerFor(const QString &directory, const QStringList &files) override;
    std::unique_ptr<ContextMenuHandler> newMenuFor(const QString &directory) override;

private:
    ContextMenuActions &m_actions;
};

} // namespace zelk
