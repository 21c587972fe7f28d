#include "ui/settings/ExIniFile.h"

#include "core/platform/FileNames.h"
#include "core/platform/SettingsLocation.h"
#include "support/ui/Fixtures.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPalette>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QWidget>

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QRandomGenerator>

#include <climits>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelk;
using zelk::test::FixtureDir;

namespace {

QStringList entriesOf(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Root and other privileged users write wherever they like: permission
// fixtures then prove nothing.
bool permissionsHold(const QString &readOnlyDir)
{
    QFile probe(readOnlyDir + QStringLiteral("probe"));
    if (probe.open(QIODevice::WriteOnly)) {
        probe.close();
        probe.remove();
        return false;
    }
    return true;
}

enum class Rerun { Passed, Failed, Unavailable };

// For a privileged user the current test runs once more in a child process
// as the user "nobody" (through setpriv), where permissions hold. Unavailable
// when that child cannot be started or cannot reach the test program or the
// temporary folder.
Rerun rerunUnprivileged(QString *output)
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    const QString test = QStandardPaths::findExecutable(QStringLiteral("test"));
    if (setpriv.isEmpty() || test.isEmpty() || qEnvironmentVariableIsSet("ZELK_TEST_UNPRIVILEGED"))
        return Rerun::Unavailable;
    const QStringList asNobody{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                               QStringLiteral("--clear-groups")};
    const QString program = QCoreApplication::applicationFilePath();
    QProcess check;
    check.start(setpriv, asNobody + QStringList{test, QStringLiteral("-w"), QDir::tempPath(), QStringLiteral("-a"),
                                                QStringLiteral("-x"), program});
    if (!check.waitForFinished(30000) || check.exitStatus() != QProcess::NormalExit || check.exitCode() != 0)
        return Rerun::Unavailable;

    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QStringLiteral("--gtest_filter=%1.%2")
                               .arg(QString::fromUtf8(info->test_suite_name()), QString::fromUtf8(info->name()));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZELK_TEST_UNPRIVILEGED"), QStringLiteral("1"));
    env.insert(QStringLiteral("HOME"), QDir::tempPath());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setWorkingDirectory(QDir::tempPath());
    child.start(setpriv, asNobody + QStringList{program, filter});
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        return Rerun::Unavailable;
    }
    *output = QString::fromLocal8Bit(child.readAll());
    if (output->contains(QLatin1String("[  PASSED  ] 1 test.")))
        return Rerun::Passed;
    if (output->contains(QLatin1String("[  FAILED  ]")))
        return Rerun::Failed;
    return Rerun::Unavailable;
}

// Ends the current test: passed or failed as the unprivileged rerun went, or
// skipped when there is none.
#define RERUN_UNPRIVILEGED_OR_SKIP(why)                                                                        \
    do {                                                                                                       \
        QString rerunOutput;                                                                                   \
        const Rerun rerun = rerunUnprivileged(&rerunOutput);                                                   \
        if (rerun == Rerun::Passed)                                                                            \
            return;                                                                                            \
        if (rerun == Rerun::Failed)                                                                            \
            FAIL() << "as the user nobody:\n" << rerunOutput.toStdString();                                    \
        GTEST_SKIP() << why;                                                                                   \
    } while (false)

class IniTest : public ::testing::Test
{
protected:
    QString path(const QString &name = QStringLiteral("Zelk.ini")) const { return dir.path() + name; }

    std::unique_ptr<TExIniFile> open(const QString &name = QStringLiteral("Zelk.ini")) const
    {
        auto ini = std::make_unique<TExIniFile>();
        ini->setFileName(path(name));
        return ini;
    }

    // A store over `bytes`, as read from a file.
    std::unique_ptr<TExIniFile> openWith(const QByteArray &bytes, const QString &name = QStringLiteral("Zelk.ini"))
    {
        test::writeFile(path(name), bytes);
        return open(name);
    }

    // A store in memory only: nothing written.
    static std::unique_ptr<TExIniFile> memory()
    {
        auto ini = std::make_unique<TExIniFile>();
        ini->setAutoUpdate(false);
        return ini;
    }

    FixtureDir dir;
};

// ------------------------------------------------------------ defaults ------

TEST_F(IniTest, StartsAsTheWindowPlacesIt)
{
    TExIniFile ini;
    EXPECT_EQ(ini.BaseDir(), TBaseDir::bdApplication);
    EXPECT_EQ(ini.Fence(), TFence::fcNone);
    EXPECT_FALSE(ini.CaseSensitive());
    EXPECT_TRUE(ini.AutoUpdate());
    EXPECT_EQ(ini.FileName(), QString());
    // No name yet: the path is the program's folder, and nothing was read.
    EXPECT_EQ(ini.filePath(), QCoreApplication::applicationDirPath() + u'/');
    QStringList sections{QStringLiteral("stale")};
    ini.ReadSections(sections);
    EXPECT_TRUE(sections.isEmpty());
}

TEST_F(IniTest, MissingFileGivesDefaultsAndTheFirstWriteCreatesIt)
{
    auto ini = open();
    EXPECT_EQ(ini->ReadString("Style", "Name", "Glow"), "Glow");
    EXPECT_EQ(ini->ReadInteger("ZelkFORM", "TOP", 100), 100);
    EXPECT_TRUE(ini->ReadBool("Tree", "Double", true));
    QStringList list;
    ini->ReadList("Favorite", "List", list);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_FALSE(QFile::exists(path()));

    ini->WriteInteger("Sort", "Kind", 1);
    EXPECT_EQ(test::readFile(path()), QByteArray("[Sort]\r\nKind=1\r\n\r\n"));
    EXPECT_EQ(ini->encoding(), TIniEncoding::Utf8);
}

// -------------------------------------------------------------- format ------

TEST_F(IniTest, WritesSectionsInOrderWithCrLfAndABlankLineAfterEach)
{
    auto ini = open();
    ini->WriteString("Style", "Name", "Glow");
    ini->WriteInteger("ZelkFORM", "TOP", -5);
    ini->WriteInteger("ZelkFORM", "LEFT", 7);
    ini->WriteString("Style", "Extra", "x");   // new key: end of its section
    ini->WriteInteger("ZelkFORM", "TOP", 12);  // changed key: keeps its place
    EXPECT_EQ(test::readFile(path()),
              QByteArray("[Style]\r\nName=Glow\r\nExtra=x\r\n\r\n"
                         "[ZelkFORM]\r\nTOP=12\r\nLEFT=7\r\n\r\n"));
}

