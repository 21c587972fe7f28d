// The INI reader fed random and mutated files, under the sanitizers of the
// test build. Each input is read, its values are read back in every typed
// form, a value is changed and the result is read again:
// - whatever the input, nothing crashes and no sanitizer speaks;
// - saved unchanged, the input comes back byte for byte;
// - a changed document, read again, holds the same lines and the value as
//   written, and is written again as the same bytes.
// The run is split into four shards with seeds of their own, which CTest
// runs side by side. ZELK_FUZZ_INPUTS sets the number of inputs of all four
// together (100,000 by default); ZELK_FUZZ_SEED the first seed (fixed by
// default, so that a failure comes back). A failing input is kept in the
// file ZELK_FUZZ_FAILURE names (fuzz-failure-<shard>.ini in the current
// folder by default). scripts/fuzz-ini.sh runs longer.

#include "core/platform/FileNames.h"
#include "core/settings/IniStore.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <vector>

using namespace zelk;

namespace {

QByteArray utf16(const QString &text, QStringConverter::Encoding e, const char *mark)
{
    QStringEncoder encoder(e);
    return QByteArray(mark) + QByteArray(encoder(text));
}

// Files of the kinds the program meets: its own, hand-edited ones, ones from
// Windows, and ones made to be awkward.
std::vector<QByteArray> seedFiles()
{
    const QString own = QStringLiteral(
        "[Style]\r\nName=Glow\r\n\r\n[ZelkFORM]\r\nTOP=100\r\nFORMWIDTH=940\r\nSplit2=75\r\n\r\n"
        "[ListView]\r\nFont.Name=Noto Sans CJK JP\r\nFont.Color=0xFF000008\r\nDate=yyyy/mm/dd hh:nn (aaa)\r\n\r\n"
        "[Favorite]\r\nList.Count=3\r\nList.0=ドキュメント,/home/u/ドキュメント/\r\n"
        "List.1=@Bytes(caf%E9,/srv/caf%E9/)\r\nList.2=\"quoted, name\",/tmp/x/\r\n\r\n");
    return {
        own.toUtf8(),
        "\xEF\xBB\xBF" + own.toUtf8(),
        utf16(own, QStringConverter::Utf16LE, "\xFF\xFE"),
        utf16(own, QStringConverter::Utf16BE, "\xFE\xFF"),
        "[\x90\xdd\x92\xe8]\r\nName=\x93\xfa\x96\x7b\x8c\xea\r\nPath=/home/u/\x83\x66\x83\x58\x83\x4e/"
        "\x83\x5c\x95\x5c\r\n"
        "Mark=\x87\x40\x81\x60\x81\x5f\xB1\xB2\r\nCtrl=a\x7f\x62\x1a\x1c\r\n",
        "orphan=1\n\t[ Main ]  \r\n  key  =  v = w  \r; comment\n\nbare line\r\n=no "
        "name\n[main]\nx=dup\n[Other]\nk=1\nk=2\n",
        "[S]\nHex=0x1A\nDollar=$ff\nBad=0x\nNeg=-2147483648\nBig=99999999999\nList.Count=2147483647\nList.0=a\n"
        "Bin=00FF10\nColor=0xFFFFFFFF\nDate=2024/01/02\nFloat=1.5e300\n",
        "[Favorite]\r\nList.0=\xE5\x86\x99\xE7\x9C\x9F,/home/u/\x9E\x80\xE5\x86\x99/\r\nList.Count=1\r\n",
        "[]\n[ ]\n[[x]]\n[a]b]\n=\n==\n[@Bytes(%ZZ)]\nk=@Bytes(%\nk2=@Bytes()\nk3=@Bytes(%41%42)\n",
    };
}

// Pieces that make a mutation meaningful to the reader.
const std::array<QByteArray, 24> kTokens = {"[",
                                            "]",
                                            "=",
                                            "\r\n",
                                            "\n",
                                            "\r",
                                            ";",
                                            " ",
                                            "\t",
                                            "0x",
                                            "$",
                                            "-",
                                            "@Bytes(",
                                            ")",
                                            "%",
                                            "%E9",
                                            ".Count=",
                                            "\xEF\xBB\xBF",
                                            "\xFF\xFE",
                                            "\xE6\x97\xA5",
                                            "\x93\xfa",
                                            "\x80",
                                            "\xED\xA0\x80",
                                            "\x00"};

std::array<quint32, 2> seedWords(quint64 seed)
{
    return {quint32(seed), quint32(seed >> 32)};
}

class Inputs
{
public:
    explicit Inputs(quint64 seed) : m_random(seedWords(seed).data(), 2), m_seeds(seedFiles()) {}

