// The shell menu (file manager, terminal, PowerShell in the shown folder)
// and the name-copy menu.
#include "ui/app/TForm1.h"

#include "ui/listing/FileListView.h"
#include "core/launcher/Launcher.h"
#include "core/launcher/NameCopy.h"

#include <QClipboard>
#include <QGuiApplication>

#include <optional>

namespace zelk {

void TForm1::ShellCmdExecute()
{
    if (inTrashPlace())
        return; // no folder to open a window or a terminal in
    m_services.processes->openUrl(platform::localFileUrl(BasePath));
}

void TForm1::ConsoleCmdExecute()
{
    if (inTrashPlace())
        return; // no folder to open a window or a terminal in
    if (m_terminalProgram.isEmpty())
        return;
    const TerminalCommand terminal{m_terminalProgram, m_terminalName};
    startProcess(terminal.program, terminal.arguments(BasePath), false);
}

void TForm1::PShellCmdExecute()
{
    if (inTrashPlace())
        return; // no folder to open a window or a terminal in
    // The pwsh found on PATH, never one lying in the shown folder.
    if (m_terminalProgram.isEmpty() || m_pwsh.isEmpty())
        return;
    const TerminalCommand terminal{m_terminalProgram, m_terminalName};
    startProcess(terminal.program, terminal.arguments(BasePath, {m_pwsh}), false);
}

// Shared by the six name-copy commands; command is a NameCopyCommand passed as an int and cast
// back below.
void TForm1::copyNames(int command)
{
    // The names keep the order of FileList, because the selected row passed along with them is an
    // index into that same order.
    QStringList names;
    names.reserve(qsizetype(FileList.size()));
    for (const TFileRec &rec : FileList)
        names << rec.name;
    const std::optional<QString> text =
        nameCopyText(NameCopyCommand(command), names, ListView1->firstSelectedRow(), BasePath);
    // No value means there is nothing to copy, and the clipboard keeps what it holds. An empty
    // text is a different answer: it clears the clipboard.
    if (!text)
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (text->isEmpty())
        clipboard->clear();
    else
        clipboard->setText(*text);
}

void TForm1::GetFilerNameCmdExecute()
{
    copyNames(int(NameCopyCommand::BareName));
}
void TForm1::GetFillnameExtCmdExecute()
{
    copyNames(int(NameCopyCommand::FullName));
}
void TForm1::GetFilenameFullCmdExecute()
{
    copyNames(int(NameCopyCommand::FullPath));
}
void TForm1::GetAllFileNameCmdExecute()
{
    copyNames(int(NameCopyCommand::AllBareNames));
}
void TForm1::GetAllFileNameExtCmdExecute()
{
    copyNames(int(NameCopyCommand::AllFullNames));
}
void TForm1::GetPathNameCmdExecute()
{
    copyNames(int(NameCopyCommand::FolderPath));
}

} // namespace zelk
