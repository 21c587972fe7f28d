#include "ui/listing/ThumbnailView.h"

#include "ui/listing/FileListModel.h"
#include "ui/listing/LinkEmblem.h"
#include "core/platform/DirectoryReader.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

namespace zelk {

namespace {

constexpr int kPad = 6;

// A cell: the picture (or the row's icon at its size) centred in a square
// above the name, on the style's selection and hover panel.
class ThumbnailDelegate final : public QStyledItemDelegate
{
public:
    explicit ThumbnailDelegate(ThumbnailView *view) : QStyledItemDelegate(view), m_view(view) {}

    static QSize cellSize(int edge, const QFontMetrics &metrics)
    {
        return QSize(edge + 2 * kPad, edge + 2 * kPad + metrics.height() + 2);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return cellSize(m_view->pictureEdge(), option.fontMetrics);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // The tint of every other row marks lines of a list; in a grid it
        // would only make a chequerboard.
        opt.backgroundBrush = Qt::NoBrush;
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        // The panel alone: the picture and the name are laid out here, not
        // by the style's icon-above-text layout, which would size the cell
        // by the icon the model gives.
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

        const int edge = m_view->pictureEdge();
        const QRect cell = opt.rect;
        const QRect box(cell.left() + (cell.width() - edge) / 2, cell.top() + kPad, edge, edge);
        const int attributes = index.data(FileListModel::AttributesRole).toInt();
        const bool hidden = attributes & platform::faHidden;
        painter->save();
        if (hidden)
            painter->setOpacity(0.5);
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap picture = m_view->pictureOf(index.row());
        const bool isIcon = picture.isNull();
        if (isIcon && !opt.icon.isNull()) {
            // The icon at the picture's size; a theme that has it only
            // smaller gives its largest, drawn up to the size.
            picture = opt.icon.pixmap(box.size(), ratio, QIcon::Normal);
        } else if (!isIcon) {
            picture.setDevicePixelRatio(ratio);
        }
        if (!picture.isNull()) {
            QSizeF shown = picture.deviceIndependentSize();
            // A thumbnail smaller than the box (a small picture) keeps its
            // size; a larger one (the large size at a scale between) fits.
            if (isIcon || shown.width() > edge || shown.height() > edge)
                shown.scale(QSizeF(edge, edge), Qt::KeepAspectRatio);
            const QRectF target(box.left() + (edge - shown.width()) / 2.0, box.top() + (edge - shown.height()) / 2.0,
                                shown.width(), shown.height());
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawPixmap(target, picture, QRectF(picture.rect()));
        }
        // A link gets its mark as in the other views, at a quarter of the
        // picture's edge.
        if (attributes & platform::faReparsePoint)
            drawLinkEmblem(painter, QRect(box.left(), box.bottom() + 1 - edge / 2, edge / 2, edge / 2), opt.palette);
        painter->restore();

        const QRect text(cell.left() + 2, box.bottom() + 1 + kPad / 2, cell.width() - 4,
                         cell.bottom() - box.bottom() - kPad / 2);
        const QString name = opt.fontMetrics.elidedText(opt.text, Qt::ElideMiddle, text.width());
        const bool selected = opt.state & QStyle::State_Selected;
        QColor colour = opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        if (hidden && !selected)
            colour.setAlphaF(0.6f);
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(colour);
        painter->drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, name);
        painter->restore();

        if (opt.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(opt);
            focus.rect = cell.adjusted(1, 1, -1, -1);
            focus.backgroundColor = opt.palette.color(selected ? QPalette::Highlight : QPalette::Base);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
        }
    }

    // A name cut short under its picture shows whole in its tooltip.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QString name = index.data(Qt::DisplayRole).toString();
        const QRect cell = view->visualRect(index);
        if (option.fontMetrics.horizontalAdvance(name) > cell.width() - 4) {
            QToolTip::showText(event->globalPos(), name, view, cell);
            return true;
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }

private:
    ThumbnailView *m_view;
};

} // namespace

ThumbnailView::ThumbnailView(QWidget *parent) : CompactListView(parent)
{
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setItemDelegate(new ThumbnailDelegate(this));
    setPictureEdge(m_edge);
}

void ThumbnailView::setPictureEdge(int edge)
{
    m_edge = std::max(16, edge);
    const QSize cell = ThumbnailDelegate::cellSize(m_edge, fontMetrics());
    setGridSize(cell);
    setIconSize(QSize(m_edge, m_edge));
    verticalScrollBar()->setSingleStep(std::max(1, cell.height() / 4));
    viewport()->update();
    emit shownRowsMayHaveChanged();
}

std::pair<int, int> ThumbnailView::shownRows() const
{
    // The cells sit on a fixed grid, in row order: the first and the last
    // cell met on a walk over the screen, one probe per grid cell, bound
    // every row between them.
    const QSize cell = gridSize();
    if (!model() || cell.isEmpty())
        return {-1, -1};
    const QRect area = viewport()->rect();
    int first = -1, last = -1;
    const int stepX = std::max(1, cell.width() - 1), stepY = std::max(1, cell.height() - 1);
    for (int y = area.top(); y <= area.bottom() + stepY; y += stepY)
        for (int x = area.left(); x <= area.right() + stepX; x += stepX) {
            const QModelIndex index = indexAt(QPoint(std::min(x, area.right()), std::min(y, area.bottom())));
            if (!index.isValid())
                continue;
            first = first < 0 ? index.row() : std::min(first, index.row());
            last = std::max(last, index.row());
        }
    return {first, last};
}

int ThumbnailView::cellsPerScreen() const
{
    const QSize cell = gridSize();
    if (cell.isEmpty())
        return 0;
    const int columns = std::max(1, viewport()->width() / cell.width());
    const int rows = viewport()->height() / cell.height() + 2;
    return columns * rows;
}

void ThumbnailView::updateRow(int row)
{
    if (!model())
        return;
    const QModelIndex index = model()->index(row, 0, rootIndex());
    if (index.isValid())
        update(index);
}

void ThumbnailView::resizeEvent(QResizeEvent *event)
{
    CompactListView::resizeEvent(event);
    emit shownRowsMayHaveChanged();
}

void ThumbnailView::scrollContentsBy(int dx, int dy)
{
    CompactListView::scrollContentsBy(dx, dy);
    emit shownRowsMayHaveChanged();
}

void ThumbnailView::updateGeometries()
{
    CompactListView::updateGeometries();
    emit shownRowsMayHaveChanged();
}

} // namespace zelk