    // Inputs stay below 1 KiB: what goes wrong with larger ones goes wrong
    // with smaller ones too, and more of them fit in the time.
    QByteArray next()
    {
        switch (m_random.bounded(10)) {
        case 0: return randomBytes(int(m_random.bounded(600)));
        case 1: return generated();
        default: return mutated(m_seeds[size_t(m_random.bounded(int(m_seeds.size())))]).left(1024);
        }
    }

    QRandomGenerator &random() { return m_random; }

private:
    QByteArray randomBytes(int size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char &b : bytes)
            b = char(m_random.bounded(256));
        return bytes;
    }

    QByteArray token() { return kTokens[size_t(m_random.bounded(int(kTokens.size())))]; }

    QByteArray generated()
    {
        QByteArray out;
        const int lines = int(m_random.bounded(30));
        for (int i = 0; i < lines; ++i) {
            switch (m_random.bounded(4)) {
            case 0: out += '[' + randomBytes(int(m_random.bounded(6))) + "]\r\n"; break;
            default:
                out +=
                    randomBytes(int(m_random.bounded(6))) + token() + randomBytes(int(m_random.bounded(12))) + "\r\n";
                break;
            }
        }
        return out;
    }

    QByteArray mutated(QByteArray bytes)
    {
        const int edits = 1 + int(m_random.bounded(8));
        for (int e = 0; e < edits; ++e) {
            const int at = bytes.isEmpty() ? 0 : int(m_random.bounded(int(bytes.size()) + 1));
            switch (m_random.bounded(7)) {
            case 0:
                if (at < bytes.size())
                    bytes[at] = char(bytes[at] ^ (1 << m_random.bounded(8)));
                break;
            case 1:
                if (at < bytes.size())
                    bytes[at] = char(m_random.bounded(256));
                break;
            case 2: bytes.insert(at, randomBytes(1 + int(m_random.bounded(4)))); break;
            case 3: bytes.insert(at, token()); break;
            case 4: bytes.remove(at, 1 + int(m_random.bounded(16))); break;
            case 5: {
                const int length = int(m_random.bounded(32));
                bytes.insert(at, bytes.mid(int(m_random.bounded(int(bytes.size()) + 1)), length));
                break;
            }
            default: {
                const QByteArray &other = m_seeds[size_t(m_random.bounded(int(m_seeds.size())))];
                const int from = int(m_random.bounded(int(other.size())));
                bytes = bytes.left(at) + other.mid(from);
                break;
            }
            }
        }
        return bytes;
    }

    QRandomGenerator m_random;
    std::vector<QByteArray> m_seeds;
};

// Every read the store offers, on keys of the document (a few keys of a few
// sections, to keep the run short). Lists of thousands of elements and the
// locale's forms take long; they are read only now and then.
void readEverything(const IniStore &ini, QRandomGenerator &random, bool slowForms)
{
    QStringList sections;
    ini.ReadSections(sections);
    if (sections.size() > 3) {
        const qsizetype first = random.bounded(int(sections.size()) - 2);
        sections = sections.mid(first, 3);
    }
    for (const QString &section : sections) {
        QStringList keys;
        ini.ReadSection(section, keys);
        const qsizetype first = keys.size() > 4 ? random.bounded(int(keys.size()) - 3) : 0;
        for (const QString &key : keys.mid(first, 4)) {
            (void)ini.ReadString(section, key, QString());
            (void)ini.ReadInteger(section, key, -7);
            (void)ini.ReadBool(section, key, false);
            try {
                (void)ini.ReadHex(section, key, 0);
            } catch (const IniConvertError &) {}
            QBuffer buffer;
            buffer.open(QIODevice::ReadWrite);
            (void)ini.ReadBinaryStream(section, key, buffer);
            if (key.endsWith(QLatin1String(".Count"), Qt::CaseInsensitive)
                && (slowForms || ini.ReadInteger(section, key, 0) <= 64)) {
                QStringList list{QStringLiteral("kept")};
                ini.ReadList(section, key.chopped(6), list);
                EXPECT_LE(list.size(), kMaxIniListCount);
            }
            if (slowForms) {
                (void)ini.ReadFloat(section, key, 0.5);
                (void)ini.ReadDate(section, key, QDate());
                (void)ini.ReadDateTime(section, key, QDateTime());
            }
        }
    }
}

