#include "core/platform/TrashEntries.h"

#include "core/platform/Fd.h"
#include "core/platform/FileNames.h"
#include "core/platform/TrashInfo.h"

#include <QHash>

#include <algorithm>
#include <map>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace zelk::platform {

namespace {

constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;
constexpr qint64 kLargestInfo = 64 * 1024;

bool under(const QByteArray &path, const QByteArray &folder)
{
    return folder == "/" ? path.startsWith('/')
                         : path.startsWith(folder) && path.size() > folder.size() && path[folder.size()] == '/';
}

} // namespace

bool isUtf8(const QByteArray &bytes)
{
    // By hand: a decoder keeps a sequence cut off at the end as state
    // instead of calling it an error.
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto *end = p + bytes.size();
    while (p < end) {
        const unsigned c = *p++;
        if (c < 0x80)
            continue;
        int more;
        unsigned least;
        if ((c & 0xE0) == 0xC0) {
            more = 1;
            least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            least = 0x10000;
        } else {
            return false;
        }
        unsigned code = c & (0x3F >> more);
        for (int i = 0; i < more; ++i) {
            if (p == end || (*p & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (*p++ & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
    }
    return true;
}

bool TrashEntry::isFolder() const
{
    return hasFile && S_ISDIR(status.mode);
}

QString TrashEntry::displayName() const
{
    if (!originalPath.isEmpty())
        return decodeFileName(originalPath.mid(originalPath.lastIndexOf('/') + 1));
    return decodeFileName(name);
}

QString TrashEntry::originalFolder() const
{
    if (originalPath.isEmpty())
        return {};
    const qsizetype slash = originalPath.lastIndexOf('/');
    return decodeFileName(slash <= 0 ? QByteArray("/") : originalPath.left(slash));
}

QByteArray resolveOriginalPath(const QByteArray &decoded, const TrashLocation &location, unsigned &problems)
{
    if (decoded.isEmpty()) {
        problems |= UnreadableInfo;
        return {};
    }
    QByteArrayView rest(decoded);
    const bool absolute = rest.startsWith('/');
    while (rest.startsWith('/'))
        rest = rest.sliced(1);
    // Every component a name: no ".", "..", nor an empty one between two
    // slashes, which another program might resolve differently.
    for (qsizetype at = 0;;) {
        qsizetype end = rest.indexOf('/', at);
        if (end < 0)
            end = rest.size();
        const QByteArrayView part = rest.sliced(at, end - at);
        if (part.isEmpty() || part == QByteArrayView(".") || part == QByteArrayView("..")) {
            problems |= DotsInPath;
            return {};
        }
        if (end == rest.size())
            break;
        at = end + 1;
    }
    QByteArray path;
    if (absolute) {
        path = decoded;
        // A volume's trash holds what was on that volume, and nothing else.
        if (!location.home && !under(path, location.top)) {
            problems |= OutsideVolume;
            return {};
        }
    } else {
        path = (location.top == "/" ? QByteArray() : location.top) + '/';
        path.append(rest);
    }
    for (const QByteArray &nested : location.nestedTops) {
        if (path == nested || under(path, nested)) {
            problems |= OutsideVolume;
            return {};
        }
    }
    if (!isUtf8(path))
        problems |= NotUtf8;
    return path;
}

namespace {

// Below this many items a trash is read on one thread: starting the others
// costs more than they save.
constexpr size_t kParallelFrom = 2048;
// Items a thread takes at a time from what is left.
constexpr size_t kShare = 256;

// Runs body(i) for every i below `count`, on `workers` threads when given
// and worth it; stops taking shares once `cancel` is set. With `opensIn`,
// the bodies open files in those folders: each helper takes a descriptor
// table of its own with them in it, as opens on one table do not go faster
// on more threads.
void forEachItem(size_t count, const TrashParallelRun &parallel, int workers, const std::atomic_bool *cancel,
                 const std::function<void(size_t)> &body, std::initializer_list<int> opensIn = {})
{
    if (!parallel || workers < 2 || count < kParallelFrom) {
        for (size_t i = 0; i < count; ++i) {
            if (cancel && cancel->load())
                return;
            body(i);
        }
        return;
    }
    std::atomic_size_t next{0};
    const int threads = int(std::min<size_t>(size_t(workers), (count + kShare - 1) / kShare));
    parallel(threads, [&](int index) {
        if (index > 0 && opensIn.size() > 0)
            keepOwnDescriptors(opensIn);
        for (;;) {
            if (cancel && cancel->load())
                return;
            const size_t from = next.fetch_add(kShare);
            if (from >= count)
                return;
            for (size_t i = from; i < std::min(count, from + kShare); ++i)
                body(i);
        }
    });
}

} // namespace

bool listTrashEntries(FileOpsSystem &sys, const TrashLocation &location, std::vector<TrashEntry> &out,
                      const std::atomic_bool *cancel, const TrashParallelRun &parallel, int workers)
{
    Fd trash(sys, sys.openAt(AT_FDCWD, location.path, kOpenFolder));
    if (!trash.ok())
        return false;
    Fd files(sys, sys.openAt(trash.get(), "files", kOpenFolder));
    Fd info(sys, sys.openAt(trash.get(), "info", kOpenFolder));
    if (!files.ok() || !info.ok())
        return false;
    // Both folders at once when the trash is read on threads: each listing
    // is one thread's work only.
    std::vector<FolderItem> fileNames, infoNames;
    int listed[2] = {0, 0};
    const auto listOne = [&](int which) {
        listed[which] = which == 0 ? sys.listFolder(files.get(), fileNames) : sys.listFolder(info.get(), infoNames);
    };
    if (parallel && workers > 1) {
        parallel(2, listOne);
    } else {
        listOne(0);
        listOne(1);
    }
    if (listed[0] < 0 || listed[1] < 0)
        return false;
    const std::map<QByteArray, DirectorySize> sizes = readDirectorySizes(sys, trash.get());

    // Each item in "files" by its name, with what the listing says it is:
    // the info of an item that is no folder is read without asking for its
    // status (its last-write time only matters to a folder's cached size).
    // Looked up from every thread: only read there.
    constexpr quint32 kNoFile = ~quint32(0);
    QHash<QByteArray, quint32> fileIndex;
    fileIndex.reserve(qsizetype(fileNames.size()));
    for (size_t i = 0; i < fileNames.size(); ++i)
        fileIndex.insert(fileNames[i].name, quint32(i));
    const QHash<QByteArray, quint32> &filesByName = fileIndex;

    // The infos, each read into its own slot (so threads share nothing),
    // and the status of the item each is for; a name that is no item's
    // info keeps its slot unused.
    const size_t first = out.size();
    out.resize(first + infoNames.size());
    std::vector<char> isItem(infoNames.size(), 0);
    std::vector<quint32> fileOfInfo(infoNames.size(), kNoFile);
    forEachItem(infoNames.size(), parallel, workers, cancel,
                [&](size_t i) {
                    const FolderItem &item = infoNames[i];
                    if (!item.name.endsWith(kTrashInfoSuffix) || item.name.size() == kTrashInfoSuffix.size())
                        return; // not an item's info: another program's, or a part file
                    TrashEntry &e = out[first + i];
                    e.trashPath = location.path;
                    e.name = item.name.chopped(kTrashInfoSuffix.size());
                    e.hasInfo = true;
                    e.othersLook = location.othersLook;
                    QByteArray bytes;
                    const quint32 file = filesByName.value(e.name, kNoFile);
                    fileOfInfo[i] = file;
                    const unsigned char type =
                        file == kNoFile ? static_cast<unsigned char>(DT_UNKNOWN) : fileNames[file].type;
                    const bool plainItem = type != DT_DIR && type != DT_UNKNOWN;
                    const bool read = plainItem && item.type == DT_REG
                        ? readListedPlainFile(sys, info.get(), item.name, kLargestInfo, bytes)
                        : readSmallFile(sys, info.get(), item.name, kLargestInfo, bytes, &e.infoMtime);
                    const ParsedTrashInfo parsed = read ? parseTrashInfo(bytes) : ParsedTrashInfo{};
                    if (!parsed.isInfo) {
                        e.problems |= UnreadableInfo;
                    } else {
                        if (!parsed.decodable)
                            e.problems |= UndecodablePath;
                        else
                            e.originalPath = resolveOriginalPath(parsed.path, location, e.problems);
                        e.deletionDate = parsed.deletionDate;
                        if (!e.deletionDate.isValid())
                            e.problems |= BadDate;
                    }
                    if (file != kNoFile && sys.statAt(files.get(), fileNames[file].name, e.status, false) == 0)
                        e.hasFile = true;
                    isItem[i] = 1;
                },
                {info.get(), files.get()});
    fileIndex = {};
    // The entries: each info's in the order "info" lists them (the slots of
    // names that are no item's info taken out), then each item of "files"
    // that no info is for.
    std::vector<char> hasInfo(fileNames.size(), 0);
    size_t kept = first;
    for (size_t i = 0; i < infoNames.size(); ++i) {
        if (!isItem[i])
            continue;
        if (fileOfInfo[i] != kNoFile)
            hasInfo[fileOfInfo[i]] = 1;
        if (kept != first + i)
            out[kept] = std::move(out[first + i]);
        ++kept;
    }
    out.resize(kept);
    if (cancel && cancel->load())
        return true;
    std::vector<size_t> withoutInfo;
    for (size_t i = 0; i < fileNames.size(); ++i) {
        if (hasInfo[i])
            continue;
        TrashEntry e;
        e.trashPath = location.path;
        e.name = fileNames[i].name;
        e.problems |= FileWithoutInfo;
        e.othersLook = location.othersLook;
        withoutInfo.push_back(out.size());
        out.push_back(std::move(e));
    }
    // The items without an info, each an entry of its own: the threads
    // write to different entries.
    forEachItem(withoutInfo.size(), parallel, workers, cancel, [&](size_t i) {
        TrashEntry &e = out[withoutInfo[i]];
        if (sys.statAt(files.get(), e.name, e.status, false) == 0)
            e.hasFile = true;
    });
    if (cancel && cancel->load())
        return true;
    for (size_t i = first; i < out.size(); ++i) {
        TrashEntry &e = out[i];
        if (e.hasInfo && !e.hasFile)
            e.problems |= InfoWithoutFile;
        if (!e.hasInfo && !e.hasFile)
            e.problems |= FileWithoutInfo; // listed by "files" and gone since
        if (e.isFolder() && e.hasInfo) {
            const auto size = sizes.find(e.name);
            if (size != sizes.end() && size->second.infoMtime == e.infoMtime)
                e.folderSize = size->second.bytes;
        }
    }
    return true;
}

} // namespace zelk::platform
