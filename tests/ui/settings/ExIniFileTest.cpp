// The settings component the window owns, and the values only a window
// has: colours (system colours from the palette), fonts and the placement
// of windows. The store under it is tested in tests/core/settings/.

#include "ui/settings/ExIniFile.h"

#include "support/core/FixtureDir.h"
#include "support/core/QtPrinters.h"

#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QRandomGenerator>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace zelk;
using zelk::test::FixtureDir;

namespace {

// Checks how the settings component turns colours, fonts and window geometry into ini text and
// back. Most tests write with one of the typed methods, look at the raw lines through
// ReadSectionValues, and then read the values again, so both the stored form and the round trip
// are pinned. Tests that begin from file content go through openWith; the others use a component
// that stays in memory. The fixture is built anew for each test, so no keys carry over from one to
// the next.
class IniTest : public ::testing::Test
{
protected:
    // A component over `bytes`, as read from the file.
    std::unique_ptr<TExIniFile> openWith(const QByteArray &bytes)
    {
        const QString path = dir.path() + QStringLiteral("Zelk.ini");
        test::writeFile(path, bytes);
        auto ini = std::make_unique<TExIniFile>();
        ini->setFileName(path);
        return ini;
    }

    // A component in memory only: nothing written.
    static std::unique_ptr<TExIniFile> memory()
    {
        auto ini = std::make_unique<TExIniFile>();
        // AutoUpdate is on in a new component, so it has to be switched off before the first
        // write.
        ini->setAutoUpdate(false);
        return ini;
    }

