#include "ui/platform/DesktopFont.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>

#include <gtest/gtest.h>

using namespace zelk::platform;

namespace {

// The window's text is in Japanese: its font is the one the desktop draws
// Japanese sans-serif text in, never a fixed-pitch fallback.
TEST(DesktopFont, TheApplicationTakesTheDesktopsJapaneseSansSerif)
{
    const QString family = fontFamilyFor("sans-serif", "ja");
    ASSERT_FALSE(family.isEmpty()) << "no font for Japanese (scripts/install-deps.sh installs fonts-noto-cjk)";
    const QFont before = QApplication::font();
    applyDesktopFont();
    const QFont font = QApplication::font();
    EXPECT_EQ(font.family(), family);
    EXPECT_EQ(font.pointSizeF(), before.pointSizeF());
    const QFontInfo info(font);
    EXPECT_EQ(info.family(), family);
    EXPECT_FALSE(info.fixedPitch());
    // It draws the window's own words.
    EXPECT_TRUE(QFontMetrics(font).inFontUcs4(U'選'));
    QApplication::setFont(before);
}

} // namespace
