// ShowFolder and the selection requests it restores.
#include "app/TForm1.h"

#include "folderview/FileListModel.h"
#include "folderview/FileListView.h"
#include "folderview/Listing.h"
#include "folderview/ListingChannel.h"
#include "folderview/SizeText.h"
#include "folderview/Sorting.h"
#include "navigation/SmartPath.h"
#include "shell/plFolderWatcher.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>

#include <thread>

namespace zelk {

void TForm1::ShowFolder(const QString &path, const QString &mask)
{
    // Empty the list; the records go with it.
    m_model->replaceFiles([this] { FileList = TFileList(); });

    BasePath = path;
    rkSmartPath1->setPath(BasePath);
    m_folderLeft.clear();

    plFolderWatcher1->StopWatch();

    // A listing still running belongs to a folder no longer wanted.
    if (m_cancel)
        m_cancel->store(true);
    auto cancel = std::make_shared<std::atomic_bool>(false);
    m_cancel = cancel;
    const quint64 generation = ++m_generation;
    m_listing = true;

    // Read on a worker so that a slow or hung file system never stops the
    // window. Whether the history records this folder is decided now, as the
    // caller asked for it, not when the listing comes back.
    const ListingRequest request{path, mask, FileAttr, IconCheck->isChecked()};
    const int sortNo = SortNo;
    const bool recordHistory = !isNavi;
    std::thread([reader = m_services.reader, channel = m_channel, request, cancel, generation, sortNo,
                 recordHistory, form = this] {
        // Taken before the read: if it differs once the new watch is up, the
        // folder changed while nobody was watching.
        const qint64 stampBefore = platform::folderChangeStamp(request.path);
        auto result = std::make_shared<ListingResult>(listFolder(*reader, request, *cancel));
        if (cancel->load())
            return;
        platform::DiskSpace space;
        if (result->found) {
            SortFile(result->files, sortNo);
            space = platform::diskSpaceOf(request.path);
        }
        // `form` is only used on its own thread, and only while it exists.
        channel->post([form, generation, recordHistory, sortNo, result, space, stampBefore] {
            form->listingFinished(generation, recordHistory, sortNo, result, space, stampBefore);
        });
    }).detach();
}

void TForm1::listingFinished(quint64 generation, bool recordHistory, int sortedBy,
                             const std::shared_ptr<ListingResult> &result, const platform::DiskSpace &space,
                             qint64 stampBefore)
{
    if (generation != m_generation)
        return; // a newer ShowFolder took over
    m_listing = false;
    m_cancel.reset();

    if (!result->found) {
        // Nothing found: the list stays empty, everything else as it was.
        emit folderShown(false);
        return;
    }

    platform::setCurrentDirectory(BasePath);
    // The order may have changed while the folder was read.
    if (sortedBy != SortNo)
        SortFile(result->files, SortNo);
    m_model->replaceFiles([this, &result] { FileList = std::move(result->files); });
    const TFileRec *longest = nullptr;
    for (const TFileRec &rec : FileList)
        if (!longest || rec.name.size() > longest->name.size())
            longest = &rec;
    ListView1->fitListItems(longest ? displayName(*longest) : QString());

    StatusPanels[0]->setText(QStringLiteral("File ") + QString::number(FileList.size()) + QStringLiteral(": ")
                             + FormatSize(result->total));
    ShowDiskSpace(space);

    // Watch the folder now shown ("/" stays "/", not the empty text).
    plFolderWatcher1->setDirectory(BasePath.size() > 1 && BasePath.endsWith(u'/') ? BasePath.chopped(1) : BasePath);
    plFolderWatcher1->StartWatch();
    // Changes made while the folder was read reached no watcher; without
    // this they would stay unseen until the next change. One more re-listing
    // (not a tree rebuild: a busy folder would keep collapsing the tree).
    if (stampBefore != platform::folderChangeStamp(BasePath))
        plFolderWatcher1Change(2);

    // Selection requests of earlier operations; the last one that finds its row wins.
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

namespace {

// The last component of a path or name. Only "/" separates: a backslash or
// a colon is an ordinary character of a Linux name.
QString lastComponent(const QString &text)
{
    return text.mid(text.lastIndexOf(u'/') + 1);
}

} // namespace

void TForm1::SelectName(const QString &text)
{
    QString key = lastComponent(text);
    const qsizetype dot = key.lastIndexOf(u'.');
    if (dot >= 0)
        key.truncate(dot);

    ListView1->selectionModel()->clearSelection();
    for (size_t i = 0; i < FileList.size(); ++i) {
        if (displayName(FileList[i]) == key) {
            ListView1->selectOnlyRow(int(i));
            break;
        }
    }
    FocusNameStr.clear();
}

void TForm1::SelectNameExt(const QString &text)
{
    const QString key = lastComponent(text);
    ListView1->selectionModel()->clearSelection();
    for (size_t i = 0; i < FileList.size(); ++i) {
        const TFileRec &rec = FileList[i];
        if (displayName(rec) + rec.ext == key) {
            ListView1->selectOnlyRow(int(i));
            break;
        }
    }
    FocusNameStr.clear();
}

} // namespace zelk