TEST_F(IniTest, ReadingRulesOfTheFile)
{
    auto ini = openWith("orphan=before any header\n"
                        "\t[ Main ]  \r\n"
                        "  key  =  value with = inside  \r"
                        "; a comment\n"
                        "\n"
                        "a bare line\r\n"
                        "empty=\n"
                        "=no name\n"
                        "[Other]\n"
                        "k=v\n");
    QStringList lines;
    ini->ReadSections(lines);
    EXPECT_EQ(lines, QStringList({"Main", "Other"}));
    ini->ReadSectionValues("Main", lines);
    EXPECT_EQ(lines, QStringList({"key=value with = inside", "a bare line", "empty=", "=no name"}));
    ini->ReadSection("Main", lines);
    EXPECT_EQ(lines, QStringList({"key", "empty", ""}));
    EXPECT_EQ(ini->ReadString("Main", "key", "d"), "value with = inside");
    EXPECT_EQ(ini->ReadString("Main", "empty", "d"), "");
    EXPECT_EQ(ini->ReadString("Main", "a bare line", "d"), "d");
    EXPECT_FALSE(ini->ValueExists("Main", "a bare line"));

    // Saved unchanged, the file stays as it was, byte for byte.
    const QByteArray before = test::readFile(path());
    ini->UpdateFile();
    EXPECT_EQ(test::readFile(path()), before);

    // Written back after a change: comments, blanks and the orphan are gone,
    // the bare line stays.
    ini->WriteString("Other", "k", "w");
    EXPECT_EQ(test::readFile(path()), QByteArray("[Main]\r\nkey=value with = inside\r\na bare line\r\nempty=\r\n=no name\r\n\r\n"
                                            "[Other]\r\nk=w\r\n\r\n"));
}

TEST_F(IniTest, OnlyBlanksAndControlCharactersAreTrimmed)
{
    // The ideographic space is text, not a blank.
    auto ini = openWith("[S]\nk=\xE3\x80\x80x\xE3\x80\x80\x01\n");
    EXPECT_EQ(ini->ReadString("S", "k", ""), QStringLiteral("\u3000x\u3000"));
}

TEST_F(IniTest, ARepeatedSectionIsIgnoredAndDroppedOnSave)
{
    auto ini = openWith("[A]\nx=1\n[B]\ny=2\n[a]\nx=9\nz=3\n[C]\nw=4\n");
    EXPECT_EQ(ini->ReadInteger("A", "x", 0), 1);
    EXPECT_FALSE(ini->ValueExists("A", "z"));
    EXPECT_EQ(ini->ReadInteger("C", "w", 0), 4);
    ini->WriteInteger("B", "y", 5);
    EXPECT_EQ(test::readFile(path()), QByteArray("[A]\r\nx=1\r\n\r\n[B]\r\ny=5\r\n\r\n[C]\r\nw=4\r\n\r\n"));
}

TEST_F(IniTest, NamesDifferingInCaseAddressOneEntryAndKeepTheirFirstForm)
{
    auto ini = openWith("[ListView]\nFileAttr=511\n");
    EXPECT_EQ(ini->ReadInteger("LISTVIEW", "fileattr", 0), 511);
    EXPECT_TRUE(ini->SectionExists("listview"));
    EXPECT_TRUE(ini->ValueExists("listVIEW", "FILEATTR"));
    ini->WriteInteger("listview", "FILEATTR", 505);
    ini->WriteInteger("LISTVIEW", "RowColor", 1);
    ini->WriteInteger("new", "A", 1);
    ini->WriteInteger("NEW", "a", 2);
    EXPECT_EQ(test::readFile(path()), QByteArray("[ListView]\r\nFileAttr=505\r\nRowColor=1\r\n\r\n[new]\r\nA=2\r\n\r\n"));
}

TEST_F(IniTest, ADuplicateKeyAnswersWithItsFirstAndKeepsTheSecond)
{
    auto ini = openWith("[S]\nk=first\nk=second\n");
    EXPECT_EQ(ini->ReadString("S", "k", ""), "first");
    ini->WriteString("S", "K", "changed");
    EXPECT_EQ(test::readFile(path()), QByteArray("[S]\r\nk=changed\r\nk=second\r\n\r\n"));
    // Deleting the first lets the second answer.
    ini->DeleteKey("S", "k");
    EXPECT_EQ(ini->ReadString("S", "k", ""), "second");
    EXPECT_EQ(test::readFile(path()), QByteArray("[S]\r\nk=second\r\n\r\n"));
}

TEST_F(IniTest, LineBreaksInsideValuesBecomeBlanksOnDisk)
{
    auto ini = open();
    ini->WriteString("S", "k", "two\nlines\r\n[Evil]");
    EXPECT_EQ(test::readFile(path()), QByteArray("[S]\r\nk=two lines  [Evil]\r\n\r\n"));
    QStringList sections;
    open()->ReadSections(sections);
    EXPECT_EQ(sections, QStringList({"S"}));
}

// ------------------------------------------------------------ integers ------

struct IntegerCase {
    const char *text;
    int expected;
};