    FixtureDir dir;
};

// --------------------------------------------------------- the component ----

// Made by the window as one of its parts: it starts as the store does and
// goes with its owner.
TEST_F(IniTest, TheWindowOwnsTheComponent)
{
    auto window = std::make_unique<QWidget>();
    // A QPointer becomes null when its object is destroyed, which lets the last check look at the
    // component after the window is gone. A raw pointer would dangle there.
    QPointer<TExIniFile> ini = new TExIniFile(window.get());
    EXPECT_EQ(ini->parent(), window.get());
    EXPECT_EQ(ini->BaseDir(), TBaseDir::bdApplication);
    EXPECT_EQ(ini->Fence(), TFence::fcNone);
    EXPECT_FALSE(ini->CaseSensitive());
    EXPECT_TRUE(ini->AutoUpdate());
    EXPECT_EQ(ini->FileName(), QString());
    window.reset();
    EXPECT_TRUE(ini.isNull());
}

// -------------------------------------------------------------- colours -----

TEST_F(IniTest, ColoursKeepTheWindowsLayout)
{
    // The number holds red in its lowest byte, then green, then blue: 0x12, 0x34, 0x56 becomes
    // 0x00563412.
    EXPECT_EQ(toTColor(QColor(0x12, 0x34, 0x56)), 0x00563412);
    // Alpha has no place in the number, so 10 is dropped and plain white remains.
    EXPECT_EQ(toTColor(QColor(255, 255, 255, 10)), 0x00FFFFFF);
    EXPECT_EQ(toTColor(QColor()), 0x1FFFFFFF);
    EXPECT_EQ(fromTColor(0x00563412), QColor(0x12, 0x34, 0x56));
    // Two numbers read as an invalid colour, but an invalid colour is written only as 0x1FFFFFFF.
    EXPECT_FALSE(fromTColor(0x1FFFFFFF).isValid());
    EXPECT_FALSE(fromTColor(0x20000000).isValid());
    const QPalette palette = QGuiApplication::palette();
    // A top byte of FF marks a system colour, and the low byte is its index: 8 gives the window
    // text, 5 the base, 0x0D the highlight.
    EXPECT_EQ(fromTColor(int(0xFF000008u)), palette.color(QPalette::WindowText));
    EXPECT_EQ(fromTColor(int(0xFF000005u)), palette.color(QPalette::Base));
    EXPECT_EQ(fromTColor(int(0xFF00000Du)), palette.color(QPalette::Highlight));
}

TEST_F(IniTest, ReadColorOfAMissingKeyIsTheDefaultItself)
{
    auto ini = memory();
    // The alpha of 4 would be lost on a trip through the stored number, so getting it back shows
    // that the default is returned untouched.
    const QColor translucent(1, 2, 3, 4);
    EXPECT_EQ(ini->ReadColor("S", "c", translucent), translucent);
    ini->WriteString("S", "c", "0x000000FF");
    EXPECT_EQ(ini->ReadColor("S", "c", translucent), QColor(255, 0, 0));
}

// The hexadecimal form's rules hold for colours: the same texts throw.
TEST_F(IniTest, ReadColorThrowsWhereTheHexFormIsBroken)
{
    struct Case
    {
        const char *text;
        bool throws;
        QColor expected;
    };
    // Two characters are skipped as the prefix, whatever they are, and up to eight hexadecimal
    // digits follow. From 0x123456789 the digits 12345678 are taken, giving red 0x78, green 0x56
    // and blue 0x34. "FF" throws because nothing is left after the prefix; a sign or a space in
    // place of the first digit throws too.
    const Case cases[] = {
        {"0x000000FF", false, QColor(255, 0, 0)},
        {"0x123456789", false, QColor(0x78, 0x56, 0x34)}, // eight digits taken
        {"$$7f", false, QColor(127, 0, 0)},               // the prefix is not looked at
        {"FF", true, {}},
        {"0x", true, {}},
        {"", true, {}},
        {"0xZZ", true, {}},
        {"0x-1", true, {}},
        {"0x 1A", true, {}},
    };
    auto ini = memory();
    for (const Case &c : cases) {
        ini->WriteString("S", "k", QString::fromUtf8(c.text));
        if (c.throws) {
            EXPECT_THROW(ini->ReadColor("S", "k", Qt::red), IniConvertError) << c.text;
        } else {
            EXPECT_EQ(ini->ReadColor("S", "k", Qt::red), c.expected) << c.text;
        }
    }
}

TEST_F(IniTest, WriteColorIsTheHexFormNeverFenced)
{
    auto ini = memory();
    // With a fence set, quotes would show up in the lines compared below if colours were fenced.
    ini->setFence(TFence::fcDoubleQuote);
    ini->WriteColor("S", "d", QColor(0x12, 0x34, 0x56));
    ini->WriteColor("S", "none", QColor());
    QStringList lines;
    ini->ReadSectionValues("S", lines);
    EXPECT_EQ(lines, QStringList({"d=0x00563412", "none=0x1FFFFFFF"}));
    EXPECT_EQ(ini->ReadColor("S", "d", Qt::red), QColor(0x12, 0x34, 0x56));
    // The default is a valid red, so an invalid result can only come from the stored number.
    EXPECT_FALSE(ini->ReadColor("S", "none", Qt::red).isValid());
}

// Whatever number the file holds reads as a colour without harm: red, green
// and blue from its low three bytes; with the top byte FF a colour of the
// palette or none; clNone and clDefault none. Every system index, and many
// numbers drawn at random.
TEST_F(IniTest, AnyStoredNumberReadsAsAColour)
{
    const QPalette palette = QGuiApplication::palette();
    // Looks through every group and role, so the test needs no copy of the mapping from index to
    // role.
    auto inPalette = [&](const QColor &color) {
        for (int group = 0; group < QPalette::NColorGroups; ++group) {
            for (int role = 0; role < QPalette::NColorRoles; ++role) {
                if (palette.color(QPalette::ColorGroup(group), QPalette::ColorRole(role)) == color)
                    return true;
            }
        }
        return false;
    };
    // The edges by hand: the two numbers for no colour, the ends of the three-byte range, the
    // largest positive int, and the last number before the top byte becomes FF.
    std::vector<quint32> values{0x1FFFFFFF, 0x20000000, 0, 0x00FFFFFF, 0x7FFFFFFF, 0xFEFFFFFF};
    for (quint32 index = 0; index < 256; ++index) {
        values.push_back(0xFF000000u | index);
        // The same indexes with the middle bytes filled, which must also give a palette colour or
        // none.
        values.push_back(0xFF123400u | index);
    }
    // The fixed seed draws the same numbers on each run, so a failure can be repeated.
    QRandomGenerator random(20260214);
    for (int n = 0; n < 4000; ++n)
        values.push_back(random.generate());

    auto ini = memory();
    for (const quint32 v : values) {
        ini->WriteHex("S", "c", int(v));
        const QColor color = ini->ReadColor("S", "c", Qt::red);
        // These two must be tested first: by their low three bytes they would be expected as white
        // and black.
        if (v == 0x1FFFFFFF || v == 0x20000000) {
            EXPECT_FALSE(color.isValid()) << std::hex << v;
        } else if ((v & 0xFF000000u) == 0xFF000000u) {
            EXPECT_TRUE(!color.isValid() || inPalette(color)) << std::hex << v;
        } else {
            // For 0x12345678 this expects red 0x78, green 0x56 and blue 0x34; the top byte 0x12
            // plays no part.
            EXPECT_EQ(color, QColor(int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF))) << std::hex << v;
            // Written back, the colour is its three bytes.
            ini->WriteColor("S", "back", color);
            EXPECT_EQ(quint32(ini->ReadHex("S", "back", 0)), v & 0xFFFFFF) << std::hex << v;
        }
    }
}

