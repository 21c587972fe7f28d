#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zelk {

// The name a registered program shows in the menu and on the button: its
// file name without the extension ("/usr/bin/gedit" is gedit,
// "org.gnome.TextEditor.desktop" is org.gnome.TextEditor).
QString launcherDisplayName(const QString &path);

// A registration that is a desktop entry starts through its Exec line
// instead of being run itself. Decided by the name alone.
bool isDesktopEntry(const QString &path);

// The full path of an installed program found on PATH, or empty.
using ProgramFinder = std::function<QString(const QString &name)>;

// Plain-text editors in the order they are preferred.
QStringList textEditorNames();
// The default registration: the first of those installed, else xdg-open.
QString defaultLauncherProgram(const ProgramFinder &find);

// A terminal emulator and how it is told what to run and where.
struct TerminalCommand
{
    QString program; // full path
    QString name;    // the name it was chosen by, which decides the options
    // Arguments that open it in `folder` running `command` (empty: the
    // user's shell). The folder is also the process's working folder.
    QStringList arguments(const QString &folder, const QStringList &command = {}) const;
};

// Terminal emulators tried after $TERMINAL and x-terminal-emulator.
QStringList terminalNames();
// $TERMINAL (a name or a path) when it is installed, else
// x-terminal-emulator, else the first installed of terminalNames().
std::optional<TerminalCommand> chooseTerminal(const QString &terminalVariable, const ProgramFinder &find);

// What the launcher and shell menu need of the installed programs, looked
// up once on a worker.
struct InstalledPrograms
{
    QString defaultLauncher;
    std::optional<TerminalCommand> terminal;
    QString pwsh; // empty when PowerShell is not installed
};
InstalledPrograms findInstalledPrograms(const QString &terminalVariable, const ProgramFinder &find);

// How the current launcher program opens the selection.
struct LaunchCommand
{
    enum Kind { Nothing, Program, DesktopEntry };
    Kind kind = Nothing;
    QString program;       // the program, or the desktop entry file
    QStringList arguments; // the selected file as one argument, or none
    QString workingFolder; // the shown folder
};
// `selectedPath` is the full path of the first selected entry, empty when
// nothing is selected. No current program (an empty path) starts nothing.
LaunchCommand launchCommand(const QString &program, const QString &selectedPath, const QString &shownFolder);

} // namespace zelk
