/*
 * Keeps two additions to a list view in step: the drop mark painted over the names, and the
 * accessibility helper, told to watch again after each new model or selection model, once the base
 * has taken it.
 */
#include "ui/listing/CompactListView.h"

#include "ui/listing/ReportViewAccessible.h"

#include <QPainter>

namespace zelk {

CompactListView::CompactListView(QWidget *parent)
    : QListView(parent), m_accessibility(new ItemViewAccessibility(this, ItemViewAccessibility::Shape::List))
{}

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

void CompactListView::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    QPainter painter(viewport());
    const int row = m_drop.row();
    // No marked row, or one the model lacks, gives a null rectangle: a row mark then draws
    // nothing, while a list mark does not need it.
    const QModelIndex index = row >= 0 && model() ? model()->index(row, 0, rootIndex()) : QModelIndex();
    m_drop.paint(painter, this, index.isValid() ? visualRect(index) : QRect());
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
