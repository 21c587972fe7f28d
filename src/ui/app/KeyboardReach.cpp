/*
 * An event filter that turns key presses on the main window's controls into the calls a mouse
 * click would make, so both ways end in the same handlers. The filter first tells by pointer which
 * widget an event is for, then which key it carries. A handled event returns true and stops there;
 * the rest return false and reach the widget as usual. The window's controls must exist before
 * this object is made, because the constructor reads their pointers once.
 */
#include "ui/app/KeyboardReach.h"

#include "ui/app/TForm1.h"
#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"
#include "ui/shell/plContextMenu.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace zelk {

KeyboardReach::KeyboardReach(TForm1 &window)
    : QObject(&window),
      m_window(window),
      m_report(window.ListView1->reportView()),
      m_list(window.ListView1->listView()),
      m_thumbnails(window.ListView1->thumbnailView()),
      m_tree(window.TreeView1),
      m_drives(window.DriveListView),
      m_bookmarks(window.FavListBox),
      m_launcher(window.LauncherBtn)
{
    // The keyboard focus lies on a view and not on its viewport, so the views themselves are
    // watched.
    for (QObject *watched : {m_report, m_list, m_thumbnails, m_tree, m_drives, m_bookmarks, m_launcher})
        watched->installEventFilter(this);
}

void KeyboardReach::listMenuAtCurrentRow()
{
    // With no current row, or one scrolled out of sight, the menu opens at the viewport's top left
    // corner.
    QAbstractItemView *view = m_window.ListView1->currentView();
    const QModelIndex current = view->currentIndex();
    QPoint at(0, 0);
    if (current.isValid()) {
        // The current index may lie in another column of the row, so the name's cell is looked up.
        const QRect name = view->visualRect(current.sibling(current.row(), FileListModel::colName));
        if (name.isValid() && view->viewport()->rect().intersects(name))
            at = QPoint(name.left(), name.bottom());
    }
    // visualRect counts from the viewport, so the viewport does the mapping, not the view.
    const QPoint global = view->viewport()->mapToGlobal(at);
    m_window.plContextMenu1->Popup(global.x(), global.y());
}

bool KeyboardReach::eventFilter(QObject *watched, QEvent *event)
{
    const bool inList = watched == m_report || watched == m_list || watched == m_thumbnails;
    // A right click sends this event with the reason Mouse and passes through untouched.
    if (inList && event->type() == QEvent::ContextMenu
        && static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard) {
        listMenuAtCurrentRow();
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // Keys of the numeric pad carry KeypadModifier; without taking it off, the pad's Enter would
    // fail the exact comparisons below.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;

    if (inList) {
        if (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier) {
            listMenuAtCurrentRow();
            return true;
        }
        if (modifiers == Qt::ControlModifier && key->key() >= Qt::Key_1 && key->key() <= Qt::Key_4) {
            // The digit's distance from 1 is the column: Ctrl+3 gives 2, the third column.
            m_window.ListView1ColumnClick(key->key() - Qt::Key_1);
            return true;
        }
        // Where plus is the shifted equals key, Ctrl with that key arrives as Key_Equal, so it
        // counts too.
        if (modifiers == Qt::ControlModifier && (key->key() == Qt::Key_Plus || key->key() == Qt::Key_Equal)) {
            for (int column = 0; column < FileListModel::colCount; ++column)
                m_window.ListView1->reportView()->resizeColumnToContents(column);
            return true;
        }
        return false;
    }

    const bool enter = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
    if (watched == m_tree && enter) {
        // The click the tree is set to (single or double) opens the folder.
        if (m_window.isDoubleClick)
            m_window.TreeView1DblClick();
        else
            m_window.TreeView1Click();
        return true;
    }
    if (watched == m_drives && enter) {
        m_window.DriveListViewClick();
        return true;
    }
    if (watched == m_bookmarks && enter) {
        m_window.FavListBoxClick();
        return true;
    }
    if (watched == m_launcher
        && ((key->key() == Qt::Key_Down && modifiers == Qt::AltModifier)
            || (key->key() == Qt::Key_F4 && modifiers == Qt::NoModifier))) {
        m_window.LauncherBtn->showMenu();
        return true;
    }
    return false;
}

} // namespace zelk
