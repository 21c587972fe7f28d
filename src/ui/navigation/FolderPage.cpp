/*
 * Builds a page with two tree widgets, one above the other in a vertical splitter that fills the
 * page. Both start without rows, and public pointers give access to them.
 */
#include "ui/navigation/FolderPage.h"

#include "ui/common/Named.h"

#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace zelk {

FolderPage::FolderPage()
{
    setObjectName(QStringLiteral("TabSheet1"));
    auto *folderLayout = new QVBoxLayout(this);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    Splitter1 = named(new QSplitter(Qt::Vertical, this), "Splitter1");
    DriveListView = named(new QTreeWidget(Splitter1), "DriveListView");
    DriveListView->setHeaderLabels({QStringLiteral("Drives")});
    DriveListView->setRootIsDecorated(false);
    TreeView1 = named(new QTreeWidget(Splitter1), "TreeView1");
    TreeView1->setHeaderHidden(true);
    DriveListView->setAccessibleName(QStringLiteral("Drives"));
    TreeView1->setAccessibleName(QStringLiteral("フォルダーツリー"));
    Splitter1->addWidget(DriveListView);
    Splitter1->addWidget(TreeView1);
    Splitter1->setSizes({kDriveListHeight, 400});
    // Index 1 is the tree: it takes the extra height when the page grows, while the drive list
    // keeps its own.
    Splitter1->setStretchFactor(1, 1);
    folderLayout->addWidget(Splitter1);
}

} // namespace zelk