TEST_F(IniTest, ReadIntegerForms)
{
    constexpr int D = 4242;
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

struct BoolCase {
    const char *text;
    bool ifDefaultFalse;
    bool ifDefaultTrue;
};

TEST_F(IniTest, ReadBoolForms)
{
    const BoolCase cases[] = {
        {"1", true, true},   {"0", false, false}, {"2", true, true},     {"-1", true, true},
        {"0x0", false, false}, {"$10", true, true}, {"yes", false, true}, {"true", false, true},
        {"", false, true},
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

struct HexCase {
    const char *text;
    bool throws;
    int expected;
};

TEST_F(IniTest, ReadHexDropsTwoCharactersAndTakesEightDigits)
{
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
        if (c.throws) {
            EXPECT_THROW(ini->ReadHex("S", "k", 7), IniConvertError) << c.text;
            EXPECT_THROW(ini->ReadColor("S", "k", Qt::red), IniConvertError) << c.text;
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
    ini->WriteColor("S", "d", QColor(0x12, 0x34, 0x56));
    QStringList lines;
    ini->ReadSectionValues("S", lines);
    EXPECT_EQ(lines, QStringList({"a=0x000000FF", "b=0xFFFFFFFF", "c=0xFF000008", "d=0x00563412"}));
    // A value that a user fenced is unwrapped by the component's fence.
    ini->WriteString("S", "e", "0x0000001A");
    EXPECT_EQ(ini->ReadHex("S", "e", 0), 26);
}

// -------------------------------------------------------------- colours -----

TEST_F(IniTest, ColoursKeepTheWindowsLayout)
{
    EXPECT_EQ(toTColor(QColor(0x12, 0x34, 0x56)), 0x00563412);
    EXPECT_EQ(toTColor(QColor(255, 255, 255, 10)), 0x00FFFFFF);
    EXPECT_EQ(toTColor(QColor()), 0x1FFFFFFF);
    EXPECT_EQ(fromTColor(0x00563412), QColor(0x12, 0x34, 0x56));
    EXPECT_FALSE(fromTColor(0x1FFFFFFF).isValid());
    EXPECT_FALSE(fromTColor(0x20000000).isValid());
    const QPalette palette = QGuiApplication::palette();
    EXPECT_EQ(fromTColor(int(0xFF000008u)), palette.color(QPalette::WindowText));
    EXPECT_EQ(fromTColor(int(0xFF000005u)), palette.color(QPalette::Base));
    EXPECT_EQ(fromTColor(int(0xFF00000Du)), palette.color(QPalette::Highlight));
}

TEST_F(IniTest, ReadColorOfAMissingKeyIsTheDefaultItself)
{
    auto ini = memory();
    const QColor translucent(1, 2, 3, 4);
    EXPECT_EQ(ini->ReadColor("S", "c", translucent), translucent);
    ini->WriteString("S", "c", "0x000000FF");
    EXPECT_EQ(ini->ReadColor("S", "c", translucent), QColor(255, 0, 0));
}

// --------------------------------------------------------------- fences -----

TEST_F(IniTest, DoubleQuoteFenceKeepsLeadingBlanks)
{
    {
        auto ini = open();
        ini->setFence(TFence::fcDoubleQuote);
        ini->WriteString("S", "k", "  two blanks");
        ini->WriteStr("S", "inner", "say \"hi\"");
    }
    EXPECT_EQ(test::readFile(path()), QByteArray("[S]\r\nk=\"  two blanks\"\r\ninner=\"say \"hi\"\"\r\n\r\n"));
    auto ini = open();
    ini->setFence(TFence::fcDoubleQuote);
    EXPECT_EQ(ini->ReadString("S", "k", ""), "  two blanks");
    EXPECT_EQ(ini->ReadStr("S", "inner", ""), "say \"hi\"");
    EXPECT_EQ(ini->ReadString("S", "missing", "dflt"), "dflt");
}

TEST_F(IniTest, WithoutFenceBlanksAreLostOnReload)
{
    open()->WriteString("S", "k", "  two blanks  ");
    EXPECT_EQ(open()->ReadString("S", "k", ""), "two blanks");
}

struct FenceCase {
    TFence fence;
    const char *stored;
    const char *read;
};

TEST_F(IniTest, FenceUnwrapsOnlyItsOwnQuotes)
{
    const FenceCase cases[] = {
        {TFence::fcDoubleQuote, "\"a\"", "a"},
        {TFence::fcDoubleQuote, "\"\"", ""},
        {TFence::fcDoubleQuote, "\"", "\""},
        {TFence::fcDoubleQuote, "'a'", "'a'"},
        {TFence::fcDoubleQuote, "\"a", "\"a"},
        {TFence::fcSingleQuote, "'a'", "a"},
        {TFence::fcSingleQuote, "\"a\"", "\"a\""},
        {TFence::fcNone, "\"a\"", "\"a\""},
        {TFence::fcNone, "'a'", "'a'"},
    };
    for (const FenceCase &c : cases) {
        auto ini = openWith(QByteArray("[S]\nk=") + c.stored + "\nList.Count=1\nList.0=" + c.stored + "\n");
        ini->setFence(c.fence);
        EXPECT_EQ(ini->ReadString("S", "k", ""), QString::fromUtf8(c.read)) << c.stored;
        QStringList list;
        ini->ReadList("S", "List", list);
        EXPECT_EQ(list, QStringList{QString::fromUtf8(c.read)}) << c.stored;
    }
}

TEST_F(IniTest, SingleQuoteFenceWrapsWrites)
{
    auto ini = memory();
    ini->setFence(TFence::fcSingleQuote);
    ini->WriteString("S", "k", " x ");
    ini->WriteList("S", "List", {" y "});
    ini->WriteFont("S", "Font", QFont(QStringLiteral("Some Font"), 9), Qt::black);
    QStringList lines;
    ini->ReadSectionValues("S", lines);
    EXPECT_EQ(lines.mid(0, 4), QStringList({"k=' x '", "List.Count=1", "List.0= y ", "Font.Name=Some Font"}));
    EXPECT_EQ(ini->ReadString("S", "k", ""), " x ");
}

// ---------------------------------------------------------------- lists -----

TEST_F(IniTest, AShorterListLeavesTheOldElementKeys)
{
    auto ini = open();
    ini->WriteList("Launch", "List", {"a", "b", "c", "d", "e"});
    ini->WriteList("Launch", "List", {"x", "y"});
    EXPECT_EQ(test::readFile(path()), QByteArray("[Launch]\r\nList.Count=2\r\nList.0=x\r\nList.1=y\r\n"
                                            "List.2=c\r\nList.3=d\r\nList.4=e\r\n\r\n"));
    QStringList list;
    open()->ReadList("Launch", "List", list);
    EXPECT_EQ(list, QStringList({"x", "y"}));
}

struct ListCase {
    const char *file;
    QStringList before;
    QStringList after;
};

TEST_F(IniTest, ReadListCountsAndDefaults)
{
    const ListCase cases[] = {
        // Three counted, one present: the rest empty, or their former values.
        {"[S]\nList.Count=3\nList.0=a\n", {}, {"a", "", ""}},
        {"[S]\nList.Count=3\nList.0=a\n", {"x", "y", "z", "w"}, {"a", "y", "z"}},
        // No count: the length stays, each element defaults to its old value.
        {"[S]\nList.1=Q\n", {"p", "q"}, {"p", "Q"}},
        {"[S]\n", {"p", "q"}, {"p", "q"}},
        {"", {}, {}},
        // A count of 0 or less empties the list, element keys or not.
        {"[S]\nList.Count=0\nList.0=a\n", {"p"}, {}},
        {"[S]\nList.Count=-2\n", {"p"}, {}},
        // A count that is not a number keeps the length.
        {"[S]\nList.Count=many\nList.0=a\n", {"p", "q"}, {"a", "q"}},
        {"[S]\nlist.count=1\nLIST.0=c\n", {}, {"c"}},
    };
    for (const ListCase &c : cases) {
        auto ini = openWith(c.file);
        QStringList list = c.before;
        ini->ReadList("S", "List", list);
        EXPECT_EQ(list, c.after) << c.file;
    }
}

TEST_F(IniTest, AnAbsurdCountIsBounded)
{
    auto ini = openWith("[S]\nList.Count=2147483647\nList.0=a\n");
    QStringList list;
    ini->ReadList("S", "List", list);
    EXPECT_EQ(list.size(), kMaxIniListCount);
    EXPECT_EQ(list.front(), "a");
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
    EXPECT_EQ(lines, QStringList({"Font.Name=DejaVu Sans", "Font.Size=11", "Font.Style=5", "Font.Color=0x00563412"}));
}

struct StyleCase {
    int bits;
    bool bold, italic, underline, strikeOut;
};

TEST_F(IniTest, FontStyleBits)
{
    const StyleCase cases[] = {
        {0, false, false, false, false}, {1, true, false, false, false}, {2, false, true, false, false},
        {4, false, false, true, false},  {8, false, false, false, true}, {15, true, true, true, true},
        {0x31, true, false, false, false},
    };
    for (const StyleCase &c : cases) {
        auto ini = memory();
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
        auto ini = openWith(QByteArray("[ListView]\nFont.Name=Changed\nFont.Size=30\nFont.Color=") + bad + "\n");
        QFont font(QStringLiteral("Kept"), 9);
        QColor color(1, 2, 3);
        EXPECT_THROW(ini->ReadFont("ListView", "Font", font, color), IniConvertError) << bad;
        EXPECT_EQ(font.family(), "Kept");
        EXPECT_EQ(font.pointSize(), 9);
        EXPECT_EQ(color, QColor(1, 2, 3));
    }
}

// ------------------------------------------------------------ encodings -----

struct EncodingCase {
    const char *name;
    QByteArray bytes;
    TIniEncoding encoding;
};

TEST_F(IniTest, EncodingsAreReadAndWrittenBackByteForByte)
{
    const QByteArray utf8 = "[\xE8\xA8\xAD\xE5\xAE\x9A]\r\nName=\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\r\n\r\n";
    const QString text = QString::fromUtf8(utf8);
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
        if (c.bytes != "[S]\r\nk=v\r\n\r\n") {
            EXPECT_EQ(ini->ReadString(QStringLiteral("設定"), "Name", ""), QStringLiteral("日本語")) << c.name;
        }
        ini->UpdateFile();
        EXPECT_EQ(test::readFile(path()), c.bytes) << c.name;
    }
}

TEST_F(IniTest, NewValuesGoInTheEncodingOfTheFile)
{
    auto ini = openWith("\xFF\xFE");
    EXPECT_EQ(ini->encoding(), TIniEncoding::Utf16LE);
    ini->WriteString("S", "k", QStringLiteral("é"));
    QStringEncoder utf16(QStringConverter::Utf16LE);
    EXPECT_EQ(test::readFile(path()), "\xFF\xFE" + QByteArray(utf16(QStringLiteral("[S]\r\nk=é\r\n\r\n"))));
}

// The kind of file Japanese Windows writes: code page 932 without a mark,
// with the characters that trip up other converters (the trail byte 0x5C in
// ソ and 表, the NEC circled digit, the full-width tilde and backslash, DEL).
const QByteArray kCp932File = "[\x90\xdd\x92\xe8]\r\n"
                              "Name=\x93\xfa\x96\x7b\x8c\xea\r\n"
                              "Path=/home/u/\x83\x66\x83\x58\x83\x4e\x83\x67\x83\x62\x83\x76/\x83\x5c\x95\x5c\r\n"
                              "Mark=\x87\x40\x81\x60\x81\x5f\r\n"
                              "Ctrl=a\x7f\x62\r\n"
                              "\r\n";

TEST_F(IniTest, Cp932FileIsReadAndWrittenBackByteIdentical)
{
    auto ini = openWith(kCp932File);
    EXPECT_EQ(ini->encoding(), TIniEncoding::ShiftJis);
    const QString section = QStringLiteral("設定");
    EXPECT_EQ(ini->ReadString(section, "Name", ""), QStringLiteral("日本語"));
    EXPECT_EQ(ini->ReadString(section, "Path", ""), QStringLiteral("/home/u/デスクトップ/ソ表"));
    EXPECT_EQ(ini->ReadString(section, "Mark", ""), QStringLiteral("①\uFF5E\uFF3C"));
    EXPECT_EQ(ini->ReadString(section, "Ctrl", ""), QStringLiteral("a\u007Fb"));

    ini->WriteString(section, "Name", QStringLiteral("日本語")); // same value: same file
    EXPECT_EQ(test::readFile(path()), kCp932File);

    ini->WriteString(section, "New", QStringLiteral("ファイル"));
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
        auto again = open();
        EXPECT_EQ(again->encoding(), TIniEncoding::Utf8);
        EXPECT_EQ(again->ReadString("S", "k", ""), value);
        EXPECT_EQ(again->ReadString(QStringLiteral("設定"), "Path", ""), QStringLiteral("/home/u/デスクトップ/ソ表"));
    }
}

TEST_F(IniTest, NewFilesAreUtf8WithoutMark)
{
    auto ini = open();
    ini->WriteString(QStringLiteral("設定"), "Name", QStringLiteral("日本語"));
    EXPECT_EQ(test::readFile(path()), QByteArray("[\xE8\xA8\xAD\xE5\xAE\x9A]\r\nName=\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\r\n\r\n"));
}

// --------------------------------------------------------------- saving -----

TEST_F(IniTest, AutoUpdateOffWritesOnlyOnUpdateFile)
{
    {
        auto ini = open();
        ini->setAutoUpdate(false);
        ini->WriteString("S", "k", "v");
        ini->WriteList("S", "L", {"a"});
        ini->EraseSection("Nothing");
        EXPECT_FALSE(QFile::exists(path()));
        ini->UpdateFile();
        EXPECT_EQ(test::readFile(path()), QByteArray("[S]\r\nk=v\r\nL.Count=1\r\nL.0=a\r\n\r\n"));
        ini->WriteString("S", "k", "unsaved");
    } // destroyed: nothing written
    EXPECT_EQ(test::readFile(path()), QByteArray("[S]\r\nk=v\r\nL.Count=1\r\nL.0=a\r\n\r\n"));
}

TEST_F(IniTest, ChangingTheNameDropsUnsavedChanges)
{
    test::writeFile(path("b.ini"), "[B]\nk=b\n");
    auto ini = open("a.ini");
    ini->setAutoUpdate(false);
    ini->WriteString("A", "k", "a");
    ini->setFileName(path("b.ini"));
    EXPECT_FALSE(ini->SectionExists("A"));
    EXPECT_EQ(ini->ReadString("B", "k", ""), "b");
    ini->setFileName(path("a.ini"));
    EXPECT_FALSE(ini->SectionExists("A"));
    EXPECT_FALSE(QFile::exists(path("a.ini")));
}

TEST_F(IniTest, EraseSectionAndDeleteKeySaveAtOnce)
{
    auto ini = openWith("[A]\nx=1\ny=2\n[B]\nz=3\n");
    ini->DeleteKey("a", "X");
    EXPECT_EQ(test::readFile(path()), QByteArray("[A]\r\ny=2\r\n\r\n[B]\r\nz=3\r\n\r\n"));
    ini->EraseSection("A");
    EXPECT_EQ(test::readFile(path()), QByteArray("[B]\r\nz=3\r\n\r\n"));
    ini->DeleteKey("B", "z");
    EXPECT_EQ(test::readFile(path()), QByteArray("[B]\r\n\r\n"));
    EXPECT_TRUE(ini->SectionExists("B"));
}

TEST_F(IniTest, SavingKeepsPermissionsAndSymbolicLinks)
{
    test::writeFile(path("real.ini"), "[S]\nk=1\n");
    QFile::setPermissions(path("real.ini"), QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(QFile::link(path("real.ini"), path("link.ini")));
    auto ini = open("link.ini");
    ini->WriteInteger("S", "k", 2);
    EXPECT_TRUE(QFileInfo(path("link.ini")).isSymLink());
    EXPECT_EQ(test::readFile(path("real.ini")), QByteArray("[S]\r\nk=2\r\n\r\n"));
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(path("real.ini")) & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | others),
              QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(IniTest, ASaveIntoAReadOnlyFolderFailsLoudlyAndLeavesTheFile)
{
    dir.dir("locked");
    const QString folder = dir.path() + QStringLiteral("locked/");
    const QString file = folder + QStringLiteral("Zelk.ini");
    test::writeFile(file, "[S]\nk=old\n");
    dir.chmod("locked", 0555);
    const bool enforced = permissionsHold(folder);
    if (!enforced) {
        dir.chmod("locked", 0755);
        RERUN_UNPRIVILEGED_OR_SKIP("this user writes into read-only folders");
    }
    TExIniFile ini;
    ini.setFileName(file);
    try {
        ini.WriteString("S", "k", "new");
        ADD_FAILURE() << "the save did not fail";
    } catch (const IniWriteError &e) {
        EXPECT_EQ(e.path(), file);
        EXPECT_NE(std::string(e.what()).find(file.toStdString()), std::string::npos) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("アクセスが拒否されました"))) << e.what();
    }
    EXPECT_EQ(ini.ReadString("S", "k", ""), "new"); // memory changed first
    EXPECT_THROW(ini.UpdateFile(), IniWriteError);
    EXPECT_EQ(test::readFile(file), QByteArray("[S]\nk=old\n"));
    EXPECT_EQ(entriesOf(folder), QStringList{"Zelk.ini"});
    dir.chmod("locked", 0755);
}

// Read-only is the owner's write bit, and it holds for root too.
TEST_F(IniTest, AReadOnlyFileIsNotWrittenByAnyone)
{
    for (const int mode : {0444, 0400, 0466}) {
        test::writeFile(path(), "[S]\nk=old\n");
        dir.chmod("Zelk.ini", mode);
        auto ini = open();
        try {
            ini->WriteString("S", "k", "new");
            ADD_FAILURE() << "the save did not fail, mode " << std::oct << mode;
        } catch (const IniWriteError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("ファイルは読み取り専用です"))) << e.what();
            EXPECT_TRUE(e.message().contains(path())) << e.what();
        }
        EXPECT_EQ(test::readFile(path()), QByteArray("[S]\nk=old\n"));
        EXPECT_EQ(entriesOf(dir.path()), QStringList{"Zelk.ini"});
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
        EXPECT_EQ(int(st.st_mode & 07777), mode);
        dir.chmod("Zelk.ini", 0644);
        QFile::remove(path());
    }
}

