// The launcher, the shell menu and name copy through a real window. Process
// starts go to the recording fake, so the tests see the program, its
// arguments and its working folder without starting anything.
#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"
#include "support/ui/Fixtures.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace zelk;
using zelk::test::FixtureDir;
using zelk::test::items;
using zelk::test::RecordingProcesses;
using zelk::test::Window;

namespace {

// Exercises the launcher list with its menu and button, the shell menu and the name copy commands
// in a real window, while a fake records each start. The form looks up programs when it is built,
// so SetUp installs the fake ones first and then restarts; a test that changes the installed set
// has to restart too. LaunchList, LauncherPopup and AppListBox hold the registrations in one
// shared order, and LauncherSelection is an index into it, or -1 for none. Starts are handed to
// workers, so a test reads them through started, which waits for them.
QStringList menuCaptions(const QMenu *menu)
{
    QStringList out;
    for (const QAction *a : menu->actions())
        out << a->text();
    return out;
}

class LauncherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The editors and terminals this machine "has".
        w.processes->install(QStringLiteral("gedit"), QStringLiteral("/usr/bin/gedit"));
        w.processes->install(QStringLiteral("kate"), QStringLiteral("/usr/bin/kate"));
        w.processes->install(QStringLiteral("xterm"), QStringLiteral("/usr/bin/xterm"));
        // Replaces any TERMINAL from the caller's environment, so the expected terminal depends
        // only on the programs installed here. It has to come before restart, which triggers the
        // lookup.
        qputenv("TERMINAL", "");
        restart();
    }

    // Builds the window again and waits until it has looked up the programs.
    void restart()
    {
        w.restart();
        ASSERT_TRUE(w.settle());
        // The default registration and the state of the console items depend on this lookup, so
        // checking earlier would race with it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.form->isFindingPrograms(); }, 10000));
    }
    void closeAndRestart()
    {
        // Closing the form comes first because the tests that expect choices to come back rely on
        // it; restart alone does not carry them over.
        ASSERT_TRUE(w.form->close());
        restart();
    }

    int rowOf(const QString &name) const { return w.rowOf(name); }
    void select(const QStringList &names) { w.selectNames(names); }
    void chooseLauncher(int index)
    {
        const QList<QAction *> actions = w.form->LauncherPopup->actions();
        // Guards the index below. A failure leaves this helper only, so the test goes on with the
        // old choice.
        ASSERT_LT(index, actions.size());
        // Triggering an item only makes that program current; the start needs the button or F1.
        actions[index]->trigger();
    }
    // Waits for the starts handed to workers and returns them.
    std::vector<RecordingProcesses::Start> started(size_t count)
    {
        // count is the total since the fake was last cleared, not the number of new starts. More
        // than count also ends the wait, so callers check the exact size. EXPECT is used because
        // ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return w.processes->starts().size() >= count && !w.form->isLaunching(); }, 10000));
        return w.processes->starts();
    }

    Window w;
    FixtureDir dir;
};

TEST_F(LauncherTest, FirstStartRegistersTheFirstEditorAndChoosesNone)
{
    // kate is installed as well, but only the first editor found is registered.
    EXPECT_EQ(w.form->LaunchList, QStringList{QStringLiteral("/usr/bin/gedit")});
    EXPECT_EQ(items(w.form->AppListBox), QStringList{QStringLiteral("gedit")});
    EXPECT_EQ(menuCaptions(w.form->LauncherPopup), QStringList{QStringLiteral("gedit")});
    // Each menu item carries its index in LaunchList as its data.
    EXPECT_EQ(w.form->LauncherPopup->actions().front()->data().toInt(), 0);
    EXPECT_EQ(w.form->LauncherSelection, -1);
    EXPECT_TRUE(w.form->LauncPrgPath.isEmpty());
    EXPECT_TRUE(w.form->LauncherBtn->text().isEmpty());

    // Nothing is current: the button says so and starts nothing.
    w.form->LauncherBtn->click();
    EXPECT_EQ(w.dialogs->messages, QStringList{QStringLiteral("起動アプリが選択されていません")});
    // Lets pending events run once, so that a start queued by the click would show up in the next
    // two checks.
    QTest::qWait(0);
    EXPECT_FALSE(w.form->isLaunching());
    EXPECT_TRUE(w.processes->starts().empty());
}

TEST_F(LauncherTest, WithoutAnEditorXdgOpenIsRegistered)
{
    w.processes->uninstallAll();
    // A plain restart, without closing the form: the gedit entry registered in SetUp does not come
    // back, and the lookup now finds no editor.
    restart();
    EXPECT_EQ(w.form->LaunchList, QStringList{QStringLiteral("/usr/bin/xdg-open")});
    EXPECT_EQ(items(w.form->AppListBox), QStringList{QStringLiteral("xdg-open")});
}

