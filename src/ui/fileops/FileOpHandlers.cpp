// The selection, the deletions, copy/cut/paste and the target folder,
// rename and new folder: the window's side of the file operations. The work
// itself runs on the runner; the list follows through the folder watcher.
#include "ui/app/TForm1.h"
#include "ui/navigation/TrashPlace.h"

#include "core/base/Overloaded.h"
#include "core/base/Paths.h"
#include "core/fileops/FileOperation.h"
#include "core/platform/FileNames.h"
#include "ui/listing/FileListView.h"
#include "core/platform/TrashEntries.h"

#include <QLabel>
#include <QLineEdit>

namespace zelk {

void TForm1::GetSelection()
{
    SelectList.clear();
    SelectNames.clear();
    // In the trash place a row's item lies in its trash's "files" folder:
    // that is what a copy takes (a broken entry's missing item is none),
    // under the name the place shows for it.
    const bool trash = inTrashPlace();
    for (int row : ListView1->selectedRows()) {
        if (row < 0 || row >= int(FileList.size()))
            continue;
        if (!trash) {
            SelectList << BasePath + FileList[size_t(row)].name;
        } else if (const platform::TrashEntry *e = m_trashPlace->entryOfRow(row); e && e->hasFile) {
            SelectList << platform::decodeFileName(e->filePath());
            SelectNames << e->displayName();
        }
    }
}

int TForm1::runningFileOperations() const
{
    return m_commands->running();
}

void TForm1::deleteFiles(const QStringList &list, std::function<void()> confirmed)
{
    if (list.isEmpty()) {
        if (confirmed)
            confirmed();
        return;
    }
    m_commands->run(DeleteCommand{.sources = list}, std::move(confirmed));
}

void TForm1::DeleteFiles(QWidget *, const QStringList &list)
{
    deleteFiles(list, {});
}

void TForm1::TrashFiles(QWidget *, const QStringList &list)
{
    if (list.isEmpty())
        return;
    m_commands->run(TrashCommand{.sources = list});
}

void TForm1::ShellFileOperation(QWidget *, const QStringList &list, quint8 mode, const QString &destination)
{
    if (list.isEmpty())
        return;
    FileCommand command;
    switch (mode) {
    case 0: command = MoveCommand{.sources = list, .destination = destination, .copies = {}}; break;
    case 1: command = CopyCommand{.sources = list, .destination = destination}; break;
    case 2: command = DeleteCommand{.sources = list}; break;
    case 3:
        // A rename of the first item to the destination path, never over a
        // taken name.
        command = RenameCommand{.source = list.front(), .destination = destination};
        break;
    default: return;
    }
    m_commands->run(std::move(command));
}

void TForm1::DelCmdExecute()
{
    if (inTrashPlace()) {
        m_trashPlace->eraseSelection();
        return;
    }
    GetSelection();
    // The focus moves only once the user said yes: a No leaves the
    // selection as it was.
    deleteFiles(SelectList, [this] { SelectIndex(LineNo); });
}

void TForm1::MoveTrashCmdExecute()
{
    // In the trash the item can only go for good (asked first).
    if (inTrashPlace()) {
        m_trashPlace->eraseSelection();
        return;
    }
    GetSelection();
    TrashFiles(this, SelectList);
    SelectIndex(LineNo);
}

void TForm1::CopyCmdExecute()
{
    GetSelection();
    isCut = false;
}

void TForm1::CutCmdExecute()
{
    if (inTrashPlace())
        return; // no folder to change there
    GetSelection();
    isCut = true;
}

void TForm1::PasteCmdExecute()
{
    if (inTrashPlace())
        return; // no folder to change there
    CopyMove(BasePath, isCut);
    if (!SelectList.isEmpty())
        CopyNameStr = SelectNames.size() == SelectList.size() ? SelectNames.front() : SelectList.front();
}

void TForm1::CopyMove(const QString &destination, bool cut)
{
    if (SelectList.isEmpty())
        return;
    // Items of the trash place are copied under the names it shows.
    if (!cut && SelectNames.size() == SelectList.size()) {
        m_commands->run(CopyCommand{.sources = SelectList, .destination = destination, .names = SelectNames});
        return;
    }
    // The job gets its own copy of the list: later selections cannot reach it.
    ShellFileOperation(this, QStringList(SelectList), cut ? 0 : 1, destination);
}

namespace {

// Status panel 2: a long target shows as "../" and its last folder's name.
QString targetFolderText(const QString &folder)
{
    if (folder.size() >= 35)
        return QStringLiteral("../") + paths::lastComponent(folder);
    return folder;
}

} // namespace

void TForm1::SetTargetCmdClick()
{
    if (inTrashPlace())
        return; // no folder to change there
    TargetFolder = BasePath;
    StatusPanels[2]->setText(targetFolderText(TargetFolder));
}

void TForm1::CopyTargetCmdClick()
{
    toTargetFolder(false);
}

void TForm1::MoveTargetCmdClick()
{
    toTargetFolder(true);
}

void TForm1::toTargetFolder(bool move)
{
    // Out of the trash place only a copy: a move would leave the item's
    // info behind.
    if (move && inTrashPlace())
        return;
    // A target that was never set is no destination.
    if (TargetFolder.isEmpty()) {
        m_services.dialogs->message(this, QStringLiteral("ターゲットフォルダーが設定されていません"));
        return;
    }
    GetSelection();
    CopyMove(TargetFolder, move);
}

void TForm1::ReNameCmdExecute()
{
    if (inTrashPlace())
        return; // no folder to change there
    const int row = ListView1->firstSelectedRow();
    if (row < 0 || row >= int(FileList.size()))
        return;
    const QString oldPath = BasePath + FileList[size_t(row)].name;
    const auto text =
        m_services.dialogs->input(this, QStringLiteral("ファイル名変更"),
                                  QStringLiteral("ファイル名を入力してください"), FileList[size_t(row)].name);
    if (!text)
        return;
    // The text is a path relative to the shown folder, as typed.
    ShellFileOperation(this, {oldPath}, 3, BasePath + *text);
}

void TForm1::MakeFolderCmdExecute()
{
    if (inTrashPlace())
        return; // no folder to change there
    const auto text =
        m_services.dialogs->input(this, QStringLiteral("フォルダー作成"),
                                  QStringLiteral("フォルダー名を入力してください"), QStringLiteral("新しいフォルダー"));
    if (!text)
        return;
    m_commands->run(NewFolderCommand{.destination = BasePath + *text, .within = BasePath});
}

void TForm1::UndoCmdExecute()
{
    m_commands->undo();
}

void TForm1::RedoCmdExecute()
{
    m_commands->redo();
}

namespace {

// A heading and the items below it, each with its reason; a long list ends
// with how many more there are.
QString listedItems(const QString &heading, const QList<LeftItem> &items)
{
    QString text = heading;
    constexpr int kShown = 20;
    for (qsizetype i = 0; i < items.size() && i < kShown; ++i)
        text +=
            QStringLiteral("\n") + platform::displayFileName(items[i].path) + QStringLiteral(": ") + items[i].reason;
    if (items.size() > kShown)
        text += QStringLiteral("\nほか %1 個").arg(items.size() - kShown);
    return text;
}

} // namespace

void TForm1::fileCommandFinished(const FileCommandService::Report &report)
{
    const CommandOutcome &outcome = report.outcome;
    if (report.origin != FileCommandService::Origin::Do) {
        const bool undo = report.origin == FileCommandService::Origin::Undo;
        StatusMessage->setText((undo ? QStringLiteral("元に戻しました: ") : QStringLiteral("やり直しました: "))
                               + report.label);
        if (!outcome.left.isEmpty()) {
            // What could not be taken back stays as it is; the user learns which and why.
            m_services.dialogs->message(this,
                                        listedItems(undo ? QStringLiteral("元に戻せなかった項目があります:")
                                                         : QStringLiteral("やり直せなかった項目があります:"),
                                                    outcome.left));
        }
        emit fileCommandDone();
        closeWhenIdle();
        return;
    }
    if (!outcome.refusal.isEmpty())
        m_services.dialogs->message(this, outcome.refusal);
    // The next listing selects what was made: its name may have got a
    // " (2)" the menu could not know.
    auto focusMade = [&] {
        if (!outcome.items.isEmpty() && !outcome.items.back().target.isEmpty())
            FocusNameStr = outcome.items.back().target;
    };
    // Entries a zip, an extraction, a link or a change of permissions left
    // out, and why (copies and moves asked about theirs one by one).
    auto listLeftOut = [&] {
        if (!outcome.failed.isEmpty() && !outcome.cancelled) {
            QList<LeftItem> left;
            for (const FileOpFailure &f : outcome.failed)
                left.push_back({f.path, f.reason});
            m_services.dialogs->message(this, listedItems(QStringLiteral("処理できなかった項目があります:"), left));
        }
    };
    std::visit(Overloaded{
                   [&](const RenameCommand &command) {
                       // A rename onto a taken name fails: it never replaces the other entry.
                       if (outcome.error == 0 && !outcome.cancelled)
                           FocusNameStr = command.destination;
                       else
                           m_services.dialogs->message(this, QStringLiteral("変更に失敗しました！！"));
                   },
                   [&](const NewFolderCommand &command) {
                       if (outcome.error == 0)
                           FocusNameStr = command.destination;
                       else if (outcome.refusal.isEmpty()) // a refusal said it already
                           m_services.dialogs->message(this, QStringLiteral("作成に失敗しました！！"));
                   },
                   [&](const TimesCommand &command) {
                       const QString folder = paths::parentFolder(command.sources.value(0));
                       if (!outcome.stoppedAt.isEmpty()) {
                           // The entries before it have their new time; the rest are untouched.
                           m_services.dialogs->error(
                               this, QStringLiteral("ファイルが見つかりません: %1").arg(outcome.stoppedAt));
                       } else if (!command.sources.isEmpty() && BasePath == folder) {
                           // The list shows the new dates with the last entry selected.
                           FocusNameStr = command.sources.last();
                           ShowFolder(folder, MaskEdit->text());
                       }
                   },
                   [&](const SerialRenameCommand &command) {
                       // The watcher was stopped for the renames; the listing brings it back
                       // (a folder the user went to meanwhile has its own).
                       if (BasePath == command.folder)
                           ShowFolder(command.folder, MaskEdit->text());
                   },
                   [&](const LinkCommand &) {
                       focusMade();
                       listLeftOut();
                   },
                   [&](const ExtractCommand &) {
                       focusMade();
                       listLeftOut();
                   },
                   [&](const NewFileCommand &) {
                       focusMade();
                       listLeftOut();
                   },
                   [&](const CompressCommand &) {
                       if (!outcome.items.isEmpty() && !outcome.items.back().target.isEmpty())
                           FocusNameExtStr = paths::lastComponent(outcome.items.back().target);
                       listLeftOut();
                   },
                   [&](const PermissionsCommand &) { listLeftOut(); },
                   [&](const RestoreCommand &) {
                       listLeftOut();
                       m_trashPlace->commandDone();
                   },
                   [&](const EraseCommand &) {
                       listLeftOut();
                       m_trashPlace->commandDone();
                   },
                   [&](const EmptyTrashCommand &) {
                       // How much went, and what stayed and why.
                       const QString said =
                           QStringLiteral("ゴミ箱を空にしました: %1 個の項目を削除しました").arg(outcome.items.size());
                       StatusMessage->setText(said);
                       if (!outcome.failed.isEmpty()) {
                           QList<LeftItem> left;
                           for (const FileOpFailure &f : outcome.failed)
                               left.push_back({f.path, f.reason});
                           m_services.dialogs->message(
                               this,
                               said + u'\n' + listedItems(QStringLiteral("削除できなかった項目があります:"), left));
                       }
                       m_trashPlace->commandDone();
                   },
                   [](const auto &) {},
               },
               report.command);
    emit fileCommandDone();
    closeWhenIdle();
}

} // namespace zelk
