/*
 * Measures whether toolbar glyphs can be read against the palette of each style. A glyph's colour
 * is taken from the rendered icon itself: drawnColour picks a pixel, and contrast turns two
 * colours into a ratio through luminance and channel. One test draws fresh icons for a list of
 * glyphs under each style; the other changes the style under a live window and reads the icons its
 * buttons then hold. Styles apply to the whole application, so the palette must be read after
 * applyStyle, and the fixture sets one fixed style again after each test.
 */
#include "ui/app/Glyphs.h"
#include "ui/settings/Styles.h"
#include "support/ui/Fixtures.h"

#include <QApplication>
#include <QImage>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace zelk;

namespace {

// Undoes the sRGB gamma of one channel in 0..1, with a straight line near black and a power curve
// above it: 0.5 gives about 0.214.
double channel(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white gives 1.
double luminance(const QColor &c)
{
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The lighter colour goes on top, so the order of the arguments does not matter. Equal colours
// give 1, black and white give 1.05 / 0.05 = 21.
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour a glyph is drawn in: its most opaque pixel (the middle of a
// stroke, where antialiasing does not mix in the background).
QColor drawnColour(const QIcon &icon, QIcon::Mode mode)
{
    const QImage image = icon.pixmap(QSize(24, 24), mode).toImage().convertToFormat(QImage::Format_ARGB32);
    QColor best;
    int bestAlpha = 0;
    // Runs over the image's own size, which is larger than 24 when the pixmap is made for a
    // high-density screen.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > bestAlpha) {
                bestAlpha = c.alpha();
                best = c;
            }
        }
    // An EXPECT, since an ASSERT cannot be used in a function that returns a value; a blank icon
    // fails here and returns an invalid colour.
    EXPECT_GE(bestAlpha, 250) << "the glyph draws nothing solid";
    return best;
}

constexpr char32_t kGlyphs[] = {0xE1DA, 0xEC51, 0xE104, 0xE16B, 0xE16F, 0xE923, 0xE77F, 0xE8DE, 0xE107, 0xE10A, 0xE7F4,
                                0xF0E3, 0xE75F, 0xEA61, 0xE094, 0xE713, 0xE973, 0xE974, 0xE197, 0xE00F, 0xE895};

class GlyphsTest : public ::testing::Test
{
protected:
    void TearDown() override { applyStyle(QStringLiteral("Glow")); }
};

TEST_F(GlyphsTest, EveryGlyphReadsOnEveryStylesToolbar)
{
    const QStringList styles = styleNames();
    // Pins the count, so an empty list cannot pass the loop unnoticed; adding a style means
    // changing this number.
    ASSERT_EQ(styles.size(), 24);
    for (const QString &name : styles) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(applyStyle(name));
        const QPalette pal = QApplication::palette();
        // The toolbar is drawn on the window colour; a pressed or hovered
        // button on the button colour.
        const QColor backgrounds[] = {pal.color(QPalette::Window), pal.color(QPalette::Button)};
        for (char32_t glyph : kGlyphs) {
            SCOPED_TRACE(QString::number(uint(glyph), 16).toStdString());
            const QIcon icon = glyphIcon(glyph);
            ASSERT_FALSE(icon.isNull());
            const QColor enabled = drawnColour(icon, QIcon::Normal);
            const QColor disabled = drawnColour(icon, QIcon::Disabled);
            for (const QColor &bg : backgrounds)
                EXPECT_GE(contrast(enabled, bg), 3.0)
                    << enabled.name().toStdString() << " on " << bg.name().toStdString();
            // A disabled button must not look like an enabled one.
            EXPECT_GE(contrast(enabled, disabled), 1.6)
                << enabled.name().toStdString() << " vs disabled " << disabled.name().toStdString();
        }
    }
}

TEST_F(GlyphsTest, TheWindowsButtonsFollowTheStyleChosen)
{
    // Created before the styles change, so the same buttons must take on new colours twice.
    test::Window w;
    ASSERT_TRUE(w.settle());
    for (const char *name : {"Luna", "Carbon"}) {
        ASSERT_TRUE(applyStyle(QLatin1String(name)));
        const QPalette pal = QApplication::palette();
        // Forward starts disabled, Back enabled.
        ASSERT_FALSE(w.form->ForwardBtn->isEnabled());
        const QColor forward = drawnColour(w.form->ForwardBtn->icon(), QIcon::Disabled);
        const QColor back = drawnColour(w.form->BackBtn->icon(), QIcon::Normal);
        // rgb() leaves the alpha out, so a pixel accepted at alpha 250 can still equal the
        // palette's colour.
        EXPECT_EQ(back.rgb(), pal.color(QPalette::Active, QPalette::ButtonText).rgb()) << name;
        EXPECT_EQ(forward.rgb(), pal.color(QPalette::Disabled, QPalette::ButtonText).rgb()) << name;
        EXPECT_GE(contrast(drawnColour(w.form->SetBtn->icon(), QIcon::Normal), pal.color(QPalette::Window)), 3.0);
    }
}

} // namespace
