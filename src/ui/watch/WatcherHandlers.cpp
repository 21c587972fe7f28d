// What the window does with the changes the folder watcher and the mount
// table report: flags now, the work at the next timer tick.
#include "ui/app/TForm1.h"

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
    case 1:
    case 2:
        isEvent = true;
        break;
    case 4:
        isEvent = true;
        isDelete = true;
        break;
    case 8:
    case 16:
    case 4096:
    case 131072:
        isEvent = true;
        isInclude = true;
        break;
    case 128:
    case 256:
        LoadDrives();
        break;
    default:
        break;
    }
}

void TForm1::Timer1Timer()
{
    // Nothing pending (a drive came or went): no need to keep ticking.
    Timer1->stop();
    if (!isEvent)
        return;
    isEvent = false;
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