TEST_F(IniTest, AFailedSaveLeavesNeitherAHalfFileNorLeftovers)
{
    // A file size limit below the new text: writing the temporary file fails
    // part of the way through, whoever runs the test.
    test::writeFile(path(), "[S]\nk=old\n");
    auto ini = open();
    ini->setAutoUpdate(false);
    ini->WriteString("S", "Large", QString(2000, u'a'));
    ini->setAutoUpdate(true);
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const struct rlimit small{1024, old.rlim_max};
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    try {
        ini->WriteList("S", "List", {QStringLiteral("a"), QStringLiteral("b")});
        ADD_FAILURE() << "the save did not fail";
    } catch (const IniWriteError &e) {
        EXPECT_TRUE(e.message().contains(path())) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("ファイルが大きすぎます"))) << e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_EQ(test::readFile(path()), QByteArray("[S]\nk=old\n"));
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"Zelk.ini"});
    // The first write failed, so the elements were never written.
    EXPECT_EQ(ini->ReadInteger("S", "List.Count", -1), 2);
    EXPECT_FALSE(ini->ValueExists("S", "List.0"));
}

TEST_F(IniTest, ANameTooLongForATemporaryBesideItStillSaves)
{
    const QString name = QString(250, u'z');
    test::writeFile(path(name), "[S]\nk=old\n");
    auto ini = open(name);
    ini->WriteString("S", "k", "new");
    EXPECT_EQ(test::readFile(path(name)), QByteArray("[S]\r\nk=new\r\n\r\n"));
    EXPECT_EQ(entriesOf(dir.path()), QStringList{name});
}