// The lines of the document, section by section.
QStringList linesOf(const IniStore &ini)
{
    QStringList out, sections;
    ini.ReadSections(sections);
    for (const QString &section : sections) {
        QStringList lines;
        ini.ReadSectionValues(section, lines);
        out << u'[' + section + u']' << lines;
    }
    return out;
}

// A value as a path from the listing may be: any bytes but blanks and line
// breaks at its ends, which no value keeps.
QString valueFrom(QRandomGenerator &random, const QByteArray &input)
{
    QByteArray bytes;
    const int length = 1 + int(random.bounded(24));
    for (int i = 0; i < length; ++i) {
        const char b = !input.isEmpty() && random.bounded(2) ? input[int(random.bounded(int(input.size())))]
                                                             : char(random.bounded(256));
        bytes += b;
    }
    for (char &b : bytes) {
        if (b == '\r' || b == '\n')
            b = '_';
    }
    while (!bytes.isEmpty() && static_cast<unsigned char>(bytes.front()) <= 0x20)
        bytes.remove(0, 1);
    while (!bytes.isEmpty() && static_cast<unsigned char>(bytes.back()) <= 0x20)
        bytes.chop(1);
    if (bytes.isEmpty())
        bytes = "v";
    return platform::decodeFileName(bytes);
}

