#pragma once

#include <QWidget>

class QSplitter;
class QTreeWidget;

namespace zelk {

// The "Folder" tab ("TabSheet1"): the drive list above the folder tree,
// split by "Splitter1".
class FolderPage final : public QWidget
{
    Q_OBJECT

public:
    FolderPage();

    // The drive list's height at 96 pixels per inch.
    static constexpr int kDriveListHeight = 73;

    QSplitter *Splitter1;
    QTreeWidget *DriveListView;
    QTreeWidget *TreeView1;
};

} // namespace zelk