TEST_F(IniTest, ASaveIntoAMissingFolderFails)
{
    auto ini = open(QStringLiteral("gone/Zelk.ini"));
    EXPECT_THROW(ini->WriteBool("S", "b", true), IniWriteError);
    EXPECT_TRUE(ini->ReadBool("S", "b", false));
}

TEST_F(IniTest, AFileThatCannotBeReadFailsWhenNamed)
{
    test::writeFile(path(), "[S]\nk=v\n");
    dir.chmod("Zelk.ini", 0);
    QFile probe(path());
    if (probe.open(QIODevice::ReadOnly)) {
        dir.chmod("Zelk.ini", 0644);
        RERUN_UNPRIVILEGED_OR_SKIP("this user reads unreadable files");
    }
    TExIniFile ini;
    EXPECT_THROW(ini.setFileName(path()), IniReadError);
    EXPECT_FALSE(ini.SectionExists("S"));
    dir.chmod("Zelk.ini", 0644);
}

// ------------------------------------------------------ links and owners ----

struct stat statOf(const QString &file)
{
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(file).constData(), &st), 0) << file.toStdString();
    return st;
}

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// A dotfiles setup: links of the user's own, to a file of the user's own,
// are written through, relative and absolute, one after the other.
TEST_F(IniTest, OwnLinksToOwnFilesAreWrittenThrough)
{
    dir.dir("dotfiles");
    dir.dir("real");
    test::writeFile(path("real/Zelk.ini"), "[S]\nk=1\n");
    dir.symlink("../real/Zelk.ini", "dotfiles/zelk.ini");
    dir.symlink(dir.nativePath() + "dotfiles/zelk.ini", "Zelk.ini");
    auto ini = open();
    EXPECT_EQ(ini->ReadInteger("S", "k", 0), 1);
    ini->WriteInteger("S", "k", 2);
    EXPECT_EQ(test::readFile(path("real/Zelk.ini")), QByteArray("[S]\r\nk=2\r\n\r\n"));
    EXPECT_TRUE(QFileInfo(path()).isSymLink());
    EXPECT_TRUE(QFileInfo(path("dotfiles/zelk.ini")).isSymLink());
    EXPECT_EQ(entriesOf(path("real")), QStringList{"Zelk.ini"});
    EXPECT_EQ(entriesOf(path("dotfiles")), QStringList{"zelk.ini"});
}

TEST_F(IniTest, ALinkThatLeadsNowhereIsNotFollowed)
{
    dir.dir("elsewhere");
    dir.symlink(dir.nativePath() + "elsewhere/Zelk.ini", "Zelk.ini");
    auto ini = open(); // nothing to read: a first start
    EXPECT_FALSE(ini->readFailed());
    try {
        ini->WriteString("S", "k", "v");
        ADD_FAILURE() << "the save did not fail";
    } catch (const IniWriteError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("シンボリックリンクの先にファイルがありません"))) << e.what();
    }
    EXPECT_TRUE(entriesOf(path("elsewhere")).isEmpty());
    EXPECT_TRUE(QFileInfo(path()).isSymLink());
}

