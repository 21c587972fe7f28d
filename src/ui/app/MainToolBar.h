#pragma once

#include <QToolBar>

class QToolButton;

namespace zelk {

class MainActions;

// The toolbar ("ToolBar1"): file commands, the target folder, trash and
// delete, shell windows and name copy, the view switches and the settings
// button, in groups between fixed gaps.
class MainToolBar final : public QToolBar
{
    Q_OBJECT

public:
    MainToolBar(const MainActions &actions, QWidget *parent);

    QToolButton *MakeDirBtn, *ToolButton5, *CutBtn, *CopyBtn, *PasteBtn, *TargetBtn, *TrashBtn, *DelBtn, *ShellBtn,
        *NameCopyBtn, *ShowListBtn, *IsolationBtn, *SearchBtn, *SetBtn, *ThumbnailBtn;
};

} // namespace zelk
