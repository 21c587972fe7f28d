// The settings file as a document: what is read from its text, how it is
// written, the names of sections and keys, where the file lies, fences and
// lists.

#include "core/settings/IniFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace zelk;
using zelk::test::IniTest;

namespace {

// ------------------------------------------------------------ defaults ------

TEST_F(IniTest, StartsAsTheWindowPlacesIt)
{
    IniStore ini;
    EXPECT_EQ(ini.BaseDir(), TBaseDir::bdApplication);
    EXPECT_EQ(ini.Fence(), TFence::fcNone);
    EXPECT_FALSE(ini.CaseSensitive());
    EXPECT_TRUE(ini.AutoUpdate());
    EXPECT_EQ(ini.FileName(), QString());
    // No name yet: the path is the program's folder, and nothing was read.
    EXPECT_EQ(ini.filePath(), QCoreApplication::applicationDirPath() + u'/');
    // The old entry shows that the list is replaced, even when there is nothing to put in it.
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
    // Reading must not create the file. The write that follows reaches the disk without a call to
    // UpdateFile.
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
    ini->WriteString("Style", "Extra", "x");  // new key: end of its section
    ini->WriteInteger("ZelkFORM", "TOP", 12); // changed key: keeps its place
    // A section keeps the place of its first write: Extra joins [Style] although [ZelkFORM] was
    // already there.
    EXPECT_EQ(test::readFile(path()),
              QByteArray("[Style]\r\nName=Glow\r\nExtra=x\r\n\r\n"
                         "[ZelkFORM]\r\nTOP=12\r\nLEFT=7\r\n\r\n"));
}

TEST_F(IniTest, ReadingRulesOfTheFile)
{
    // The text mixes all three line ends: LF, CR LF and a lone CR, which here separates the key
    // from the comment. Only the first "=" divides a line, so later ones belong to the value, and
    // blanks around section names, keys and values are dropped.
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
    // Only lines with a "=" count as keys. "=no name" is therefore listed with an empty name,
    // while the bare line appears among the section's values but not here.
    EXPECT_EQ(lines, QStringList({"key", "empty", ""}));
    EXPECT_EQ(ini->ReadString("Main", "key", "d"), "value with = inside");
    // A key that is present but empty answers with the empty text; the default is for keys that
    // are not there.
    EXPECT_EQ(ini->ReadString("Main", "empty", "d"), "");
    EXPECT_EQ(ini->ReadString("Main", "a bare line", "d"), "d");
    EXPECT_FALSE(ini->ValueExists("Main", "a bare line"));

    // Saved unchanged, the file stays as it was, byte for byte.
    const QByteArray before = test::readFile(path());
    // Nothing was changed, so the mixed line ends and the comment must survive this call.
    ini->UpdateFile();
    EXPECT_EQ(test::readFile(path()), before);

    // Written back after a change: comments, blanks and the orphan are gone,
    // the bare line stays.
    ini->WriteString("Other", "k", "w");
    EXPECT_EQ(test::readFile(path()),
              QByteArray("[Main]\r\nkey=value with = inside\r\na bare line\r\nempty=\r\n=no name\r\n\r\n"
                         "[Other]\r\nk=w\r\n\r\n"));
}

TEST_F(IniTest, OnlyBlanksAndControlCharactersAreTrimmed)
{
    // The ideographic space is text, not a blank.
    auto ini = openWith("[S]\nk=\xE3\x80\x80x\xE3\x80\x80\x01\n");
    // The bytes E3 80 80 are U+3000 in UTF-8 and stay on both sides; only the control character 01
    // at the end is cut off.
    EXPECT_EQ(ini->ReadString("S", "k", ""), QStringLiteral("\u3000x\u3000"));
}

TEST_F(IniTest, ARepeatedSectionIsIgnoredAndDroppedOnSave)
{
    // [a] repeats [A], since case does not count here. Its x=9 does not override and its z=3 is
    // not added, and reading goes on normally at [C].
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
    // The value changes but the spelling in the file stays "FileAttr". In the same way "RowColor"
    // joins [ListView], and writing "a" in [NEW] sets the existing "A" to 2.
    ini->WriteInteger("listview", "FILEATTR", 505);
    ini->WriteInteger("LISTVIEW", "RowColor", 1);
    ini->WriteInteger("new", "A", 1);
    ini->WriteInteger("NEW", "a", 2);
    EXPECT_EQ(test::readFile(path()),
              QByteArray("[ListView]\r\nFileAttr=505\r\nRowColor=1\r\n\r\n[new]\r\nA=2\r\n\r\n"));
}

TEST_F(IniTest, ADuplicateKeyAnswersWithItsFirstAndKeepsTheSecond)
{
    // Reading, writing and deleting all act on the first match, so the second line stays out of
    // reach until the first is deleted.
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
    // Each CR and each LF becomes one blank, so the CR LF before "[Evil]" leaves two. Written as
    // they are, the breaks would put "[Evil]" on a line of its own, and the next reading would
    // take it for a section.
    ini->WriteString("S", "k", "two\nlines\r\n[Evil]");
    EXPECT_EQ(test::readFile(path()), QByteArray("[S]\r\nk=two lines  [Evil]\r\n\r\n"));
    QStringList sections;
    open()->ReadSections(sections);
    EXPECT_EQ(sections, QStringList({"S"}));
}

// --------------------------------------------------------------- fences -----

TEST_F(IniTest, DoubleQuoteFenceKeepsLeadingBlanks)
{
    {
        auto ini = open();
        ini->setFence(TFence::fcDoubleQuote);
        ini->WriteString("S", "k", "  two blanks");
        // Quotes inside the value are not escaped. Reading removes just the outermost pair, so
        // "say "hi"" still gives back say "hi".
        ini->WriteStr("S", "inner", "say \"hi\"");
    }
    EXPECT_EQ(test::readFile(path()), QByteArray("[S]\r\nk=\"  two blanks\"\r\ninner=\"say \"hi\"\"\r\n\r\n"));
    // A second store reads the file anew, so the blanks come from the disk. The fence is not
    // recorded in the file and has to be set again before reading.
    auto ini = open();
    ini->setFence(TFence::fcDoubleQuote);
    EXPECT_EQ(ini->ReadString("S", "k", ""), "  two blanks");
    EXPECT_EQ(ini->ReadStr("S", "inner", ""), "say \"hi\"");
    EXPECT_EQ(ini->ReadString("S", "missing", "dflt"), "dflt");
}

TEST_F(IniTest, WithoutFenceBlanksAreLostOnReload)
{
    // Each open() gives a store of its own on the same file, so the value is read back from the
    // disk, where blanks at its ends are trimmed.
    open()->WriteString("S", "k", "  two blanks  ");
    EXPECT_EQ(open()->ReadString("S", "k", ""), "two blanks");
}

// One stored text, placed in the file exactly as given, and what reading it under the fence must
// return.
struct FenceCase
{
    TFence fence;
    const char *stored;
    const char *read;
};

TEST_F(IniTest, FenceUnwrapsOnlyItsOwnQuotes)
{
    // A fence is removed only when the value both begins and ends with its quote and these are two
    // characters: "" becomes empty, while a single quote mark is left alone. The other kind of
    // quote is ordinary text.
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
        // The same text stands as a plain value and as a list element, because ReadList must
        // unwrap it by the same rule.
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
    QStringList lines;
    ini->ReadSectionValues("S", lines);
    // WriteString wraps its value but WriteList does not, so " y " is stored bare.
    EXPECT_EQ(lines, QStringList({"k=' x '", "List.Count=1", "List.0= y "}));
    EXPECT_EQ(ini->ReadString("S", "k", ""), " x ");
}

// ---------------------------------------------------------------- lists -----

TEST_F(IniTest, AShorterListLeavesTheOldElementKeys)
{
    auto ini = open();
    ini->WriteList("Launch", "List", {"a", "b", "c", "d", "e"});
    // The second write sets the count to 2 and replaces elements 0 and 1; the keys List.2 to
    // List.4 are left untouched. Reading stops at the count, so they do not show up in the list.
    ini->WriteList("Launch", "List", {"x", "y"});
    EXPECT_EQ(test::readFile(path()),
              QByteArray("[Launch]\r\nList.Count=2\r\nList.0=x\r\nList.1=y\r\n"
                         "List.2=c\r\nList.3=d\r\nList.4=e\r\n\r\n"));
    QStringList list;
    open()->ReadList("Launch", "List", list);
    EXPECT_EQ(list, QStringList({"x", "y"}));
}

// The file's text, the list as it is before the call and as it must be afterwards. The former
// content matters because ReadList takes its defaults from it.
struct ListCase
{
    const char *file;
    QStringList before;
    QStringList after;
};

TEST_F(IniTest, ReadListCountsAndDefaults)
{
    // In the second case the count of 3 cuts off "w", element 0 comes from the file, and elements
    // 1 and 2 keep "y" and "z". With an empty list to begin with, the same file gives empty texts
    // there.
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
    // The count is the largest signed 32-bit number. Taken at its word, one damaged line would
    // make the list grow to over two thousand million entries.
    auto ini = openWith("[S]\nList.Count=2147483647\nList.0=a\n");
    QStringList list;
    ini->ReadList("S", "List", list);
    EXPECT_EQ(list.size(), kMaxIniListCount);
    EXPECT_EQ(list.front(), "a");
}

// ------------------------------------------------------------ placement -----

TEST_F(IniTest, BaseDirPlacesBareNames)
{
    // An unset variable gives a null array and an empty one does not, so the end of the test can
    // tell whether to unset the variable or to put its old value back.
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + QStringLiteral("config")));
    dir.dir("config");
    // The name "app.ini" is placed in several folders below; the value "config" can only be read
    // when this one is used.
    test::writeFile(dir.path() + QStringLiteral("config/app.ini"), "[S]\nwhere=config\n");

    IniStore ini;
    ini.setAutoUpdate(false);
    ini.setFileName(QStringLiteral("app.ini"));
    EXPECT_EQ(ini.filePath(), QCoreApplication::applicationDirPath() + QStringLiteral("/app.ini"));
    ini.setBaseDir(TBaseDir::bdAppData);
    EXPECT_EQ(ini.filePath(), dir.path() + QStringLiteral("config/app.ini"));
    EXPECT_EQ(ini.ReadString("S", "where", ""), "config"); // read anew
    ini.setBaseDir(TBaseDir::bdWindows);
    EXPECT_EQ(ini.filePath(), QStringLiteral("/etc/app.ini"));
    // The bare name is left as it is, so it is relative to the current directory. FileName gives
    // back the name that was set, filePath the place worked out from it.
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
    IniStore ini;
    ini.Loaded();
    // Only the last suffix is removed: a program called "a.b.c" would give "a.b".
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    EXPECT_EQ(ini.FileName(), program + QStringLiteral(".ini"));
    EXPECT_EQ(ini.filePath(), QCoreApplication::applicationDirPath() + u'/' + program + QStringLiteral(".ini"));

    // A name already set stays.
    IniStore named;
    // Loaded fills in a name only where none was set, so a name chosen earlier is not overwritten.
    named.setFileName(path());
    named.Loaded();
    EXPECT_EQ(named.FileName(), path());
}

