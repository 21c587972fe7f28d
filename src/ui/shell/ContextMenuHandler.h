#pragma once

// What a context menu asks of the commands of a set of entries. The menu
// (TplContextMenu) does the asking; the program's own provider answers, and
// tests give their own.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class QMenu;

namespace zelk {

// How a handler is asked to fill the menu (the desktop's own values).
enum ContextMenuFlag : unsigned {
    cmfNormal = 0,
    cmfDefaultOnly = 1,
    cmfExplore = 4,
    cmfCanRename = 0x10,
};

// Property of an action that says which handler added it: 0 the main
// handler, 1 the New submenu's.
inline constexpr char kHandlerProperty[] = "zelkContextHandler";

class ContextMenuHandler
{
public:
    virtual ~ContextMenuHandler() = default;
    // Adds the handler's items to `menu` before the item at `index` (or at
    // the end when there are fewer). Each action's data is its command id,
    // `idFirst` + its offset, never above `idLast`; a submenu may be filled
    // later, while it is open. False when nothing could be added.
    virtual bool queryContextMenu(QMenu *menu, int index, int idFirst, int idLast, unsigned flags) = 0;
    // The canonical verb of the command at `offset` ("open", "copy" …);
    // empty when there is none.
    virtual QString commandVerb(int offset) const = 0;
    // Runs the command at `offset` when `verb` is empty, otherwise the
    // command that `verb` names. False when there is no such command or it
    // could not be started.
    virtual bool invokeCommand(int offset, const QByteArray &verb) = 0;
};

// Gives the handlers for entries of a folder.
class ContextMenuShell
{
public:
    virtual ~ContextMenuShell() = default;
    // The handler of `files`, names inside `directory`; with no files, the
    // handler of the folder itself. Null when there is none.
    virtual std::unique_ptr<ContextMenuHandler> handlerFor(const QString &directory, const QStringList &files) = 0;
    // The handler of the New submenu of `directory`; null when there is none.
    virtual std::unique_ptr<ContextMenuHandler> newMenuFor(const QString &directory) = 0;
};

} // namespace zelk
