/*
 * Checks the style names, the palettes and the switching of styles on the running QApplication.
 * The palette tests walk the names, ask stylePalette for the colours a name stands for, and hold
 * them against contrast limits or against what applyStyle put on the application. The applied
 * style belongs to the whole process, so the fixture puts "Windows" back after each test.
 * "Windows" is in the list of names but has no palette of its own, so the palette loops leave it
 * out.
 */
#include "ui/settings/Styles.h"
#include "support/core/QtPrinters.h"

#include <QApplication>
#include <QStyle>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace zelk;

namespace {

// WCAG 2 relative luminance and contrast ratio, written out here rather than
// taken from the program so the check does not share its mistakes.
double linear(int v)
{
    // Scales a channel from 0..255 to 0..1 and undoes the sRGB curve. A value of 10 gives c =
    // 0.0392 and takes the straight part, about 0.0030; 11 gives 0.0431 and already takes the
    // power part; 255 gives exactly 1.
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &c)
{
    // The weights add up to 1, so black gives 0 and white gives 1. Alpha is not looked at.
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter and the result
    // is never below 1. White against black is 1.05 / 0.05 = 21. The 0.05 also keeps black from
    // causing a division by zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QStringList programStyles()
{
    QStringList names = styleNames();
    // stylePalette gives "Windows" an empty palette, which the checks on resolveMask and contrast
    // could not use.
    names.removeAll(QStringLiteral("Windows"));
    return names;
}

// A failed ASSERT leaves the test body early, but TearDown still runs, so the reset holds then
// too.
class StylesTest : public ::testing::Test
{
protected:
    // Later tests in this program should not inherit a dark palette.
    void TearDown() override { applyStyle(QStringLiteral("Windows")); }
};

TEST_F(StylesTest, NamesAreExactlyTheTwentyFourSorted)
{
    // Names and order are both compared, so a new style has to be entered here at its sorted
    // place.
    const QStringList expected{
        "Amakrits",
        "Amethyst Kamri",
        "Aqua Graphite",
        "Aqua Light Slate",
        "Auric",
        "Carbon",
        "Cyan Night",
        "Emerald Light Slate",
        "Glossy",
        "Glow",
        "Golden Graphite",
        "Iceberg Classico",
        "Lavender Classico",
        "Luna",
        "Material Oxford Blue",
        "Material Oxford Blue SE",
        "Onyx Blue",
        "Puerto Rico",
        "Ruby Graphite",
        "Sky",
        "Slate Classico",
        "Smokey Quartz Kamri",
        "Wedgewood Light",
        "Windows",
    };
    const QStringList names = styleNames();
    EXPECT_EQ(names, expected);
    // Ignoring case, this looks at the order of the returned list on its own, without leaning on
    // the list written above.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    }));
}

TEST_F(StylesTest, EveryProgramStyleIsFusionWithItsOwnPalette)
{
    for (const QString &name : programStyles()) {
        SCOPED_TRACE(name.toStdString());
        const QPalette expected = stylePalette(name);
        // A mask of 0 means that no colour was set. Comparing such a palette with the active one
        // would prove nothing, so the test stops here.
        ASSERT_NE(expected.resolveMask(), 0u);
        ASSERT_TRUE(applyStyle(name));
        EXPECT_EQ(activeStyleName(), name);
        EXPECT_EQ(activeBaseStyleName().compare(QLatin1String("fusion"), Qt::CaseInsensitive), 0);
        const QPalette actual = QApplication::palette();
        for (QPalette::ColorRole role :
             {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text, QPalette::Button,
              QPalette::ButtonText, QPalette::Highlight, QPalette::HighlightedText})
            EXPECT_EQ(actual.color(QPalette::Active, role), expected.color(QPalette::Active, role)) << role;
    }
}

TEST_F(StylesTest, EveryPaletteKeepsTextReadable)
{
    struct Pair
    {
        // Used only in the failure message; the other fields choose the two colours and the lowest
        // ratio allowed.
        const char *what;
        QPalette::ColorGroup group;
        QPalette::ColorRole fg;
        QPalette::ColorRole bg;
        double min;
    };
    // Normal text has to reach 4.5, the WCAG AA limit for body text. Disabled and placeholder text
    // is meant to look faded and gets by with 2.5.
    const Pair pairs[] = {
        {"Text on Base", QPalette::Active, QPalette::Text, QPalette::Base, 4.5},
        {"WindowText on Window", QPalette::Active, QPalette::WindowText, QPalette::Window, 4.5},
        {"ButtonText on Button", QPalette::Active, QPalette::ButtonText, QPalette::Button, 4.5},
        {"HighlightedText on Highlight", QPalette::Active, QPalette::HighlightedText, QPalette::Highlight, 4.5},
        {"HighlightedText on Highlight, inactive window", QPalette::Inactive, QPalette::HighlightedText,
         QPalette::Highlight, 4.5},
        // The file list's tinted rows.
        {"WindowText on Button", QPalette::Active, QPalette::WindowText, QPalette::Button, 4.5},
        {"ToolTipText on ToolTipBase", QPalette::Active, QPalette::ToolTipText, QPalette::ToolTipBase, 4.5},
        {"Link on Base", QPalette::Active, QPalette::Link, QPalette::Base, 4.5},
        {"disabled Text on Base", QPalette::Disabled, QPalette::Text, QPalette::Base, 2.5},
        {"disabled WindowText on Window", QPalette::Disabled, QPalette::WindowText, QPalette::Window, 2.5},
        {"disabled ButtonText on Button", QPalette::Disabled, QPalette::ButtonText, QPalette::Button, 2.5},
        {"PlaceholderText on Base", QPalette::Active, QPalette::PlaceholderText, QPalette::Base, 2.5},
    };
    for (const QString &name : programStyles()) {
        SCOPED_TRACE(name.toStdString());
        const QPalette p = stylePalette(name);
        for (const Pair &pair : pairs) {
            // Text and background come from the same colour group, so disabled text is measured on
            // the disabled background.
            const QColor fg = p.color(pair.group, pair.fg);
            const QColor bg = p.color(pair.group, pair.bg);
            EXPECT_GE(contrast(fg, bg), pair.min)
                << pair.what << ": " << fg.name().toStdString() << " on " << bg.name().toStdString();
        }
        // The tinted rows have to be told apart from the plain ones.
        const QColor base = p.color(QPalette::Base);
        const QColor button = p.color(QPalette::Button);
        // A ratio of 1 means equal luminance. On a white Base, Button may have a luminance of 0.95
        // at most: 1.05 / 1.00 = 1.05.
        EXPECT_GE(contrast(base, button), 1.05)
            << "Base " << base.name().toStdString() << " vs Button " << button.name().toStdString();
        // Disabled text should still look faded, not like the normal text.
        EXPECT_NE(p.color(QPalette::Disabled, QPalette::Text), p.color(QPalette::Active, QPalette::Text));
    }
}

TEST_F(StylesTest, NamesAreMatchedWithoutCase)
{
    ASSERT_TRUE(applyStyle(QStringLiteral("glow")));
    // The active name is the spelling from the list, not the one passed in.
    EXPECT_EQ(activeStyleName(), QStringLiteral("Glow"));
    ASSERT_TRUE(applyStyle(QStringLiteral("material oxford blue se")));
    EXPECT_EQ(activeStyleName(), QStringLiteral("Material Oxford Blue SE"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight),
              stylePalette(QStringLiteral("Material Oxford Blue SE")).color(QPalette::Highlight));
    ASSERT_TRUE(applyStyle(QStringLiteral("WINDOWS")));
    EXPECT_EQ(activeStyleName(), QStringLiteral("Windows"));
    // Looking up a palette ignores case as well, not just applying a style.
    EXPECT_EQ(stylePalette(QStringLiteral("SKY")).color(QPalette::Window),
              stylePalette(QStringLiteral("Sky")).color(QPalette::Window));
}

TEST_F(StylesTest, UnknownNameIsRefusedAndChangesNothing)
{
    // Starts from a style other than the default, so that a refused name falling back to "Windows"
    // would be noticed.
    ASSERT_TRUE(applyStyle(QStringLiteral("Ruby Graphite")));
    const QColor highlight = QApplication::palette().color(QPalette::Highlight);
    const QString styleName = activeBaseStyleName();

    // Neither the beginning of a name, nor a name with a trailing space, nor a null string is
    // accepted: apart from case the whole name has to match.
    EXPECT_FALSE(applyStyle(QStringLiteral("Ruby")));
    EXPECT_FALSE(applyStyle(QStringLiteral("Ruby Graphite ")));
    EXPECT_FALSE(applyStyle(QString()));
    EXPECT_EQ(activeStyleName(), QStringLiteral("Ruby Graphite"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), highlight);
    EXPECT_EQ(activeBaseStyleName(), styleName);
}

TEST_F(StylesTest, OnlyProgramStylesHaveAPalette)
{
    // A known name without a palette and an unknown name give the same empty result, so the mask
    // alone cannot tell them apart.
    EXPECT_EQ(stylePalette(QStringLiteral("Windows")).resolveMask(), 0u);
    EXPECT_EQ(stylePalette(QStringLiteral("Nope")).resolveMask(), 0u);
    EXPECT_EQ(stylePalette(QString()).resolveMask(), 0u);
}

} // namespace
