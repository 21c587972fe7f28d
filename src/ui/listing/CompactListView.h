#pragma once

#include "ui/listing/DropHighlight.h"

#include <QListView>

namespace zelk {

class ItemViewAccessibility;

// The list mode of the file list: the names in columns. A list view that
// also draws where the items dragged over it would land, and that answers
// assistive technology as a list of those names (see ReportViewAccessible.h)
// instead of as Qt's list view does.
class CompactListView : public QListView
{
    Q_OBJECT

public:
    explicit CompactListView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    void setSelectionModel(QItemSelectionModel *selectionModel) override;

    // A folder row or the list; drawn over the names until set back to None.
    void setDropHighlight(DropHighlight::Kind kind, int row = -1) { m_drop.set(this, kind, row); }
    const DropHighlight &dropHighlight() const { return m_drop; }

protected:
    void paintEvent(QPaintEvent *event) override;
    // Qt's list view announces the current and the selected rows here; its
    // announcements number the model's cells, not the list's rows, and go
    // out while the list is hidden. The list's own announcements replace them.
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

private:
    ItemViewAccessibility *m_accessibility;
    DropHighlight m_drop;
};

} // namespace zelk
