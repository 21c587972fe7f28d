#pragma once

// The trash as a place of the file list: every item of every trash of the
// user (the home trash and each volume's), read one volume per worker so
// that a hung volume holds up only its own part. The list shows what has
// come in; what comes later (a slow volume, a folder's size counted after
// the rows showed) is announced through changed(), and the window lists the
// place again: from the parts in hand, without reading the trash again.
// Everything that is per item (the rows, the lookup by row name, what is
// to be counted) is made on a worker; the window's thread swaps in the
// results and frees the old ones on a worker.

#include "core/fileops/TrashScan.h"
#include "core/platform/Inotify.h"
#include "core/platform/TrashEntries.h"
#include "ui/listing/FolderView.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace zelk {

class TaskRunner;
class TplFolderWatcher;

// The place's address as the window keeps it in BasePath and the history.
inline QString trashPlacePath()
{
    return QStringLiteral("trash:///");
}
bool isTrashPlace(const QString &path);

// The text that says what is wrong with a broken entry, or where an item
// lies that other programs do not see; empty for a fine entry.
QString trashProblemText(const platform::TrashEntry &entry);

// The rows' names, each once, with the entry each stands for: a table of
// hashes given by whoever adds a name (a worker computes them on several
// threads), so that neither making a hundred thousand names unique nor
// looking one up later hashes every name again on one thread.
class TrashRowNames
{
public:
    static constexpr size_t npos = size_t(-1);
    void reserve(size_t count);
    // The entry of `name`, or npos; `hash` is qHash(name).
    size_t find(const QString &name, size_t hash) const;
    size_t find(const QString &name) const { return find(name, qHash(name)); }
    // Adds a name that is not in yet.
    void add(QString name, size_t hash, size_t entry);
    size_t size() const { return m_names.size(); }
    void swap(TrashRowNames &other) noexcept
    {
        m_names.swap(other.m_names);
        m_slots.swap(other.m_slots);
        std::swap(m_mask, other.m_mask);
    }

private:
    struct Name
    {
        QString text;
        size_t hash = 0;
        size_t entry = 0;
    };
    void grow(size_t slotCount);
    std::vector<Name> m_names;
    std::vector<quint32> m_slots; // 1 + the name's index; 0 for a free slot
    size_t m_mask = 0;
};

class TrashRowSource final : public QObject, public FolderRowSource
{
    Q_OBJECT

public:
    using Sources = std::function<std::vector<TrashScanSource>()>;
    TrashRowSource(TaskRunner *runner, std::shared_ptr<platform::FileOpsSystem> sys, Sources sources);
    ~TrashRowSource() override;

    void request(const RowRequest &request, std::function<void(FolderSnapshot)> done) override;

    // Drops the answer under way (another place is listed).
    void cancel();

    // The entry a row of the last answer stands for (by the row's name);
    // null for none.
    const platform::TrashEntry *entry(const QString &rowName) const;
    // Every entry of the last answer (held until the next answer).
    const std::vector<const platform::TrashEntry *> &entries() const { return m_shown; }
    // The trash folders the last scan found (each with its files/ and info/).
    std::vector<QByteArray> trashFolders() const;
    // Whether the last answer had any items (for the drive list's icon).
    bool isEmpty() const { return m_shown.empty(); }
    // Whether what changed() last announced is in hand already (a late
    // volume's part, counted sizes): the next request answers from the
    // parts without reading the trash; any other request reads it.
    bool answersFromHand() const { return m_fromHand; }
    // Something on disk changed (a watch, a command): the next request
    // reads the trash again.
    void markChanged() { m_fromHand = false; }

    // The system the watches of the trash folders use (a test's refuses
    // them, so that they check the folders instead).
    void setInotifySystem(std::shared_ptr<platform::InotifySystem> system) { m_inotifySystem = std::move(system); }

    // How long the first answer waits for slow volumes before it shows
    // the others; what comes later is announced.
    static constexpr int kAnswerAfterMs = 400;

    // An answer as a worker makes it: the rows and all else per item.
    struct Rows;

signals:
    // Something came in after the answer: list the place again.
    void changed();
    // An answer was given (the items may have changed).
    void answered();

private:
    struct Pending
    {
        std::function<void(FolderSnapshot)> done;
        RowRequest request;
        quint64 generation = 0;
        size_t left = 0; // parts not in yet
        bool answered = false;
    };
    void partArrived(quint64 generation, TrashScanPart part);
    void answer(quint64 generation);
    void countSizes(std::vector<platform::TrashEntry> toCount);
    // Whether the parts in hand differ from what the last answer showed.
    bool partsChanged() const;
    // Drops `held` on a worker: freeing a hundred thousand entries is no
    // work for the window's thread.
    template<typename T>
    void freeOnWorker(std::shared_ptr<T> held);
    // Watches the "files" and "info" folders of every trash found, so that
    // another program's trashing or restoring shows; the watches are made
    // on workers (a trash on a share may not answer).
    void updateWatches();
    void stopWatches();
    void endWatch(TplFolderWatcher *watcher);

    TaskRunner *m_runner;
    std::shared_ptr<platform::FileOpsSystem> m_sys;
    Sources m_sources;
    quint64 m_generation = 0;
    Pending m_pending;
    // The last part of each source, by its place (the data home or the
    // volume's top): a volume that has not answered this time keeps what it
    // showed.
    std::map<QByteArray, std::shared_ptr<const TrashScanPart>> m_parts;
    // The fingerprint of each part the last answer was made of.
    std::map<QByteArray, quint64> m_shownParts;
    bool m_fromHand = false;
    quint64 m_freeSerial = 0;
    // Folder sizes counted on a worker, by the item's path in the trash and
    // its info's time.
    QHash<QByteArray, qint64> m_counted;
    bool m_counting = false;
    // The entries of the last answer and their rows' names.
    std::vector<const platform::TrashEntry *> m_shown;
    std::vector<std::shared_ptr<const TrashScanPart>> m_shownHeld; // the parts m_shown points into
    TrashRowNames m_byName;
    std::shared_ptr<platform::InotifySystem> m_inotifySystem = platform::systemInotify();
    std::map<QString, TplFolderWatcher *> m_watchers; // by folder, null while being made
    quint64 m_watchEpoch = 0;                         // a watch made before the place was left is dropped
};

// The list's rows: the trash place's for its address, a folder's otherwise.
class PlaceRowSource final : public FolderRowSource
{
public:
    PlaceRowSource(TaskRunner *runner, std::unique_ptr<FolderRowSource> folders, TrashRowSource *trash)
        : m_runner(runner), m_folders(std::move(folders)), m_trash(trash)
    {}
    void request(const RowRequest &request, std::function<void(FolderSnapshot)> done) override;

private:
    TaskRunner *m_runner;
    std::unique_ptr<FolderRowSource> m_folders;
    TrashRowSource *m_trash;
};

} // namespace zelk
