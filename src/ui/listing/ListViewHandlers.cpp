// What clicks, keys and the view switch do in the file list.
#include "ui/app/TForm1.h"

#include "core/base/TaskRunner.h"
#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"
#include "core/listing/KeyTable.h"
#include "core/text/SizeText.h"
#include "core/listing/Sorting.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <atomic>

namespace zelk {

void TForm1::ListView1Click()
{
    const std::vector<int> rows = ListView1->selectedRows();
    if (rows.empty())
        return;
    const int r = rows.front();
    setWindowTitle(QStringLiteral("Zelk  : ") + m_model->cellText(r, FileListModel::colName));
    previewRow(r);
    showSelectionSummary();
    LineNo = r;
}

void TForm1::showSelectionSummary()
{
    const std::vector<int> rows = ListView1->selectedRows();
    qint64 sum = 0;
    for (int row : rows)
        if (row < int(FileList.size()))
            sum += FileList[size_t(row)].size;
    StatusPanels[1]->setText(QStringLiteral("選択:") + QString::number(rows.size()) + QStringLiteral(" Size: ")
                             + FormatSize(sum));
}

void TForm1::ListView1DblClick()
{
    const int r = ListView1->firstSelectedRow();
    if (r < 0 || r >= int(FileList.size()))
        return;
    const TFileRec &rec = FileList[size_t(r)];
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
    case lkOpen:
        ListView1DblClick();
        break;
    case lkFolderUp:
        UPDirCmdExecute();
        break;
    case lkDelete:
        DelCmdExecute();
        break;
    case lkTrash:
        MoveTrashCmdExecute();
        break;
    case lkCopy:
        CopyCmdExecute();
        break;
    case lkCut:
        CutCmdExecute();
        break;
    case lkPaste:
        PasteCmdExecute();
        break;
    case lkRename:
        ReNameCmdExecute();
        break;
    case lkLaunch:
        LauncherBtnClick();
        break;
    case lkUndo:
        UndoCmdExecute();
        break;
    case lkRedo:
        RedoCmdExecute();
        break;
    default:
        break;
    }
    ListView1->focusList();
    return command != lkNone;
}

void TForm1::ListView1ColumnClick(int column)
{
    SortOrder = -SortOrder;
    SortNo = (column + 1) * SortOrder;
    ListView1->setSortIndicator(SortNo);
    sortList(SortNo);
}

bool TForm1::isSorting() const
{
    return m_runner->isActive(QStringLiteral("sort"));
}

void TForm1::sortList(int sortNo)
{
    // A sort still running is for an order no longer wanted.
    m_runner->cancel(QStringLiteral("sort"));
    if (!isValidSortNo(sortNo))
        return;
    if (FileList.size() < kSortOnWindowThreadBelow) {
        const std::atomic_bool never{false};
        std::vector<quint32> order = sortedOrder(SortKeys(FileList, sortNo), 1, never);
        TFileList sorted = copyInOrder(FileList.data(), order, 1);
        applySortedRows(std::move(sorted), order);
        return;
    }
    // The worker reads the rows as they are (the model keeps them for it)
    // and hands back the sorted rows; the window only swaps them in. Rows
    // that changed since (another listing came in, in the order of the
    // moment) make the result fit nothing, and it is dropped.
    const quint64 version = m_model->rowsVersion();
    const int threads = sortThreads(FileList.size());
    struct Sorted {
        TFileList rows;
        std::vector<quint32> order;
    };
    m_runner->start(
        QStringLiteral("sort"),
        [rows = m_model->leaseRows(), sortNo, threads](TaskContext &task) {
            Sorted sorted;
            sorted.order = sortedOrder(SortKeys(rows->rows, rows->count, sortNo), threads, task.cancelFlag());
            if (!task.cancelled())
                sorted.rows = copyInOrder(rows->rows, sorted.order, threads);
            return std::make_shared<Sorted>(std::move(sorted));
        },
        [this, version](std::shared_ptr<Sorted> sorted) {
            if (version == m_model->rowsVersion() && sorted->rows.size() == FileList.size())
                applySortedRows(std::move(sorted->rows), sorted->order);
        });
}

void TForm1::applySortedRows(TFileList sorted, const std::vector<quint32> &order)
{
    Q_UNUSED(order); // row order[i] of before is row i now
    // The rows move, the user's choice does not: what was selected and
    // current before is selected and current after, wherever it went, so
    // that F2 or Delete never acts on an entry that merely came to stand
    // where the chosen one was.
    const EntriesByName kept = selectedEntries();
    m_model->reorderRows(std::move(sorted));
    reselectEntries(kept);
    emit listSorted();
}

TForm1::EntriesByName TForm1::selectedEntries() const
{
    EntriesByName kept;
    for (int row : ListView1->selectedRows())
        if (row < int(FileList.size()))
            kept.selected.insert(FileList[size_t(row)].name);
    const int current = ListView1->selectionModel()->currentIndex().row();
    if (current >= 0 && current < int(FileList.size()))
        kept.current = FileList[size_t(current)].name;
    return kept;
}

void TForm1::reselectEntries(const EntriesByName &kept)
{
    if (kept.selected.isEmpty() && kept.current.isEmpty())
        return;
    // One pass over the rows, one selection of whole ranges: cheap at
    // 100,000 rows whatever is selected.
    QItemSelection selection;
    int first = -1, current = -1;
    const int count = int(FileList.size());
    for (int row = 0; row <= count; ++row) {
        const bool selected = row < count && kept.selected.contains(FileList[size_t(row)].name);
        if (selected && first < 0)
            first = row;
        if (!selected && first >= 0) {
            selection.append(QItemSelectionRange(m_model->index(first, 0),
                                                 m_model->index(row - 1, FileListModel::colCount - 1)));
            first = -1;
        }
        if (row < count && current < 0 && !kept.current.isEmpty() && FileList[size_t(row)].name == kept.current)
            current = row;
    }
    // The same entries stay selected: not a selection of the user's, so
    // the click steps do not run again (caption, preview and summary still
    // describe these entries); only the row number of the first one moved.
    m_reselecting = true;
    QItemSelectionModel *model = ListView1->selectionModel();
    model->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (current >= 0) {
        const QModelIndex index = m_model->index(current, 0);
        model->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        ListView1->currentView()->scrollTo(index, QAbstractItemView::EnsureVisible);
    }
    m_reselecting = false;
    if (const int row = ListView1->firstSelectedRow(); row >= 0)
        LineNo = row;
}

void TForm1::ShowListBtnClick()
{
    ListView1->setListMode(ShowListBtn->isChecked());
    applySmallIcons();
}

void TForm1::applySmallIcons()
{
    m_model->setSystemIcons(IconCheck->isChecked());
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
    default:
        break;
    }
    if (event->type() == QEvent::KeyPress
        && (watched == ListView1->reportView() || watched == ListView1->listView())) {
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
