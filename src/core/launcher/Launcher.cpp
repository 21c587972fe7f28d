#include "core/launcher/Launcher.h"

#include "core/base/Paths.h"

namespace zelk {

QString launcherDisplayName(const QString &path)
{
    const QString file = paths::lastComponent(path);
    const qsizetype dot = file.lastIndexOf(u'.');
    // A name that is all extension (".hidden") keeps it: a caption must say something.
    return dot > 0 ? file.left(dot) : file;
}

bool isDesktopEntry(const QString &path)
{
    return path.endsWith(QLatin1String(".desktop"));
}

QStringList textEditorNames()
{
    return {QStringLiteral("gnome-text-editor"),
            QStringLiteral("gedit"),
            QStringLiteral("kate"),
            QStringLiteral("kwrite"),
            QStringLiteral("mousepad"),
            QStringLiteral("featherpad"),
            QStringLiteral("xed"),
            QStringLiteral("pluma"),
            QStringLiteral("leafpad"),
            QStringLiteral("xedit")};
}

QString defaultLauncherProgram(const ProgramFinder &find)
{
    for (const QString &name : textEditorNames()) {
        const QString path = find(name);
        if (!path.isEmpty())
            return path;
    }
    return QStringLiteral("/usr/bin/xdg-open");
}

QStringList terminalNames()
{
    return {QStringLiteral("gnome-terminal"), QStringLiteral("konsole"),   QStringLiteral("xfce4-terminal"),
            QStringLiteral("lxterminal"),     QStringLiteral("qterminal"), QStringLiteral("alacritty"),
            QStringLiteral("kitty"),          QStringLiteral("xterm")};
}

QStringList TerminalCommand::arguments(const QString &folder, const QStringList &command) const
{
    // Most terminals start in their own working folder; those that restore a
    // profile's folder instead are told it. The folder is absolute, so it
    // never reads as an option.
    QStringList args;
    const QString dir = paths::withoutSlash(folder);
    if (name == u"gnome-terminal" || name == u"xfce4-terminal" || name == u"lxterminal")
        args << QStringLiteral("--working-directory=") + dir;
    else if (name == u"konsole" || name == u"qterminal")
        args << QStringLiteral("--workdir") << dir;
    else if (name == u"alacritty")
        args << QStringLiteral("--working-directory") << dir;
    else if (name == u"kitty")
        args << QStringLiteral("--directory") << dir;
    if (command.isEmpty())
        return args;

    // The program to run: after "--" for gnome-terminal, after "-x" (the
    // rest of the line, not one string to split) for xfce4-terminal, as
    // plain arguments for kitty and after "-e" for the rest, which is what
    // x-terminal-emulator promises.
    if (name == u"gnome-terminal")
        args << QStringLiteral("--");
    else if (name == u"xfce4-terminal")
        args << QStringLiteral("-x");
    else if (name != u"kitty")
        args << QStringLiteral("-e");
    return args + command;
}

std::optional<TerminalCommand> chooseTerminal(const QString &terminalVariable, const ProgramFinder &find)
{
    QStringList names;
    if (!terminalVariable.trimmed().isEmpty())
        names << terminalVariable.trimmed();
    names << QStringLiteral("x-terminal-emulator") << terminalNames();
    for (const QString &name : names) {
        const QString path = find(name);
        if (!path.isEmpty())
            return TerminalCommand{path, paths::lastComponent(name)};
    }
    return std::nullopt;
}

InstalledPrograms findInstalledPrograms(const QString &terminalVariable, const ProgramFinder &find)
{
    InstalledPrograms programs;
    programs.defaultLauncher = defaultLauncherProgram(find);
    programs.terminal = chooseTerminal(terminalVariable, find);
    programs.pwsh = find(QStringLiteral("pwsh"));
    return programs;
}

LaunchCommand launchCommand(const QString &program, const QString &selectedPath, const QString &shownFolder)
{
    LaunchCommand command;
    if (program.isEmpty())
        return command;
    command.kind = isDesktopEntry(program) ? LaunchCommand::DesktopEntry : LaunchCommand::Program;
    command.program = program;
    if (!selectedPath.isEmpty())
        command.arguments << selectedPath;
    command.workingFolder = shownFolder;
    return command;
}

} // namespace zelk
