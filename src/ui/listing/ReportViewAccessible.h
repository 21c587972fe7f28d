#pragma once

#include <QObject>
#include <QPointer>

class QAbstractItemModel;
class QAbstractItemView;
class QItemSelection;
class QItemSelectionModel;
class QModelIndex;

namespace zelk {

class ItemTableAccessible;

// What a screen reader hears of the file list's two views. Qt answers for
// its own tree, table and list views only: the report view, a view of the
// program's own, would be an empty pane, and Qt's answer for the compact
// list counts the model's four columns as cells of one row and speaks for
// the list even while it is hidden. So both views answer through interfaces
// of this file: the report view as a table (a header cell per column over a
// cell per column and row, the texts as shown), the compact list as a list of
// names; a view that is not showing has no rows and raises no events.
//
// Nothing is built while no assistive technology listens: every event is
// made only once QAccessible::isActive() says one does. When one does, the
// cost follows the rows in view, not the rows of the folder: a cell is made
// when it is asked for, cells far from the rows in view are let go, and a
// change of many rows at once is one event.
class ItemViewAccessibility final : public QObject
{
    Q_OBJECT

public:
    enum class Shape { Table, List };

    // Belongs to `view`; `Shape` says how the view answers.
    ItemViewAccessibility(QAbstractItemView *view, Shape shape);
    ~ItemViewAccessibility() override;

    // The view calls this whenever it takes another model or selection model.
    void watch();

    Shape shape() const { return m_shape; }
    QAbstractItemView *view() const { return m_view; }
    // The model column a list shows.
    int listColumn() const;
    // Where a cell stands among the children of the view's interface (the
    // table's header cells come first); -1 for none.
    int childIndex(int row, int column) const;
    // Whether the view takes part at all: it is showing.
    bool isShowing() const;

    // The view's interface, while one exists (it says so itself).
    void setInterface(ItemTableAccessible *table) { m_table = table; }

    // The accessible interfaces of the two views, for QAccessible.
    static void installFactory();

    // Above this many rows selected or deselected at once, one event says
    // that the selection changed within the view instead of one per row.
    static constexpr int kMaxRowEvents = 32;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rowsChanged(int type, int first, int last);
    void currentChanged(const QModelIndex &current);
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    // Focus on the current cell, once the event at hand is done with.
    void focusCurrentLater();
    void sendFocus(const QModelIndex &index);

    QAbstractItemView *m_view;
    Shape m_shape;
    ItemTableAccessible *m_table = nullptr;
    QPointer<QAbstractItemModel> m_model;
    QPointer<QItemSelectionModel> m_selection;
    bool m_focusPending = false;
};

} // namespace zelk
