#pragma once

#include "core/fileops/FileCommand.h"

#include <QObject>
#include <QStringList>

class QPoint;
class QTreeWidget;
class QTreeWidgetItem;

namespace zelk {

class TForm1;
class TrashRowSource;

namespace platform {
struct TrashEntry;
}

// The window's side of the trash place: its entry in the drive list (full
// or empty), what the status bar and the caption say of a selected item,
// the place's commands and its own popup menu. The rows themselves come
// from the TrashRowSource it makes, through the folder view.
class TrashPlace final : public QObject
{
    Q_OBJECT

public:
    explicit TrashPlace(TForm1 &window);

    TrashRowSource *source() const { return m_source; }
    // Whether the window shows the place now.
    bool isShown() const;
    // The item shown at `row` of the list; null outside the place.
    const platform::TrashEntry *entryOfRow(int row) const;

    // The place's entry below the volumes of `drives` (refilled with them).
    void addDriveEntry(QTreeWidget *drives);
    bool isDriveEntry(const QTreeWidgetItem *item) const { return item && item == m_driveItem; }

    // Status bar and caption for the item at `row`: where it came from.
    void showSelection(int row);
    // A trash changed on disk or by a command: the usual deferred listing,
    // which reads the trash again.
    void changed();
    // A command of the place (restore, erase, empty) ended: the place is
    // listed once for all its changes.
    void commandDone();

    // 元に戻す, 完全に削除 and ゴミ箱を空にする on what is selected or listed.
    void restoreSelection();
    void eraseSelection();
    void empty();
    // Items of the place dragged onto a folder go back there; false when
    // the drop is not one of the place's items (or a copy), which a plain
    // drop then handles.
    bool restoreDropped(const QStringList &files, const QString &destination, Qt::DropActions effect);
    // Items of the place dropped as a copy (Ctrl) are copied out under
    // their original names; false when the drop is no copy of the place's
    // items.
    bool copyDropped(const QStringList &files, const QString &destination, Qt::DropActions effect);
    void showMenu(const QPoint &global);
    // Lists the place again as the deferred listing does: no new step of
    // the history.
    void relist();

private:
    // What the source announces: parts or sizes in hand are listed at once
    // (no read); a change on disk the usual deferred way, or once the
    // place's own command is through (an empty removes item after item, and
    // each removal would list the place again).
    void sourceChanged();
    // The window's deferred listing: a burst of changes costs one.
    void deferListing();
    void runCommand(FileCommand command);
    void checkFull();
    void updateDriveIcon();

    TForm1 &m_window;
    TrashRowSource *m_source;
    QTreeWidgetItem *m_driveItem = nullptr;
    // Whether a trash holds anything; known from a quick look at start,
    // and from the place's own listing once it was shown.
    bool m_full = false;
    bool m_listed = false;
    // Commands of the place started and not ended yet.
    int m_commandsRunning = 0;
    bool m_relistQueued = false;
};

} // namespace zelk