// ---------------------------------------------------------------- fonts -----

TEST_F(IniTest, WriteFontStoresFourKeys)
{
    auto ini = memory();
    QFont font(QStringLiteral("DejaVu Sans"), 11);
    font.setBold(true);
    font.setUnderline(true);
    ini->WriteFont("ListView", "Font", font, QColor(0x12, 0x34, 0x56));
    QStringList lines;
    ini->ReadSectionValues("ListView", lines);
    // Style 5 is bold (1) plus underline (4).
    EXPECT_EQ(lines, QStringList({"Font.Name=DejaVu Sans", "Font.Size=11", "Font.Style=5", "Font.Color=0x00563412"}));
}

struct StyleCase
{
    // The number under the Style key: 1 is bold, 2 italic, 4 underline and 8 strikeout, added
    // together.
    int bits;
    bool bold, italic, underline, strikeOut;
};

TEST_F(IniTest, FontStyleBits)
{
    const StyleCase cases[] = {
        {0, false, false, false, false},   {1, true, false, false, false}, {2, false, true, false, false},
        {4, false, false, true, false},    {8, false, false, false, true}, {15, true, true, true, true},
        {0x31, true, false, false, false},
    };
    for (const StyleCase &c : cases) {
        auto ini = memory();
        // Only the style is stored, so name, size and colour fall back to what is passed to
        // ReadFont.
        ini->WriteInteger("S", "F.Style", c.bits);
        QFont font;
        QColor color = Qt::black;
        ini->ReadFont("S", "F", font, color);
        EXPECT_EQ(font.bold(), c.bold) << c.bits;
        EXPECT_EQ(font.italic(), c.italic) << c.bits;
        EXPECT_EQ(font.underline(), c.underline) << c.bits;
        EXPECT_EQ(font.strikeOut(), c.strikeOut) << c.bits;
        auto again = memory();
        again->WriteFont("S", "F", font, color);
        // Bits above the low four are not kept: 0x31 reads as bold and is written back as 1. The
        // default of -1 tells a missing key from a stored 0.
        EXPECT_EQ(again->ReadInteger("S", "F.Style", -1), c.bits & 15) << c.bits;
    }
}

TEST_F(IniTest, ReadFontTakesStoredAttributesAndDefaultsForTheRest)
{
    auto ini = openWith("[ListView]\nFont.Name=Noto Sans\nFont.Size=14\nFont.Style=2\nFont.Color=0xFF000008\n");
    QFont font(QStringLiteral("Other"), 9);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 3); // not stored: comes from the default font
    QColor color = Qt::red;
    ini->ReadFont("ListView", "Font", font, color);
    EXPECT_EQ(font.family(), "Noto Sans");
    EXPECT_EQ(font.pointSize(), 14);
    EXPECT_TRUE(font.italic());
    EXPECT_FALSE(font.bold());
    // The caller's spacing of 3 is gone: the result starts from a default QFont, and only name,
    // size, style and colour are carried into it.
    EXPECT_EQ(font.letterSpacing(), QFont().letterSpacing());
    EXPECT_EQ(color, QGuiApplication::palette().color(QPalette::WindowText));
}

