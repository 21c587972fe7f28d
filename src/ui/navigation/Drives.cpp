// The drive list: the mounted volumes.
#include "ui/app/TForm1.h"
#include "ui/navigation/TrashPlace.h"

#include "core/text/FileIcons.h"
#include "ui/common/IconList.h"
#include "ui/listing/TrashRowSource.h"

#include <QLineEdit>
#include <QLocale>
#include <QToolButton>
#include <QTreeWidget>

namespace zelk {

namespace {

int iconOf(platform::VolumeKind kind)
{
    switch (kind) {
    case platform::VolumeKind::Removable: return iiRemovableDrive;
    case platform::VolumeKind::Optical: return iiDisc;
    case platform::VolumeKind::Fixed: break;
    }
    return iiFixedDrive;
}

} // namespace

// Fills DriveList and the rows from the volumes in the same order, so that a row's number is the
// index of its record. The trash row comes last and therefore shifts none of them.
void TForm1::LoadDrives()
{
    m_volumes = m_services.volumes->volumes();
    DriveList.clear();
    for (const platform::Volume &v : m_volumes)
        DriveList.push_back({v.mountPoint, QLocale().toUpper(v.label), iconOf(v.kind)});

    DriveListView->clear();
    for (const TDriveRec &drive : DriveList) {
        auto *row = new QTreeWidgetItem(DriveListView);
        row->setText(0, drive.Char + QStringLiteral("  ") + drive.Name);
        row->setIcon(0, listIcon(drive.index));
    }
    // The trash is a place of its own below the volumes, not one of them.
    m_trashPlace->addDriveEntry(DriveListView);
}

void TForm1::DriveListViewClick()
{
    const QList<QTreeWidgetItem *> selected = DriveListView->selectedItems();
    if (selected.isEmpty())
        return;
    // The trash row has no record in DriveList, so it has to be recognised before the row number
    // is used as an index. It leaves the folder tree as it is.
    if (m_trashPlace->isDriveEntry(selected.first())) {
        isNavi = false;
        ShowFolder(trashPlacePath(), MaskEdit->text());
        return;
    }
    const int row = DriveListView->indexOfTopLevelItem(selected.first());
    if (row < 0 || row >= int(DriveList.size()))
        return;
    const TDriveRec drive = DriveList[size_t(row)];
    BuildFolderTree(drive.Char);
    // With IsolationBtn checked, a click on a drive only rebuilds the tree and the file list keeps
    // its folder.
    if (!IsolationBtn->isChecked())
        ShowFolder(drive.Char, MaskEdit->text());
}

} // namespace zelk
