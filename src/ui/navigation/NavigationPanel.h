#pragma once

#include <QWidget>

class QAction;
class QLineEdit;
class QMenu;
class QToolButton;

namespace zelk {

// The strip above the file list ("Panel4"): Back, Forward, Up, the launcher
// button and Refresh at the right edge; below it the mask row, shown only
// while the search button is down.
class NavigationPanel final : public QWidget
{
    Q_OBJECT

public:
    // `upDir` is the Up command the Up button triggers; `launchers` the
    // launcher button's drop-down.
    NavigationPanel(QAction *upDir, QMenu *launchers, QWidget *parent);

    QToolButton *BackBtn, *ForwardBtn, *UPDirBut, *LauncherBtn, *RefreshBtn;
    QWidget *MaskRow;
    QLineEdit *MaskEdit;
    QToolButton *SearchSpBtn;
};

} // namespace zelk