TEST_F(LauncherTest, ChoosingAProgramSetsTheCaptionAndSurvivesARestart)
{
    dir.file("notes.sh");
    ASSERT_TRUE(w.show(dir.path()));
    select({QStringLiteral("notes.sh")});
    w.form->AppRecBtn->click();
    // Index 0 is gedit from the first start, so the program just registered is 1.
    chooseLauncher(1);
    // The caption drops the suffix, while the path below keeps the whole file name.
    EXPECT_EQ(w.form->LauncherBtn->text(), QStringLiteral("notes"));
    EXPECT_EQ(w.form->LauncPrgPath, dir.path() + QStringLiteral("notes.sh"));
    EXPECT_EQ(w.form->LauncherSelection, 1);

    closeAndRestart();
    EXPECT_EQ(w.form->LaunchList,
              (QStringList{QStringLiteral("/usr/bin/gedit"), dir.path() + QStringLiteral("notes.sh")}));
    EXPECT_EQ(w.form->LauncherSelection, 1);
    EXPECT_EQ(w.form->LauncherBtn->text(), QStringLiteral("notes"));
    EXPECT_EQ(w.form->LauncPrgPath, dir.path() + QStringLiteral("notes.sh"));
}

TEST_F(LauncherTest, StoredSelectionOutOfRangeChoosesNone)
{
    // With one program registered only 0 is valid: 1 is the first index past the end, and -3 lies
    // below the "none" value.
    for (int stored : {-1, 1, 5, -3}) {
        w.form->LauncherSelection = stored;
        ASSERT_TRUE(w.form->close());
        restart();
        EXPECT_TRUE(w.form->LauncPrgPath.isEmpty()) << stored;
        EXPECT_TRUE(w.form->LauncherBtn->text().isEmpty()) << stored;
    }
    // The counterpart to the loop: a valid index does come back, so the empty results above are
    // not due to a selection that was never stored.
    w.form->LauncherSelection = 0;
    closeAndRestart();
    EXPECT_EQ(w.form->LauncPrgPath, QStringLiteral("/usr/bin/gedit"));
    EXPECT_EQ(w.form->LauncherBtn->text(), QStringLiteral("gedit"));
}

TEST_F(LauncherTest, StartsTheFirstSelectedFileInTheShownFolder)
{
    dir.file("one.txt");
    dir.file("two.txt");
    dir.file("three.txt");
    ASSERT_TRUE(w.show(dir.path()));
    chooseLauncher(0);

    select({QStringLiteral("two.txt"), QStringLiteral("three.txt"), QStringLiteral("one.txt")});
    // Taken from the list itself, so the test does not depend on how the names are sorted. The
    // order in which they were passed to select must not matter.
    const QString first = w.form->FileList[size_t(w.form->folderView()->view()->firstSelectedRow())].name;
    w.form->LauncherBtn->click();
    auto starts = started(1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_FALSE(starts[0].desktopEntry);
    EXPECT_EQ(starts[0].program, QStringLiteral("/usr/bin/gedit"));
    // Three files are selected, but only the one in the top row is passed, with its full path.
    EXPECT_EQ(starts[0].arguments, QStringList{dir.path() + first});
    EXPECT_EQ(starts[0].workingFolder, dir.path());
    // The click should hand the focus back to the list. A widget can have focus only in an active
    // window, so an inactive one is let through.
    EXPECT_TRUE(w.form->folderView()->view()->currentView()->hasFocus() || !w.form->isActiveWindow());

    // F1 in the list does the same; with nothing selected the program starts alone.
    w.form->folderView()->view()->selectionModel()->clearSelection();
    // A real key event sent to the view, unlike the button click above, so it also tests that F1
    // reaches the launcher.
    QTest::keyClick(w.form->folderView()->view()->reportView(), Qt::Key_F1);
    // The fake still holds the start from the click, so the second one brings the total to 2.
    starts = started(2);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[1].program, QStringLiteral("/usr/bin/gedit"));
    EXPECT_TRUE(starts[1].arguments.isEmpty());
    EXPECT_EQ(starts[1].workingFolder, dir.path());
    EXPECT_TRUE(w.dialogs->messages.isEmpty());
}

