// Showing the folder or file named on the command line at start.
#include "ui/app/TForm1.h"
#include "ui/listing/FolderView.h"
#include "core/app/CommandLine.h"

#include "core/app/StartFolder.h"
#include "core/base/Paths.h"
#include "core/platform/FileSystem.h"
#include "core/base/TaskRunner.h"
#include "core/platform/FileNames.h"
#include "core/platform/FileRead.h"

#include <QDir>
#include <QLineEdit>

namespace zelk {

namespace {
struct StartFolder
{
    bool found = false;
    QString folder; // with a trailing "/"
    QString name;   // the file to select, empty for a folder
    QString root;   // the mount point that holds the folder
};
} // namespace

QString TForm1::startFolder() const
{
    return startFolderOf(homePath, platform::mountPointOf(homePath), QDir::homePath());
}

// Whether the path is a folder or a file is asked on a worker; the list,
// the tree and the history then start there as they would at the volume
// root. A path that does not exist shows the volume root and says so.
void TForm1::showStartPath(const QString &fallbackFolder)
{
    // The trash place is no path to look at: it is shown as the path bar
    // shows it, the tree at the volume root.
    if (const QString place = trashPlaceAddressOf(m_startPath); !place.isEmpty()) {
        BuildFolderTree(fallbackFolder);
        ShowFolder(place, MaskEdit->text());
        return;
    }
    m_folderView->expectListing();
    m_runner->start(
        QStringLiteral("start"),
        [path = m_startPath](TaskContext &) {
            StartFolder start;
            switch (platform::pathKind(path)) {
            case platform::PathKind::Missing: return start;
            case platform::PathKind::Folder: start.folder = paths::withSlash(path); break;
            case platform::PathKind::Other:
                start.folder = paths::parentFolder(path);
                start.name = paths::lastComponent(path);
                break;
            }
            start.found = !start.folder.isEmpty();
            start.root = platform::mountPointOf(start.folder);
            return start;
        },
        [this, fallbackFolder](StartFolder start) {
            if (!start.found) {
                m_services.dialogs->message(
                    this, QStringLiteral("フォルダーが見つかりません: ") + platform::displayFileName(m_startPath));
                BuildFolderTree(fallbackFolder);
                ShowFolder(fallbackFolder, MaskEdit->text());
                return;
            }
            BuildFolderTree(start.root);
            FocusNameExtStr = start.name;
            ShowFolder(start.folder, MaskEdit->text());
        });
}

} // namespace zelk
