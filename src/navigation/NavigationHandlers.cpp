// Back, Forward, Up, the breadcrumb bar, refresh and the mask row.
#include "app/TForm1.h"

#include "core/Paths.h"
#include "folderview/FileListView.h"
#include "navigation/SmartPath.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace zelk {

// Steps back but not below entry 0, so at the oldest entry that entry is shown again.
void TForm1::BackBtnClick()
{
    if (Navi->Count < 1)
        return;
    NaviIndex = std::max(NaviIndex - 1, 0);
    const QString entry = Navi->Read(NaviIndex);
    isNavi = true;
    ForwardBtn->setEnabled(true);
    ShowFolder(entry, MaskEdit->text());
}

void TForm1::ForwardBtnClick()
{
    ++NaviIndex;
    // Past the newest entry the index is pulled back: with 3 entries and index 2 it becomes 3,
    // then 2 again, the button is disabled and entry 2 is reopened.
    if (Navi->Count <= NaviIndex) {
        NaviIndex = Navi->Count - 1;
        ForwardBtn->setEnabled(false);
    }
    const QString entry = Navi->Read(NaviIndex);
    isNavi = true;
    BackBtn->setEnabled(true);
    ShowFolder(entry, MaskEdit->text());
}

void TForm1::UPDirCmdExecute()
{
    if (BasePath.size() <= 1) // "/" has no parent; a mount point does
        return;
    const QString parent = paths::parentFolder(BasePath);
    if (parent.isEmpty())
        return;
    // Taken before ShowFolder is called, while BasePath still names the folder being left.
    const QString folderLeft = paths::lastComponent(BasePath);
    isNavi = false;
    ShowFolder(parent, MaskEdit->text());
    m_folderLeft = folderLeft;
}

void TForm1::rkSmartPath1Click(const QString &path)
{
    ShowFolder(path, MaskEdit->text());
}

void TForm1::RefreshBtnClick()
{
    ShowFolder(BasePath, MaskEdit->text());
    BuildFolderTree(platform::mountPointOf(BasePath));
    StatusPanels[1]->clear();
}

// Hiding the row also resets the mask. That must come before the refresh, which reads MaskEdit and
// would otherwise keep filtering by a mask nobody can see.
void TForm1::SearchBtnClick()
{
    if (SearchBtn->isChecked()) {
        MaskRow->setVisible(true);
    } else {
        MaskRow->setVisible(false);
        MaskEdit->setText(QStringLiteral("*.*"));
        RefreshBtnClick();
    }
}

void TForm1::SearchSpBtnClick()
{
    ShowFolder(BasePath, MaskEdit->text());
}

} // namespace zelk
