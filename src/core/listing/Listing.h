#pragma once

#include "core/listing/FileRec.h"
#include "core/listing/RowUpdate.h"
#include "core/platform/FileSystem.h"
#include "core/platform/Inotify.h"
#include "core/watch/PreparedWatch.h"
#include "core/watch/WatchEvents.h"

#include <QString>

#include <atomic>
#include <memory>

namespace zelk {

namespace platform {
class DirectoryReader;
}

struct ListingRequest
{
    QString path; // absolute, ends in "/"; any other path lists nothing
    QString mask = QStringLiteral("*.*");
    int fileAttr = 511;      // attribute filter: 511 all, 505 without hidden and system
    bool systemIcons = true; // "アイコン取得": leave icon indices for the list to fetch
};

struct ListingResult
{
    bool found = false; // the search yielded at least one acceptable entry ("." and ".." count)
    TFileList files;    // in search order
    qint64 total = 0;   // sum of the file sizes
    int error = 0;      // nothing found because the folder could not be read: why (an errno
                        // value); 0 when it was read (the mask matched nothing)
    TFileRec longest;   // a record whose shown name is the longest, for the list's cells
};

// What the window says when a folder could not be read ("フォルダーが見つかりません: …").
// Empty for 0.
QString listingFailureText(const QString &path, int error);

// Reads one folder into records. Runs on any thread.
ListingResult listFolder(platform::DirectoryReader &reader, const ListingRequest &request,
                         const std::atomic_bool &cancel);

// Everything the window needs to show a folder, gathered on a worker so
// that the window's thread never waits on the folder's file system.
struct FolderSnapshot
{
    ListingResult listing;                      // sorted by `sortNo` (unless `asRead`)
    platform::DiskSpace space;                  // read when something was found
    PreparedWatch watch;                        // set up before the read: no change goes unseen
    RowUpdatePlan plan;                         // how the rows on screen become this listing, when asked
    std::shared_ptr<const ReadOrder> readOrder; // where each sorted record was read
    // The records were left as read, since the rows on screen stand in
    // their order already (the plan says so): readOrder sorts them.
    bool asRead = false;
    // The emptied records the sort left behind, to be freed once nobody
    // waits for the listing.
    TFileList spent;
};

// Puts records left as read in their order.
void putInOrder(FolderSnapshot &snapshot);

// The rows on screen when the same folder is listed again, for working out
// on the worker how they become the new listing.
struct ShownRows
{
    std::shared_ptr<const RowsLease> rows;
    // Where each of those rows was read, when they are a listing as it was
    // sorted by `sortNo` (and nothing changed them since).
    std::shared_ptr<const ReadOrder> readOrder;
    int sortNo = 0;
};

// The watch to set up with a listing, with the watcher's settings; made on
// the worker before the folder is read, so that no change goes unseen.
struct WatchRequest
{
    bool wanted = false;
    bool recursive = false;
    TplFolderEventOptions options;
    std::shared_ptr<platform::InotifySystem> system = platform::systemInotify();
};

// Watches (when asked), reads, sorts and measures the folder's volume; with
// rows shown, works out how they become the new listing.
FolderSnapshot snapshotFolder(platform::DirectoryReader &reader, const ListingRequest &request, int sortNo,
                              const WatchRequest &watch, const std::atomic_bool &cancel, const ShownRows &shown = {});

} // namespace zelk
