#pragma once

#include <QWidget>

class QCheckBox;
class QSplitter;

namespace zelk {

class PicturePreview;
class SvgPreview;

// The "画像" tab ("TabSheet3"): the picture area ("Panel6", where a raster
// picture and an SVG drawing share the room, one of them hidden) over the
// "Stretch" box, split by "Splitter3".
class ImagePage final : public QWidget
{
    Q_OBJECT

public:
    ImagePage();

    QSplitter *Splitter3;
    QWidget *Panel6;
    PicturePreview *Image1;
    SvgPreview *SVGIconImage1;
    QWidget *Panel7;
    QCheckBox *StretchCheck;
};

} // namespace zelk
