/*
 * Checks that a file name's raw bytes survive conversion to QString and back, even where they are
 * not UTF-8, and how such names are displayed. Decoding carries invalid bytes inside the string
 * for encoding to restore; displayFileName replaces them, so its result cannot be turned back into
 * the name.
 */
#include "core/platform/FileNames.h"

#include <gtest/gtest.h>

using namespace zelk::platform;

namespace {

TEST(FileNames, BytesSurviveTheRoundTrip)
{
    // C0 80 is an overlong NUL and ED A0 80 the surrogate U+D800; E3 81 lacks its third byte, and
    // F4 90 80 80 would be U+110000, past the last code point.
    const QByteArray cases[] = {
        "plain.txt",
        "日本語のファイル.txt",
        "emoji-\xF0\x9F\x98\x80.png",
        "caf\xE9.txt",
        "\xFF\xFE",
        "\xC0\x80",
        /* overlong */ "\xED\xA0\x80",
        /* encoded surrogate */ "tail\xE3\x81",
        "\xF4\x90\x80\x80",
    };
    for (const QByteArray &bytes : cases)
        EXPECT_EQ(encodeFileName(decodeFileName(bytes)), bytes) << bytes.toHex().constData();
}

TEST(FileNames, ValidUtf8DecodesAsText)
{
    EXPECT_EQ(decodeFileName(QByteArray("日本語.txt")), QStringLiteral("日本語.txt"));
    EXPECT_EQ(decodeFileName(QByteArray("\xF0\x9F\x98\x80")), QString::fromUtf8("\xF0\x9F\x98\x80"));
    EXPECT_EQ(encodeFileName(QStringLiteral("日本語.txt")), QByteArray("日本語.txt"));
}

TEST(FileNames, DisplayShowsReplacementForCarriedBytes)
{
    EXPECT_EQ(displayFileName(decodeFileName(QByteArray("caf\xE9"))), QStringLiteral("caf\uFFFD"));
    // A valid surrogate pair in UTF-16, which must not be mistaken for carried bytes.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    EXPECT_EQ(displayFileName(emoji), emoji);
}

TEST(FileNames, DisplayShowsControlCharactersAsEscapes)
{
    struct Case
    {
        QByteArray bytes;
        QString shown;
    };
    // C2 85 is one character, U+0085, so it shows as one escape, not one per byte.
    const Case cases[] = {
        {"two\nlines", QStringLiteral("two\\nlines")},
        {"tab\there", QStringLiteral("tab\\there")},
        {"cr\r", QStringLiteral("cr\\r")},
        {"esc\x1b[0m", QStringLiteral("esc\\x1B[0m")},
        {"del\x7f", QStringLiteral("del\\x7F")},
        {"c1-\xc2\x85", QStringLiteral("c1-\\x85")},
        {"a&b", QStringLiteral("a&b")},
        {"nl\n\xff", QStringLiteral("nl\\n\uFFFD")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(displayFileName(decodeFileName(c.bytes)), c.shown) << c.bytes.toHex().constData();
}

} // namespace
