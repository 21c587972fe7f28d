#include "ui/preview/PreviewWidgets.h"

#include <QPainter>
#include <QSvgRenderer>

namespace zelk {

PicturePreview::PicturePreview(QWidget *parent) : QWidget(parent)
{
    // The panel decides the size; a large picture must not push it open.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void PicturePreview::setPicture(const QImage &image, bool whole, QSize fullSize)
{
    m_image = image;
    m_whole = whole;
    m_fullSize = fullSize;
    m_scaled = QPixmap();
    update();
}

void PicturePreview::setStretch(bool on)
{
    if (m_stretch == on)
        return;
    m_stretch = on;
    m_scaled = QPixmap();
    update();
}

bool PicturePreview::covers(QSize pixels) const
{
    if (m_whole || m_image.isNull())
        return true;
    // Stretched: the reduced picture covers the area in both directions.
    // At its own size: the part held reaches the area's edges, or the
    // picture's own.
    const QSize need = m_stretch ? pixels : pixels.boundedTo(m_fullSize);
    return m_image.width() >= need.width() && m_image.height() >= need.height();
}

void PicturePreview::resizeEvent(QResizeEvent *)
{
    m_scaled = QPixmap();
    if (!covers((QSizeF(size()) * devicePixelRatioF()).toSize()))
        emit wantsLargerPicture();
}

void PicturePreview::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    if (m_stretch) {
        const QSize target = (QSizeF(size()) * ratio).toSize();
        if (m_scaled.isNull() || m_scaled.size() != target) {
            m_scaled = QPixmap::fromImage(m_image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            m_scaled.setDevicePixelRatio(ratio);
        }
        painter.drawPixmap(0, 0, m_scaled);
    } else {
        // One pixel of the picture to one pixel of the screen.
        QImage own = m_image;
        own.setDevicePixelRatio(ratio);
        painter.drawImage(0, 0, own);
    }
}

SvgPreview::SvgPreview(QWidget *parent) : QWidget(parent), m_renderer(new QSvgRenderer(this))
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

SvgPreview::~SvgPreview() = default;

bool SvgPreview::load(const QByteArray &content)
{
    auto *renderer = new QSvgRenderer(this);
    if (!renderer->load(content) || !renderer->isValid()) {
        delete renderer;
        clear();
        return false;
    }
    delete m_renderer;
    m_renderer = renderer;
    update();
    return true;
}

void SvgPreview::clear()
{
    // A renderer that never loaded anything draws nothing.
    delete m_renderer;
    m_renderer = new QSvgRenderer(this);
    update();
}

bool SvgPreview::isEmpty() const
{
    return !m_renderer->isValid();
}

void SvgPreview::paintEvent(QPaintEvent *)
{
    if (!m_renderer->isValid())
        return;
    QSizeF picture = m_renderer->viewBoxF().size();
    if (picture.isEmpty())
        picture = m_renderer->defaultSize();
    if (picture.isEmpty())
        return;
    const QSizeF fitted = picture.scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    QPainter painter(this);
    m_renderer->render(&painter, target);
}

} // namespace zelk
