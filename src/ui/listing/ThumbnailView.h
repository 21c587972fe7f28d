#pragma once

#include "ui/listing/CompactListView.h"

#include <QPixmap>

#include <functional>
#include <utility>

namespace zelk {

// The thumbnail mode of the file list: a grid of cells, each a picture
// above its name. A list view like the compact one (the same drop marks and
// announcements), laid out on a fixed grid so that which rows are on screen
// is known without measuring any of them. What a row shows as its picture
// is asked of the picture source; a row without one shows its icon at the
// picture's size.
class ThumbnailView : public CompactListView
{
    Q_OBJECT

public:
    explicit ThumbnailView(QWidget *parent = nullptr);

    // The picture's edge in the window's pixels (the scale applied).
    void setPictureEdge(int edge);
    int pictureEdge() const { return m_edge; }
    // The thumbnail of a row, or a null pixmap for its icon.
    using PictureSource = std::function<QPixmap(int row)>;
    void setPictureSource(PictureSource source) { m_source = std::move(source); }
    QPixmap pictureOf(int row) const { return m_source ? m_source(row) : QPixmap(); }

    // The first and last row with a cell on screen now; -1, -1 for none.
    std::pair<int, int> shownRows() const;
    // How many cells one screen holds, for the margin around them.
    int cellsPerScreen() const;
    // Draws this row's cell again (its picture arrived).
    void updateRow(int row);

signals:
    // Scrolled, resized or laid out again: other rows may be on screen.
    void shownRowsMayHaveChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;

private:
    int m_edge = 128;
    PictureSource m_source;
};

} // namespace zelk