// The attack: a link beside the program, put there by another user, that
// leads to a file of the user running the program (/etc/passwd for root).
// Neither that link nor a link of one's own to another user's file is ever
// written through.
TEST_F(IniTest, LinksOfOtherUsersAreNeverWrittenThrough)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files and links of another owner can only be made as root (chown); run as root to test";
    struct Case {
        const char *name;
        bool linkOfOther;
        bool fileOfOther;
    };
    const Case cases[] = {
        {"another user's link to this user's file", true, false},
        {"this user's link to another user's file", false, true},
        {"another user's link to another user's file", true, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QByteArray folder = "case" + QByteArray::number(n++);
        dir.dir(folder);
        const QString target = path(QString::fromLatin1(folder + "/passwd"));
        const QString link = path(QString::fromLatin1(folder + "/Zelk.ini"));
        test::writeFile(target, "root:x:0:0:root:/root:/bin/bash\n");
        dir.symlink(QFile::encodeName(target), folder + "/Zelk.ini");
        const QByteArray nativeLink = QFile::encodeName(link);
        if (c.fileOfOther) {
            ASSERT_EQ(::chown(QFile::encodeName(target).constData(), kNobody, kNoGroup), 0);
        }
        if (c.linkOfOther) {
            ASSERT_EQ(::lchown(nativeLink.constData(), kNobody, kNoGroup), 0);
        }
        const struct stat before = statOf(target);

        TExIniFile ini;
        ini.setFileName(link);
        try {
            ini.WriteString("S", "k", "v");
            ADD_FAILURE() << c.name << ": the save did not fail";
        } catch (const IniWriteError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("別のユーザー"))) << c.name << ": " << e.what();
        }
        EXPECT_EQ(test::readFile(target), QByteArray("root:x:0:0:root:/root:/bin/bash\n")) << c.name;
        const struct stat after = statOf(target);
        EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
        EXPECT_EQ(after.st_uid, before.st_uid) << c.name;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << c.name;
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), target) << c.name;
        EXPECT_EQ(entriesOf(path(QString::fromLatin1(folder))), (QStringList{"Zelk.ini", "passwd"})) << c.name;
    }
}

TEST_F(IniTest, TheReplaceKeepsModeOwnerAndGroup)
{
    test::writeFile(path(), "[S]\nk=0\n");
    // Root gives the file away to show that the owner stays; anyone else
    // can only show their own.
    const bool root = ::geteuid() == 0;
    const uid_t owner = root ? kNobody : ::geteuid();
    const gid_t group = root ? kNoGroup : ::getegid();
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(path()).constData(), owner, group), 0);
    }
    for (const int mode : {0640, 0600, 0664, 0604, 0660}) {
        dir.chmod("Zelk.ini", mode);
        const ino_t before = statOf(path()).st_ino;
        auto ini = open();
        ini->WriteInteger("S", "k", mode);
        const struct stat st = statOf(path());
        EXPECT_NE(st.st_ino, before) << "replaced, not rewritten in place";
        EXPECT_EQ(int(st.st_mode & 07777), mode);
        EXPECT_EQ(st.st_uid, owner);
        EXPECT_EQ(st.st_gid, group);
        EXPECT_EQ(test::readFile(path()), "[S]\r\nk=" + QByteArray::number(mode) + "\r\n\r\n");
    }
}

// A folder, a FIFO or a file too large to be settings where the file should
// be: the read says so without waiting, the document stays empty, and no
// save replaces what the program could not read.
TEST_F(IniTest, WhatCannotBeReadIsReportedAndNeverReplaced)
{
    struct Case {
        const char *name;
        std::function<void()> make;
        const char *readReason;
        const char *writeReason;
    };
    const Case cases[] = {
        {"folder", [&] { dir.dir("Zelk.ini"); }, "同じ名前のフォルダーがあります", "同じ名前のフォルダーがあります"},
        {"fifo",
         [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(path()).constData(), 0644), 0); },
         "通常のファイルではありません", "通常のファイルではありません"},
        {"too large", [&] { dir.file("Zelk.ini", platform::kMaxSettingsFileSize + 1); }, "ファイルが大きすぎます",
         "読み込めなかったファイルは上書きしません"},
    };
    for (const Case &c : cases) {
        c.make();
        const struct stat before = statOf(path());
        TExIniFile ini;
        try {
            ini.setFileName(path());
            ADD_FAILURE() << c.name << ": the read did not fail";
        } catch (const IniReadError &e) {
            EXPECT_TRUE(e.message().contains(path())) << c.name << ": " << e.what();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.readReason))) << c.name << ": " << e.what();
        }
        EXPECT_TRUE(ini.readFailed()) << c.name;
        QStringList sections;
        ini.ReadSections(sections);
        EXPECT_TRUE(sections.isEmpty()) << c.name;
        try {
            ini.WriteString("S", "k", "v");
            ADD_FAILURE() << c.name << ": the save did not fail";
        } catch (const IniWriteError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.writeReason))) << c.name << ": " << e.what();
        }
        const struct stat after = statOf(path());
        EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
        EXPECT_EQ(after.st_size, before.st_size) << c.name;
        EXPECT_EQ(entriesOf(dir.path()), QStringList{"Zelk.ini"}) << c.name;

        // Once the obstacle is gone, the save goes through.
        ASSERT_TRUE(QDir(path()).exists() ? QDir(path()).removeRecursively() : QFile::remove(path())) << c.name;
        ini.UpdateFile();
        EXPECT_FALSE(ini.readFailed()) << c.name;
        EXPECT_EQ(test::readFile(path()), QByteArray("[S]\r\nk=v\r\n\r\n")) << c.name;
        QFile::remove(path());
    }
}

// -------------------------------------------------------- byte for byte -----

QByteArray utf16Bytes(const QString &text, QStringConverter::Encoding e)
{
    QStringEncoder encoder(e);
    return encoder(text);
}

QByteArray randomBytes(QRandomGenerator &random, int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

// Loaded and saved with no change, any file comes back byte for byte:
// whatever its encoding, stray bytes, comments, line ends and blanks.
TEST_F(IniTest, AFileSavedUnchangedComesBackByteForByte)
{
    struct Case {
        QByteArray name;
        QByteArray bytes;
        std::optional<TIniEncoding> encoding;
    };
    std::vector<Case> cases = {
        {"utf-8 bom", "\xEF\xBB\xBF; note\n[\xE8\xA8\xAD\xE5\xAE\x9A]\nName=\xE6\x97\xA5\n", TIniEncoding::Utf8Bom},
        {"utf-8 bom with stray bytes", "\xEF\xBB\xBF[S]\nk=\x9E\x80\n", TIniEncoding::Utf8Bom},
        {"utf-16le with a lone surrogate",
         "\xFF\xFE" + utf16Bytes(QStringLiteral("[S]\r\nk="), QStringConverter::Utf16LE) + QByteArray("\x00\xD8\x41\x00", 4),
         TIniEncoding::Utf16LE},
        {"utf-16be of odd length", "\xFE\xFF" + utf16Bytes(QStringLiteral("[S]\nk=v\n"), QStringConverter::Utf16BE) + "A",
         TIniEncoding::Utf16BE},
        {"utf-8", "[\xE8\xA8\xAD\xE5\xAE\x9A]\nName=\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\n\n; comment\n", TIniEncoding::Utf8},
        {"utf-8 with stray bytes",
         "[Favorite]\r\nList.0=\xE5\x86\x99\xE7\x9C\x9F,/home/u/\x9E\x80\xE5\x86\x99\xE7\x9C\x9F/\r\n", TIniEncoding::Utf8},
        {"line ends of every kind and blanks", "orphan\r[S]\ra=1\nb=2\r\n  c = 3  \n\n\n[S]\nd=4", TIniEncoding::Utf8},
        {"cp932", kCp932File, TIniEncoding::ShiftJis},
        {"cp932 with undecodable bytes",
         "[\x90\xdd\x92\xe8]\r\nName=\x93\xfa\x96\x7b\x8c\xea\x80\xA0\xFD\r\nOdd=\x85\x40\x83", TIniEncoding::ShiftJis},
        {"empty", "", TIniEncoding::Utf8},
    };
    QRandomGenerator random(20260101);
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
        ini->ReadSections(sections);
        for (const QString &section : sections) {
            QStringList keys;
            ini->ReadSection(section, keys);
            for (const QString &key : keys)
                ini->WriteString(section, key, ini->ReadString(section, key, QString()));
        }
        EXPECT_EQ(test::readFile(path()), c.bytes) << c.name.constData();
    }
}