TEST_F(LauncherTest, AwkwardNamesArriveAsOneUnchangedArgument)
{
    // Spaces, quotes, shell syntax, a backslash at the end, a tab and a line break would each be
    // altered or split if a shell or a joined command line stood in between. "-rf" and "--help=x
    // y" look like options, but arrive behind the folder's path.
    const QList<QByteArray> names = {"two words.txt", "say \"hi\" 'there'.txt", "$(touch pwned).txt", "-rf",
                                     "--help=x y",    "`id`;|&<>*?[a].txt",     "back\\slash\\",      "tab\tnew\nline"};
    for (const QByteArray &name : names)
        dir.file(name);
    ASSERT_TRUE(w.show(dir.path()));
    chooseLauncher(0);
    size_t count = 0;
    for (const QByteArray &name : names) {
        select({QString::fromUtf8(name)});
        QTest::keyClick(w.form->folderView()->view()->reportView(), Qt::Key_F1);
        // The starts add up, one for each name: after the third name the total must be 3.
        const auto starts = started(++count);
        ASSERT_EQ(starts.size(), count);
        // Comparing with a list of one element checks both things at once: the name was not split
        // and nothing was quoted or escaped.
        EXPECT_EQ(starts.back().arguments, QStringList{dir.path() + QString::fromUtf8(name)}) << name.constData();
    }
}

