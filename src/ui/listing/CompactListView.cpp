#include "ui/listing/CompactListView.h"

#include "ui/listing/ReportViewAccessible.h"

namespace zelk {

CompactListView::CompactListView(QWidget *parent)
    : QListView(parent), m_accessibility(new ItemViewAccessibility(this, ItemViewAccessibility::Shape::List))
{
}

void CompactListView::setModel(QAbstractItemModel *model)
{
    QListView::setModel(model);
    m_accessibility->watch();
}

void CompactListView::setSelectionModel(QItemSelectionModel *selectionModel)
{
    QListView::setSelectionModel(selectionModel);
    m_accessibility->watch();
}

void CompactListView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QAbstractItemView::currentChanged(current, previous);
}

void CompactListView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected);
}

} // namespace zelk
