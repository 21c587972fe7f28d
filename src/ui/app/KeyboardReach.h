#pragma once

#include <QObject>

namespace zelk {

class TForm1;

// What the mouse does in the window that the keyboard could not, made so:
//
// - the menu key or Shift+F10 in the file list opens the list's menu at the
//   current row (not where the pointer happens to be);
// - Ctrl+1 to Ctrl+4 in the file list sort by name, kind, size or date, as a
//   click on that column's header does; Ctrl+Plus fits every column to its
//   cells, as a double click on a header's edge fits one;
// - Enter in the folder tree, the drive list or the bookmarks opens the
//   folder of the chosen entry, as the click the tree is set to does;
// - Alt+Down or F4 on the launcher button opens its menu of programs, which
//   only its arrow opened.
class KeyboardReach final : public QObject
{
    Q_OBJECT

public:
    explicit KeyboardReach(TForm1 &window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The list's menu, shown below the current row's name.
    void listMenuAtCurrentRow();

    TForm1 &m_window;
    // What is watched, known by itself: events come while the window is
    // taken apart too, when its fields are no more to be read.
    QObject *const m_report, *const m_list, *const m_thumbnails, *const m_tree, *const m_drives, *const m_bookmarks,
                                                                                                     *const m_launcher;
};

} // namespace zelk