TEST_F(LauncherTest, DesktopEntryStartsThroughItsExecLine)
{
    dir.file("My Editor.desktop");
    dir.dir("in \"quoted\" dir");
    ASSERT_TRUE(w.show(dir.path()));
    select({QStringLiteral("My Editor.desktop")});
    w.form->AppRecBtn->click();
    chooseLauncher(1);
    // The .desktop ending is dropped from the caption like any other suffix.
    EXPECT_EQ(w.form->LauncherBtn->text(), QStringLiteral("My Editor"));

    const QString folder = dir.path() + QStringLiteral("in \"quoted\" dir/");
    ASSERT_TRUE(w.show(folder));
    const QByteArray fileName = "it's a \"test\" $(x).txt";
    // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(folder + QString::fromUtf8(fileName)).open(QIODevice::WriteOnly);
    // The file was made after the folder was first shown, so the folder is shown again to be sure
    // of a row to select.
    ASSERT_TRUE(w.show(folder));
    select({QString::fromUtf8(fileName)});
    w.form->LauncherBtn->click();
    const auto starts = started(1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_TRUE(starts[0].desktopEntry);
    // The program is the path of the entry file itself. The desktopEntry flag tells such a start
    // from that of a plain executable.
    EXPECT_EQ(starts[0].program, dir.path() + QStringLiteral("My Editor.desktop"));
    EXPECT_EQ(starts[0].arguments, QStringList{folder + QString::fromUtf8(fileName)});
    // The working folder is the one shown at the click, not the one the entry was registered from.
    EXPECT_EQ(starts[0].workingFolder, folder);
}

TEST_F(LauncherTest, RegisteringAddsToTheMenuAtOnceWithTheWholeName)
{
    dir.file("viewer.bin");
    dir.file("other.sh");
    ASSERT_TRUE(w.show(dir.path()));

    // Nothing selected: nothing registered.
    w.form->AppRecBtn->click();
    EXPECT_EQ(w.form->LaunchList.size(), 1);

    select({QStringLiteral("viewer.bin")});
    w.form->AppRecBtn->click();
    EXPECT_EQ(w.form->LaunchList.last(), dir.path() + QStringLiteral("viewer.bin"));
    EXPECT_EQ(menuCaptions(w.form->LauncherPopup), (QStringList{"gedit", "viewer"}));
    // gedit holds 0, so the new item gets 1; the data must match the position in LaunchList, as it
    // does for the first entry.
    EXPECT_EQ(w.form->LauncherPopup->actions().last()->data().toInt(), 1);
    // The list box shows the file name with its suffix at first, while the menu drops it at once.
    EXPECT_EQ(items(w.form->AppListBox), (QStringList{"gedit", "viewer.bin"}));
    // Not made current by registering.
    EXPECT_EQ(w.form->LauncherSelection, -1);

    // A rebuild shows the display name.
    w.form->ShowLaunchers();
    EXPECT_EQ(items(w.form->AppListBox), (QStringList{"gedit", "viewer"}));
}

TEST_F(LauncherTest, RemovingTheOnlyRegistrationBringsTheDefaultBackAtTheNextStart)
{
    chooseLauncher(0);
    // Removal acts on the row chosen in AppListBox, not on the current program; here they are the
    // same entry.
    w.form->AppListBox->setCurrentRow(0);
    w.form->AppDelBtn->click();
    EXPECT_TRUE(w.form->LaunchList.isEmpty());
    EXPECT_TRUE(w.form->LauncherPopup->actions().isEmpty());
    EXPECT_EQ(w.form->AppListBox->count(), 0);
    EXPECT_TRUE(w.form->LauncherBtn->text().isEmpty());
    // The removed program is no longer current.
    EXPECT_EQ(w.form->LauncherSelection, -1);
    w.form->LauncherBtn->click();
    EXPECT_EQ(w.dialogs->messages, QStringList{QStringLiteral("起動アプリが選択されていません")});

    closeAndRestart();
    // An empty list that was stored counts as a first start: gedit is registered again instead of
    // the list staying empty.
    EXPECT_EQ(w.form->LaunchList, QStringList{QStringLiteral("/usr/bin/gedit")});
    EXPECT_EQ(menuCaptions(w.form->LauncherPopup), QStringList{QStringLiteral("gedit")});
}

TEST_F(LauncherTest, RemovingAnotherRegistrationKeepsTheCurrentProgram)
{
    dir.file("a.sh");
    dir.file("b.sh");
    ASSERT_TRUE(w.show(dir.path()));
    for (const char *name : {"a.sh", "b.sh"}) {
        // Registers one file per pass, so the order is gedit 0, a.sh 1, b.sh 2.
        select({QString::fromUtf8(name)});
        w.form->AppRecBtn->click();
    }
    chooseLauncher(2); // b
    // Nothing chosen in the list: nothing removed.
    w.form->AppListBox->clearSelection();
    w.form->AppDelBtn->click();
    EXPECT_EQ(w.form->LaunchList.size(), 3);

    w.form->AppListBox->setCurrentRow(1); // a, before the current one
    w.form->AppDelBtn->click();
    EXPECT_EQ(w.form->LaunchList, (QStringList{"/usr/bin/gedit", dir.path() + "b.sh"}));
    // Removing row 1 moves b.sh from 2 to 1, and the selection has to follow. Left at 2, it would
    // point past the end of the two entries.
    EXPECT_EQ(w.form->LauncherSelection, 1);
    EXPECT_EQ(w.form->LauncPrgPath, dir.path() + QStringLiteral("b.sh"));
    EXPECT_EQ(w.form->LauncherBtn->text(), QStringLiteral("b"));

    closeAndRestart();
    // The shifted index must also be the one stored, or the restart would choose another program
    // or none.
    EXPECT_EQ(w.form->LauncPrgPath, dir.path() + QStringLiteral("b.sh"));
    EXPECT_EQ(w.form->LauncherBtn->text(), QStringLiteral("b"));
}

TEST_F(LauncherTest, ShellMenuOpensTheShownFolder)
{
    dir.dir("with space");
    const QString folder = dir.path() + QStringLiteral("with space/");
    ASSERT_TRUE(w.show(folder));

    w.form->ShellCmd->trigger();
    ASSERT_EQ(w.processes->urls().size(), 1u);
    EXPECT_TRUE(w.processes->urls()[0].isLocalFile());
    // The folder has a space in its name; comparing the decoded local path shows that it survived
    // the trip through the URL.
    EXPECT_EQ(w.processes->urls()[0].toLocalFile(), folder);

    // The terminal starts in the folder; pwsh is not installed, so its item is off.
    EXPECT_TRUE(w.form->ConsoleCmd->isEnabled());
    EXPECT_FALSE(w.form->PShellCmd->isEnabled());
    w.form->ConsoleCmd->trigger();
    auto starts = started(1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].program, QStringLiteral("/usr/bin/xterm"));
    // xterm gets its folder through the working folder alone, with no argument for it.
    EXPECT_TRUE(starts[0].arguments.isEmpty());
    EXPECT_EQ(starts[0].workingFolder, folder);

    // With pwsh installed it runs in that terminal, by its full path.
    w.processes->install(QStringLiteral("pwsh"), QStringLiteral("/opt/microsoft/powershell/7/pwsh"));
    // Installed next to xterm, konsole is the one expected to be picked after the restart.
    w.processes->install(QStringLiteral("konsole"), QStringLiteral("/usr/bin/konsole"));
    restart();
    ASSERT_TRUE(w.show(folder));
    EXPECT_TRUE(w.form->PShellCmd->isEnabled());
    // Clears the xterm start from before; otherwise started(1) could return without waiting for
    // the new one.
    w.processes->forget();
    w.form->PShellCmd->trigger();
    starts = started(1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].program, QStringLiteral("/usr/bin/konsole"));
    // konsole is also given the folder as an argument, without the closing slash, while the
    // working folder below keeps it. What follows -e is the command run in the terminal.
    EXPECT_EQ(starts[0].arguments,
              (QStringList{"--workdir", dir.path() + "with space", "-e", "/opt/microsoft/powershell/7/pwsh"}));
    EXPECT_EQ(starts[0].workingFolder, folder);
}

