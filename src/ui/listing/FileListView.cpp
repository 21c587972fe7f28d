/*
 * Shows one model through three stacked views, a report, a compact list and thumbnails, one at a
 * time, chosen by m_kind. The other two views share the report's selection model, so the selected
 * and current rows carry over when the view changes, and the row methods work the same whichever
 * is shown. The table m_views ties each kind to its view and its way of marking a drop. Clicks and
 * starting drags from the views come out as the widget's own signals. A delegate draws the entries
 * of the report and the compact list.
 */
#include "ui/listing/FileListView.h"

#include "ui/listing/CompactListView.h"
#include "ui/listing/FileListModel.h"
#include "ui/listing/LinkEmblem.h"
#include "core/platform/DirectoryReader.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QItemSelectionModel>

#include <algorithm>
#include <cstdlib>

namespace zelk {

namespace {

// The selection stays visible when the list loses the focus.
void keepSelectionVisible(QAbstractItemView *view)
{
    // Works on a copy of the palette and sets it back: only the two inactive highlight roles
    // change, the rest stay as the view had them.
    QPalette pal = view->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    view->setPalette(pal);
}

// Hidden entries are drawn dimmed, links get a small arrow on their icon,
// and a name cut short by its column shows whole in a tooltip.
class EntryDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int attributes = index.data(FileListModel::AttributesRole).toInt();
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        if (attributes & platform::faHidden) {
            // Towards the row's background, but not as far as disabled text.
            const QColor text = opt.palette.color(QPalette::Text);
            // The tint of an odd row arrives here as the option's background brush, so its text
            // fades towards the tint and not towards the plain base colour.
            const QColor back = opt.backgroundBrush.style() != Qt::NoBrush ? opt.backgroundBrush.color()
                                                                           : opt.palette.color(QPalette::Base);
            // Six parts text to four parts background: black (0) on white (1) gives 0.4, a dark
            // grey.
            const auto mix = [](float a, float b) { return a * 0.6f + b * 0.4f; };
            opt.palette.setColor(QPalette::Text,
                                 QColor::fromRgbF(mix(text.redF(), back.redF()), mix(text.greenF(), back.greenF()),
                                                  mix(text.blueF(), back.blueF())));
            // The model gives an icon for the name column only; the other cells skip this.
            if (!opt.icon.isNull()) {
                const QPixmap pm = opt.icon.pixmap(opt.decorationSize);
                QPixmap faded(pm.size());
                // pm.size() counts device pixels. With the same ratio set before painting starts,
                // the icon drawn at 0,0 fills the copy exactly: 32 pixels at ratio 2 are 16 units
                // in both.
                faded.setDevicePixelRatio(pm.devicePixelRatio());
                // A new pixmap's contents are undefined until filled.
                faded.fill(Qt::transparent);
                QPainter p(&faded);
                p.setOpacity(0.5);
                p.drawPixmap(0, 0, pm);
                // The painter must let go of the pixmap before the icon takes a copy of it.
                p.end();
                opt.icon = QIcon(faded);
            }
        }
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        // Drawn by the style directly: the base class's paint() would fill an option of its own
        // from the index and lose the dimmed icon and text.
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        // Comes after the style has drawn, so that the arrow lies on top of the icon; the same
        // option gives the place where the icon was put.
        if ((attributes & platform::faReparsePoint) && index.column() == 0 && !opt.icon.isNull()) {
            const QRect icon = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, widget);
            drawLinkEmblem(painter, icon, opt.palette);
        }
    }

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        // The style keeps a margin on both sides of the text: with a margin of 3, a cell 200 wide
        // has 194 for it, and a name of 195 counts as cut.
        const bool cut = opt.fontMetrics.horizontalAdvance(opt.text) > textRect.width() - 2 * margin;
        if (cut && index.column() == 0) {
            // Tied to the cell's rectangle, the tip goes away when the pointer leaves that cell.
            QToolTip::showText(event->globalPos(), opt.text, view, view->visualRect(index));
            return true;
        }
        // A tip still up from another cell is taken down when this one has nothing to show.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
};

