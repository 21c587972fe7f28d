// What the window does with the changes the folder watcher and the mount
// table report: flags now, the work at the next timer tick.
#include "ui/app/TForm1.h"
#include "ui/navigation/TrashPlace.h"

#include "core/watch/WatchEvents.h"

#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

namespace zelk {

void TForm1::plFolderWatcher1Change(int AEvent, const QString &, const QString &, const QString &, const QString &)
{
    // Enabling a running timer does not restart it: a burst costs one tick.
    if (!Timer1->isActive())
        Timer1->start();
    switch (AEvent) {
    case kEvtRenameItem:
    case kEvtCreate: isEvent = true; break;
    case kEvtDelete:
        isEvent = true;
        isDelete = true;
        break;
    case kEvtMkDir:
    case kEvtRmDir:
    case kEvtUpdateDir:
    case kEvtRenameFolder:
        isEvent = true;
        isInclude = true;
        break;
    case kEvtDriveRemoved:
    case kEvtDriveAdd:
        LoadDrives();
        // A volume that came may hold a trash, one that went took its own.
        m_trashPlace->changed();
        break;
    default: break;
    }
}

void TForm1::Timer1Timer()
{
    // Nothing pending (a drive came or went): no need to keep ticking.
    Timer1->stop();
    if (!isEvent)
        return;
    isEvent = false;
    if (inTrashPlace()) {
        m_trashPlace->relist();
        return;
    }
    if (isInclude) {
        isInclude = false;
        const QString shown = BasePath;
        BuildFolderTree(platform::mountPointOf(BasePath), [this, shown] {
            if (QTreeWidgetItem *node = SelectTreeNode(shown)) {
                TreeView1->setCurrentItem(node);
                node->setExpanded(true);
            }
        });
    }
    ShowFolder(BasePath, MaskEdit->text());
}

void TForm1::mountTableChanged()
{
    const int code = platform::volumeChangeCode(m_volumes, m_services.volumes->volumes());
    if (code != 0)
        plFolderWatcher1Change(code);
}

} // namespace zelk
