// The serial-number rename of the "連番" tab: the names are worked out here
// from the list as it is shown, the renames run on the runner with the
// folder watcher stopped, and the folder is listed once when they are done.
#include "ui/app/TForm1.h"

#include "core/fileops/SerialNames.h"
#include "ui/listing/FileListView.h"
#include "core/watch/plFolderWatcher.h"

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
    if (inTrashPlace())
        return; // the items of the trash are not renamed
    const QString newName = NewNameEdit->text();
    if (newName.isEmpty())
        return;

    // The selection in the list's order, read from the list itself; the
    // paste list stays as it is.
    std::vector<TFileRec> selected;
    for (int row : ListView1->selectedRows())
        if (row >= 0 && row < int(FileList.size()))
            selected.push_back(FileList[size_t(row)]);
    const SerialRenameRequest request{BasePath, newName, StartNoEdit->value(), KetaEdit->value(), IsTail->isChecked()};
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
    // The folder to list again once the renames are done.
    SerialRenameCommand command{.renames = {}, .folder = folder};
    for (const SerialRename &r : *renames)
        command.renames.push_back({.from = r.oldPath, .to = r.newPath});
    m_commands->run(std::move(command));
}

} // namespace zelk