// The views leave the drag itself to the window: they only say when the
// pointer, held on a row, has moved past the drag distance.
template<class View>
class DragView final : public View
{
public:
    // The owner is the parent widget too and deletes the view with itself, so the plain pointer
    // needs no check.
    DragView(FileListView *owner) : View(owner), m_owner(owner) {}

protected:
    // The base class is not called, so no drag is run here; whoever receives the signal has to
    // start it.
    void startDrag(Qt::DropActions) override { emit m_owner->dragStarting(); }

private:
    FileListView *m_owner;
};

} // namespace

FileListView::FileListView(QAbstractItemModel *model, QWidget *parent)
    : QStackedWidget(parent),
      m_report(new DragView<ReportView>(this)),
      m_list(new DragView<CompactListView>(this)),
      m_thumbnails(new DragView<ThumbnailView>(this))
{
    m_report->setObjectName(QStringLiteral("ListView1Report"));
    m_report->setAccessibleName(QStringLiteral("ファイル一覧"));
    m_report->setModel(model);
    // A flat list whose rows are all one height, the focus around the whole
    // row: what a tree view without branches shows, laid out without a pass
    // over every row.
    m_report->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_report->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_report->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_report->header()->setSectionsClickable(true);
    m_report->header()->setStretchLastSection(false);
    m_report->header()->setSectionsMovable(false);
    m_report->setTextElideMode(Qt::ElideRight);
    m_report->setColumnWidth(0, 200);
    m_report->setColumnWidth(1, 80);
    m_report->setColumnWidth(2, 80);
    m_report->setColumnWidth(3, 200);
    m_report->header()->setSortIndicatorShown(true);
    // Section -1 is no column: there is no arrow until setSortIndicator names one.
    m_report->header()->setSortIndicator(-1, Qt::AscendingOrder);
    // A view does not own its delegate; the parent given here deletes it. Each view gets one of
    // its own, as Qt advises against sharing them.
    m_report->setItemDelegate(new EntryDelegate(m_report));

    m_list->setObjectName(QStringLiteral("ListView1List"));
    m_list->setAccessibleName(QStringLiteral("ファイル一覧"));
    m_list->setModel(model);
    // Must follow setModel, which gives the view a new selection model of its own: the other way
    // round, this view's selection would part from the report's.
    m_list->setSelectionModel(m_report->selectionModel());
    m_list->setViewMode(QListView::ListMode);
    m_list->setFlow(QListView::TopToBottom);
    m_list->setWrapping(true);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setUniformItemSizes(true);
    // Items are laid out 2000 at a time with events handled in between, so a long folder does not
    // hold up the window.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(2000);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Static movement also switches dragging off in a list view; the loop over the views below
    // switches it on again and has to stay after this.
    m_list->setMovement(QListView::Static);
    m_list->setIconSize(QSize(16, 16));
    m_list->setItemDelegate(new EntryDelegate(m_list));

    m_thumbnails->setObjectName(QStringLiteral("ListView1Thumbnails"));
    m_thumbnails->setAccessibleName(QStringLiteral("ファイル一覧"));
    m_thumbnails->setModel(model);
    m_thumbnails->setSelectionModel(m_report->selectionModel());
    m_thumbnails->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_thumbnails->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // Each entry carries its own call for the drop mark, which QAbstractItemView does not have.
    // The set-up loop, the stack and the drop marks all go through this table, so another kind of
    // view needs an entry here. The first one is what shown() falls back on.
    m_views.push_back({ListViewKind::Report, m_report,
                       [this](DropHighlight::Kind kind, int row) { m_report->setDropHighlight(kind, row); }});
    m_views.push_back({ListViewKind::Compact, m_list,
                       [this](DropHighlight::Kind kind, int row) { m_list->setDropHighlight(kind, row); }});
    m_views.push_back({ListViewKind::Thumbnails, m_thumbnails,
                       [this](DropHighlight::Kind kind, int row) { m_thumbnails->setDropHighlight(kind, row); }});
    for (QAbstractItemView *view : views()) {
        keepSelectionVisible(view);
        // A press on a selected row keeps the others selected until the
        // release, so that several rows can be dragged; drops are taken
        // by the window through the viewport.
        view->setDragEnabled(true);
        view->setAcceptDrops(true);
        // Drag events over a scroll area reach its viewport, so that has to accept drops as well
        // as the view.
        view->viewport()->setAcceptDrops(true);
        view->setDragDropMode(QAbstractItemView::DragDrop);
        view->setDropIndicatorShown(false);
        connect(view, &QAbstractItemView::doubleClicked, this, [this] { emit doubleClicked(); });
        connect(view, &QAbstractItemView::clicked, this, [this] { emit clicked(); });
    }
    connect(m_report->header(), &QHeaderView::sectionClicked, this, &FileListView::columnClicked);
    // Another kind of model works too, only without this signal. It stands for new contents at the
    // same positions, for which the model sends no dataChanged, so the views must be told to
    // repaint.
    if (auto *files = qobject_cast<FileListModel *>(model))
        connect(files, &FileListModel::rowsRefreshed, this, [this] {
            for (QAbstractItemView *view : views())
                view->viewport()->update();
        });

    for (const KindView &entry : m_views)
        addWidget(entry.view);
    setCurrentWidget(shown().view);
}

