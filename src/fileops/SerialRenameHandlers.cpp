// The serial-number rename of the "連番" tab: the names are worked out here
// from the list as it is shown, the renames run on the runner with the
// folder watcher stopped, and the folder is listed once when they are done.
#include "app/TForm1.h"

#include "core/TaskRunner.h"
#include "fileops/FileOperation.h"
#include "fileops/SerialNames.h"
#include "folderview/FileListView.h"
#include "shell/plFolderWatcher.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace zelk {

void TForm1::connectSerialRename()
{
    connect(serialRenam, &QPushButton::clicked, this, &TForm1::serialRenamClick);
}

void TForm1::serialRenamClick()
{
    const QString newName = NewNameEdit->text();
    if (newName.isEmpty())
        return;

    // The selection in the list's order, read from the list itself; the
    // paste list stays as it is.
    std::vector<TFileRec> selected;
    for (int row : ListView1->selectedRows())
        if (row >= 0 && row < int(FileList.size()))
            selected.push_back(FileList[size_t(row)]);
    const SerialRenameRequest request{BasePath, newName, StartNoEdit->value(), KetaEdit->value(),
                                      IsTail->isChecked()};
    const auto renames = serialRenames(request, selected);

    // The renames would each list the folder again.
    plFolderWatcher1->StopWatch();
    const QString folder = BasePath;
    if (!renames) {
        // No name has changed; the listing brings the watcher back.
        m_services.dialogs->error(this, QStringLiteral("番号の桁数 %1 は使えません").arg(request.digits));
        ShowFolder(folder, MaskEdit->text());
        return;
    }
    m_runner->start(
        QStringLiteral("fileop:") + QString::number(++m_fileOpSerial),
        [renames = *renames, system = m_services.fileOps](TaskContext &task) {
            // A name that is taken, in use or too long keeps the entry as it
            // was; its number is used up all the same.
            int renamed = 0;
            for (const SerialRename &r : renames) {
                if (task.cancelled())
                    break;
                if (renameNoReplace(r.oldPath, r.newPath, *system) == 0)
                    ++renamed;
            }
            return renamed;
        },
        [this, folder](int) {
            if (BasePath == folder)
                ShowFolder(folder, MaskEdit->text());
            emit fileCommandDone();
        });
}

} // namespace zelk
