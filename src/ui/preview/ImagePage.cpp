/*
 * Builds the widgets of the image tab in the constructor and leaves them in public members; it
 * connects no signals, so reacting to them is left to the code that uses the page.
 */
#include "ui/preview/ImagePage.h"

#include "ui/common/Named.h"
#include "ui/preview/PreviewWidgets.h"

#include <QCheckBox>
#include <QSplitter>
#include <QVBoxLayout>

namespace zelk {

ImagePage::ImagePage()
{
    setObjectName(QStringLiteral("TabSheet3"));
    auto *imageLayout = new QVBoxLayout(this);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    Splitter3 = named(new QSplitter(Qt::Vertical, this), "Splitter3");
    Splitter3->setHandleWidth(3);
    Splitter3->setChildrenCollapsible(false);
    Panel6 = named(new QWidget(Splitter3), "Panel6");
    // The two picture controls share the area; one is hidden.
    auto *pictureLayout = new QVBoxLayout(Panel6);
    pictureLayout->setContentsMargins(0, 0, 0, 0);
    Image1 = named(new PicturePreview(Panel6), "Image1");
    SVGIconImage1 = named(new SvgPreview(Panel6), "SVGIconImage1");
    // The page starts on the raster control. A hidden widget takes no room in the layout, so the
    // visible one fills the panel.
    SVGIconImage1->setVisible(false);
    pictureLayout->addWidget(Image1);
    pictureLayout->addWidget(SVGIconImage1);
    Panel7 = named(new QWidget(Splitter3), "Panel7");
    auto *panel7Layout = new QVBoxLayout(Panel7);
    StretchCheck = named(new QCheckBox(QStringLiteral("Stretch"), Panel7), "StretchCheck");
    // Matches the stretch setting both preview controls start with.
    StretchCheck->setChecked(true);
    panel7Layout->addWidget(StretchCheck);
    panel7Layout->addStretch(1);
    Splitter3->addWidget(Panel6);
    Splitter3->addWidget(Panel7);
    Splitter3->setSizes({95, 300});
    imageLayout->addWidget(Splitter3);
}

} // namespace zelk