const FileListView::KindView &FileListView::shown() const
{
    for (const KindView &entry : m_views)
        if (entry.kind == m_kind)
            return entry;
    // A kind without an entry gets the report. The table must not be empty here, so the
    // constructor fills it before its first call.
    return m_views.front();
}

std::vector<QAbstractItemView *> FileListView::views() const
{
    std::vector<QAbstractItemView *> all;
    for (const KindView &entry : m_views)
        all.push_back(entry.view);
    return all;
}

QAbstractItemView *FileListView::currentView() const
{
    return shown().view;
}

QItemSelectionModel *FileListView::selectionModel() const
{
    return m_report->selectionModel();
}

void FileListView::setViewKind(ListViewKind kind)
{
    // Asked before m_kind changes, since currentView() depends on it. The focus moves only if the
    // view being left had it, so a switch does not take it from another widget.
    const bool hadFocus = currentView()->hasFocus();
    m_kind = kind;
    setCurrentWidget(shown().view);
    if (hadFocus)
        currentView()->setFocus();
}

std::vector<int> FileListView::selectedRows() const
{
    std::vector<int> rows;
    const QItemSelection selection = selectionModel()->selection();
    for (const QItemSelectionRange &range : selection)
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.push_back(r);
    // Ranges come in no fixed order and may cover a row more than once: 5-6, 2-2 and 5-5 collect
    // 5, 6, 2, 5 and end as 2, 5, 6.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int FileListView::firstSelectedRow() const
{
    // Looks at the ranges only, not at each row, so a selection of everything costs no more than
    // its few ranges. Ranges 7-9 and 3-3 give 3; no selection gives -1.
    int first = -1;
    for (const QItemSelectionRange &range : selectionModel()->selection())
        if (first < 0 || range.top() < first)
            first = range.top();
    return first;
}

int FileListView::topVisibleRow() const
{
    const QAbstractItemView *view = currentView();
    // A point just inside the corner; where no item lies under it, as in an empty list, the answer
    // is -1.
    const QModelIndex top = view->indexAt(QPoint(1, 1));
    return top.isValid() ? top.row() : -1;
}

void FileListView::scrollRowToTop(int row)
{
    QAbstractItemView *view = currentView();
    // A row out of range, such as the -1 of topVisibleRow, gives an invalid index and leaves the
    // scroll position alone.
    const QModelIndex index = view->model()->index(row, 0);
    if (index.isValid())
        view->scrollTo(index, QAbstractItemView::PositionAtTop);
}

void FileListView::selectOnlyRow(int row)
{
    QAbstractItemModel *model = m_report->model();
    const QModelIndex index = model->index(row, 0);
    if (!index.isValid())
        return;
    // Makes the row current and the only one selected, across all its columns, in the shared
    // selection model, so the hidden views have it as well.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    currentView()->scrollTo(index, QAbstractItemView::EnsureVisible);
    focusList();
}

void FileListView::selectOnlyRows(const std::vector<int> &rows)
{
    if (rows.empty())
        return;
    // The first row given, not the lowest, becomes the current one and is scrolled to: of 8, 3, 5
    // it is 8. An empty list has returned above and leaves the selection as it was.
    selectOnlyRow(rows.front());
    QAbstractItemModel *model = m_report->model();
    QItemSelection more;
    for (size_t i = 1; i < rows.size(); ++i) {
        const QModelIndex index = model->index(rows[i], 0);
        if (index.isValid())
            more.select(index, index);
    }
    // Added in one call, so the views hear of one change and not one for each row.
    selectionModel()->select(more, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void FileListView::focusList()
{
    // While the focus is held, selectOnlyRow still selects and scrolls, but the focus stays where
    // it is.
    if (m_focusHeld)
        return;
    currentView()->setFocus(Qt::OtherFocusReason);
}

void FileListView::fitListItems(const QString &longestName)
{
    // Every item gets the same cell, so the list never measures 100,000 rows.
    const QFontMetrics metrics(m_list->font());
    // Name, icon and 16 to spare, kept between 60 and 420: with icons 16 wide, a name of 200 gives
    // 232, one of 500 is held to 420, and one of 10 gives 42, raised to 60 below.
    const int width = std::min(metrics.horizontalAdvance(longestName) + m_list->iconSize().width() + 16, 420);
    const int height = std::max(metrics.height(), m_list->iconSize().height()) + 4;
    m_list->setGridSize(QSize(std::max(width, 60), height));
}

// The size of sortNo is the column plus one and its sign the direction: 3 is column 2 ascending,
// -1 is column 0 descending. 0, or a column past the fourth, shows no arrow.
void FileListView::setSortIndicator(int sortNo)
{
    // The arrow shows the order's key and direction; folders stay on top
    // whatever it says.
    const int column = std::abs(sortNo) - 1;
    if (sortNo == 0 || column > 3)
        m_report->header()->setSortIndicator(-1, Qt::AscendingOrder);
    else
        m_report->header()->setSortIndicator(column, sortNo > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

bool FileListView::isTextCut(const QModelIndex &index) const
{
    QAbstractItemView *view = currentView();
    const QRect rect = view->visualRect(index);
    // A cell the view has no place for does not count as cut.
    if (!rect.isValid())
        return false;
    QStyleOptionViewItem opt;
    opt.initFrom(view);
    // Set after initFrom, which puts the whole widget's rectangle here.
    opt.rect = rect;
    opt.font = view->font();
    opt.fontMetrics = view->fontMetrics();
    opt.decorationSize = view->iconSize();
    opt.features = QStyleOptionViewItem::HasDisplay;
    opt.text = index.data(Qt::DisplayRole).toString();
    // The icon takes room from the text, so the style must know of it to give the true text width.
    if (!index.data(Qt::DecorationRole).isNull()) {
        opt.features |= QStyleOptionViewItem::HasDecoration;
        opt.icon = index.data(Qt::DecorationRole).value<QIcon>();
    }
    opt.widget = view;
    const QRect textRect = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, view);
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    // The same measure as in the delegate's helpEvent; change both together, or this answer and
    // the tooltips will disagree.
    return opt.fontMetrics.horizontalAdvance(opt.text) > textRect.width() - 2 * margin;
}

void FileListView::setColumnWidth(int column, int width)
{
    // Only the report has columns, so widths are set and read there whichever view is shown.
    m_report->setColumnWidth(column, width);
}

int FileListView::columnWidth(int column) const
{
    return m_report->columnWidth(column);
}

void FileListView::showDropTarget(int row)
{
    // Only the view shown marks it; the others drop a mark they had.
    const DropHighlight::Kind kind = row >= 0 ? DropHighlight::Kind::Row : DropHighlight::Kind::List;
    // The kind of view may change during a drag, which would leave the old mark on a view now
    // hidden.
    for (const KindView &entry : m_views)
        if (entry.kind != m_kind)
            entry.markDrop(DropHighlight::Kind::None, -1);
    shown().markDrop(kind, row);
}

void FileListView::clearDropTarget()
{
    // Clears every view, not just the one shown, so no mark reappears when the kind changes later.
    for (const KindView &entry : m_views)
        entry.markDrop(DropHighlight::Kind::None, -1);
}

} // namespace zelk
