// The file's encodings: each is read and written back in kind, bytes that
// are no text survive, and another reader finds what the store wrote.

#include "core/settings/IniFixture.h"

#include "core/platform/FileNames.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace zelk;
using zelk::test::IniTest;
using zelk::test::kCp932File;
using zelk::test::utf16Bytes;

namespace {

// ------------------------------------------------------------ encodings -----

struct EncodingCase
{
    const char *name;
    // The whole file: what gets loaded, and what a save has to give back.
    QByteArray bytes;
    TIniEncoding encoding;
};

TEST_F(IniTest, EncodingsAreReadAndWrittenBackByteForByte)
{
    // Laid out as the store itself writes a file, with CR LF line ends and a blank line after the
    // section. The other rows carry the same text in their own encoding, apart from the ASCII one.
    const QByteArray utf8 = "[\xE8\xA8\xAD\xE5\xAE\x9A]\r\nName=\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\r\n\r\n";
    const QString text = QString::fromUtf8(utf8);
    // The encoder adds no byte-order mark unless asked to, so the table puts each mark in front by
    // hand.
    auto utf16 = [&](QStringConverter::Encoding e) {
        QStringEncoder encoder(e);
        return QByteArray(encoder(text));
    };
    const EncodingCase cases[] = {
        {"utf-8", utf8, TIniEncoding::Utf8},
        {"utf-8 bom", "\xEF\xBB\xBF" + utf8, TIniEncoding::Utf8Bom},
        {"utf-16le", "\xFF\xFE" + utf16(QStringConverter::Utf16LE), TIniEncoding::Utf16LE},
        {"utf-16be", "\xFE\xFF" + utf16(QStringConverter::Utf16BE), TIniEncoding::Utf16BE},
        {"cp932", "[\x90\xdd\x92\xe8]\r\nName=\x93\xfa\x96\x7b\x8c\xea\r\n\r\n", TIniEncoding::ShiftJis},
        {"ascii", "[S]\r\nk=v\r\n\r\n", TIniEncoding::Utf8},
    };
    for (const EncodingCase &c : cases) {
        auto ini = openWith(c.bytes);
        EXPECT_EQ(ini->encoding(), c.encoding) << c.name;
        // The ASCII row has neither this section nor this key, so only its encoding and its bytes
        // are compared.
        if (c.bytes != "[S]\r\nk=v\r\n\r\n") {
            EXPECT_EQ(ini->ReadString(QStringLiteral("設定"), "Name", ""), QStringLiteral("日本語")) << c.name;
        }
        ini->UpdateFile();
        EXPECT_EQ(test::readFile(path()), c.bytes) << c.name;
    }
}

TEST_F(IniTest, NewValuesGoInTheEncodingOfTheFile)
{
    // The file holds a mark and no text, so the mark alone has to settle how the first value is
    // written: é must go out as E9 00, not as the UTF-8 pair C3 A9.
    auto ini = openWith("\xFF\xFE");
    EXPECT_EQ(ini->encoding(), TIniEncoding::Utf16LE);
    ini->WriteString("S", "k", QStringLiteral("é"));
    QStringEncoder utf16(QStringConverter::Utf16LE);
    // No UpdateFile comes before this read: WriteString has to reach the disk by itself.
    EXPECT_EQ(test::readFile(path()), "\xFF\xFE" + QByteArray(utf16(QStringLiteral("[S]\r\nk=é\r\n\r\n"))));
}

// kCp932File: a file as Japanese Windows writes it (IniFixture.h).
TEST_F(IniTest, Cp932FileIsReadAndWrittenBackByteIdentical)
{
    auto ini = openWith(kCp932File);
    EXPECT_EQ(ini->encoding(), TIniEncoding::ShiftJis);
    const QString section = QStringLiteral("設定");
    EXPECT_EQ(ini->ReadString(section, "Name", ""), QStringLiteral("日本語"));
    // In code page 932 ソ is 83 5C and 表 is 95 5C, so the second byte of each equals an ASCII
    // backslash. Code that looked for backslashes in the raw bytes would cut these characters
    // apart.
    EXPECT_EQ(ini->ReadString(section, "Path", ""), QStringLiteral("/home/u/デスクトップ/ソ表"));
    // Code page 932 reads 81 60 as U+FF5E, where other Shift JIS tables give the wave dash U+301C.
    // Decoding and encoding have to use the same table, or the bytes would not come back.
    EXPECT_EQ(ini->ReadString(section, "Mark", ""), QStringLiteral("①\uFF5E\uFF3C"));
    EXPECT_EQ(ini->ReadString(section, "Ctrl", ""), QStringLiteral("a\u007Fb"));

    ini->WriteString(section, "Name", QStringLiteral("日本語")); // same value: same file
    EXPECT_EQ(test::readFile(path()), kCp932File);

    ini->WriteString(section, "New", QStringLiteral("ファイル"));
    // chopped(2) takes off the CR LF of the closing blank line. The new key belongs right after
    // "Ctrl", before that blank line, and every earlier byte stays as it was.
    EXPECT_EQ(test::readFile(path()), kCp932File.chopped(2) + "New=\x83\x74\x83\x40\x83\x43\x83\x8b\r\n\r\n");
    EXPECT_EQ(ini->encoding(), TIniEncoding::ShiftJis);
}

TEST_F(IniTest, TextCodePage932CannotHoldTurnsTheFileIntoUtf8)
{
    auto ini = openWith(kCp932File);
    // é and the wave dash U+301C have no code of their own in code page 932.
    for (const QString &value : {QStringLiteral("Café"), QStringLiteral("a\u301Cb")}) {
        ini->WriteString("S", "k", value);
        EXPECT_EQ(ini->encoding(), TIniEncoding::Utf8);
        // A second store reads the file afresh, so UTF-8 has to be recognised from the bytes and
        // not from what the first store remembers.
        auto again = open();
        EXPECT_EQ(again->encoding(), TIniEncoding::Utf8);
        EXPECT_EQ(again->ReadString("S", "k", ""), value);
        // This value was loaded from code page 932 bytes and never set here; it still has to be
        // converted along with the rest of the file.
        EXPECT_EQ(again->ReadString(QStringLiteral("設定"), "Path", ""), QStringLiteral("/home/u/デスクトップ/ソ表"));
    }
}

TEST_F(IniTest, NewFilesAreUtf8WithoutMark)
{
    auto ini = open();
    ini->WriteString(QStringLiteral("設定"), "Name", QStringLiteral("日本語"));
    EXPECT_EQ(test::readFile(path()),
              QByteArray("[\xE8\xA8\xAD\xE5\xAE\x9A]\r\nName=\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\r\n\r\n"));
}

// -------------------------------------------------------- byte for byte -----

QByteArray randomBytes(QRandomGenerator &random, int size)
{
    // The bytes can start out uninitialized because the loop sets each of them.
    QByteArray bytes(size, Qt::Uninitialized);
    // bounded(256) excludes its limit, so the values run from 0 to 255 and can include zero bytes,
    // line ends and brackets.
    for (char &b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

// Loaded and saved with no change, any file comes back byte for byte:
// whatever its encoding, stray bytes, comments, line ends and blanks.
TEST_F(IniTest, AFileSavedUnchangedComesBackByteForByte)
{
    struct Case
    {
        // Owns its text, since the names of the random cases are put together at run time.
        QByteArray name;
        QByteArray bytes;
        // Unset for random bytes: they may look like one encoding or another, and only their
        // survival is checked.
        std::optional<TIniEncoding> encoding;
    };
    // Some rows need care when edited. The lone surrogate is 00 D8, followed by 41 00 for "A"; the
    // length 4 is given because a plain literal would end at its first zero byte. The odd UTF-16BE
    // file ends in half a code unit. The line end row has text before any section, [S] twice and
    // no final line end. The last code page 932 row stops at the lead byte 83 with no second byte.
    std::vector<Case> cases = {
        {"utf-8 bom", "\xEF\xBB\xBF; note\n[\xE8\xA8\xAD\xE5\xAE\x9A]\nName=\xE6\x97\xA5\n", TIniEncoding::Utf8Bom},
        {"utf-8 bom with stray bytes", "\xEF\xBB\xBF[S]\nk=\x9E\x80\n", TIniEncoding::Utf8Bom},
        {"utf-16le with a lone surrogate",
         "\xFF\xFE" + utf16Bytes(QStringLiteral("[S]\r\nk="), QStringConverter::Utf16LE)
             + QByteArray("\x00\xD8\x41\x00", 4),
         TIniEncoding::Utf16LE},
        {"utf-16be of odd length",
         "\xFE\xFF" + utf16Bytes(QStringLiteral("[S]\nk=v\n"), QStringConverter::Utf16BE) + "A", TIniEncoding::Utf16BE},
        {"utf-8", "[\xE8\xA8\xAD\xE5\xAE\x9A]\nName=\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\n\n; comment\n",
         TIniEncoding::Utf8},
        {"utf-8 with stray bytes",
         "[Favorite]\r\nList.0=\xE5\x86\x99\xE7\x9C\x9F,/home/u/\x9E\x80\xE5\x86\x99\xE7\x9C\x9F/\r\n",
         TIniEncoding::Utf8},
        {"line ends of every kind and blanks", "orphan\r[S]\ra=1\nb=2\r\n  c = 3  \n\n\n[S]\nd=4", TIniEncoding::Utf8},
        {"cp932", kCp932File, TIniEncoding::ShiftJis},
        {"cp932 with undecodable bytes",
         "[\x90\xdd\x92\xe8]\r\nName=\x93\xfa\x96\x7b\x8c\xea\x80\xA0\xFD\r\nOdd=\x85\x40\x83", TIniEncoding::ShiftJis},
        {"empty", "", TIniEncoding::Utf8},
    };
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator random(20260101);
    // The small and odd sizes cover files shorter than a mark and files that do not divide into
    // 16-bit units.
    for (int size : {1, 2, 3, 17, 64, 256, 1000, 4096})
        cases.push_back({"random bytes, " + QByteArray::number(size), randomBytes(random, size), std::nullopt});

    for (const Case &c : cases) {
        auto ini = openWith(c.bytes);
        if (c.encoding) {
            EXPECT_EQ(ini->encoding(), *c.encoding) << c.name.constData();
        }
        ini->UpdateFile();
        EXPECT_EQ(test::readFile(path()), c.bytes) << c.name.constData();
        // Values written again as they were change nothing either.
        QStringList sections;
        // Each value makes the trip from bytes to QString and back through WriteString. A stray
        // byte lost in reading would show up here as a changed value.
        ini->ReadSections(sections);
        for (const QString &section : sections) {
            QStringList keys;
            ini->ReadSection(section, keys);
            for (const QString &key : keys)
                ini->WriteString(section, key, ini->ReadString(section, key, QString()));
        }
        // An equal value must not tidy its line either: "  c = 3  " keeps its blanks.
        EXPECT_EQ(test::readFile(path()), c.bytes) << c.name.constData();
    }
}

// Bytes that are not text in the file's encoding stay as they were when
// another value changes.
TEST_F(IniTest, StrayBytesSurviveAChange)
{
    struct Case
    {
        const char *name;
        QByteArray bytes; // as the store writes them: the change only appends
        TIniEncoding encoding;
        const char *section;
        QString value;
    };
    // A byte that is no text is read as the lone surrogate U+DC00 plus the byte: 9E becomes U+DC9E
    // and FF becomes U+DCFF. Valid UTF-8 never decodes to such a code unit, so it can stand for
    // the byte and be turned back into it on writing.
    const Case cases[] = {
        {"utf-8", "[S]\r\nPath=/home/u/\xE5\x86\x99\x9E\x80/\r\n\r\n", TIniEncoding::Utf8, "S",
         QStringLiteral("/home/u/写") + QChar(0xDC9E) + QChar(0xDC80) + u'/'},
        {"cp932", "[S]\r\nName=\x93\xfa\x96\x7b\x80\xFD\r\n\r\n", TIniEncoding::ShiftJis, "S",
         QStringLiteral("日本") + QChar(0xDC80) + QChar(0xDCFD)},
        {"utf-8 bom", "\xEF\xBB\xBF[S]\r\nk=\xFF\r\n\r\n", TIniEncoding::Utf8Bom, "S", QString(QChar(0xDCFF))},
    };
    for (const Case &c : cases) {
        auto ini = openWith(c.bytes);
        EXPECT_EQ(ini->encoding(), c.encoding) << c.name;
        QStringList keys;
        ini->ReadSection(QString::fromLatin1(c.section), keys);
        // ASSERT leaves the test at once, which keeps keys[0] below from reading an empty list.
        ASSERT_EQ(keys.size(), 1) << c.name;
        EXPECT_EQ(ini->ReadString(QString::fromLatin1(c.section), keys[0], QString()), c.value) << c.name;
        ini->WriteString(QString::fromLatin1(c.section), "New", "x");
        // The stray byte's line must be untouched; the new key goes in before the closing blank
        // line, which chopped(2) removes and the literal puts back.
        EXPECT_EQ(test::readFile(path()), c.bytes.chopped(2) + "New=x\r\n\r\n") << c.name;
        EXPECT_EQ(ini->encoding(), c.encoding) << c.name;
    }
}

// In code page 932 a stray lead byte takes the next byte as its second one:
// one at the end of a section name, right before "]", is kept apart from it.
TEST_F(IniTest, AStrayLeadByteDoesNotSwallowTheBracket)
{
    // 07 cannot be a second byte in code page 932, so 99 is read as a stray byte here. The control
    // characters around it are not part of the section name the store reports.
    auto ini = openWith("[\x1b\x99\x07]\r\nk=\x93\xfa\x96\x7b\r\n");
    ASSERT_EQ(ini->encoding(), TIniEncoding::ShiftJis);
    const QString section(QChar(0xDC99));
    EXPECT_EQ(ini->ReadString(section, "k", QString()), QStringLiteral("日本"));
    ini->WriteString(section, "n", "1");
    // With 1B and 07 gone, 99 would stand right before "]", which is 5D and a valid second byte,
    // so the header would lose its end. The space cannot be a second byte and keeps them apart.
    EXPECT_EQ(test::readFile(path()), QByteArray("[\x99 ]\r\nk=\x93\xfa\x96\x7b\r\nn=1\r\n\r\n"));
    auto again = open();
    QStringList sections;
    again->ReadSections(sections);
    // The space on disk must not become part of the name when the file is read again.
    EXPECT_EQ(sections, QStringList{section});
    EXPECT_EQ(again->ReadString(section, "n", QString()), QStringLiteral("1"));
}

// No byte-order mark: UTF-8 unless the bytes say code page 932 clearly.
TEST_F(IniTest, TheEncodingIsWhatTheBytesAre)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        TIniEncoding encoding;
        QString value; // of [S] k
    };
    // The rows differ in how well the bytes fit each encoding. E8 AA 9E E9 is one full UTF-8
    // character and one stray byte, so it stays UTF-8. 90 DD 92 E8 contains the valid UTF-8 pair
    // DD 92, but leaves 90 and E8 over, while all four bytes form two code page 932 characters. B1
    // B2 B3 are only continuation bytes in UTF-8, but single kana in code page 932.
    const Case cases[] = {
        {"valid utf-8", "[S]\nk=\xE6\x97\xA5\xE6\x9C\xAC\n", TIniEncoding::Utf8, QStringLiteral("日本")},
        {"utf-8 with a few stray bytes", "[S]\nk=\xE6\x97\xA5\xE6\x9C\xAC\x9E\x80\n", TIniEncoding::Utf8,
         QStringLiteral("日本") + QChar(0xDC9E) + QChar(0xDC80)},
        {"one utf-8 character and one stray byte", "[S]\nk=\xE8\xAA\x9E\xE9\n", TIniEncoding::Utf8,
         QStringLiteral("語") + QChar(0xDCE9)},
        {"stray bytes alone", "[S]\nk=\x80\x80\n", TIniEncoding::Utf8, QString(2, QChar(0xDC80))},
        {"cp932", "[S]\nk=\x93\xfa\x96\x7b\x8c\xea\n", TIniEncoding::ShiftJis, QStringLiteral("日本語")},
        {"cp932 holding a utf-8 sequence", "[S]\nk=\x90\xdd\x92\xe8\n", TIniEncoding::ShiftJis, QStringLiteral("設定")},
        {"cp932 with a stray byte", "[S]\nk=\x93\xfa\x96\x7b\x8c\xea\x80\n", TIniEncoding::ShiftJis,
         QStringLiteral("日本語") + QChar(0xDC80)},
        {"cp932 half-width kana", "[S]\nk=\xB1\xB2\xB3\n", TIniEncoding::ShiftJis, QStringLiteral("ｱｲｳ")},
        {"ascii", "[S]\nk=v\n", TIniEncoding::Utf8, QStringLiteral("v")},
    };
    for (const Case &c : cases) {
        // Loaded straight from memory: no file name is set, so the bytes are all the store has to
        // go by.
        IniStore ini;
        ini.loadBytes(c.bytes);
        EXPECT_EQ(ini.encoding(), c.encoding) << c.name;
        EXPECT_EQ(ini.ReadString("S", "k", QString()), c.value) << c.name;
    }
}

// A path that is not UTF-8 (as the listing carries it) comes back byte for
// byte in every encoding; a UTF-8 path is written as it is.
TEST_F(IniTest, PathsThatAreNotUtf8SurviveEveryEncoding)
{
    // E9, 9E, 80 and FF are not valid UTF-8 here. The "%" is in the path because the form on disk
    // uses that sign itself and has to escape it.
    const QByteArray rawPath = "/home/u/caf\xE9 100%/\x9E\x80\xFF/";
    const QString carried = platform::decodeFileName(rawPath);
    ASSERT_NE(carried.toUtf8(), rawPath); // plain text would lose it
    const QString utf8Path = QStringLiteral("/home/u/写真/");
    struct Case
    {
        const char *name;
        QByteArray seed;
        TIniEncoding encoding;
        QByteArray utf8Line; // how the UTF-8 path's entry lies on disk
    };
    // A seed that is only a mark fixes the encoding of an otherwise empty file; the empty seed
    // means no file at all.
    const Case cases[] = {
        {"new file", {}, TIniEncoding::Utf8, "List.1=\xE5\x86\x99\xE7\x9C\x9F,/home/u/\xE5\x86\x99\xE7\x9C\x9F/\r\n"},
        {"utf-8 bom", "\xEF\xBB\xBF", TIniEncoding::Utf8Bom,
         "List.1=\xE5\x86\x99\xE7\x9C\x9F,/home/u/\xE5\x86\x99\xE7\x9C\x9F/\r\n"},
        {"utf-16le", "\xFF\xFE", TIniEncoding::Utf16LE,
         utf16Bytes(QStringLiteral("List.1=写真,/home/u/写真/\r\n"), QStringConverter::Utf16LE)},
        {"utf-16be", "\xFE\xFF", TIniEncoding::Utf16BE,
         utf16Bytes(QStringLiteral("List.1=写真,/home/u/写真/\r\n"), QStringConverter::Utf16BE)},
        {"cp932", kCp932File, TIniEncoding::ShiftJis, "List.1=\x8e\xca\x90\x5e,/home/u/\x8e\xca\x90\x5e/\r\n"},
    };
    for (const Case &c : cases) {
        QFile::remove(path());
        if (!c.seed.isEmpty())
            test::writeFile(path(), c.seed);
        {
            // The block ends the first store's life before the file is read back.
            auto ini = open();
            ini->setAutoUpdate(false);
            ini->WriteList("Favorite", "List",
                           {QStringLiteral("Photos,") + carried, QStringLiteral("写真,") + utf8Path});
            ini->WriteString("Launch", "List.0", carried);
            // Ordinary text that happens to have the form used for raw bytes. It must come back as
            // typed, and not as "A", which is what %41 would decode to.
            ini->WriteString("S", "Look-alike", QStringLiteral("@Bytes(%41)"));
            ini->UpdateFile();
            EXPECT_EQ(ini->encoding(), c.encoding) << c.name;
        }
        const QByteArray onDisk = test::readFile(path());
        // The UTF-8 path has to lie there as plain text in the file's own encoding, not in the
        // @Bytes form. It is the second entry, hence List.1: the list counts from 0.
        EXPECT_TRUE(onDisk.contains(c.utf8Line)) << c.name;
        auto again = open();
        QStringList list;
        again->ReadList("Favorite", "List", list);
        ASSERT_EQ(list.size(), 2) << c.name;
        EXPECT_EQ(list[0], QStringLiteral("Photos,") + carried) << c.name;
        // mid(7) skips "Photos," and leaves the carried path, which must encode to the original
        // bytes.
        EXPECT_EQ(platform::encodeFileName(list[0].mid(7)), rawPath) << c.name;
        EXPECT_EQ(list[1], QStringLiteral("写真,") + utf8Path) << c.name;
        EXPECT_EQ(platform::encodeFileName(again->ReadString("Launch", "List.0", QString())), rawPath) << c.name;
        EXPECT_EQ(again->ReadString("S", "Look-alike", QString()), QStringLiteral("@Bytes(%41)")) << c.name;
    }
    // The form on disk: the text as text, "%" and the bytes that are no
    // text as hexadecimal.
    QFile::remove(path());
    auto fresh = open();
    fresh->WriteString("Launch", "List.0", carried);
    EXPECT_EQ(test::readFile(path()),
              QByteArray("[Launch]\r\nList.0=@Bytes(/home/u/caf%E9 100%25/%9E%80%FF/)\r\n\r\n"));
}

// ---------------------------------------------------- independent reader ---

struct ReaderCase
{
    const char *name;
    QByteArray seed; // the file before the store writes; empty: none
    // Python's name for the codec. "utf-8-sig" and "utf-16" consume the mark; with plain "utf-8"
    // it would stay in front of the first line.
    const char *pyEncoding;
};

// Python's configparser reads what the store wrote, in each encoding.
TEST_F(IniTest, PythonConfigParserReadsTheFile)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    // The raw parser leaves "%" in values alone, and optionxform = str keeps the case of the keys,
    // which configparser would otherwise lower ("TOP" to "top"). json.dumps writes non-ASCII
    // characters as escapes, so the output does not depend on the locale.
    const QString script = QStringLiteral("import configparser, json, sys\n"
                                          "cp = configparser.RawConfigParser(strict=False)\n"
                                          "cp.optionxform = str\n"
                                          "with open(sys.argv[1], encoding=sys.argv[2]) as f:\n"
                                          "    cp.read_file(f)\n"
                                          "print(json.dumps({s: dict(cp.items(s)) for s in cp.sections()}))\n");

