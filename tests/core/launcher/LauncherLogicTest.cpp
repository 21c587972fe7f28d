// The window-free parts: display names, the default registration, the
// terminal chosen from what is installed, what the launcher starts, the
// name-copy texts and the command line.
#include "core/app/CommandLine.h"
#include "core/launcher/Launcher.h"
#include "core/launcher/NameCopy.h"
#include "core/platform/FileNames.h"
#include "support/core/QtPrinters.h"

#include <QMap>

#include <gtest/gtest.h>

using namespace zelk;

namespace {

// Programs "installed" for a look-up: name -> full path.
ProgramFinder installed(const QMap<QString, QString> &programs)
{
    // QMap::value gives an empty QString for a key it does not hold, which is how a look-up says
    // "not installed". The map is captured by value, so the finder stays usable after the braced
    // temporary it was built from is gone. Keys are compared whole, so a full path can be a key
    // too.
    return [programs](const QString &name) { return programs.value(name); };
}

// The folder goes first, then what follows the last dot: "org.gnome.TextEditor.desktop" loses
// ".desktop" and keeps its inner dots. A dot that opens the name does not count as an extension,
// so ".hidden" stays whole; bareName, tested below, cuts there.
TEST(LauncherLogic, DisplayNameIsTheFileNameWithoutExtension)
{
    const struct
    {
        const char *path, *name;
    } cases[] = {
        {"/usr/bin/gedit", "gedit"},
        {"C:/Windows/System32/notepad.exe", "notepad"},
        {"/home/u/apps/org.gnome.TextEditor.desktop", "org.gnome.TextEditor"},
        {"/opt/my app/run.sh", "run"},
        {"/usr/local/bin/.hidden", ".hidden"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(launcherDisplayName(QString::fromUtf8(c.path)), QString::fromUtf8(c.name)) << c.path;
    // The dot belongs to the suffix and the suffix must end the path, which is why a file named
    // just "desktop" and one ending in ".desktop.bak" are both refused.
    EXPECT_TRUE(isDesktopEntry(QStringLiteral("/a/b.desktop")));
    EXPECT_FALSE(isDesktopEntry(QStringLiteral("/a/desktop")));
    EXPECT_FALSE(isDesktopEntry(QStringLiteral("/a/b.desktop.bak")));
}

// The preference is the function's own, not the map's key order: "gedit" sorts before
// "gnome-text-editor" in the QMap, yet the latter wins when both are present. With no listed
// editor, as with vim alone, the answer is /usr/bin/xdg-open, although the finder in that row
// knows no such program.
TEST(LauncherLogic, DefaultRegistrationIsTheFirstEditorInstalled)
{
    const struct
    {
        QMap<QString, QString> programs;
        const char *expected;
    } cases[] = {
        {{{"gedit", "/usr/bin/gedit"}, {"kate", "/usr/bin/kate"}}, "/usr/bin/gedit"},
        {{{"xedit", "/usr/bin/xedit"}, {"mousepad", "/opt/bin/mousepad"}}, "/opt/bin/mousepad"},
        {{{"gnome-text-editor", "/usr/bin/gnome-text-editor"}, {"gedit", "/usr/bin/gedit"}},
         "/usr/bin/gnome-text-editor"},
        {{{"leafpad", "/usr/bin/leafpad"}}, "/usr/bin/leafpad"},
        {{{"vim", "/usr/bin/vim"}}, "/usr/bin/xdg-open"},
        {{}, "/usr/bin/xdg-open"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(defaultLauncherProgram(installed(c.programs)), QString::fromUtf8(c.expected)) << c.expected;
}

TEST(LauncherLogic, TerminalIsChosenFromWhatIsInstalled)
{
    const struct
    {
        // Empty and blank values both lead to the list, as does a name the finder does not know.
        const char *terminalVariable;
        QMap<QString, QString> programs;
        const char *expected; // "" = none
    } cases[] = {
        // $TERMINAL first, by name or by path...
        {"kitty",
         {{"kitty", "/usr/bin/kitty"}, {"x-terminal-emulator", "/usr/bin/x-terminal-emulator"}},
         "/usr/bin/kitty"},
        {"/opt/wez/wezterm",
         {{"/opt/wez/wezterm", "/opt/wez/wezterm"}, {"xterm", "/usr/bin/xterm"}},
         "/opt/wez/wezterm"},
        // ...unless it is not installed.
        {"foot", {{"x-terminal-emulator", "/usr/bin/x-terminal-emulator"}}, "/usr/bin/x-terminal-emulator"},
        {"",
         {{"x-terminal-emulator", "/usr/bin/x-terminal-emulator"}, {"gnome-terminal", "/usr/bin/gnome-terminal"}},
         "/usr/bin/x-terminal-emulator"},
        // Then the list, in its order.
        {"", {{"xterm", "/usr/bin/xterm"}, {"konsole", "/usr/bin/konsole"}}, "/usr/bin/konsole"},
        {"", {{"xterm", "/usr/bin/xterm"}, {"alacritty", "/usr/bin/alacritty"}}, "/usr/bin/alacritty"},
        {"", {{"xterm", "/usr/bin/xterm"}}, "/usr/bin/xterm"},
        {"  ", {{"qterminal", "/usr/bin/qterminal"}}, "/usr/bin/qterminal"},
        {"", {{"gedit", "/usr/bin/gedit"}}, ""},
    };
    for (const auto &c : cases) {
        const auto terminal = chooseTerminal(QString::fromUtf8(c.terminalVariable), installed(c.programs));
        // A missing terminal is turned into a null QString, which Qt's == treats as equal to the
        // empty expected text, so one comparison serves rows with and without a result.
        EXPECT_EQ(terminal ? terminal->program : QString(), QString::fromUtf8(c.expected)) << c.expected;
    }
}

// The folder loses its trailing slash, and its space needs no quoting because it stays inside one
// list element. Terminals differ in whether option and folder are joined by "=" or passed as two
// elements. For xterm and x-terminal-emulator the folder does not appear in the arguments.
TEST(LauncherLogic, TerminalArgumentsOpenTheFolderAndRunOneProgram)
{
    const QString folder = QStringLiteral("/home/u/my files/");
    const QString pwsh = QStringLiteral("/usr/bin/pwsh");
    const struct
    {
        const char *name;
        // Without a program the separator is left out as well: "--", "-e" or "-x" shows up only in
        // the pwsh column, and kitty takes the program with no separator.
        QStringList shell; // arguments for the user's shell
        QStringList pwsh;  // arguments running pwsh
    } cases[] = {
        {"gnome-terminal",
         {"--working-directory=/home/u/my files"},
         {"--working-directory=/home/u/my files", "--", "/usr/bin/pwsh"}},
        {"konsole", {"--workdir", "/home/u/my files"}, {"--workdir", "/home/u/my files", "-e", "/usr/bin/pwsh"}},
        {"xfce4-terminal",
         {"--working-directory=/home/u/my files"},
         {"--working-directory=/home/u/my files", "-x", "/usr/bin/pwsh"}},
        {"alacritty",
         {"--working-directory", "/home/u/my files"},
         {"--working-directory", "/home/u/my files", "-e", "/usr/bin/pwsh"}},
        {"kitty", {"--directory", "/home/u/my files"}, {"--directory", "/home/u/my files", "/usr/bin/pwsh"}},
        {"xterm", {}, {"-e", "/usr/bin/pwsh"}},
        {"x-terminal-emulator", {}, {"-e", "/usr/bin/pwsh"}},
    };
    for (const auto &c : cases) {
        const TerminalCommand terminal{QStringLiteral("/usr/bin/") + QString::fromUtf8(c.name),
                                       QString::fromUtf8(c.name)};
        EXPECT_EQ(terminal.arguments(folder), c.shell) << c.name;
        EXPECT_EQ(terminal.arguments(folder, {pwsh}), c.pwsh) << c.name;
    }
}

TEST(LauncherLogic, InstalledProgramsGatherEditorTerminalAndPwsh)
{
    const InstalledPrograms found = findInstalledPrograms(
        {}, installed({{"kwrite", "/usr/bin/kwrite"}, {"xterm", "/usr/bin/xterm"}, {"pwsh", "/opt/microsoft/pwsh"}}));
    EXPECT_EQ(found.defaultLauncher, QStringLiteral("/usr/bin/kwrite"));
    // This must be an ASSERT: the next line dereferences the optional, which is undefined when it
    // is empty.
    ASSERT_TRUE(found.terminal.has_value());
    EXPECT_EQ(found.terminal->program, QStringLiteral("/usr/bin/xterm"));
    EXPECT_EQ(found.pwsh, QStringLiteral("/opt/microsoft/pwsh"));
    // A missing pwsh is an empty string, not an empty optional as for the terminal.
    EXPECT_TRUE(findInstalledPrograms({}, installed({})).pwsh.isEmpty());
}

TEST(LauncherLogic, LaunchCommandPassesThePathAsOneArgumentUnchanged)
{
    const QString folder = QStringLiteral("/data/in 'here'/");
    // These names hold quotes, a substitution, wildcards and a backslash, which a shell would
    // interpret; in an argument list they need no escaping. "-n --help" cannot pass for an option
    // either, since the folder in front makes the argument begin with "/".
    const QStringList names = {QStringLiteral("two words.txt"),   QStringLiteral("say \"hi\".txt"),
                               QStringLiteral("$(rm -rf ~).txt"), QStringLiteral("-n --help"),
                               QStringLiteral("`id`;|&<>*?.txt"), QStringLiteral("back\\slash")};
    for (const QString &name : names) {
        const LaunchCommand c = launchCommand(QStringLiteral("/usr/bin/gedit"), folder + name, folder);
        EXPECT_EQ(c.kind, LaunchCommand::Program);
        EXPECT_EQ(c.program, QStringLiteral("/usr/bin/gedit"));
        EXPECT_EQ(c.arguments, QStringList{folder + name}) << name.toStdString();
        // The working folder keeps its trailing slash here, unlike the folder in the terminal
        // arguments.
        EXPECT_EQ(c.workingFolder, folder);
    }
    // A program ending in .desktop changes the kind; the path is still handed over as one
    // unchanged argument.
    const LaunchCommand entry = launchCommand(QStringLiteral("/apps/ed.desktop"), folder + names[1], folder);
    EXPECT_EQ(entry.kind, LaunchCommand::DesktopEntry);
    EXPECT_EQ(entry.arguments, QStringList{folder + names[1]});

    // Nothing selected: the program alone. No program: nothing at all.
    EXPECT_TRUE(launchCommand(QStringLiteral("/usr/bin/gedit"), {}, folder).arguments.isEmpty());
    EXPECT_EQ(launchCommand({}, folder + names[0], folder).kind, LaunchCommand::Nothing);
}

// The list of the Part's example, in list order.
TEST(NameCopy, TextsOfEveryCommand)
{
    const QStringList names = {QStringLiteral("c.d"), QStringLiteral(".gitignore"), QStringLiteral("a.txt"),
                               QStringLiteral("b")};
    const QString base = QStringLiteral("/home/u/");
    const struct
    {
        NameCopyCommand command;
        // An index into names, with -1 for no selection. The all-rows and folder commands give the
        // same text whatever it is.
        int firstSelected;
        // nullopt means there is no text at all, while an empty QString is a text that happens to
        // be empty. std::optional compares them as different, so BareName on ".gitignore" (row 1)
        // must yield the latter and row -1 the former.
        std::optional<QString> text;
    } cases[] = {
        {NameCopyCommand::BareName, 2, QStringLiteral("a")},
        {NameCopyCommand::BareName, 0, QStringLiteral("c")},
        {NameCopyCommand::BareName, 1, QString()},
        {NameCopyCommand::BareName, 3, QStringLiteral("b")},
        {NameCopyCommand::BareName, -1, std::nullopt},
        {NameCopyCommand::FullName, 2, QStringLiteral("a.txt")},
        {NameCopyCommand::FullName, 1, QStringLiteral(".gitignore")},
        {NameCopyCommand::FullName, -1, std::nullopt},
        {NameCopyCommand::FullPath, 0, QStringLiteral("/home/u/c.d")},
        {NameCopyCommand::FullPath, -1, std::nullopt},
        {NameCopyCommand::AllBareNames, -1, QStringLiteral("c\r\n\r\na\r\nb\r\n")},
        {NameCopyCommand::AllBareNames, 3, QStringLiteral("c\r\n\r\na\r\nb\r\n")},
        {NameCopyCommand::AllFullNames, -1, QStringLiteral("c.d\r\n.gitignore\r\na.txt\r\nb\r\n")},
        {NameCopyCommand::FolderPath, -1, QStringLiteral("/home/u/")},
        {NameCopyCommand::FolderPath, 2, QStringLiteral("/home/u/")},
    };
    // In the all-rows texts every name is followed by CR LF, the last one too. ".gitignore" has an
    // empty bare name but keeps its line, hence "c", an empty line, "a", "b".
    for (const auto &c : cases)
        EXPECT_EQ(nameCopyText(c.command, names, c.firstSelected, base), c.text)
            << int(c.command) << " row " << c.firstSelected;

    // An empty list empties the clipboard with the all-rows commands.
    EXPECT_EQ(nameCopyText(NameCopyCommand::AllFullNames, {}, -1, base), QString());
    EXPECT_EQ(nameCopyText(NameCopyCommand::FolderPath, {}, -1, QStringLiteral("/")), QStringLiteral("/"));
    // Bytes that are not UTF-8 reach the clipboard as the replacement character.
    const QString raw = platform::decodeFileName(QByteArray("caf\xe9.txt"));
    // The byte E9 followed by "." is not valid UTF-8, so that one byte becomes one U+FFFD and the
    // rest of the name is kept.
    EXPECT_EQ(nameCopyText(NameCopyCommand::FullName, {raw}, 0, base), QStringLiteral("caf\uFFFD.txt"));
}

// The cut is at the last dot wherever it stands: at the front it leaves nothing (".gitignore"), at
// the end it drops just the dot ("end."), and a name without a dot is returned whole.
TEST(NameCopy, BareNameCutsFromTheLastDot)
{
    const struct
    {
        const char *name, *bare;
    } cases[] = {{"a.txt", "a"}, {"b", "b"}, {"c.d", "c"}, {".gitignore", ""}, {"x.tar.gz", "x.tar"}, {"end.", "end"}};
    for (const auto &c : cases)
        EXPECT_EQ(bareName(QString::fromUtf8(c.name)), QString::fromUtf8(c.bare)) << c.name;
}

// Arguments are tried in order and the first that gives a usable path wins; options and unusable
// URLs are passed over. After "--" a leading dash no longer marks an option, so "-odd name" is
// taken as a file name.
TEST(CommandLine, StartPathFromArguments)
{
    // Relative arguments are joined to this folder and then cleaned: "docs/../music" becomes
    // /home/u/docs/../music and then /home/u/music.
    const QString cwd = QStringLiteral("/home/u");
    const struct
    {
        // Raw bytes, because a file name on the command line need not be valid UTF-8.
        QList<QByteArray> args;
        // Empty when no argument gives a path. An encoded slash has to be caught before cleaning:
        // "/tmp%2F..%2Fetc" decoded first would clean to "/etc".
        const char *expected;
    } cases[] = {
        {{}, ""},
        {{"/srv/data"}, "/srv/data"},
        {{"/srv/data/"}, "/srv/data"},
        {{"docs/../music"}, "/home/u/music"},
        {{"file:///home/u/My%20Files/a%22b.txt"}, "/home/u/My Files/a\"b.txt"},
        {{"file://localhost/tmp/x"}, "/tmp/x"},
        {{"file://otherhost/tmp/x"}, ""},
        {{"smb://server/share", "/tmp"}, "/tmp"},
        // The trash place, written as the path bar takes it.
        {{"trash:///"}, "trash:///"},
        {{"TRASH:/"}, "trash:///"},
        {{"-x", "trash:"}, "trash:///"},
        {{"trash:///a.txt"}, ""},
        {{"-platform", "--", "-odd name"}, "/home/u/-odd name"},
        {{"--some-option", "/a", "/b"}, "/a"},
        {{"file:///%E6%97%A5%E6%9C%AC"}, "/日本"},
        // No file is named so: a NUL would end the path early, an encoded
        // slash would split a name in two. The next argument is taken.
        {{"file:///tmp/a%00b", "/srv"}, "/srv"},
        {{"file:///tmp/a%2Fb"}, ""},
        {{"file:///tmp%2F..%2Fetc"}, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(startPathFromArguments(c.args, cwd), QString::fromUtf8(c.expected)) << c.expected;

    // A name that is not UTF-8 keeps its bytes.
    const QString raw = startPathFromArguments({"file:///tmp/caf%E9"}, cwd);
    // The check goes through encodeFileName because the single byte E9 has no ordinary text form.
    // Had it been decoded to U+FFFD, the path would name a different file.
    EXPECT_EQ(platform::encodeFileName(raw), QByteArray("/tmp/caf\xe9"));
}

} // namespace