TEST_F(IniTest, ReadFontOnAnEmptyFileKeepsWhatIsStored)
{
    auto ini = memory();
    QFont font(QStringLiteral("Mono Thing"), 13);
    font.setBold(true);
    font.setStrikeOut(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    QColor color(1, 2, 3);
    // With no keys present, the font and colour passed in serve as the defaults for the four
    // stored attributes, while the letter spacing is still reset.
    ini->ReadFont("ListView", "Font", font, color);
    EXPECT_EQ(font.family(), "Mono Thing");
    EXPECT_EQ(font.pointSize(), 13);
    EXPECT_TRUE(font.bold());
    EXPECT_TRUE(font.strikeOut());
    EXPECT_FALSE(font.italic());
    EXPECT_EQ(font.letterSpacing(), QFont().letterSpacing());
    EXPECT_EQ(color, QColor(1, 2, 3));
}

TEST_F(IniTest, ABadFontColourThrowsAndChangesNothing)
{
    for (const char *bad : {"", "FF", "0xnothex"}) {
        // The name and size are valid and stand before the bad colour, so ReadFont must have read
        // the colour before it assigns anything to the caller's font.
        auto ini = openWith(QByteArray("[ListView]\nFont.Name=Changed\nFont.Size=30\nFont.Color=") + bad + "\n");
        QFont font(QStringLiteral("Kept"), 9);
        QColor color(1, 2, 3);
        EXPECT_THROW(ini->ReadFont("ListView", "Font", font, color), IniConvertError) << bad;
        EXPECT_EQ(font.family(), "Kept");
        EXPECT_EQ(font.pointSize(), 9);
        EXPECT_EQ(color, QColor(1, 2, 3));
    }
}

TEST_F(IniTest, SingleQuoteFenceLeavesFontNamesUnquoted)
{
    auto ini = memory();
    ini->setFence(TFence::fcSingleQuote);
    ini->WriteFont("S", "Font", QFont(QStringLiteral("Some Font"), 9), Qt::black);
    QStringList lines;
    ini->ReadSectionValues("S", lines);
    // value(0) gives an empty string when the list is empty, so a missing line fails the check
    // instead of indexing out of range.
    EXPECT_EQ(lines.value(0), "Font.Name=Some Font");
    QFont font;
    QColor color;
    ini->ReadFont("S", "Font", font, color);
    EXPECT_EQ(font.family(), "Some Font");
}

// ------------------------------------------------------------- windows ------

TEST_F(IniTest, FormPositionAndSize)
{
    auto ini = memory();
    QWidget window;
    window.move(30, 40);
    window.resize(320, 240);
    ini->WriteFormPos("W", "Main", window);
    ini->WriteFormSize("W", "Main", window);
    QStringList lines;
    ini->ReadSectionValues("W", lines);
    // Here XSize and YSize are the width and height, and the lines stand in the order the keys
    // were written.
    EXPECT_EQ(lines, QStringList({"Main.X=30", "Main.Y=40", "Main.XSize=320", "Main.YSize=240"}));

    QWidget other;
    other.move(1, 2);
    other.resize(100, 100);
    ini->ReadFormPos("W", "Main", other);
    ini->ReadFormSize("W", "Main", other);
    EXPECT_EQ(other.pos(), QPoint(30, 40));
    EXPECT_EQ(other.size(), QSize(320, 240));
    // Missing keys keep the current values.
    ini->ReadFormPos("W", "Nothing", other);
    EXPECT_EQ(other.pos(), QPoint(30, 40));
}

TEST_F(IniTest, FormPlacementUnderEightKeys)
{
    auto ini = memory();
    QWidget window;
    window.setGeometry(10, 20, 300, 200);
    ini->WriteForm("W", "Main", window);
    QStringList lines;
    ini->ReadSectionValues("W", lines);
    // Here XSize and YSize hold the right and bottom edges: 10 + 300 = 310 and 20 + 200 = 220.
    // WriteFormSize puts a width and height under the same key names, so the two pairs of methods
    // cannot be mixed on one name.
    EXPECT_EQ(lines,
              QStringList({"Main.Flags=0", "Main.Show=1", "Main.MaxX=-1", "Main.MaxY=-1", "Main.X=10", "Main.Y=20",
                           "Main.XSize=310", "Main.YSize=220"}));

    ini->WriteInteger("W", "Main.X", 50);
    // The width is the distance between the edges, 450 - 50 = 400; the untouched Y keys still give
    // 220 - 20 = 200.
    ini->WriteInteger("W", "Main.XSize", 450);
    QWidget other;
    ini->ReadForm("W", "Main", other);
    EXPECT_EQ(other.geometry(), QRect(50, 20, 400, 200));
    EXPECT_EQ(other.windowState(), Qt::WindowNoState);

    ini->WriteInteger("W", "Main.Show", 3);
    ini->ReadForm("W", "Main", other);
    EXPECT_TRUE(other.windowState() & Qt::WindowMaximized);
    ini->WriteInteger("W", "Main.Show", 2);
    // Show 2 is minimized, and Flags 2 adds that the window is maximized underneath, so both state
    // bits are set. windowPlacement turns them back into the same two numbers.
    ini->WriteInteger("W", "Main.Flags", 2);
    ini->ReadForm("W", "Main", other);
    EXPECT_EQ(other.windowState(), Qt::WindowMinimized | Qt::WindowMaximized);
    EXPECT_EQ(windowPlacement(other).showCmd, 2);
    EXPECT_EQ(windowPlacement(other).flags, 2);
}

} // namespace
