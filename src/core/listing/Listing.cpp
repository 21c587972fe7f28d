/*
 * Lists a folder on a worker and prepares what the window needs to show it. snapshotFolder sets up
 * the watch, has listFolder read the entries into records, then either reuses the order of the
 * rows on screen or sorts afresh, and last measures the disk. The cancel flag is looked at between
 * these steps, so a snapshot may come back partly filled. Records left in read order are sorted
 * later by putInOrder.
 */
#include "core/listing/Listing.h"

#include "core/base/Paths.h"
#include "core/text/FileIcons.h"
#include "core/listing/Sorting.h"
#include "core/listing/Wildcard.h"
#include "core/platform/DirectoryReader.h"
#include "core/platform/ErrorText.h"
#include "core/watch/plFolderWatcher.h"

#include <array>

#include <cerrno>

namespace zelk {

namespace {

// A folder holds few distinct extensions; records share one copy of each
// instead of carrying thousands of equal strings.
class ExtensionPool
{
public:
    // Returns a string that shares its data with earlier equal ones. Case matters in the
    // comparison, so ".TXT" and ".txt" are held apart.
    QString take(QStringView ext)
    {
        if (ext.isEmpty())
            return {};
        for (const QString &s : m_recent)
            if (s.size() == ext.size() && QStringView(s) == ext)
                return s;
        QString s = ext.toString();
        m_recent[m_next] = s;
        // The slots are used as a ring: the 65th distinct extension replaces the first. Records
        // that hold a replaced string keep their own share of it, so this costs memory at worst,
        // never a wrong extension.
        m_next = (m_next + 1) % m_recent.size();
        return s;
    }

private:
    std::array<QString, 64> m_recent;
    size_t m_next = 0;
};

} // namespace

ListingResult listFolder(platform::DirectoryReader &reader, const ListingRequest &request,
                         const std::atomic_bool &cancel)
{
    using namespace platform;
    ListingResult result;
    // A path that is not absolute would be read from wherever the process
    // happens to stand: it names no folder here.
    if (!request.path.startsWith(u'/'))
        return result;
    const WildcardMask mask(request.mask);
    // The attribute kinds the request leaves out. With 511 nothing is skipped; with 505 hidden and
    // system entries are, while folders stay.
    const int skipBits = (faHidden | faSystem | faDirectory) & ~request.fileAttr;
    const QString dirText = QStringLiteral("DIR");
    ExtensionPool pool;
    bool anyFound = false;
    qsizetype longestShown = -1;

    const bool opened = reader.read(
        request.path, [&](const QString &name) { return mask.matches(name); },
        [&](DirEntry &entry) {
            if (entry.attributes & skipBits)
                return;
            // Set before "." and ".." are dropped, so a folder that holds nothing else still
            // counts as found.
            anyFound = true;
            if (entry.name == u"." || entry.name == u"..")
                return;
            TFileRec rec;
            const qsizetype dot = entry.name.lastIndexOf(u'.');
            // A view into entry.name, so it must be used up before the name is moved into the
            // record below. The position in dot stays good after the move.
            const QStringView ext = dot >= 0 ? QStringView(entry.name).mid(dot) : QStringView();
            if (!request.systemIcons)
                rec.index = entryIconIndex(ext, entry.attributes);
            rec.isDir = entry.attributes & faDirectory;
            rec.ext = rec.isDir ? dirText : pool.take(ext);
            rec.FileAttrib = entry.attributes;
            if (!rec.isDir) {
                rec.size = entry.size;
                result.total += entry.size;
            }
            rec.date = entry.date;
            rec.name = std::move(entry.name);
            // The name as the row shows it: a file's without its kind.
            const qsizetype shown = rec.isDir || dot <= 0 ? rec.name.size() : dot;
            // Strictly greater, so the first of several equally long names is kept. Starting from
            // -1 lets the first record in.
            if (shown > longestShown) {
                longestShown = shown;
                result.longest = rec;
            }
            result.files.push_back(std::move(rec));
        },
        cancel);
    result.found = opened && anyFound;
    // A read that failed or was cancelled halfway may have left records behind; they are not shown
    // as if they were the whole folder.
    if (!result.found)
        result.files.clear();
    // A cancelled read is no failure, so it leaves error at 0.
    if (!opened && !cancel.load()) {
        result.error = reader.unreadableReason(request.path);
        if (result.error == 0)
            result.error = EIO; // it could not be read a moment ago: say so, not "empty"
    }
    return result;
}

QString listingFailureText(const QString &path, int error)
{
    switch (error) {
    case 0: return {};
    case ENOENT:
    case ENOTDIR: return QStringLiteral("フォルダーが見つかりません: ") + path;
    case EACCES:
    case EPERM: return QStringLiteral("アクセスが拒否されました: ") + path;
    default:
        return QStringLiteral("フォルダーを読めません: ") + path + QStringLiteral(" (") + platform::errorText(error)
            + u')';
    }
}

void putInOrder(FolderSnapshot &snapshot)
{
    if (!snapshot.asRead)
        return;
    if (snapshot.readOrder)
        applyOrder(snapshot.listing.files, *snapshot.readOrder);
    // Makes a second call do nothing; applying the order twice would scramble the records.
    snapshot.asRead = false;
}

FolderSnapshot snapshotFolder(platform::DirectoryReader &reader, const ListingRequest &request, int sortNo,
                              const WatchRequest &watch, const std::atomic_bool &cancel, const ShownRows &shown)
{
    FolderSnapshot snapshot;
    if (!request.path.startsWith(u'/'))
        return snapshot; // nothing to read, watch or measure
    if (watch.wanted)
        snapshot.watch = TplFolderWatcher::prepareWatch(paths::withoutSlash(request.path), watch.recursive,
                                                        watch.options, watch.system);
    if (cancel.load())
        return snapshot;
    snapshot.listing = listFolder(reader, request, cancel);
    if (cancel.load() || !snapshot.listing.found) {
        // With no listing to show, the watch prepared above is given up as well.
        snapshot.watch = PreparedWatch();
        return snapshot;
    }
    TFileList &files = snapshot.listing.files;
    // The same names read in the same order as the rows on screen: their
    // order holds, and nothing needs sorting or looking up.
    if (shown.rows && shown.readOrder && shown.sortNo == sortNo) {
        // Takes files as they were read and looks at them through the old order. If a name, kind
        // or sort key differs, the plan is not valid and the full sort below runs.
        snapshot.plan =
            planByReadOrder(shown.rows->rows, shown.rows->count, shown.rows->version, *shown.readOrder, sortNo, files);
        if (snapshot.plan.valid) {
            snapshot.readOrder = shown.readOrder;
            snapshot.asRead = true;
        }
    }
    if (!snapshot.plan.valid) {
        auto order =
            std::make_shared<ReadOrder>(sortedOrder(SortKeys(files, sortNo), sortThreads(files.size()), cancel));
        // Checked before the order is used, so one from a sort that was cut short never reaches
        // the records.
        if (cancel.load())
            return snapshot;
        snapshot.spent = reorder(files, *order);
        snapshot.readOrder = std::move(order);
        // Compares row by row with the new listing, so it has to follow reorder.
        if (shown.rows)
            snapshot.plan = planRowUpdate(shown.rows->rows, shown.rows->count, files, shown.rows->version);
    }
    snapshot.space = reader.diskSpace(request.path);
    return snapshot;
}

} // namespace zelk
