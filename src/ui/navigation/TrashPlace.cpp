// The window's side of the trash place: its entry in the drive list, what
// the status bar and the caption say of a selected item, and the place's
// own popup menu.
#include "ui/app/TForm1.h"

#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"
#include "ui/listing/TrashRowSource.h"

#include "core/base/TaskRunner.h"
#include "core/platform/FileNames.h"
#include "core/platform/TrashEntries.h"

#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>

namespace zelk {

bool TForm1::inTrashPlace() const
{
    return isTrashPlace(BasePath);
}

const platform::TrashEntry *TForm1::trashEntryOfRow(int row) const
{
    if (!inTrashPlace() || row < 0 || row >= int(FileList.size()))
        return nullptr;
    return m_trash->entry(FileList[size_t(row)].name);
}

void TForm1::updateTrashDriveIcon()
{
    if (!m_trashDriveItem)
        return;
    const bool full = !m_trash->isEmpty();
    // The theme's trash, or the program's own glyph.
    m_trashDriveItem->setIcon(0, QIcon::fromTheme(full ? QStringLiteral("user-trash-full") : QStringLiteral("user-trash"),
                                                  QIcon(QStringLiteral(":/glyphs/e107.svg"))));
    m_trashDriveItem->setData(0, Qt::UserRole, full);
}

void TForm1::showTrashSelection(int row)
{
    const platform::TrashEntry *e = trashEntryOfRow(row);
    if (!e)
        return;
    QString where = trashProblemText(*e);
    const QString folder = e->originalFolder();
    if (!folder.isEmpty()) {
        const QString from = QStringLiteral("元の場所: ") + folder;
        where = where.isEmpty() ? from : from + QStringLiteral(" (") + where + u')';
    }
    showListingMessage(where);
    if (!folder.isEmpty())
        setWindowTitle(windowTitle() + QStringLiteral("  (元の場所: ") + folder + u')');
}

void TForm1::trashChanged()
{
    // The usual deferred listing: a burst of changes costs one.
    if (!inTrashPlace())
        return;
    isEvent = true;
    if (!Timer1->isActive())
        Timer1->start();
}

void TForm1::showTrashMenu(const QPoint &global)
{
    GetSelection();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("TrashMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copy = menu->addAction(QStringLiteral("コピー"), this, [this] { CopyCmdExecute(); });
    copy->setObjectName(QStringLiteral("TrashCopy"));
    copy->setEnabled(!SelectList.isEmpty());
    menu->popup(global);
}

} // namespace zelk