// Bytes that are not text in the file's encoding stay as they were when
// another value changes.
TEST_F(IniTest, StrayBytesSurviveAChange)
{
    struct Case {
        const char *name;
        QByteArray bytes; // as the store writes them: the change only appends
        TIniEncoding encoding;
        const char *section;
        QString value;
    };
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
        ASSERT_EQ(keys.size(), 1) << c.name;
        EXPECT_EQ(ini->ReadString(QString::fromLatin1(c.section), keys[0], QString()), c.value) << c.name;
        ini->WriteString(QString::fromLatin1(c.section), "New", "x");
        EXPECT_EQ(test::readFile(path()), c.bytes.chopped(2) + "New=x\r\n\r\n") << c.name;
        EXPECT_EQ(ini->encoding(), c.encoding) << c.name;
    }
}

// In code page 932 a stray lead byte takes the next byte as its second one:
// one at the end of a section name, right before "]", is kept apart from it.
TEST_F(IniTest, AStrayLeadByteDoesNotSwallowTheBracket)
{
    auto ini = openWith("[\x1b\x99\x07]\r\nk=\x93\xfa\x96\x7b\r\n");
    ASSERT_EQ(ini->encoding(), TIniEncoding::ShiftJis);
    const QString section(QChar(0xDC99));
    EXPECT_EQ(ini->ReadString(section, "k", QString()), QStringLiteral("日本"));
    ini->WriteString(section, "n", "1");
    EXPECT_EQ(test::readFile(path()), QByteArray("[\x99 ]\r\nk=\x93\xfa\x96\x7b\r\nn=1\r\n\r\n"));
    auto again = open();
    QStringList sections;
    again->ReadSections(sections);
    EXPECT_EQ(sections, QStringList{section});
    EXPECT_EQ(again->ReadString(section, "n", QString()), QStringLiteral("1"));
}

// No byte-order mark: UTF-8 unless the bytes say code page 932 clearly.
TEST_F(IniTest, TheEncodingIsWhatTheBytesAre)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        TIniEncoding encoding;
        QString value; // of [S] k
    };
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
        TExIniFile ini;
        ini.loadBytes(c.bytes);
        EXPECT_EQ(ini.encoding(), c.encoding) << c.name;
        EXPECT_EQ(ini.ReadString("S", "k", QString()), c.value) << c.name;
    }
}

// A path that is not UTF-8 (as the listing carries it) comes back byte for
// byte in every encoding; a UTF-8 path is written as it is.
TEST_F(IniTest, PathsThatAreNotUtf8SurviveEveryEncoding)
{
    const QByteArray rawPath = "/home/u/caf\xE9 100%/\x9E\x80\xFF/";
    const QString carried = platform::decodeFileName(rawPath);
    ASSERT_NE(carried.toUtf8(), rawPath); // plain text would lose it
    const QString utf8Path = QStringLiteral("/home/u/写真/");
    struct Case {
        const char *name;
        QByteArray seed;
        TIniEncoding encoding;
        QByteArray utf8Line; // how the UTF-8 path's entry lies on disk
    };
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
            auto ini = open();
            ini->setAutoUpdate(false);
            ini->WriteList("Favorite", "List", {QStringLiteral("Photos,") + carried, QStringLiteral("写真,") + utf8Path});
            ini->WriteString("Launch", "List.0", carried);
            ini->WriteString("S", "Look-alike", QStringLiteral("@Bytes(%41)"));
            ini->UpdateFile();
            EXPECT_EQ(ini->encoding(), c.encoding) << c.name;
        }
        const QByteArray onDisk = test::readFile(path());
        EXPECT_TRUE(onDisk.contains(c.utf8Line)) << c.name;
        auto again = open();
        QStringList list;
        again->ReadList("Favorite", "List", list);
        ASSERT_EQ(list.size(), 2) << c.name;
        EXPECT_EQ(list[0], QStringLiteral("Photos,") + carried) << c.name;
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
    EXPECT_EQ(test::readFile(path()), QByteArray("[Launch]\r\nList.0=@Bytes(/home/u/caf%E9 100%25/%9E%80%FF/)\r\n\r\n"));
}

// ------------------------------------------------------------ placement -----

TEST_F(IniTest, BaseDirPlacesBareNames)
{
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + QStringLiteral("config")));
    dir.dir("config");
    test::writeFile(dir.path() + QStringLiteral("config/app.ini"), "[S]\nwhere=config\n");

    TExIniFile ini;
    ini.setAutoUpdate(false);
    ini.setFileName(QStringLiteral("app.ini"));
    EXPECT_EQ(ini.filePath(), QCoreApplication::applicationDirPath() + QStringLiteral("/app.ini"));
    ini.setBaseDir(TBaseDir::bdAppData);
    EXPECT_EQ(ini.filePath(), dir.path() + QStringLiteral("config/app.ini"));
    EXPECT_EQ(ini.ReadString("S", "where", ""), "config"); // read anew
    ini.setBaseDir(TBaseDir::bdWindows);
    EXPECT_EQ(ini.filePath(), QStringLiteral("/etc/app.ini"));
    ini.setBaseDir(TBaseDir::bdNone);
    EXPECT_EQ(ini.filePath(), QStringLiteral("app.ini"));
    EXPECT_EQ(ini.FileName(), QStringLiteral("app.ini"));
    // A name with a folder is used as it is, whatever BaseDir says.
    ini.setFileName(dir.path() + QStringLiteral("config/app.ini"));
    EXPECT_EQ(ini.filePath(), dir.path() + QStringLiteral("config/app.ini"));
    EXPECT_EQ(ini.ReadString("S", "where", ""), "config");

    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

TEST_F(IniTest, LoadedNamesTheFileAfterTheProgram)
{
    TExIniFile ini;
    ini.Loaded();
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    EXPECT_EQ(ini.FileName(), program + QStringLiteral(".ini"));
    EXPECT_EQ(ini.filePath(), QCoreApplication::applicationDirPath() + u'/' + program + QStringLiteral(".ini"));

    // A name already set stays.
    TExIniFile named;
    named.setFileName(path());
    named.Loaded();
    EXPECT_EQ(named.FileName(), path());
}

