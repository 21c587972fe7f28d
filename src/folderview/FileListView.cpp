/*
 * Shows one model either as a report with columns or as a wrapped list of names, stacked so that
 * one is visible at a time. Both views share the report's selection model, so selection and
 * current row survive a switch of mode. Scrolling and focus go to whichever view currentView()
 * returns, while column widths belong to the report and the cell size to the list. User clicks
 * leave as signals without an index, so receivers consult the selection.
 */
#include "folderview/FileListView.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QTreeView>

#include <algorithm>

namespace zelk {

namespace {

// The selection stays visible when the list loses the focus.
void keepSelectionVisible(QAbstractItemView *view)
{
    QPalette pal = view->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    view->setPalette(pal);
}

} // namespace

FileListView::FileListView(QAbstractItemModel *model, QWidget *parent)
    : QStackedWidget(parent), m_report(new QTreeView(this)), m_list(new QListView(this))
{
    m_report->setObjectName(QStringLiteral("ListView1Report"));
    m_report->setModel(model);
    m_report->setRootIsDecorated(false);
    m_report->setItemsExpandable(false);
    m_report->setUniformRowHeights(true);
    m_report->setAllColumnsShowFocus(true);
    m_report->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_report->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_report->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_report->setSortingEnabled(false);
    // Has to follow setSortingEnabled(false), which also turns clickable sections off. Clicks then
    // only reach columnClicked, and the view never sorts the model itself.
    m_report->header()->setSectionsClickable(true);
    m_report->header()->setStretchLastSection(false);
    m_report->header()->setSectionsMovable(false);
    m_report->setTextElideMode(Qt::ElideRight);
    m_report->setColumnWidth(0, 200);
    m_report->setColumnWidth(1, 80);
    m_report->setColumnWidth(2, 80);
    m_report->setColumnWidth(3, 200);

    m_list->setObjectName(QStringLiteral("ListView1List"));
    m_list->setModel(model);
    // Must come after setModel() on both views, since setModel() gives a view a selection model of
    // its own and would undo the sharing.
    m_list->setSelectionModel(m_report->selectionModel());
    m_list->setViewMode(QListView::ListMode);
    m_list->setFlow(QListView::TopToBottom);
    m_list->setWrapping(true);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setUniformItemSizes(true);
    // Lays items out 2000 at a time and returns to the event loop in between, so a huge folder
    // does not block the window.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(2000);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setMovement(QListView::Static);
    m_list->setIconSize(QSize(16, 16));

    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(m_report), static_cast<QAbstractItemView *>(m_list)}) {
        keepSelectionVisible(view);
        connect(view, &QAbstractItemView::doubleClicked, this, [this] { emit doubleClicked(); });
        connect(view, &QAbstractItemView::clicked, this, [this] { emit clicked(); });
    }
    connect(m_report->header(), &QHeaderView::sectionClicked, this, &FileListView::columnClicked);

    addWidget(m_report);
    addWidget(m_list);
    setCurrentWidget(m_report);
}

QAbstractItemView *FileListView::currentView() const
{
    return isListMode() ? static_cast<QAbstractItemView *>(m_list) : m_report;
}

QItemSelectionModel *FileListView::selectionModel() const
{
    return m_report->selectionModel();
}

void FileListView::setListMode(bool list)
{
    // Asked before the switch, because the view being hidden loses the focus and the answer would
    // then be false.
    const bool hadFocus = currentView()->hasFocus();
    setCurrentWidget(list ? static_cast<QWidget *>(m_list) : m_report);
    if (hadFocus)
        currentView()->setFocus();
}

bool FileListView::isListMode() const
{
    // The stack itself holds the mode, so there is no separate flag to keep in step.
    return currentWidget() == m_list;
}

// Gives the rows in ascending order, each once, and an empty vector without a selection.
std::vector<int> FileListView::selectedRows() const
{
    std::vector<int> rows;
    const QItemSelection selection = selectionModel()->selection();
    for (const QItemSelectionRange &range : selection)
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.push_back(r);
    // Ranges come in selection order and can cover different columns of the same row. Ranges 4-5,
    // 1-1 and 4-4 give 4, 5, 1, 4 and end as 1, 4, 5.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int FileListView::firstSelectedRow() const
{
    // -1 doubles as "none yet" and as the result for an empty selection.
    int first = -1;
    for (const QItemSelectionRange &range : selectionModel()->selection())
        if (first < 0 || range.top() < first)
            first = range.top();
    return first;
}

int FileListView::topVisibleRow() const
{
    const QAbstractItemView *view = currentView();
    // Viewport coordinates, just inside the top left corner; nothing lies there when the list is
    // empty, which gives -1.
    const QModelIndex top = view->indexAt(QPoint(1, 1));
    return top.isValid() ? top.row() : -1;
}

void FileListView::scrollRowToTop(int row)
{
    QAbstractItemView *view = currentView();
    // A row out of range, including the -1 from topVisibleRow(), yields an invalid index and
    // leaves the view where it is.
    const QModelIndex index = view->model()->index(row, 0);
    if (index.isValid())
        view->scrollTo(index, QAbstractItemView::PositionAtTop);
}

void FileListView::selectOnlyRow(int row)
{
    QAbstractItemModel *model = m_report->model();
    const QModelIndex index = model->index(row, 0);
    // An unknown row leaves selection, scroll position and focus untouched.
    if (!index.isValid())
        return;
    // Rows selects all columns even in list mode, so the report shows a fully highlighted row
    // after a switch.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    currentView()->scrollTo(index, QAbstractItemView::EnsureVisible);
    focusList();
}

void FileListView::focusList()
{
    currentView()->setFocus(Qt::OtherFocusReason);
}

void FileListView::fitListItems(const QString &longestName)
{
    // Every item gets the same cell, so the list never measures 100,000 rows.
    const QFontMetrics metrics(m_list->font());
    // Text, icon and 16 pixels of room, held between 60 and 420: a 150 pixel name with a 16 pixel
    // icon gives 182, an empty name 32 and so 60. Names beyond the upper limit do not widen the
    // cells.
    const int width = std::min(metrics.horizontalAdvance(longestName) + m_list->iconSize().width() + 16, 420);
    const int height = std::max(metrics.height(), m_list->iconSize().height()) + 4;
    m_list->setGridSize(QSize(std::max(width, 60), height));
}

void FileListView::setColumnWidth(int column, int width)
{
    m_report->setColumnWidth(column, width);
}

int FileListView::columnWidth(int column) const
{
    return m_report->columnWidth(column);
}

} // namespace zelk
