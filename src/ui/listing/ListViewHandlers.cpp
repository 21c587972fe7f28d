// What clicks, keys and the view switch do in the file list.
#include "ui/app/TForm1.h"
#include "ui/navigation/TrashPlace.h"

#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"
#include "ui/listing/FolderView.h"
#include "core/listing/KeyTable.h"

#include <QCheckBox>
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

namespace zelk {

void TForm1::ListView1Click()
{
    const std::vector<int> rows = ListView1->selectedRows();
    if (rows.empty())
        return;
    const int r = rows.front();
    setWindowTitle(QStringLiteral("Zelk  : ") + m_folderView->model()->cellText(r, FileListModel::colName));
    m_trashPlace->showSelection(r);
    previewRow(r);
    m_folderView->showSelectionSummary();
    LineNo = r;
}

void TForm1::ListView1DblClick()
{
    const int r = ListView1->firstSelectedRow();
    if (r < 0 || r >= int(FileList.size()))
        return;
    const TFileRec &rec = FileList[size_t(r)];
    // The items of the trash are not opened where they lie: restored first.
    if (inTrashPlace())
        return;
    if (rec.FileAttrib & platform::faDirectory) {
        BasePath = BasePath + rec.name + u'/';
        ShowFolder(BasePath, MaskEdit->text());
        isNavi = false;
    } else {
        openFile(BasePath + rec.name);
    }
}

bool TForm1::ListView1KeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    const ListKeyCommand command = listKeyCommand(key, modifiers);
    switch (command) {
    case lkOpen: ListView1DblClick(); break;
    case lkFolderUp: UPDirCmdExecute(); break;
    case lkDelete: DelCmdExecute(); break;
    case lkTrash: MoveTrashCmdExecute(); break;
    case lkCopy: CopyCmdExecute(); break;
    case lkCut: CutCmdExecute(); break;
    case lkPaste: PasteCmdExecute(); break;
    case lkRename: ReNameCmdExecute(); break;
    case lkLaunch: LauncherBtnClick(); break;
    case lkUndo: UndoCmdExecute(); break;
    case lkRedo: RedoCmdExecute(); break;
    default: break;
    }
    ListView1->focusList();
    return command != lkNone;
}

void TForm1::ListView1ColumnClick(int column)
{
    m_folderView->sortByColumn(column);
}

void TForm1::ShowListBtnClick()
{
    // The list button toggles report and list as it always has; pressed
    // in the thumbnail view, it leaves it for the view it now stands for.
    ThumbnailBtn->setChecked(false);
    applyViewKind();
    m_folderView->setSystemIcons(IconCheck->isChecked());
}

void TForm1::ThumbnailBtnClick()
{
    applyViewKind();
}

void TForm1::applyViewKind()
{
    if (ThumbnailBtn->isChecked())
        m_folderView->setViewKind(ListViewKind::Thumbnails);
    else
        m_folderView->setViewKind(ShowListBtn->isChecked() ? ListViewKind::Compact : ListViewKind::Report);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        if (dragDropEvent(watched, event))
            return true;
        break;
    default: break;
    }
    const std::vector<QAbstractItemView *> views = ListView1->views();
    if (event->type() == QEvent::KeyPress && std::find(views.begin(), views.end(), watched) != views.end()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        ListView1KeyDown(key->key(), key->modifiers());
        // Not consumed: the list's own keys (arrows, Home, End, pages) still run,
        // except Enter, which the list would otherwise take as its own activation,
        // and the copy and cut keys, with which the list would put the current
        // row's text on the system clipboard: in this list they only record the
        // selection for a later paste.
        return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->matches(QKeySequence::Copy)
            || key->matches(QKeySequence::Cut);
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace zelk