    const ReaderCase cases[] = {
        {"new", {}, "utf-8"},
        {"utf-8 bom", "\xEF\xBB\xBF", "utf-8-sig"},
        {"utf-16le", "\xFF\xFE", "utf-16"},
        {"utf-16be", "\xFE\xFF", "utf-16"},
        {"cp932", "[\x90\xdd\x92\xe8]\r\nName=\x93\xfa\x96\x7b\x8c\xea\r\n", "cp932"},
    };
    for (const ReaderCase &c : cases) {
        const QString file = path(QString::fromLatin1(c.name) + QStringLiteral(".ini"));
        QFile::remove(file);
        if (!c.seed.isEmpty())
            test::writeFile(file, c.seed);
        IniStore ini;
        ini.setFileName(file);
        ini.WriteString("Style", "Name", "Glow");
        ini.WriteInteger("ZelkFORM", "TOP", -100);
        ini.WriteBool("Tree", "Double", true);
        // configparser takes both "=" and ":" as separators. Only the first one on the line may
        // split it, so "List.1=a=b: c,/srv/x y/" has to keep the rest in the value.
        ini.WriteList("Favorite", "List",
                      {QStringLiteral("デスクトップ,/home/u/デスクトップ/"), QStringLiteral("a=b: c,/srv/x y/")});
        // The four keys a font of 10 points in black is kept under (WriteFont).
        ini.WriteString("ListView", "Font.Name", QStringLiteral("Noto Sans CJK JP"));
        ini.WriteInteger("ListView", "Font.Size", 10);
        ini.WriteInteger("ListView", "Font.Style", 0);
        ini.WriteHex("ListView", "Font.Color", 0);
        ini.WriteHex("ListView", "Mask", 255);
        ini.WriteString(QStringLiteral("設定"), QStringLiteral("名前"), QStringLiteral("ソ表"));

        QProcess process;
        process.start(python, {QStringLiteral("-c"), script, file, QString::fromLatin1(c.pyEncoding)});
        ASSERT_TRUE(process.waitForFinished(30000)) << c.name;
        // Python exits with a nonzero code on an uncaught exception, such as bytes it cannot
        // decode, and the message then carries its traceback.
        ASSERT_EQ(process.exitCode(), 0) << c.name << process.readAllStandardError().toStdString();
        const QJsonObject read = QJsonDocument::fromJson(process.readAllStandardOutput()).object();

        // Every key=value the store holds is what configparser found.
        QStringList sections;
        ini.ReadSections(sections);
        // Equal counts here and for the keys below, together with the lookup of each name, rule
        // out extra entries on either side.
        EXPECT_EQ(QStringList(read.keys()).size(), sections.size()) << c.name;
        for (const QString &section : sections) {
            QStringList keys;
            ini.ReadSection(section, keys);
            const QJsonObject values = read.value(section).toObject();
            EXPECT_EQ(values.size(), keys.size()) << c.name << " " << section.toStdString();
            for (const QString &key : keys) {
                EXPECT_EQ(values.value(key).toString(), ini.ReadString(section, key, QStringLiteral("<none>")))
                    << c.name << " [" << section.toStdString() << "] " << key.toStdString();
            }
        }
        // Compared with fixed text as well, so that an error shared by the store's writing and
        // reading cannot hide.
        EXPECT_EQ(read.value(QStringLiteral("Favorite")).toObject().value(QStringLiteral("List.1")).toString(),
                  QStringLiteral("a=b: c,/srv/x y/"))
            << c.name;
        EXPECT_EQ(read.value(QStringLiteral("設定")).toObject().value(QStringLiteral("名前")).toString(),
                  QStringLiteral("ソ表"))
            << c.name;
    }
}

} // namespace
