// The selection, the deletions, copy/cut/paste and the target folder,
// rename and new folder: the window's side of the file operations. The work
// itself runs on the runner; the list follows through the folder watcher.
#include "app/TForm1.h"

#include "core/Paths.h"
#include "core/TaskRunner.h"
#include "fileops/FileOperation.h"
#include "fileops/ProgressWindow.h"
#include "fileops/TaskFileOpHost.h"
#include "folderview/FileListView.h"

#include <QLabel>

namespace zelk {

void TForm1::GetSelection()
{
    SelectList.clear();
    for (int row : ListView1->selectedRows())
        if (row >= 0 && row < int(FileList.size()))
            SelectList << BasePath + FileList[size_t(row)].name;
}

void TForm1::startFileOperation(const FileOpRequest &request)
{
    const QString key = QStringLiteral("fileop:") + QString::number(++m_fileOpSerial);
    auto *progress = new ProgressWindow(this);
    progress->setObjectName(QStringLiteral("ProgressWindow"));
    progress->start(request.kind);
    connect(progress, &ProgressWindow::cancelRequested, this, [this, key] { m_runner->cancel(key); });

    TaskOptions options;
    // A cancelled job still says what it did.
    options.deliverWhenCancelled = true;
    options.onProgress = [progress](const QVariant &value) { progress->setProgress(value.value<FileOpProgress>()); };
    options.onAsk = [this](const QVariant &question, std::function<void(const QVariant &)> answer) {
        answer(QVariant::fromValue(m_services.dialogs->askFileOperation(this, question.value<FileOpQuestion>())));
    };
    options.onError = [this, progress](const QString &what) {
        progress->finish();
        progress->deleteLater();
        m_services.dialogs->error(this, what);
    };
    m_runner->start(
        key,
        [request, system = m_services.fileOps](TaskContext &task) {
            TaskFileOpHost host(task);
            return runFileOperation(request, host, *system);
        },
        [this, progress](FileOpResult result) {
            progress->finish();
            progress->deleteLater();
            if (!result.refusal.isEmpty())
                m_services.dialogs->message(this, result.refusal);
            emit fileCommandDone();
        },
        std::move(options));
}

int TForm1::runningFileOperations() const
{
    return m_runner->activeWithPrefix(QStringLiteral("fileop:"));
}

void TForm1::DeleteFiles(QWidget *, const QStringList &list)
{
    if (list.isEmpty())
        return;
    FileOpRequest request;
    request.kind = FileOpKind::Delete;
    request.sources = list;
    request.noErrorUi = true; // what cannot be deleted stays, without a word
    request.confirm = true;   // but nothing goes without the question
    startFileOperation(request);
}

void TForm1::TrashFiles(QWidget *, const QStringList &list)
{
    if (list.isEmpty())
        return;
    FileOpRequest request;
    request.kind = FileOpKind::Trash;
    request.sources = list;
    startFileOperation(request);
}

void TForm1::ShellFileOperation(QWidget *, const QStringList &list, quint8 mode, const QString &destination)
{
    if (list.isEmpty())
        return;
    FileOpRequest request;
    request.sources = list;
    request.destination = destination;
    switch (mode) {
    case 0: request.kind = FileOpKind::Move; break;
    case 1: request.kind = FileOpKind::Copy; break;
    case 2: request.kind = FileOpKind::Delete; break;
    case 3: {
        // A rename of the first item to the destination path, never over a
        // taken name.
        const QString from = list.front();
        m_runner->start(
            QStringLiteral("fileop:") + QString::number(++m_fileOpSerial),
            [from, destination, system = m_services.fileOps](TaskContext &) {
                return renameNoReplace(from, destination, *system);
            },
            [](int) {});
        return;
    }
    default:
        return;
    }
    startFileOperation(request);
}

void TForm1::DelCmdExecute()
{
    GetSelection();
    DeleteFiles(this, SelectList);
    SelectIndex(LineNo);
}

void TForm1::MoveTrashCmdExecute()
{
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
    GetSelection();
    isCut = true;
}

void TForm1::PasteCmdExecute()
{
    CopyMove(BasePath, isCut);
    if (!SelectList.isEmpty())
        CopyNameStr = SelectList.front();
}

void TForm1::CopyMove(const QString &destination, bool cut)
{
    if (SelectList.isEmpty())
        return;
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
    const int row = ListView1->firstSelectedRow();
    if (row < 0 || row >= int(FileList.size()))
        return;
    const QString oldPath = BasePath + FileList[size_t(row)].name;
    const auto text = m_services.dialogs->input(this, QStringLiteral("ファイル名変更"),
                                               QStringLiteral("ファイル名を入力してください"), FileList[size_t(row)].name);
    if (!text)
        return;
    // The text is a path relative to the shown folder, as typed.
    const QString newPath = BasePath + *text;
    m_runner->start(
        QStringLiteral("fileop:") + QString::number(++m_fileOpSerial),
        [oldPath, newPath, system = m_services.fileOps](TaskContext &) {
            return renameNoReplace(oldPath, newPath, *system);
        },
        [this, newPath](int result) {
            // A rename onto a taken name fails: it never replaces the other entry.
            if (result == 0)
                FocusNameStr = newPath;
            else
                m_services.dialogs->message(this, QStringLiteral("変更に失敗しました！！"));
            emit fileCommandDone();
        });
}

void TForm1::MakeFolderCmdExecute()
{
    const auto text = m_services.dialogs->input(this, QStringLiteral("フォルダー作成"),
                                               QStringLiteral("フォルダー名を入力してください"),
                                               QStringLiteral("新しいフォルダー"));
    if (!text)
        return;
    const QString path = BasePath + *text;
    m_runner->start(
        QStringLiteral("fileop:") + QString::number(++m_fileOpSerial),
        [path, system = m_services.fileOps](TaskContext &) { return makeFolders(path, *system); },
        [this, path](int result) {
            if (result == 0)
                FocusNameStr = path;
            else
                m_services.dialogs->message(this, QStringLiteral("作成に失敗しました！！"));
            emit fileCommandDone();
        });
}

} // namespace zelk
