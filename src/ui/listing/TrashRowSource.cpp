// The trash place's rows: scanned per volume on workers, merged as the
// parts come, made into rows (and sorted) on a worker.
#include "ui/listing/TrashRowSource.h"

#include "core/app/CommandLine.h"
#include "core/base/DateTimeValue.h"
#include "core/base/TaskRunner.h"
#include "core/fileops/FileOperation.h"
#include "core/listing/Sorting.h"
#include "core/platform/DirectoryReader.h"
#include "core/platform/Fd.h"
#include "core/platform/FileNames.h"
#include "core/platform/TrashInfo.h"
#include "core/watch/plFolderWatcher.h"

#include <set>

#include <QTimer>

#include <fcntl.h>

namespace zelk {

namespace {

const QString kScanPrefix = QStringLiteral("trash-scan-");

QByteArray sourceKey(const TrashScanSource &source)
{
    return source.home ? QByteArray("home:") + source.dataHome : source.volume.top;
}

QByteArray countKey(const platform::TrashEntry &e)
{
    return e.filePath() + '\n' + QByteArray::number(e.infoMtime);
}

double dateValue(const QDateTime &when)
{
    if (!when.isValid())
        return 0;
    const QDate d = when.date();
    const QTime t = when.time();
    return encodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

using Parts = std::vector<std::shared_ptr<const TrashScanPart>>;

// The kind column's text of a row name.
QString extOf(const QString &name, bool folder)
{
    if (folder)
        return QStringLiteral("DIR");
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.mid(dot) : QString();
}

} // namespace

// The rows of the entries, each with a name of its own: the item's original
// name, or (when another item of the place has it already) that name with
// " (2)", " (3)"... as a copy beside it would be called. Made on a worker
// with everything else that goes over every entry.
struct TrashRowSource::Rows
{
    FolderSnapshot snapshot;
    TrashRowNames byName;
    // The entries, in the parts they were read into (held here): copies of
    // every entry would cost more than the rest of the rows.
    Parts parts;
    std::vector<const platform::TrashEntry *> entries;
    // Folders whose size neither the trash's cache nor an earlier count knows.
    std::vector<platform::TrashEntry> toCount;
};

namespace {

void makeRows(TrashRowSource::Rows &out, const Parts &parts, const QHash<QByteArray, qint64> &counted, int sortNo,
              const ShownRows &shown, const std::atomic_bool &cancel)
{
    size_t total = 0;
    for (const auto &part : parts)
        total += part->entries.size();
    // A long list's per-entry work is spread over the sort's threads; the
    // names are made unique on this thread alone, in the entries' order.
    const int threads = total < kSortOnWindowThreadBelow ? 1 : sortThreads(total);
    out.parts = parts;
    std::vector<const platform::TrashEntry *> &entries = out.entries;
    entries.reserve(total);
    for (const auto &part : parts)
        for (const platform::TrashEntry &e : part->entries)
            entries.push_back(&e);
    if (cancel.load())
        return;
    ListingResult &result = out.snapshot.listing;
    result.found = true;
    result.files.resize(total);
    std::vector<QString> shownNames(total);
    std::vector<size_t> hashes(total);
    std::vector<char> uncounted(total, 0);
    forEachSlice(total, threads, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            if ((i & 1023) == 0 && cancel.load())
                return;
            const platform::TrashEntry &e = *entries[i];
            shownNames[i] = e.displayName();
            hashes[i] = qHash(shownNames[i]);
            TFileRec &rec = result.files[i];
            rec.isDir = e.isFolder();
            rec.ext = extOf(shownNames[i], rec.isDir);
            rec.FileAttrib = rec.isDir ? platform::faDirectory : platform::faArchive;
            // A broken entry is drawn as a hidden one is: dimmed.
            if (!e.restorable())
                rec.FileAttrib |= platform::faHidden;
            if (rec.isDir) {
                // A folder's size is its contents' (the list's own folders
                // show none, but here the size is what the trash holds).
                if (e.folderSize >= 0) {
                    rec.size = e.folderSize;
                } else {
                    const auto it = counted.constFind(countKey(e));
                    if (it != counted.cend())
                        rec.size = *it;
                    else
                        uncounted[i] = 1;
                }
            } else if (e.hasFile) {
                rec.size = e.status.size;
            }
            rec.date = dateValue(e.deletionDate);
        }
    });
    if (cancel.load())
        return;
    out.byName.reserve(qsizetype(total));
    qsizetype longestShown = -1;
    size_t longest = 0;
    for (size_t i = 0; i < total; ++i) {
        const platform::TrashEntry &e = *entries[i];
        TFileRec &rec = result.files[i];
        QString name = std::move(shownNames[i]);
        size_t hash = hashes[i];
        if (out.byName.find(name, hash) != TrashRowNames::npos) {
            const QString shownName = name;
            for (int n = 2; out.byName.find(name, hash) != TrashRowNames::npos; ++n) {
                name = keepBothName(shownName, n, rec.isDir);
                hash = qHash(name);
            }
            rec.ext = extOf(name, rec.isDir);
        }
        rec.name = name;
        out.byName.add(std::move(name), hash, i);
        // The list's cells fit the longest name the rows show.
        const qsizetype shownLength = displayNameLength(rec);
        if (shownLength > longestShown) {
            longestShown = shownLength;
            longest = i;
        }
        result.total += rec.size;
        if (uncounted[i])
            out.toCount.push_back(e);
    }
    if (longestShown >= 0)
        result.longest = result.files[longest];
    // Sorted as a folder's listing is, on several threads for a long list.
    if (result.files.size() < kSortOnWindowThreadBelow) {
        SortFile(result.files, sortNo);
    } else {
        const std::vector<quint32> order =
            sortedOrder(SortKeys(result.files, sortNo), sortThreads(result.files.size()), cancel);
        if (order.size() != result.files.size())
            return; // cancelled
        applyOrder(result.files, order);
    }
    if (shown.rows && !cancel.load())
        out.snapshot.plan = planRowUpdate(shown.rows->rows, shown.rows->count, result.files, shown.rows->version);
}

} // namespace

