#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

class QSvgRenderer;

namespace zelk {

// The raster picture of the image tab. Stretched, the picture fills the
// whole area without keeping its proportions; otherwise it is drawn at its
// own size from the top-left corner and cut at the edges.
class PicturePreview final : public QWidget
{
    Q_OBJECT

public:
    explicit PicturePreview(QWidget *parent = nullptr);

    // `whole`: the image is the whole picture at its own size, not a
    // reduced or cut one that only serves the current stretch setting and
    // size; `fullSize` is the picture's own size.
    void setPicture(const QImage &image, bool whole, QSize fullSize);
    const QImage &picture() const { return m_image; }
    bool isWhole() const { return m_whole; }
    // The picture held is enough to draw an area of `pixels` (device pixels)
    // without enlarging it.
    bool covers(QSize pixels) const;

signals:
    // Made larger than the reduced picture held can draw sharply.
    void wantsLargerPicture();

public:
    void setStretch(bool on);
    bool stretch() const { return m_stretch; }

    QSize sizeHint() const override { return {}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QImage m_image;
    bool m_whole = false;
    QSize m_fullSize;
    bool m_stretch = true;
    QPixmap m_scaled; // the stretched picture at the current size, made when first drawn
};

// The SVG picture of the image tab: drawn scaled to fit the area with its
// proportions kept, centred. The stretch setting changes nothing here.
class SvgPreview final : public QWidget
{
    Q_OBJECT

public:
    explicit SvgPreview(QWidget *parent = nullptr);
    ~SvgPreview() override;

    // False, and the control is empty, when the content is not an SVG.
    bool load(const QByteArray &content);
    void clear();
    bool isEmpty() const;

    void setStretch(bool on) { m_stretch = on; }
    bool stretch() const { return m_stretch; }

    QSize sizeHint() const override { return {}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSvgRenderer *m_renderer;
    bool m_stretch = true;
};

} // namespace zelk
