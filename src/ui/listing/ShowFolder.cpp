// ShowFolder: the window's part of a listing (the breadcrumb bar, the
// watcher, the status bar, the history); the rows, their order and the
// selection requests are the folder view's.
#include "ui/app/TForm1.h"
#include "ui/navigation/TrashPlace.h"

#include "ui/shell/plContextMenu.h"
#include "ui/listing/TrashRowSource.h"
#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"
#include "core/platform/FileNames.h"
#include "core/platform/TrashEntries.h"

#include "core/base/Paths.h"
#include "ui/listing/FolderView.h"
#include "core/listing/Listing.h"
#include "core/text/SizeText.h"
#include "ui/navigation/SmartPath.h"
#include "core/watch/plFolderWatcher.h"

#include <QAction>
#include <QCheckBox>
#include <QToolButton>
#include <QLabel>

namespace zelk {

void TForm1::ShowFolder(const QString &path, const QString &mask)
{
    // A path being typed belongs to the folder it was begun in: going to
    // another one ends it. The same folder listed again leaves it alone.
    if (path != rkSmartPath1->path())
        rkSmartPath1->stopEditing();

    BasePath = path;
    rkSmartPath1->setPath(BasePath);
    // What would change a folder has no place in the trash: greyed out there.
    const bool folder = !isTrashPlace(path);
    for (QAction *a : {MakeFolderCmd, ReNameCmd, CutCmd, PasteCmd, MoveTrashCmd})
        if (a)
            a->setEnabled(folder);
    for (QToolButton *b : {TargetBtn, ShellBtn})
        if (b)
            b->setEnabled(folder);

    plFolderWatcher1->StopWatch();
    // Where each item of the trash came from, in a column of that place.
    if (isTrashPlace(path) && !m_folderView->model()->hasExtraColumn()) {
        m_folderView->model()->setExtraColumn(
            QStringLiteral("元の場所"), [trash = m_trashPlace->source()](const TFileRec &rec) {
                const platform::TrashEntry *e = trash->entry(rec.name);
                if (!e)
                    return QString();
                const QString problem = trashProblemText(*e);
                const QString folder = platform::displayFileName(e->originalFolder());
                if (!e->restorable() || folder.isEmpty())
                    return problem;
                return problem.isEmpty() ? folder : folder + QStringLiteral(" (") + problem + u')';
            });
        // Room for a folder path of a few levels.
        ListView1->setColumnWidth(
            FileListModel::colCount,
            ListView1->fontMetrics().horizontalAdvance(QStringLiteral("/home/user/ドキュメント/プロジェクト/2026")));
    } else if (!isTrashPlace(path) && m_folderView->model()->hasExtraColumn()) {
        m_folderView->model()->setExtraColumn({}, {});
    }
    if (isTrashPlace(path)) {
        // The place watches its trash folders itself.
        const ListingRequest request{path, mask, FileAttr, IconCheck->isChecked()};
        m_folderView->list(request, WatchRequest{}, !isNavi);
        return;
    }
    // Whether the history records this folder is decided now, as the caller
    // asked for it, not when the listing comes back.
    const ListingRequest request{path, mask, FileAttr, IconCheck->isChecked()};
    const WatchRequest watch{true, plFolderWatcher1->Recursive(), plFolderWatcher1->Options(),
                             plFolderWatcher1->system()};
    m_folderView->list(request, watch, !isNavi);
}

void TForm1::connectFolderView()
{
    m_folderView->setSummaryLabel(StatusPanels[1]);
    m_folderView->onRowsShown = [this](FolderSnapshot &snapshot) {
        showListingMessage({});
        plContextMenu1->Directory = BasePath;

        StatusPanels[0]->setText(QStringLiteral("File ") + QString::number(FileList.size()) + QStringLiteral(": ")
                                 + FormatSize(snapshot.listing.total));
        ShowDiskSpace(snapshot.space);
        if (inTrashPlace()) {
            StatusPanels[0]->setToolTip(QString());
            return;
        }

        // Watch the folder now shown ("/" stays "/", not the empty text). The
        // watch was set up before the folder was read, so a change made while
        // it was read is waiting in it already.
        plFolderWatcher1->setDirectory(paths::withoutSlash(BasePath));
        plFolderWatcher1->StartWatch(std::move(snapshot.watch));
        // Without a watch of its own the folder is checked every two seconds:
        // changes then show later, and the count's tooltip says so.
        StatusPanels[0]->setToolTip(
            plFolderWatcher1->isPolling()
                ? QStringLiteral("このフォルダーのライブ更新は制限されています: システムの監視数が上限に達したため、"
                                 "変更は 2 秒ごとの確認で反映されます")
                : QString());
    };
    m_folderView->onListed = [this](bool found, bool recordHistory, int error) {
        if (!found) {
            // Nothing found: everything else as it was, except that the
            // status bar says so: no entries.
            StatusPanels[0]->setText(QStringLiteral("File 0: ") + FormatSize(0));
            StatusPanels[0]->setToolTip(QString()); // no watch, checked or not
            // No message box, as before; the status bar tells a folder that
            // could not be read from one that holds nothing the mask asks for.
            showListingMessage(listingFailureText(BasePath, error));
            emit folderShown(false);
            return;
        }
        if (recordHistory) {
            Navi->Add(BasePath);
            NaviIndex = Navi->Count - 1;
        }
        emit folderShown(true);
    };
    connect(m_folderView, &FolderView::rowsChosen, this, &TForm1::ListView1Click);
    connect(m_folderView, &FolderView::sorted, this, &TForm1::listSorted);
}

void TForm1::showListingMessage(const QString &text)
{
    // Only a message of the listing's own is replaced: what a file command
    // said there stays.
    if (text.isEmpty() && (m_listingMessage.isEmpty() || StatusMessage->text() != m_listingMessage))
        return;
    StatusMessage->setText(text);
    m_listingMessage = text;
}

void TForm1::ShowDiskSpace(const platform::DiskSpace &space)
{
    const QString text = diskSpaceText(space.mountPoint, space.freeBytes, space.totalBytes);
    if (!text.isEmpty())
        StatusPanels[3]->setText(text);
}

void TForm1::SelectIndex(int index)
{
    m_folderView->selectIndex(index);
}

void TForm1::SelectName(const QString &text)
{
    m_folderView->selectName(text);
}

void TForm1::SelectNameExt(const QString &text)
{
    m_folderView->selectNameExt(text);
}

} // namespace zelk