bool isTrashPlace(const QString &path)
{
    return path == trashPlacePath();
}

QString trashProblemText(const platform::TrashEntry &e)
{
    using namespace platform;
    if (e.problems & InfoWithoutFile)
        return QStringLiteral("壊れた項目: ゴミ箱の中に本体がありません");
    if (e.problems & FileWithoutInfo)
        return QStringLiteral("壊れた項目: 元の場所の情報がありません");
    if (e.problems & UnreadableInfo)
        return QStringLiteral("壊れた項目: 元の場所の情報を読めません");
    if (e.problems & (UndecodablePath | DotsInPath | OutsideVolume))
        return QStringLiteral("壊れた項目: 元の場所の情報が正しくありません");
    if (!e.othersLook)
        return QStringLiteral("このボリュームのゴミ箱は他のプログラムには表示されません");
    return {};
}

TrashRowSource::TrashRowSource(TaskRunner *runner, std::shared_ptr<platform::FileOpsSystem> sys, Sources sources)
    : QObject(nullptr), m_runner(runner), m_sys(std::move(sys)), m_sources(std::move(sources))
{}

TrashRowSource::~TrashRowSource()
{
    // The runner may be gone already: the descriptors are closed here.
    ++m_watchEpoch;
    for (auto &[folder, watcher] : m_watchers)
        if (watcher) {
            watcher->setCloser({});
            delete watcher;
        }
    m_watchers.clear();
}

void TrashRowSource::request(const RowRequest &request, std::function<void(FolderSnapshot)> done)
{
    const quint64 generation = ++m_generation;
    m_pending = Pending{std::move(done), request, generation, 0, false};
    // What was announced is in hand (a volume that answered late, sizes
    // counted since) and nothing changed on disk since: the parts are the
    // answer, with no read. Once: a request of the user's reads again.
    if (m_fromHand) {
        m_fromHand = false;
        answer(generation);
        return;
    }
    // Which volumes there are comes from the mount table: read on a worker.
    m_runner->start(
        QStringLiteral("trash-sources"), [sources = m_sources](TaskContext &) { return sources(); },
        [this, generation](std::vector<TrashScanSource> sources) {
            if (generation != m_generation)
                return;
            // A volume no longer mounted shows nothing any more.
            std::map<QByteArray, std::shared_ptr<const TrashScanPart>> kept;
            for (const TrashScanSource &s : sources) {
                const auto it = m_parts.find(sourceKey(s));
                if (it != m_parts.end())
                    kept.insert(*it);
            }
            m_parts = std::move(kept);
            m_pending.left = sources.size();
            startTrashScan(*m_runner, kScanPrefix, m_sys, std::move(sources), platform::trashUser(),
                           [this, generation](TrashScanPart part) { partArrived(generation, std::move(part)); });
            if (m_pending.left == 0) {
                answer(generation);
                return;
            }
            // A slow volume does not keep the others off the screen.
            QTimer::singleShot(kAnswerAfterMs, this, [this, generation] { answer(generation); });
        });
}

template<typename T>
void TrashRowSource::freeOnWorker(std::shared_ptr<T> held)
{
    if (!held || held.use_count() > 1)
        return;
    m_runner->start(
        QStringLiteral("trash-free-") + QString::number(++m_freeSerial),
        [held = std::move(held)](TaskContext &) mutable {
            held.reset();
            return 0;
        },
        [](int) {});
}

