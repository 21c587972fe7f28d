/*
 * Checks that file names survive the trip between raw bytes and QString. Bytes that are not valid
 * UTF-8 have to come back unchanged after decoding and encoding, while valid UTF-8 must decode to
 * ordinary text.
 */
#include "platform/FileNames.h"

#include <gtest/gtest.h>

using namespace zelk::platform;

namespace {

TEST(FileNames, BytesSurviveTheRoundTrip)
{
    const QByteArray cases[] = {
        "plain.txt", "日本語のファイル.txt", "emoji-\xF0\x9F\x98\x80.png", "caf\xE9.txt", "\xFF\xFE",
        "\xC0\x80", /* overlong */ "\xED\xA0\x80", /* encoded surrogate */ "tail\xE3\x81", "\xF4\x90\x80\x80",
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
    // The lone byte E9 is not valid UTF-8, so it is carried through decoding and shown as one
    // U+FFFD.
    EXPECT_EQ(displayFileName(decodeFileName(QByteArray("caf\xE9"))), QStringLiteral("caf\uFFFD"));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    EXPECT_EQ(displayFileName(emoji), emoji);
}

} // namespace
