// The typed values of the store: integers, Booleans, hexadecimal numbers,
// numbers and dates in the user's locale, bytes.

#include "core/settings/IniFixture.h"

#include <QBuffer>
#include <QLocale>

#include <gtest/gtest.h>

#include <climits>

using namespace zelk;
using zelk::test::IniTest;

namespace {

// ------------------------------------------------------------ integers ------

struct IntegerCase
{
    const char *text;
    int expected;
};

TEST_F(IniTest, ReadIntegerForms)
{
    // No case yields 4242 as a real number, so seeing it back means that the text was refused.
    constexpr int D = 4242;
    // Decimal text must lie in the int range: 2147483648 gives the default. Hexadecimal text after
    // 0x or $ may use all 32 bits and is taken as a bit pattern, so 0xFFFFFFFF is -1 while
    // 0x100000000 is refused. A sign before or after a hex prefix, a leading space or trailing
    // letters make the text invalid.
    const IntegerCase cases[] = {
        {"0", 0},
        {"-1", -1},
        {"+7", 7},
        {"007", 7},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", D},
        {"0x1A", 26},
        {"0X1a", 26},
        {"$1A", 26},
        {"$ff", 255},
        {"0xFFFFFFFF", -1},
        {"0x80000000", INT_MIN},
        {"0x100000000", D},
        {"0x", D},
        {"$", D},
        {"0x-1", D},
        {"-$1A", D},
        {"12abc", D},
        {"abc", D},
        {"1.5", D},
        {"", D},
        {" 5", D},
        {"\"5\"", D}, // no fence stripping for integers
    };
    auto ini = memory();
    for (const IntegerCase &c : cases) {
        // Written without a fence to put the bare text in the store, then read with the fence on:
        // only so does the quoted "5" show that integer reads leave quotes in place.
        ini->setFence(TFence::fcNone);
        ini->WriteString("S", "k", QString::fromUtf8(c.text));
        ini->setFence(TFence::fcDoubleQuote);
        EXPECT_EQ(ini->ReadInteger("S", "k", D), c.expected) << c.text;
        EXPECT_EQ(ini->ReadInt("S", "k", D), c.expected) << c.text;
    }
    EXPECT_EQ(ini->ReadInteger("S", "missing", D), D);
    EXPECT_EQ(ini->ReadInteger("Missing", "k", D), D);
}

TEST_F(IniTest, WriteIntegerIsDecimal)
{
    auto ini = memory();
    ini->WriteInteger("S", "a", -1);
    ini->WriteInt("S", "b", INT_MIN);
    ini->WriteBool("S", "t", true);
    ini->WriteBool("S", "f", false);
    QStringList lines;
    ini->ReadSectionValues("S", lines);
    EXPECT_EQ(lines, QStringList({"a=-1", "b=-2147483648", "t=1", "f=0"}));
}

struct BoolCase
{
    const char *text;
    bool ifDefaultFalse;
    bool ifDefaultTrue;
};

TEST_F(IniTest, ReadBoolForms)
{
    // The text goes by the integer forms: $10 is 16 and so true, 0x0 is false. Words such as yes
    // and true are no integers and fall back to whichever default was passed.
    const BoolCase cases[] = {
        {"1", true, true},   {"0", false, false},  {"2", true, true},     {"-1", true, true}, {"0x0", false, false},
        {"$10", true, true}, {"yes", false, true}, {"true", false, true}, {"", false, true},
    };
    auto ini = memory();
    for (const BoolCase &c : cases) {
        ini->WriteString("S", "k", QString::fromUtf8(c.text));
        EXPECT_EQ(ini->ReadBool("S", "k", false), c.ifDefaultFalse) << c.text;
        EXPECT_EQ(ini->ReadBool("S", "k", true), c.ifDefaultTrue) << c.text;
    }
    EXPECT_TRUE(ini->ReadBool("S", "missing", true));
    EXPECT_FALSE(ini->ReadBool("S", "missing", false));
}

// ----------------------------------------------------------------- hex ------

struct HexCase
{
    const char *text;
    bool throws;
    int expected;
};

TEST_F(IniTest, ReadHexDropsTwoCharactersAndTakesEightDigits)
{
    // Trace of 0x123456789: dropping two characters leaves nine digits, of which the first eight
    // give 0x12345678. Eight digits fill 32 bits, so 0xffffffff is -1. "FF" loses both its
    // characters and leaves nothing to convert.
    const HexCase cases[] = {
        {"0x000000FF", false, 255},
        {"0x1A", false, 26},
        {"0x123456789", false, 0x12345678},
        {"0xFF000008", false, int(0xFF000008u)},
        {"0xffffffff", false, -1},
        {"$$7f", false, 127}, // the prefix is not looked at
        {"FF", true, 0},      // nothing is left after the prefix
        {"0x", true, 0},
        {"", true, 0},
        {"0xZZ", true, 0},
        {"0x-1", true, 0},
        {"0x 1A", true, 0},
    };
    auto ini = memory();
    for (const HexCase &c : cases) {
        ini->WriteString("S", "k", QString::fromUtf8(c.text));
        // Text that does not convert throws; the default 7 is for a key that is absent, unlike
        // ReadInteger, which falls back on bad text too.
        if (c.throws) {
            EXPECT_THROW(ini->ReadHex("S", "k", 7), IniConvertError) << c.text;
        } else {
            EXPECT_EQ(ini->ReadHex("S", "k", 7), c.expected) << c.text;
        }
    }
    EXPECT_EQ(ini->ReadHex("S", "missing", -1), -1);
    EXPECT_EQ(ini->ReadHex("S", "missing", 0x1234), 0x1234);
}

TEST_F(IniTest, WriteHexIsEightUpperCaseDigitsNeverFenced)
{
    auto ini = memory();
    ini->setFence(TFence::fcDoubleQuote);
    ini->WriteHex("S", "a", 255);
    ini->WriteHex("S", "b", -1);
    ini->WriteHex("S", "c", int(0xFF000008u));
    QStringList lines;
    ini->ReadSectionValues("S", lines);
    EXPECT_EQ(lines, QStringList({"a=0x000000FF", "b=0xFFFFFFFF", "c=0xFF000008"}));
    // A value that a user fenced is unwrapped by the component's fence.
    ini->WriteString("S", "e", "0x0000001A");
    // The fence comes off before the prefix: dropping two characters from the quoted text would
    // leave x0000001A and a closing quote, which is not hexadecimal.
    EXPECT_EQ(ini->ReadHex("S", "e", 0), 26);
}

// ------------------------------------------------------- locale values ------

TEST_F(IniTest, FloatsDatesAndTimesInTheLocaleFormat)
{
    auto ini = memory();
    ini->WriteFloat("S", "f", 1234567.25);
    ini->WriteDate("S", "d", QDate(2024, 3, 5));
    ini->WriteTime("S", "t", QTime(13, 4, 5));
    ini->WriteDateTime("S", "dt", QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58)));
    EXPECT_EQ(ini->ReadString("S", "f", ""), "1234567.25");
    EXPECT_DOUBLE_EQ(ini->ReadFloat("S", "f", 0), 1234567.25);
    EXPECT_EQ(ini->ReadDate("S", "d", {}), QDate(2024, 3, 5));
    EXPECT_EQ(ini->ReadTime("S", "t", {}), QTime(13, 4, 5));
    EXPECT_EQ(ini->ReadDateTime("S", "dt", {}), QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58)));
    // A date alone reads as a date-time at midnight.
    EXPECT_EQ(ini->ReadDateTime("S", "d", {}), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));

    ini->WriteString("S", "bad", "not a value");
    // Unlike ReadHex, these readers return the default for text they cannot parse.
    EXPECT_DOUBLE_EQ(ini->ReadFloat("S", "bad", 2.5), 2.5);
    EXPECT_EQ(ini->ReadDate("S", "bad", QDate(2000, 1, 1)), QDate(2000, 1, 1));
    EXPECT_EQ(ini->ReadTime("S", "bad", QTime(1, 2)), QTime(1, 2));
    EXPECT_EQ(ini->ReadDateTime("S", "missing", QDateTime(QDate(2000, 1, 1), QTime(1, 2))),
              QDateTime(QDate(2000, 1, 1), QTime(1, 2)));
}