void TrashRowSource::partArrived(quint64 generation, TrashScanPart part)
{
    // A part of an older scan is as good as any: it is what that volume
    // holds now. The part it replaces goes on a worker.
    auto &slot = m_parts[sourceKey(part.source)];
    std::shared_ptr<const TrashScanPart> old = std::move(slot);
    slot = std::make_shared<const TrashScanPart>(std::move(part));
    freeOnWorker(std::move(old));
    if (generation == m_generation && !m_pending.answered) {
        if (m_pending.left > 0)
            --m_pending.left;
        if (m_pending.left == 0)
            answer(generation);
        return;
    }
    // Came after the answer: the next listing takes it as it is.
    if (m_pending.answered && partsChanged()) {
        m_fromHand = true;
        emit changed();
    }
}

bool TrashRowSource::partsChanged() const
{
    if (m_parts.size() != m_shownParts.size())
        return true;
    for (const auto &[key, part] : m_parts) {
        const auto it = m_shownParts.find(key);
        if (it == m_shownParts.end() || it->second != part->fingerprint)
            return true;
    }
    return false;
}

void TrashRowSource::cancel()
{
    ++m_generation;
    m_pending = Pending();
    // Back in the place, the trash is read again: nothing watched it.
    m_fromHand = false;
    stopWatches();
}

void TrashRowSource::endWatch(TplFolderWatcher *watcher)
{
    if (!watcher)
        return;
    // Its descriptor goes to a worker to close; the watcher itself later,
    // as this may run inside one of its own signals.
    watcher->StopWatch();
    watcher->deleteLater();
}

void TrashRowSource::stopWatches()
{
    ++m_watchEpoch;
    for (auto &[folder, watcher] : m_watchers)
        endWatch(watcher);
    m_watchers.clear();
}

void TrashRowSource::updateWatches()
{
    std::set<QString> wanted;
    for (const QByteArray &trash : trashFolders()) {
        wanted.insert(platform::decodeFileName(trash + "/files"));
        wanted.insert(platform::decodeFileName(trash + "/info"));
    }
    for (auto it = m_watchers.begin(); it != m_watchers.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        endWatch(it->second);
        it = m_watchers.erase(it);
    }
    const TplFolderEventOptions options{evt_RENAMEITEM, evt_CREATE,    evt_DELETE,      evt_MKDIR,
                                        evt_RMDIR,      evt_UPDATEDIR, evt_RENAMEFOLDER};
    for (const QString &folder : wanted) {
        if (m_watchers.count(folder))
            continue;
        m_watchers[folder] = nullptr;
        TaskOptions taskOptions;
        taskOptions.resource = folder;
        const quint64 epoch = m_watchEpoch;
        m_runner->start(
            QStringLiteral("trash-watch:") + folder,
            [folder, options, system = m_inotifySystem](TaskContext &) {
                return std::make_shared<PreparedWatch>(TplFolderWatcher::prepareWatch(folder, false, options, system));
            },
            [this, folder, options, epoch](std::shared_ptr<PreparedWatch> prepared) {
                const auto it = m_watchers.find(folder);
                // Left the place meanwhile, or the trash went away.
                if (epoch != m_watchEpoch || it == m_watchers.end() || it->second)
                    return;
                auto *watcher = new TplFolderWatcher(this);
                watcher->setSystem(m_inotifySystem);
                watcher->setDirectory(folder);
                watcher->setRecursive(false);
                watcher->setOptions(options);
                // A check under a key of its folder: one of another watch
                // started meanwhile must not cancel it (its watch would wait
                // for the answer for ever and check no more).
                watcher->setOffThread([this, folder](std::function<platform::FolderStamp()> check,
                                                     std::function<void(platform::FolderStamp)> done) {
                    m_runner->start(
                        QStringLiteral("trash-watch-check:") + folder,
                        [check = std::move(check)](TaskContext &) { return check(); }, std::move(done));
                });
                watcher->setCloser(TplFolderWatcher::closingOn(m_runner, QStringLiteral("trash-watch-close")));
                connect(watcher, &TplFolderWatcher::OnChange, this, [this] {
                    m_fromHand = false;
                    emit changed();
                });
                watcher->StartWatch(std::move(*prepared));
                it->second = watcher;
            },
            std::move(taskOptions));
    }
}