TEST_F(IniTest, CaseSensitivitySurvivesANewNameAndMergesWhenTurnedOff)
{
    test::writeFile(path(), "[A]\nk=upper\n[a]\nk=lower\nK=other\n");
    auto ini = memory();
    // Case sensitivity is set before the name, and reading the newly named file must respect it:
    // [A] and [a] are two sections, and k and K two keys.
    ini->setCaseSensitive(true);
    ini->setFileName(path());
    EXPECT_TRUE(ini->CaseSensitive());
    EXPECT_EQ(ini->ReadString("a", "k", ""), "lower");
    EXPECT_EQ(ini->ReadString("a", "K", ""), "other");
    EXPECT_FALSE(ini->SectionExists("b") || ini->ValueExists("A", "K"));
    // Now [a] counts as a repeat of [A] and disappears. The lookup of "K" in "a" therefore ends at
    // k in the first section and gives "upper".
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
    // The list starts with an old entry to show that each query replaces the content and does not
    // add to it. A missing section empties the list.
    QStringList strings{"stale"};
    ini->ReadSection("ONE", strings);
    EXPECT_EQ(strings, QStringList({"b", "a"}));
    ini->ReadSection("missing", strings);
    EXPECT_TRUE(strings.isEmpty());
    strings = {"stale"};
    ini->ReadSectionValues("one", strings);
    // Lines come in the order of the file and are not sorted, b before a, and the bare line is
    // among them.
    EXPECT_EQ(strings, QStringList({"b=2", "bare", "a=1"}));
    ini->ReadSections(strings);
    EXPECT_EQ(strings, QStringList({"One", "Two"}));
    // A section exists by its header alone, even with no lines below it.
    EXPECT_TRUE(ini->SectionExists("two"));
    EXPECT_FALSE(ini->SectionExists("Three"));
    EXPECT_TRUE(ini->ValueExists("One", "A"));
    EXPECT_FALSE(ini->ValueExists("One", "bare"));
    EXPECT_FALSE(ini->ValueExists("Two", "a"));
}

} // namespace