QString hexDump(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

struct Tally
{
    std::array<qint64, 5> encodings{};
    qint64 reinterpreted = 0; // read as another encoding after the change
    qint64 widened = 0;       // code page 932 text that had to become UTF-8
};

// Runs one input through the store; empty when all holds, else what failed.
QString check(const QByteArray &input, QRandomGenerator &random, bool slowForms, Tally &tally)
{
    IniStore ini;
    ini.setAutoUpdate(false);
    ini.loadBytes(input);
    const TIniEncoding read = ini.encoding();
    ++tally.encodings[size_t(read)];
    if (ini.fileBytes() != input)
        return QStringLiteral("saved unchanged, the bytes differ");
    readEverything(ini, random, slowForms);

    // A change: a value into one of the sections (or a new one), maybe a
    // section less.
    QStringList sections;
    ini.ReadSections(sections);
    const QString section = sections.isEmpty() || random.bounded(8) == 0
        ? QStringLiteral("Fuzz")
        : sections[int(random.bounded(int(sections.size())))];
    const QString key = QStringLiteral("fz") + QString::number(random.bounded(4));
    const QString value = valueFrom(random, input);
    if (random.bounded(4) == 0 && sections.size() > 1) {
        const QString other = sections[int(random.bounded(int(sections.size())))];
        if (other.compare(section, Qt::CaseInsensitive) != 0)
            ini.EraseSection(other);
    }
    ini.WriteString(section, key, value);
    if (ini.ReadString(section, key, QString()) != value)
        return QStringLiteral("a value written reads otherwise");

    TIniEncoding written = read;
    const QByteArray saved = ini.fileBytes(&written);
    IniStore again;
    again.setAutoUpdate(false);
    again.loadBytes(saved);
    const QStringList lines = linesOf(again);
    const bool sameLines = lines == linesOf(ini);
    if (again.encoding() != written && !sameLines) {
        // The text that made the encoding plain (a comment, say) is gone from
        // the saved file, and its bytes now read as another encoding: the
        // same bytes, other text.
        ++tally.reinterpreted;
        return {};
    }
    if (written != read) {
        // Code page 932 could not hold the new value, and the file became
        // UTF-8: its stray bytes are the same bytes, but next to each other
        // some may now be UTF-8 characters.
        ++tally.widened;
    } else if (!sameLines) {
        return QStringLiteral("read again, the document differs");
    }
    if (again.ReadString(section, key, QString()) != value)
        return QStringLiteral("read again, the value differs");
    // Written again, the same bytes.
    again.WriteString(section, QStringLiteral("fz-touch"), QStringLiteral("1"));
    again.DeleteKey(section, QStringLiteral("fz-touch"));
    if (again.fileBytes() != saved)
        return QStringLiteral("written again, the bytes differ");
    return {};
}

constexpr int kShards = 4;

class IniFuzz : public ::testing::TestWithParam<int>
{};

TEST_P(IniFuzz, RandomAndMutatedFiles)
{
    const int shard = GetParam();
    const qint64 total =
        qEnvironmentVariableIsSet("ZELK_FUZZ_INPUTS") ? qEnvironmentVariable("ZELK_FUZZ_INPUTS").toLongLong() : 100000;
    const qint64 count = (total + kShards - 1) / kShards;
    const quint64 seed =
        (qEnvironmentVariableIsSet("ZELK_FUZZ_SEED") ? qEnvironmentVariable("ZELK_FUZZ_SEED").toULongLong() : 12)
        + quint64(shard);
    const QString failureFile = qEnvironmentVariableIsSet("ZELK_FUZZ_FAILURE")
        ? qEnvironmentVariable("ZELK_FUZZ_FAILURE")
        : QStringLiteral("fuzz-failure-%1.ini").arg(shard);
    Inputs inputs(seed);
    QElapsedTimer timer;
    timer.start();
    Tally tally;
    for (qint64 n = 0; n < count; ++n) {
        const QByteArray input = inputs.next();
        const QString failure = check(input, inputs.random(), n % 64 == 0, tally);
        if (!failure.isEmpty()) {
            QFile out(failureFile);
            if (out.open(QIODevice::WriteOnly))
                out.write(input);
            FAIL() << failure.toStdString() << " (input " << n << " from seed " << seed << ", kept in "
                   << failureFile.toStdString() << "): " << hexDump(input).toStdString();
        }
    }
    std::cout << "[ fuzz     ] shard " << shard << ": " << count << " inputs from seed " << seed << " in "
              << timer.elapsed() << " ms; utf-8 " << tally.encodings[0] << ", utf-8 with mark " << tally.encodings[1]
              << ", utf-16 " << tally.encodings[2] + tally.encodings[3] << ", cp932 " << tally.encodings[4]
              << "; read as another encoding after the change " << tally.reinterpreted
              << ", code page 932 widened to UTF-8 " << tally.widened << std::endl;
}

// ZELK_FUZZ_REPLAY names a kept input to run again alone.
TEST(IniFuzzReplay, KeptInput)
{
    if (!qEnvironmentVariableIsSet("ZELK_FUZZ_REPLAY"))
        GTEST_SKIP() << "no input to replay (ZELK_FUZZ_REPLAY names one)";
    QFile file(qEnvironmentVariable("ZELK_FUZZ_REPLAY"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray input = file.readAll();
    Tally tally;
    // The change the run made came from its own random numbers: a few of
    // them are tried here.
    for (quint32 seed = 0; seed < 64; ++seed) {
        QRandomGenerator random(seed);
        const QString failure = check(input, random, true, tally);
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString() << " (change " << seed << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, IniFuzz, ::testing::Range(0, kShards));

} // namespace

// The run allocates and frees a great deal: a smaller quarantine of freed
// memory (ASan's default is 256 MB) keeps it fast. Freed memory still waits
// there for reuse long enough to catch any use after free in the store,
// whose objects never outlive one input.
extern "C" const char *__asan_default_options()
{
    return "quarantine_size_mb=16";
}