TEST_F(LauncherTest, NoTerminalInstalledTurnsBothConsoleItemsOff)
{
    w.processes->uninstallAll();
    // pwsh is present but has no terminal to run in, so its item must be off as well.
    w.processes->install(QStringLiteral("pwsh"), QStringLiteral("/usr/bin/pwsh"));
    restart();
    EXPECT_FALSE(w.form->ConsoleCmd->isEnabled());
    EXPECT_FALSE(w.form->PShellCmd->isEnabled());
}

TEST_F(LauncherTest, NameCopyCommandsOnTheFixture)
{
    dir.file("a.txt");
    dir.file("b");
    dir.dir("c.d");
    dir.file(".gitignore");
    ASSERT_TRUE(w.show(dir.path()));
    const QStringList rows = w.rowNames();
    // All four entries must be listed, .gitignore included, because the expected texts below are
    // built from these rows.
    ASSERT_EQ(rows.size(), 4);
    // The bare name ends before the last dot, for a folder too: c.d gives "c". In .gitignore that
    // dot is the first character, so nothing is left.
    const QMap<QString, QString> bare = {{"a.txt", "a"}, {"b", "b"}, {"c.d", "c"}, {".gitignore", ""}};
    QString allBare, allFull;
    for (const QString &name : rows) {
        // Built in row order, and each name ends with a line break, the last one included.
        allBare += bare[name] + QStringLiteral("\r\n");
        allFull += name + QStringLiteral("\r\n");
    }
    QClipboard *clipboard = QGuiApplication::clipboard();

    struct Case
    {
        QAction *command;
        QStringList selection;
        QString expected;
    };
    // The commands for all names give the same text with b selected and with nothing selected:
    // they ignore the selection.
    const Case cases[] = {
        {w.form->GetFilerNameCmd, {"a.txt"}, "a"},
        {w.form->GetFilerNameCmd, {"c.d"}, "c"},
        {w.form->GetFilerNameCmd, {".gitignore"}, ""},
        {w.form->GetFillnameExtCmd, {"b"}, "b"},
        {w.form->GetFillnameExtCmd, {".gitignore"}, ".gitignore"},
        {w.form->GetFilenameFullCmd, {"a.txt"}, dir.path() + "a.txt"},
        {w.form->GetAllFileNameCmd, {"b"}, allBare},
        {w.form->GetAllFileNameCmd, {}, allBare},
        {w.form->GetAllFileNameExtCmd, {"a.txt"}, allFull},
        {w.form->GetPathNameCmd, {}, dir.path()},
    };
    for (const Case &c : cases) {
        // A known text beforehand tells an empty result from no write at all: .gitignore must
        // replace "before" with an empty text.
        clipboard->setText(QStringLiteral("before"));
        select(c.selection);
        c.command->trigger();
        EXPECT_EQ(clipboard->text(), c.expected) << c.command->objectName().toStdString();
    }

    // Several rows: the one with the lowest index.
    select(rows.mid(1));
    w.form->GetFillnameExtCmd->trigger();
    // Rows 1 to 3 are selected, so the lowest index is 1.
    EXPECT_EQ(clipboard->text(), rows[1]);

    // The single-row commands with nothing selected leave the clipboard alone.
    for (QAction *command : {w.form->GetFilerNameCmd, w.form->GetFillnameExtCmd, w.form->GetFilenameFullCmd}) {
        clipboard->setText(QStringLiteral("untouched"));
        // Clears the selection left by the pass before or by the check above.
        select({});
        command->trigger();
        EXPECT_EQ(clipboard->text(), QStringLiteral("untouched")) << command->objectName().toStdString();
    }

    // The path of the root keeps its slash; an empty folder empties the clipboard.
    ASSERT_TRUE(w.show(QStringLiteral("/")));
    w.form->GetPathNameCmd->trigger();
    EXPECT_EQ(clipboard->text(), QStringLiteral("/"));
    // Made inside the fixture folder only now, so it does not add a fifth row to the checks above.
    dir.dir("empty");
    ASSERT_TRUE(w.show(dir.path() + QStringLiteral("empty/")));
    clipboard->setText(QStringLiteral("before"));
    w.form->GetAllFileNameExtCmd->trigger();
    EXPECT_TRUE(clipboard->text().isEmpty());
}

} // namespace
