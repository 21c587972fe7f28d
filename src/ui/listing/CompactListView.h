#pragma once

#include "ui/listing/DropHighlight.h"

#include <QListView>

namespace zelk {

// The list mode of the file list: the names in columns. A list view that
// also draws where the items dragged over it would land.
class CompactListView : public QListView
{
    Q_OBJECT

public:
    using QListView::QListView;

    // A folder row or the list; drawn over the names until set back to None.
    void setDropHighlight(DropHighlight::Kind kind, int row = -1) { m_drop.set(this, kind, row); }
    const DropHighlight &dropHighlight() const { return m_drop; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DropHighlight m_drop;
};

} // namespace zelk
