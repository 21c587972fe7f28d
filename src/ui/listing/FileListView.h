#pragma once

#include "ui/listing/CompactListView.h"
#include "ui/listing/ReportView.h"
#include "ui/listing/ThumbnailView.h"

#include <QStackedWidget>

#include <functional>
#include <vector>

class QAbstractItemModel;
class QAbstractItemView;
class QItemSelectionModel;
class QModelIndex;

namespace zelk {

// The ways the file list can show its rows; each is one view over the same
// model and selection.
enum class ListViewKind { Report, Compact, Thumbnails };

// The file list: a report view (columns), a list view (names only) and a
// grid of pictures over one model with one selection, so switching keeps
// rows, selection and sort. The views are a list of kinds, so that every
// place that serves all of them walks the list instead of naming each.
class FileListView final : public QStackedWidget
{
    Q_OBJECT

public:
    explicit FileListView(QAbstractItemModel *model, QWidget *parent = nullptr);

    ReportView *reportView() const { return m_report; }
    CompactListView *listView() const { return m_list; }
    ThumbnailView *thumbnailView() const { return m_thumbnails; }
    QAbstractItemView *currentView() const;
    QItemSelectionModel *selectionModel() const;

    void setViewKind(ListViewKind kind);
    ListViewKind viewKind() const { return m_kind; }
    // Every view of the list, whichever is shown.
    std::vector<QAbstractItemView *> views() const;
    void setListMode(bool list) { setViewKind(list ? ListViewKind::Compact : ListViewKind::Report); }
    bool isListMode() const { return m_kind == ListViewKind::Compact; }

    // Selected rows in ascending order, whichever view made the selection.
    std::vector<int> selectedRows() const;
    int firstSelectedRow() const; // -1 when nothing is selected
    // Clears the selection, selects and focuses `row`, scrolls it into view
    // and gives the list the keyboard focus.
    void selectOnlyRow(int row);
    // The same for several rows at once: all selected, the first current
    // and in view.
    void selectOnlyRows(const std::vector<int> &rows);
    void focusList();
    // While held, selecting a row leaves the keyboard focus where it is
    // (a line the user is typing in keeps it).
    void holdFocus(bool hold) { m_focusHeld = hold; }

    // The first row the current view shows; -1 when it shows none.
    int topVisibleRow() const;
    // Scrolls the current view so that `row` comes first.
    void scrollRowToTop(int row);

    // List mode lays names out in columns as wide as the longest name.
    void fitListItems(const QString &longestName);

    // The header's arrow for an order of the list (see SortFile); none for 0.
    void setSortIndicator(int sortNo);
    // Whether a name cell is cut short where it is drawn now; such a name
    // shows whole in its tooltip.
    bool isTextCut(const QModelIndex &index) const;

    void setColumnWidth(int column, int width);
    int columnWidth(int column) const;

    // While items are dragged over the list: the folder row that would
    // take them (`row` >= 0), or the list itself, the shown folder (-1).
    void showDropTarget(int row);
    // The drag left, dropped, or would land nowhere.
    void clearDropTarget();

signals:
    // The pointer, pressed on a row, moved past the drag distance.
    void dragStarting();
    void columnClicked(int column);
    void doubleClicked();
    void clicked();

private:
    // One view of the list: what it is, and how it marks a drop target.
    struct KindView
    {
        ListViewKind kind;
        QAbstractItemView *view;
        std::function<void(DropHighlight::Kind, int)> markDrop;
    };
    const KindView &shown() const;

    ReportView *m_report;
    CompactListView *m_list;
    ThumbnailView *m_thumbnails;
    std::vector<KindView> m_views;
    ListViewKind m_kind = ListViewKind::Report;
    bool m_focusHeld = false;
};

} // namespace zelk
