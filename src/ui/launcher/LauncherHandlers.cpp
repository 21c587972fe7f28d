// The launcher button, its menu and the registrations of the settings pane.
#include "ui/app/TForm1.h"

#include "core/base/TaskRunner.h"
#include "ui/listing/FileListView.h"
#include "core/launcher/Launcher.h"
#include "core/platform/FileNames.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace zelk {

namespace {

// A name as a menu or button caption: "&" is shown, not taken as a shortcut.
QString captionOf(const QString &path)
{
    return platform::displayFileName(launcherDisplayName(path)).replace(u'&', QStringLiteral("&&"));
}

} // namespace

void TForm1::connectLauncher()
{
    connect(LauncherBtn, &QToolButton::clicked, this, &TForm1::LauncherBtnClick);
    connect(LauncherPopup, &QMenu::triggered, this, &TForm1::LauncherItemClick);
    connect(AppRecBtn, &QPushButton::clicked, this, &TForm1::AppRecBtnClick);
    connect(AppDelBtn, &QPushButton::clicked, this, &TForm1::AppDelBtnClick);

    connect(ShellCmd, &QAction::triggered, this, &TForm1::ShellCmdExecute);
    connect(ConsoleCmd, &QAction::triggered, this, &TForm1::ConsoleCmdExecute);
    connect(PShellCmd, &QAction::triggered, this, &TForm1::PShellCmdExecute);
    connect(GetFilerNameCmd, &QAction::triggered, this, &TForm1::GetFilerNameCmdExecute);
    connect(GetFillnameExtCmd, &QAction::triggered, this, &TForm1::GetFillnameExtCmdExecute);
    connect(GetFilenameFullCmd, &QAction::triggered, this, &TForm1::GetFilenameFullCmdExecute);
    connect(GetAllFileNameCmd, &QAction::triggered, this, &TForm1::GetAllFileNameCmdExecute);
    connect(GetAllFileNameExtCmd, &QAction::triggered, this, &TForm1::GetAllFileNameExtCmdExecute);
    connect(GetPathNameCmd, &QAction::triggered, this, &TForm1::GetPathNameCmdExecute);

    // Known once the installed programs have been looked up.
    ConsoleCmd->setEnabled(false);
    PShellCmd->setEnabled(false);
}

// Part of the start-up, after the settings are read. Which editors,
// terminals and pwsh are installed is looked up on a worker; the default
// registration, when the list is empty, waits for that answer.
void TForm1::startLaunchers()
{
    const QString terminalVariable = qEnvironmentVariable("TERMINAL");
    m_runner->start(
        QStringLiteral("programs"),
        [processes = m_services.processes, terminalVariable](TaskContext &) {
            return findInstalledPrograms(terminalVariable,
                                         [&processes](const QString &name) { return processes->findProgram(name); });
        },
        [this](InstalledPrograms programs) { programsFound(programs); });

    if (!LaunchList.isEmpty()) {
        m_launchersApplied = true;
        ShowLaunchers();
        if (LauncherSelection >= 0 && LauncherSelection < LaunchList.size())
            LauncherItemClick(LauncherPopup->actions().at(LauncherSelection));
    }
}

void TForm1::programsFound(const InstalledPrograms &programs)
{
    m_programsFound = true;
    m_defaultLauncher = programs.defaultLauncher;
    m_terminalProgram = programs.terminal ? programs.terminal->program : QString();
    m_terminalName = programs.terminal ? programs.terminal->name : QString();
    m_pwsh = programs.pwsh;
    ConsoleCmd->setEnabled(!m_terminalProgram.isEmpty());
    PShellCmd->setEnabled(!m_terminalProgram.isEmpty() && !m_pwsh.isEmpty());

    if (m_launchersApplied)
        return;
    m_launchersApplied = true;
    if (LaunchList.isEmpty())
        LaunchList << m_defaultLauncher;
    ShowLaunchers();
    if (LauncherSelection >= 0 && LauncherSelection < LaunchList.size())
        LauncherItemClick(LauncherPopup->actions().at(LauncherSelection));
}

