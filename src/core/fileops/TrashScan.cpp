/*
 * Lists the places a user's trash can be, reads each into a part, and boils the part down to one
 * number that tells whether it changed. Each source becomes its own task: the worker finds the
 * source's trash locations, gathers their entries into one list and fingerprints the result, then
 * the part goes to the caller's callback. Tasks share only the file-operation object and a
 * countdown of sources still out.
 */
#include "core/fileops/TrashScan.h"

#include "core/base/TaskRunner.h"
#include "core/platform/DirectoryReader.h"
#include "core/platform/FileNames.h"
#include "core/platform/SpecialFolders.h"

#include <QHash>

#include <algorithm>

namespace zelk {

std::vector<TrashScanSource> userTrashSources()
{
    std::vector<TrashScanSource> sources;
    TrashScanSource home;
    home.home = true;
    home.dataHome = platform::dataHomeFolder();
    // Without a data home there is no home source, and the list starts with the volumes.
    if (!home.dataHome.isEmpty())
        sources.push_back(std::move(home));
    for (platform::TrashVolume &volume : platform::trashVolumes()) {
        TrashScanSource s;
        s.volume = std::move(volume);
        sources.push_back(std::move(s));
    }
    return sources;
}

namespace {

// A sequence hash over every field of the entries that the rows or the
// commands depend on.
size_t entriesHash(const platform::TrashEntry *from, const platform::TrashEntry *to, size_t h)
{
    // Each step folds in the running h, so the same values in another order give another hash.
    const auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    for (const platform::TrashEntry *e = from; e != to; ++e) {
        mix(qHash(e->trashPath));
        mix(qHash(e->name));
        mix(qHash(e->originalPath));
        // An entry without a valid deletion date counts as -1.
        mix(size_t(e->deletionDate.isValid() ? e->deletionDate.toMSecsSinceEpoch() : -1));
        mix(size_t(e->infoMtime));
        mix(size_t(e->status.modified.tv_sec) ^ (size_t(e->status.modified.tv_nsec) << 1));
        mix(size_t(e->status.size));
        mix(size_t(e->status.mode));
        mix(size_t(e->folderSize));
        // The two flags sit at bits 16 and 17, so problems has to stay below 65536 to keep clear
        // of them.
        mix(size_t(e->problems) | (size_t(e->hasFile) << 16) | (size_t(e->hasInfo) << 17));
    }
    return h;
}

// A large part is hashed in slices of at least this many entries, on at
// most kHashThreads threads.
constexpr size_t kHashSlice = 16384;
constexpr size_t kHashThreads = 8;

} // namespace

quint64 trashPartFingerprint(const TrashScanPart &part, const platform::TrashParallelRun &parallel)
{
    // Order matters (a part is read in the listing's order): the slices'
    // hashes, each of its entries in order, are mixed in order.
    size_t h = qHash(part.locations.size());
    const auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    for (const platform::TrashLocation &l : part.locations)
        mix(qHash(l.path));
    const size_t count = part.entries.size();
    // The slice count comes from the entry count alone, so threaded and serial runs give the same
    // fingerprint. 40000 entries make 3 slices of 13334, the last cut to 13332; an empty part
    // still has one, empty slice.
    const size_t slices = std::clamp<size_t>((count + kHashSlice - 1) / kHashSlice, 1, kHashThreads);
    const size_t slice = (count + slices - 1) / slices;
    std::vector<size_t> sliceHashes(slices, 0);
    const auto hashSlice = [&](int index) {
        const size_t from = std::min(count, size_t(index) * slice), to = std::min(count, from + slice);
        // Each index writes only its own element of a vector sized beforehand, so the threads need
        // no lock.
        sliceHashes[size_t(index)] = entriesHash(part.entries.data() + from, part.entries.data() + to, 0);
    };
    if (parallel && slices > 1) {
        // This must not return before every slice is done: the hashes are read right after, and
        // hashSlice refers to locals.
        parallel(int(slices), hashSlice);
    } else {
        for (size_t i = 0; i < slices; ++i)
            hashSlice(int(i));
    }
    for (const size_t slice : sliceHashes)
        mix(slice);
    return quint64(h);
}

TrashScanPart scanTrashSource(platform::FileOpsSystem &sys, const TrashScanSource &source, uid_t uid,
                              const std::atomic_bool &cancel, const platform::TrashParallelRun &parallel)
{
    TrashScanPart part;
    part.source = source;
    if (source.home) {
        platform::TrashLocation home;
        if (platform::homeTrashLocation(sys, source.dataHome, uid, home))
            part.locations.push_back(std::move(home));
    } else {
        part.locations = platform::volumeTrashLocations(sys, source.volume, uid);
    }
    for (const platform::TrashLocation &location : part.locations) {
        if (cancel.load())
            break;
        const int workers =
            parallel ? std::max(1, platform::statWorkersFor(platform::decodeFileName(location.path))) : 1;
        platform::listTrashEntries(sys, location, part.entries, &cancel, parallel, workers);
    }
    // A cancelled scan gets here too, so its fingerprint covers only what was read until then.
    part.fingerprint = trashPartFingerprint(part, parallel);
    return part;
}

void startTrashScan(TaskRunner &runner, const QString &keyPrefix, std::shared_ptr<platform::FileOpsSystem> sys,
                    std::vector<TrashScanSource> sources, uid_t uid, std::function<void(TrashScanPart)> onPart,
                    std::function<void()> onAllDone)
{
    // A plain counter, not an atomic: it relies on the finish callbacks running one at a time.
    auto left = std::make_shared<size_t>(sources.size());
    // With no sources no callback would ever count down, so onAllDone is called here, before the
    // function returns.
    if (sources.empty() && onAllDone)
        onAllDone();
    for (size_t i = 0; i < sources.size(); ++i) {
        TaskOptions options;
        const TrashScanSource &s = sources[i];
        options.resource = platform::decodeFileName(s.home ? s.dataHome : s.volume.top);
        runner.start(
            keyPrefix + QString::number(i),
            [sys, source = sources[i], uid](TaskContext &task) {
                return scanTrashSource(
                    *sys, source, uid, task.cancelFlag(),
                    [&task](int count, const std::function<void(int)> &body) { task.parallel(count, body); });
            },
            [onPart, onAllDone, left](TrashScanPart part) {
                if (onPart)
                    onPart(std::move(part));
                // Counted after onPart, so the last part is delivered before onAllDone.
                if (--*left == 0 && onAllDone)
                    onAllDone();
            },
            std::move(options));
    }
}

} // namespace zelk