void TrashRowSource::answer(quint64 generation)
{
    if (generation != m_generation || m_pending.answered)
        return;
    m_pending.answered = true;
    // The parts as they are now; the worker makes the rows of them. Only
    // as many steps here as there are parts.
    Parts parts;
    parts.reserve(m_parts.size());
    m_shownParts.clear();
    for (const auto &[key, part] : m_parts) {
        parts.push_back(part);
        m_shownParts[key] = part->fingerprint;
    }
    const RowRequest request = m_pending.request;
    m_runner->start(
        QStringLiteral("trash-rows"),
        [parts = std::move(parts), counted = m_counted, request](TaskContext &task) {
            auto rows = std::make_shared<Rows>();
            makeRows(*rows, parts, counted, request.sortNo, request.shown, task.cancelFlag());
            return rows;
        },
        [this, generation](std::shared_ptr<Rows> rows) {
            if (generation != m_generation || !m_pending.done) {
                freeOnWorker(std::move(rows));
                return;
            }
            // Swapped, not copied: the old entries go with `rows` to a worker.
            m_shown.swap(rows->entries);
            m_shownHeld.swap(rows->parts);
            m_byName.swap(rows->byName);
            std::vector<platform::TrashEntry> toCount = std::move(rows->toCount);
            auto done = std::move(m_pending.done);
            m_pending.done = {};
            done(std::move(rows->snapshot));
            freeOnWorker(std::move(rows));
            emit answered();
            updateWatches();
            countSizes(std::move(toCount));
        });
}

void TrashRowSource::countSizes(std::vector<platform::TrashEntry> toCount)
{
    if (m_counting || toCount.empty())
        return;
    m_counting = true;
    TaskOptions options;
    options.resource = platform::decodeFileName(toCount.front().trashPath);
    m_runner->start(
        QStringLiteral("trash-sizes"),
        [sys = m_sys, toCount = std::move(toCount)](TaskContext &task) {
            std::vector<std::pair<QByteArray, qint64>> sizes;
            for (const platform::TrashEntry &e : toCount) {
                if (task.cancelled())
                    break;
                platform::Fd files(
                    *sys,
                    sys->openAt(AT_FDCWD, e.trashPath + "/files", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                const qint64 bytes =
                    files.ok() ? platform::countTrashedBytes(*sys, files.get(), e.name, &task.cancelFlag()) : -1;
                // One that cannot be counted shows nothing and is not
                // counted again and again.
                sizes.emplace_back(countKey(e), qMax<qint64>(0, bytes));
            }
            return sizes;
        },
        [this](std::vector<std::pair<QByteArray, qint64>> sizes) {
            m_counting = false;
            for (auto &[key, bytes] : sizes)
                m_counted.insert(key, bytes);
            // The sizes are in hand: the next listing shows them without a
            // read.
            if (!sizes.empty()) {
                m_fromHand = true;
                emit changed();
            }
        },
        std::move(options));
}

const platform::TrashEntry *TrashRowSource::entry(const QString &rowName) const
{
    const size_t at = m_byName.find(rowName);
    return at >= m_shown.size() ? nullptr : m_shown[at];
}

void TrashRowNames::reserve(size_t count)
{
    m_names.reserve(count);
    size_t wanted = 16;
    while (wanted < 2 * count)
        wanted *= 2;
    if (wanted > m_slots.size())
        grow(wanted);
}

size_t TrashRowNames::find(const QString &name, size_t hash) const
{
    if (m_slots.empty())
        return npos;
    for (size_t at = hash & m_mask; m_slots[at] != 0; at = (at + 1) & m_mask) {
        const Name &n = m_names[m_slots[at] - 1];
        if (n.hash == hash && n.text == name)
            return n.entry;
    }
    return npos;
}

void TrashRowNames::add(QString name, size_t hash, size_t entry)
{
    // At most half full: a probe ends soon.
    if (2 * (m_names.size() + 1) > m_slots.size())
        grow(std::max<size_t>(16, 2 * m_slots.size()));
    size_t at = hash & m_mask;
    while (m_slots[at] != 0)
        at = (at + 1) & m_mask;
    m_names.push_back(Name{std::move(name), hash, entry});
    m_slots[at] = quint32(m_names.size());
}

void TrashRowNames::grow(size_t slotCount)
{
    m_slots.assign(slotCount, 0);
    m_mask = slotCount - 1;
    for (size_t i = 0; i < m_names.size(); ++i) {
        size_t at = m_names[i].hash & m_mask;
        while (m_slots[at] != 0)
            at = (at + 1) & m_mask;
        m_slots[at] = quint32(i + 1);
    }
}

std::vector<QByteArray> TrashRowSource::trashFolders() const
{
    std::vector<QByteArray> out;
    for (const auto &[key, part] : m_parts)
        for (const platform::TrashLocation &l : part->locations)
            out.push_back(l.path);
    return out;
}

void PlaceRowSource::request(const RowRequest &request, std::function<void(FolderSnapshot)> done)
{
    if (isTrashPlace(request.listing.path)) {
        m_runner->cancel(QStringLiteral("listing"));
        m_trash->request(request, std::move(done));
        return;
    }
    m_trash->cancel();
    m_folders->request(request, std::move(done));
}

} // namespace zelk