TEST_F(IniTest, CaseSensitivitySurvivesANewNameAndMergesWhenTurnedOff)
{
    test::writeFile(path(), "[A]\nk=upper\n[a]\nk=lower\nK=other\n");
    auto ini = memory();
    ini->setCaseSensitive(true);
    ini->setFileName(path());
    EXPECT_TRUE(ini->CaseSensitive());
    EXPECT_EQ(ini->ReadString("a", "k", ""), "lower");
    EXPECT_EQ(ini->ReadString("a", "K", ""), "other");
    EXPECT_FALSE(ini->SectionExists("b") || ini->ValueExists("A", "K"));
    ini->setCaseSensitive(false);
    QStringList sections;
    ini->ReadSections(sections);
    EXPECT_EQ(sections, QStringList{"A"});
    EXPECT_EQ(ini->ReadString("a", "K", ""), "upper");
}

// --------------------------------------------------- document operations ---

TEST_F(IniTest, SectionQueries)
{
    auto ini = openWith("[One]\nb=2\nbare\na=1\n[Two]\n");
    QStringList strings{"stale"};
    ini->ReadSection("ONE", strings);
    EXPECT_EQ(strings, QStringList({"b", "a"}));
    ini->ReadSection("missing", strings);
    EXPECT_TRUE(strings.isEmpty());
    strings = {"stale"};
    ini->ReadSectionValues("one", strings);
    EXPECT_EQ(strings, QStringList({"b=2", "bare", "a=1"}));
    ini->ReadSections(strings);
    EXPECT_EQ(strings, QStringList({"One", "Two"}));
    EXPECT_TRUE(ini->SectionExists("two"));
    EXPECT_FALSE(ini->SectionExists("Three"));
    EXPECT_TRUE(ini->ValueExists("One", "A"));
    EXPECT_FALSE(ini->ValueExists("One", "bare"));
    EXPECT_FALSE(ini->ValueExists("Two", "a"));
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
    EXPECT_DOUBLE_EQ(ini->ReadFloat("S", "bad", 2.5), 2.5);
    EXPECT_EQ(ini->ReadDate("S", "bad", QDate(2000, 1, 1)), QDate(2000, 1, 1));
    EXPECT_EQ(ini->ReadTime("S", "bad", QTime(1, 2)), QTime(1, 2));
    EXPECT_EQ(ini->ReadDateTime("S", "missing", QDateTime(QDate(2000, 1, 1), QTime(1, 2))),
              QDateTime(QDate(2000, 1, 1), QTime(1, 2)));
}

TEST_F(IniTest, LocaleFormatsFollowTheUsersLocale)
{
    const QLocale previous;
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
    in.seek(1);
    ini->WriteBinaryStream("S", "b", in);
    EXPECT_EQ(ini->ReadString("S", "b", ""), "00AB10");

    QByteArray target;
    QBuffer out(&target);
    out.open(QIODevice::ReadWrite);
    out.write("xy");
    EXPECT_EQ(ini->ReadBinaryStream("S", "b", out), 3);
    EXPECT_EQ(target, QByteArray("xy\x00\xAB\x10", 5));
    out.seek(0);
    EXPECT_EQ(ini->ReadBinaryStream("S", "b", out), 5); // from the position to the end
    EXPECT_EQ(target, QByteArray("\x00\xAB\x10\xAB\x10", 5));
    EXPECT_EQ(ini->ReadBinaryStream("S", "missing", out), 0);

    ini->WriteString("S", "broken", "0aXX11");
    QByteArray partial;
    QBuffer part(&partial);
    part.open(QIODevice::ReadWrite);
    EXPECT_EQ(ini->ReadBinaryStream("S", "broken", part), 1);
    EXPECT_EQ(partial, QByteArray("\x0A"));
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
    EXPECT_EQ(lines, QStringList({"Main.Flags=0", "Main.Show=1", "Main.MaxX=-1", "Main.MaxY=-1", "Main.X=10",
                                  "Main.Y=20", "Main.XSize=310", "Main.YSize=220"}));

    ini->WriteInteger("W", "Main.X", 50);
    ini->WriteInteger("W", "Main.XSize", 450);
    QWidget other;
    ini->ReadForm("W", "Main", other);
    EXPECT_EQ(other.geometry(), QRect(50, 20, 400, 200));
    EXPECT_EQ(other.windowState(), Qt::WindowNoState);

    ini->WriteInteger("W", "Main.Show", 3);
    ini->ReadForm("W", "Main", other);
    EXPECT_TRUE(other.windowState() & Qt::WindowMaximized);
    ini->WriteInteger("W", "Main.Show", 2);
    ini->WriteInteger("W", "Main.Flags", 2);
    ini->ReadForm("W", "Main", other);
    EXPECT_EQ(other.windowState(), Qt::WindowMinimized | Qt::WindowMaximized);
    EXPECT_EQ(windowPlacement(other).showCmd, 2);
    EXPECT_EQ(windowPlacement(other).flags, 2);
}

// ---------------------------------------------------- independent reader ---

struct ReaderCase {
    const char *name;
    QByteArray seed;       // the file before the store writes; empty: none
    const char *pyEncoding;
};

// Python's configparser reads what the store wrote, in each encoding.
TEST_F(IniTest, PythonConfigParserReadsTheFile)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    const QString script = QStringLiteral(
        "import configparser, json, sys\n"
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
        TExIniFile ini;
        ini.setFileName(file);
        ini.WriteString("Style", "Name", "Glow");
        ini.WriteInteger("ZelkFORM", "TOP", -100);
        ini.WriteBool("Tree", "Double", true);
        ini.WriteList("Favorite", "List",
                      {QStringLiteral("デスクトップ,/home/u/デスクトップ/"), QStringLiteral("a=b: c,/srv/x y/")});
        ini.WriteFont("ListView", "Font", QFont(QStringLiteral("Noto Sans CJK JP"), 10), QColor(0, 0, 0));
        ini.WriteHex("ListView", "Mask", 255);
        ini.WriteString(QStringLiteral("設定"), QStringLiteral("名前"), QStringLiteral("ソ表"));

        QProcess process;
        process.start(python, {QStringLiteral("-c"), script, file, QString::fromLatin1(c.pyEncoding)});
        ASSERT_TRUE(process.waitForFinished(30000)) << c.name;
        ASSERT_EQ(process.exitCode(), 0) << c.name << process.readAllStandardError().toStdString();
        const QJsonObject read = QJsonDocument::fromJson(process.readAllStandardOutput()).object();

        // Every key=value the store holds is what configparser found.
        QStringList sections;
        ini.ReadSections(sections);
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
        EXPECT_EQ(read.value(QStringLiteral("Favorite")).toObject().value(QStringLiteral("List.1")).toString(),
                  QStringLiteral("a=b: c,/srv/x y/"))
            << c.name;
        EXPECT_EQ(read.value(QStringLiteral("設定")).toObject().value(QStringLiteral("名前")).toString(),
                  QStringLiteral("ソ表"))
            << c.name;
    }
}

} // namespace
