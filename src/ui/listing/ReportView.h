#pragma once

#include "ui/listing/DropHighlight.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QPersistentModelIndex>

class QHeaderView;

namespace zelk {

class ItemViewAccessibility;

// The report view: the rows of a flat list under a header of columns, drawn
// and driven as a tree view without branches draws and drives them (one
// height for every row, the focus around the whole row, scrolling by rows).
// Unlike a tree view it keeps nothing per row, so laying out a million rows
// again (after a re-listing, any row coming or going) costs what ten do.
class ReportView : public QAbstractItemView
{
    Q_OBJECT

public:
    explicit ReportView(QWidget *parent = nullptr);

    QHeaderView *header() const { return m_header; }
    void setColumnWidth(int column, int width);
    int columnWidth(int column) const;

    void setModel(QAbstractItemModel *model) override;
    void setSelectionModel(QItemSelectionModel *selectionModel) override;
    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    void doItemsLayout() override;
    void keyboardSearch(const QString &search) override;
    int sizeHintForColumn(int column) const override;

    // Where the items dragged over the view would land: a folder row or
    // the list; drawn over the rows until set back to None.
    void setDropHighlight(DropHighlight::Kind kind, int row = -1) { m_drop.set(this, kind, row); }
    const DropHighlight &dropHighlight() const { return m_drop; }

public slots:
    void resizeColumnToContents(int column);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    QSize viewportSizeHint() const override;

    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    // Rows as laid out last (the model's count may run ahead until the
    // next layout, as a tree view's items do).
    int rows() const;
    // Row at a height in the viewport; -1 above or below the rows.
    int rowAt(int y) const;
    // Top of a row in the viewport.
    int rowTop(int row) const;
    int rowSizeHint(int row) const;
    void updateScrollBars();
    void paintRows(QPainter &painter, const QRegion &region);
    // Drawn as a tree view draws its rows (see ReportViewPaint.cpp).
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, int row, int left, int right) const;
    void columnResized(int column);

    QHeaderView *m_header;
    int m_rows = 0;
    int m_rowHeight = 0;
    bool m_inGeometries = false;
    int m_columnResizeTimer = 0;
    QList<int> m_columnsToUpdate;
    QPersistentModelIndex m_hover;
    DropHighlight m_drop;
    QString m_keyboardInput;
    QElapsedTimer m_keyboardInputTime;
    // What assistive technology hears of the view (ReportViewAccessible.h).
    ItemViewAccessibility *m_accessibility;
};

} // namespace zelk
