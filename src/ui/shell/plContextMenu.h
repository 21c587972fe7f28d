#pragma once

// A popup menu holding the commands of entries of a folder, asked of a
// ContextMenuShell when it pops up: the entries' own commands and, for the
// folder itself, a New submenu. Hooks let the owner change the menu before
// it shows, drop items of the New submenu, stop or follow a command.

#include "ui/shell/ContextMenuHandler.h"

#include <QMenu>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <set>

namespace zelk {

enum TplContextShowFlag {
    csf_NORMAL,
    csf_DEFAULTONLY,
    csf_EXPLORE,
    csf_CANRENAME,
    csf_CREATENEW, // no flag of its own: adds the New submenu
};
using TplContextShowFlags = std::set<TplContextShowFlag>;

class TplContextMenu final : public QMenu
{
    Q_OBJECT

public:
    TplContextMenu(std::shared_ptr<ContextMenuShell> shell, QWidget *owner = nullptr);
    ~TplContextMenu() override;

    // Names of the items, relative to Directory.
    QStringList Files;
    // The folder that holds them.
    QString Directory;
    TplContextShowFlags MenuOptions{csf_EXPLORE, csf_CANRENAME, csf_CREATENEW};

    // The canonical verb of the last command chosen; empty when none.
    const QString &VerbNameStr() const { return m_verbName; }
    // The command id the last menu returned; 0 when it was dismissed or a
    // verb was invoked without a menu.
    int VerbCmdID() const { return m_verbCmdId; }

    std::function<void(TplContextMenu *sender)> OnPopup;
    std::function<void(TplContextMenu *sender)> OnContextMenuClose;
    std::function<void(TplContextMenu *sender, const QString &itemCaption, int itemId, bool &addFlag)>
        OnBeforeContextAddSubItem;
    std::function<void(TplContextMenu *sender, QMenu *menu)> OnBeforeContextShowMenu;
    std::function<void(TplContextMenu *sender, int cmdIndex, const QString &verbNameStr, bool &invokeFlag)>
        OnBeforeContextInvoke;

    // Raises OnPopup (where the owner fills Files and Directory), then
    // builds the menu, shows it at the screen point and runs the command
    // chosen. Returns when the menu is closed.
    void Popup(int x, int y);
    // Runs one well-known command on Files without a menu: 510 preview,
    // 520 print, 530 edit, 540 cut, 550 copy, 560 paste, 570 delete,
    // 580 properties, 590 explore, 600 open, 610 find. False for any other
    // number, and when the command did not run.
    bool InvokeCommand(int number);

    // The verb of a number of InvokeCommand; empty for any other number.
    static QString verbOfNumber(int number);

private:
    bool TrackAndInvoke(int command, const QPoint &pos);
    // Removes what the handlers added, leaving the menu's own items.
    void removeAddedItems();
    // No separator first, last or twice in a row.
    void dropExtraSeparators();
    void askAddSubItems(QMenu *submenu);
    // 1 when the item is the New handler's, 0 when the main handler's.
    int handlerOf(const QAction *item) const;

    std::shared_ptr<ContextMenuShell> m_shell;
    std::unique_ptr<ContextMenuHandler> m_main;
    std::unique_ptr<ContextMenuHandler> m_new;
    QMenu *m_newSubmenu = nullptr;
    QList<QAction *> m_ownItems;
    QString m_verbName;
    int m_verbCmdId = 0;
    QByteArray m_inputCommand;
};

} // namespace zelk
