// ShowFolder and the selection requests it restores.
#include "ui/app/TForm1.h"

#include "ui/shell/plContextMenu.h"

#include "core/base/Paths.h"
#include "core/base/TaskRunner.h"
#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"
#include "core/listing/Listing.h"
#include "core/listing/RowUpdate.h"
#include "core/text/SizeText.h"
#include "core/listing/Sorting.h"
#include "ui/navigation/SmartPath.h"
#include "core/platform/FileNames.h"
#include "core/watch/plFolderWatcher.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>

#include <algorithm>


namespace zelk {

namespace {

// A long list's plan (megabytes of it, made on a worker) is let go on a
// worker too: handing big blocks back to the system is work the window's
// thread need not wait for.
void freeOnWorker(TaskRunner &runner, RowUpdatePlan &plan)
{
    if (plan.newRowOfOld.size() + plan.placed.size() < FileListModel::kDisposeAwayFrom) {
        plan = RowUpdatePlan();
        return;
    }
    runner.start(
        QStringLiteral("free-plan"),
        [held = std::make_shared<RowUpdatePlan>(std::move(plan))](TaskContext &) {
            *held = RowUpdatePlan();
            return 0;
        },
        [](int) {});
    plan = RowUpdatePlan();
}

} // namespace

void TForm1::ShowFolder(const QString &path, const QString &mask)
{
    // Another folder (or another mask) empties the list at once; the folder
    // on screen keeps its rows until the new listing updates them in place.
    if (path != m_shownFolder || mask != m_shownMask) {
        m_runner->cancel(QStringLiteral("sort"));
        m_model->setFiles({});
        m_shownFolder.clear();
    }
    // A path being typed belongs to the folder it was begun in: going to
    // another one ends it. The same folder listed again leaves it alone.
    if (path != rkSmartPath1->path())
        rkSmartPath1->stopEditing();

    BasePath = path;
    rkSmartPath1->setPath(BasePath);
    m_folderLeft.clear();

    plFolderWatcher1->StopWatch();
    m_listing = true;

    // Read on a worker so that a slow or hung file system never stops the
    // window. Whether the history records this folder is decided now, as the
    // caller asked for it, not when the listing comes back. A listing still
    // running belongs to a folder no longer wanted: the runner cancels it.
    m_requestedMask = mask;
    const ListingRequest request{path, mask, FileAttr, IconCheck->isChecked()};
    const WatchRequest watch{true, plFolderWatcher1->Recursive(), plFolderWatcher1->Options(),
                             plFolderWatcher1->system()};
    const int sortNo = SortNo;
    const bool recordHistory = !isNavi;
    // The rows of a long list listed again are compared with the new
    // listing on the worker too.
    ShownRows shown;
    if (FileList.size() >= kSortOnWindowThreadBelow)
        shown.rows = m_model->leaseRows();
    TaskOptions options;
    options.resource = path;
    m_runner->start(
        QStringLiteral("listing"),
        [reader = m_services.reader, request, watch, sortNo, shown](TaskContext &task) {
            return snapshotFolder(*reader, request, sortNo, watch, task.cancelFlag(), shown);
        },
        [this, recordHistory, sortNo](FolderSnapshot snapshot) {
            listingFinished(recordHistory, sortNo, std::move(snapshot));
        },
        std::move(options));
}

void TForm1::listingFinished(bool recordHistory, int sortedBy, FolderSnapshot snapshot)
{
    ListingResult &result = snapshot.listing;
    const bool inPlace = m_shownFolder == BasePath && m_shownMask == m_requestedMask;
    // A long list is not sorted or compared with the rows here: when the
    // order changed while the folder was read, or the rows changed since
    // they were compared (a sort came in between), that is done again on a
    // worker, and the listing shows once it fits the moment. A new listing
    // meanwhile cancels it as it would the read.
    const bool resort = sortedBy != SortNo && isValidSortNo(SortNo);
    const bool replan = inPlace && !FileList.empty() && !m_model->planFits(snapshot.plan, result.files.size());
    if (result.found && (resort || replan)
        && std::max(result.files.size(), FileList.size()) >= kSortOnWindowThreadBelow) {
        freeOnWorker(*m_runner, snapshot.plan);
        auto held = std::make_shared<FolderSnapshot>(std::move(snapshot));
        const int sortNo = SortNo;
        ShownRows shown;
        if (inPlace && !FileList.empty())
            shown.rows = m_model->leaseRows();
        m_runner->start(
            QStringLiteral("listing"),
            [held, sortNo, shown, resort](TaskContext &task) {
                TFileList &files = held->listing.files;
                if (resort)
                    applyOrder(files, sortedOrder(SortKeys(files, sortNo), sortThreads(files.size()), task.cancelFlag()));
                held->plan = shown.rows && !task.cancelled()
                               ? planRowUpdate(shown.rows->rows, shown.rows->count, files, shown.rows->version)
                               : RowUpdatePlan();
                return held;
            },
            [this, recordHistory, sortNo](std::shared_ptr<FolderSnapshot> ready) {
                listingFinished(recordHistory, sortNo, std::move(*ready));
            });
        return;
    }
    m_listing = false;

    if (!result.found) {
        // Nothing found: the list is empty, everything else as it was,
        // except that the status bar says so: no entries, nothing selected
        // (the counts of the folder shown before would describe nothing).
        m_model->setFiles({});
        m_shownFolder.clear();
        StatusPanels[0]->setText(QStringLiteral("File 0: ") + FormatSize(0));
        StatusPanels[0]->setToolTip(QString()); // no watch, checked or not
        StatusPanels[1]->clear();
        // No message box, as before; the status bar tells a folder that
        // could not be read from one that holds nothing the mask asks for.
        showListingMessage(listingFailureText(BasePath, result.error));
        emit folderShown(false);
        return;
    }
    showListingMessage({});

    // The order may have changed while the folder was read (a short list:
    // sorted here; a comparison made for the old order fits no more).
    if (sortedBy != SortNo) {
        SortFile(result.files, SortNo);
        freeOnWorker(*m_runner, snapshot.plan);
    }
    ListView1->setSortIndicator(SortNo);
    // Whether an entry the user chose is still listed: a deletion then asks
    // for nothing (another program removed something else).
    bool keptSelection = false;
    if (inPlace) {
        // The entry at the top of the view stays there, whatever came or
        // went above it.
        const int top = ListView1->topVisibleRow();
        const QString anchor = top >= 0 && top < int(FileList.size()) ? FileList[size_t(top)].name : QString();
        // Where the top entry went: the plan of a long list says it, a short
        // one is searched.
        const bool planned = m_model->planFits(snapshot.plan, result.files.size());
        const int plannedTop = planned && top >= 0 ? snapshot.plan.newRowOfOld[size_t(top)] : -1;
        m_model->updateFiles(std::move(result.files), snapshot.plan);
        int anchorRow = plannedTop;
        if (!planned && !anchor.isEmpty()) {
            const auto it = std::find_if(FileList.begin(), FileList.end(),
                                         [&](const TFileRec &rec) { return rec.name == anchor; });
            anchorRow = it != FileList.end() ? int(it - FileList.begin()) : -1;
        }
        freeOnWorker(*m_runner, snapshot.plan);
        if (anchorRow >= 0 && anchorRow != top)
            ListView1->scrollRowToTop(anchorRow);
        // The user's selection stayed, but rows of it may have gone or
        // changed size: the summary follows what is selected now, and the
        // remembered row follows the entry (rows above it came or went).
        const int firstSelected = ListView1->firstSelectedRow();
        keptSelection = firstSelected >= 0;
        if (!keptSelection) {
            StatusPanels[1]->clear();
        } else {
            LineNo = firstSelected;
            if (!StatusPanels[1]->text().isEmpty())
                showSelectionSummary();
        }
    } else {
        m_model->setFiles(std::move(result.files));
        m_shownFolder = BasePath;
        m_shownMask = m_requestedMask;
        // New rows: a summary of the old ones would describe nothing shown.
        StatusPanels[1]->clear();
    }
    fitListItems();
    plContextMenu1->Directory = BasePath;

    StatusPanels[0]->setText(QStringLiteral("File ") + QString::number(FileList.size()) + QStringLiteral(": ")
                             + FormatSize(result.total));
    ShowDiskSpace(snapshot.space);

    // Watch the folder now shown ("/" stays "/", not the empty text). The
    // watch was set up before the folder was read, so a change made while it
    // was read is waiting in it already.
    plFolderWatcher1->setDirectory(paths::withoutSlash(BasePath));
    plFolderWatcher1->StartWatch(std::move(snapshot.watch));
    // Without a watch of its own the folder is checked every two seconds:
    // changes then show later, and the count's tooltip says so.
    StatusPanels[0]->setToolTip(plFolderWatcher1->isPolling()
                                    ? QStringLiteral("このフォルダーのライブ更新は制限されています: システムの監視数が上限に達したため、"
                                                     "変更は 2 秒ごとの確認で反映されます")
                                    : QString());

    // Selection requests of earlier operations; the last one that finds its
    // row wins. Without one, the user's own selection stays where it was.
    // A path being typed keeps the keyboard: a listing of the folder shown
    // (a change another program made) must not send the rest of what is
    // typed to the list.
    struct FocusHold {
        FileListView *list;
        ~FocusHold() { list->holdFocus(false); }
    } hold{ListView1};
    ListView1->holdFocus(rkSmartPath1->isEditing());
    // The row at the remembered position stands in for entries that were
    // removed (the user's own trash, or the chosen file deleted elsewhere);
    // while what the user chose is still listed it stays chosen, so a file
    // another program made and removed beside it never moves the selection
    // onto a neighbour the user did not choose.
    if (isDelete && keptSelection)
        isDelete = false;
    const bool selectionRequested = !FocusNameStr.isEmpty() || !CopyNameStr.isEmpty() || isDelete
                                 || !FocusNameExtStr.isEmpty() || !FocusItems.names.isEmpty();
    if (selectionRequested) {
        if (!FocusNameStr.isEmpty())
            SelectName(FocusNameStr);
        if (!CopyNameStr.isEmpty()) {
            SelectName(CopyNameStr);
            CopyNameStr.clear(); // asked for once, like the other requests
        }
        if (isDelete) {
            SelectIndex(LineNo);
            isDelete = false;
        }
        if (!FocusNameExtStr.isEmpty()) {
            SelectNameExt(FocusNameExtStr);
            FocusNameExtStr.clear();
        }
        if (!FocusItems.names.isEmpty()) {
            if (FocusItems.folder == BasePath) {
                const QSet<QString> wanted(FocusItems.names.begin(), FocusItems.names.end());
                std::vector<int> rows;
                for (size_t i = 0; i < FileList.size(); ++i)
                    if (wanted.contains(FileList[i].name))
                        rows.push_back(int(i));
                ListView1->selectionModel()->clearSelection();
                ListView1->selectOnlyRows(rows);
            }
            FocusItems = {};
        }
    }

    // Up asked for the folder it left, by its whole name (a folder named
    // "Photos.2020" shows that whole name, so a key without the extension
    // would never find it).
    if (!m_folderLeft.isEmpty()) {
        for (size_t i = 0; i < FileList.size(); ++i) {
            if (FileList[i].isDir && FileList[i].name == m_folderLeft) {
                ListView1->selectOnlyRow(int(i));
                break;
            }
        }
        m_folderLeft.clear();
    }

    if (recordHistory) {
        Navi->Add(BasePath);
        NaviIndex = Navi->Count - 1;
    }
    emit folderShown(true);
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

void TForm1::fitListItems()
{
    const TFileRec *longest = nullptr;
    for (const TFileRec &rec : FileList)
        if (!longest || rec.name.size() > longest->name.size())
            longest = &rec;
    ListView1->fitListItems(longest ? platform::displayFileName(displayName(*longest)) : QString());
}

void TForm1::ShowDiskSpace(const platform::DiskSpace &space)
{
    const QString text = diskSpaceText(space.mountPoint, space.freeBytes, space.totalBytes);
    if (!text.isEmpty())
        StatusPanels[3]->setText(text);
}

void TForm1::SelectIndex(int index)
{
    const int count = int(FileList.size());
    if (count == 0) {
        ListView1->selectionModel()->clearSelection();
        return;
    }
    index = std::clamp(index, 0, count - 1);
    ListView1->selectOnlyRow(index);
}

void TForm1::SelectName(const QString &text)
{
    QString key = paths::lastComponent(text);
    const qsizetype dot = key.lastIndexOf(u'.');
    if (dot >= 0)
        key.truncate(dot);

    ListView1->selectionModel()->clearSelection();
    for (size_t i = 0; i < FileList.size(); ++i) {
        if (displayNameIs(FileList[i], key)) {
            ListView1->selectOnlyRow(int(i));
            break;
        }
    }
    FocusNameStr.clear();
}

void TForm1::SelectNameExt(const QString &text)
{
    const QString key = paths::lastComponent(text);
    ListView1->selectionModel()->clearSelection();
    for (size_t i = 0; i < FileList.size(); ++i) {
        if (displayNameIs(FileList[i], key, true)) {
            ListView1->selectOnlyRow(int(i));
            break;
        }
    }
    FocusNameStr.clear();
}

} // namespace zelk