bool TForm1::isFindingPrograms() const
{
    return !m_programsFound;
}

void TForm1::ShowLaunchers()
{
    LauncherPopup->clear();
    AppListBox->clear();
    for (int i = 0; i < LaunchList.size(); ++i) {
        AddLauncherItem(LaunchList[i], i);
        AppListBox->addItem(platform::displayFileName(launcherDisplayName(LaunchList[i])));
    }
}

void TForm1::AddLauncherItem(const QString &path, int index)
{
    QAction *item = LauncherPopup->addAction(captionOf(path));
    item->setData(index);
    item->setObjectName(QStringLiteral("LauncherItem%1").arg(index));
}

void TForm1::LauncherItemClick(QAction *item)
{
    const int index = item ? item->data().toInt() : -1;
    if (index < 0 || index >= LaunchList.size())
        return;
    LauncherBtn->setText(item->text());
    LauncPrgPath = LaunchList[index];
    LauncherSelection = index;
}

void TForm1::AppRecBtnClick()
{
    const int row = ListView1->firstSelectedRow();
    if (row < 0 || row >= int(FileList.size()))
        return;
    const TFileRec &rec = FileList[size_t(row)];
    LaunchList << BasePath + rec.name;
    AddLauncherItem(LaunchList.last(), int(LaunchList.size()) - 1);
    // The whole name until the list is rebuilt.
    AppListBox->addItem(platform::displayFileName(rec.name));
}

void TForm1::AppDelBtnClick()
{
    const int row = AppListBox->currentRow();
    if (row < 0 || row >= LaunchList.size() || !AppListBox->item(row)->isSelected())
        return;
    LaunchList.removeAt(row);
    // The current program stays current unless it is the one removed; an
    // index past the removed row moves up with its entry, so the saved
    // choice keeps naming the same program.
    if (row == LauncherSelection) {
        LauncherSelection = -1;
        LauncPrgPath.clear();
    } else if (row < LauncherSelection) {
        --LauncherSelection;
    }
    ShowLaunchers();
    if (LauncherSelection >= 0 && LauncherSelection < LaunchList.size() && !LauncPrgPath.isEmpty())
        LauncherBtn->setText(LauncherPopup->actions().at(LauncherSelection)->text());
    else
        LauncherBtn->setText(QString());
}

void TForm1::LauncherBtnClick()
{
    if (LauncPrgPath.isEmpty()) {
        // Nothing to start: say so rather than hand an empty program on.
        m_services.dialogs->message(this, QStringLiteral("起動アプリが選択されていません"));
        ListView1->focusList();
        return;
    }
    const int row = ListView1->firstSelectedRow();
    const QString selected = row >= 0 && row < int(FileList.size()) ? BasePath + FileList[size_t(row)].name : QString();
    const LaunchCommand command = launchCommand(LauncPrgPath, selected, BasePath);
    if (command.kind != LaunchCommand::Nothing) {
        startProcess(command.program, command.arguments, command.kind == LaunchCommand::DesktopEntry);
        recordRecent(command.arguments);
    }
    ListView1->focusList();
}

// Starting a program waits for its exec (and a desktop entry is read from
// disk first), so it happens on a worker. Each start has its own key: a
// second click must not cancel the first.
void TForm1::startProcess(const QString &program, const QStringList &arguments, bool desktopEntry)
{
    m_runner->start(
        QStringLiteral("launch:%1").arg(++m_launchCount),
        [processes = m_services.processes, program, arguments, folder = BasePath, desktopEntry](TaskContext &) {
            return desktopEntry ? processes->launchDesktopEntry(program, arguments, folder)
                                : processes->startDetached(program, arguments, folder);
        },
        [](bool) {
            // A program that does not start is not reported, as a click on
            // a file the desktop cannot open is not.
        });
}

bool TForm1::isLaunching() const
{
    return m_runner->activeWithPrefix(QStringLiteral("launch:")) > 0;
}

} // namespace zelk