TEST_F(IniTest, LocaleFormatsFollowTheUsersLocale)
{
    const QLocale previous;
    // The store takes the process-wide default locale. Both writing and reading have to happen
    // before it is set back, and the results are kept in locals for the checks after that.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto ini = memory();
    ini->WriteFloat("S", "f", 1234.5);
    ini->WriteDate("S", "d", QDate(2024, 3, 5));
    const QString f = ini->ReadString("S", "f", "");
    const QString d = ini->ReadString("S", "d", "");
    const double back = ini->ReadFloat("S", "f", 0);
    const QDate date = ini->ReadDate("S", "d", {});
    QLocale::setDefault(previous);
    EXPECT_EQ(f, "1234,5");
    EXPECT_EQ(d, "05.03.2024"); // four-digit years, so the century survives
    EXPECT_DOUBLE_EQ(back, 1234.5);
    EXPECT_EQ(date, QDate(2024, 3, 5));
}

TEST_F(IniTest, BinaryStreams)
{
    auto ini = memory();
    QByteArray source("\x01\x00\xAB\x10", 4);
    QBuffer in(&source);
    in.open(QIODevice::ReadOnly);
    // Writing starts at the stream's position, so the byte 01 is left out.
    in.seek(1);
    ini->WriteBinaryStream("S", "b", in);
    EXPECT_EQ(ini->ReadString("S", "b", ""), "00AB10");

    QByteArray target;
    QBuffer out(&target);
    out.open(QIODevice::ReadWrite);
    out.write("xy");
    // Reading writes at the stream's position, here 2, and so leaves xy in front.
    EXPECT_EQ(ini->ReadBinaryStream("S", "b", out), 3);
    EXPECT_EQ(target, QByteArray("xy\x00\xAB\x10", 5));
    // Back at 0, the three bytes overwrite x, y and 00; the old AB 10 stay behind them. The result
    // 5 counts up to the end of the stream, not just the three bytes decoded.
    out.seek(0);
    EXPECT_EQ(ini->ReadBinaryStream("S", "b", out), 5); // from the position to the end
    EXPECT_EQ(target, QByteArray("\x00\xAB\x10\xAB\x10", 5));
    EXPECT_EQ(ini->ReadBinaryStream("S", "missing", out), 0);

    ini->WriteString("S", "broken", "0aXX11");
    QByteArray partial;
    QBuffer part(&partial);
    part.open(QIODevice::ReadWrite);
    // Decoding stops at the first pair that is not hexadecimal: 0a gives one byte, XX ends it, and
    // the valid 11 after it is not used.
    EXPECT_EQ(ini->ReadBinaryStream("S", "broken", part), 1);
    EXPECT_EQ(partial, QByteArray("\x0A"));
}

} // namespace
