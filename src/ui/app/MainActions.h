#pragma once

#include <QObject>

class QAction;
class QMenu;
class QWidget;

namespace zelk {

// The window's commands ("ActionList1"): the actions the toolbar, the
// navigation strip, the keys and the menus trigger, and the drop-down menus
// of the toolbar and the launcher button. The menus belong to the window.
class MainActions final : public QObject
{
    Q_OBJECT

public:
    explicit MainActions(QWidget *window);

    QAction *UPDirCmd, *MakeFolderCmd, *DelCmd, *CopyCmd, *CutCmd, *PasteCmd, *MoveTrashCmd, *ShellCmd, *ConsoleCmd,
        *PShellCmd, *GetAllFileNameCmd, *GetAllFileNameExtCmd, *GetFilerNameCmd, *GetFillnameExtCmd, *GetPathNameCmd,
        *GetFilenameFullCmd, *ReNameCmd, *UndoCmd, *RedoCmd;
    QMenu *ShellMenu, *NameCopyMenu, *TargetMenu, *LauncherPopup;
};

} // namespace zelk
