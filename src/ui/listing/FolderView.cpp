// The file list as one piece: rows, views, order, the selection a listing
// brings back, and the drop onto the list.
#include "ui/listing/FolderView.h"

#include "ui/app/TForm1.h"
#include "ui/listing/DropEvents.h"
#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"
#include "ui/navigation/SmartPath.h"
#include "ui/preview/ThumbnailMaker.h"
#include "ui/preview/ThumbnailStore.h"

#include "core/base/Paths.h"
#include "core/base/TaskRunner.h"
#include "core/fileops/DropPlan.h"
#include "core/listing/RowUpdate.h"
#include "core/listing/Sorting.h"
#include "core/platform/FileNames.h"
#include "core/text/SizeText.h"

#include <QApplication>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <optional>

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

// --- the folder as a row source ---

FolderListingSource::FolderListingSource(TaskRunner *runner, std::shared_ptr<platform::DirectoryReader> reader)
    : m_runner(runner), m_reader(std::move(reader))
{}

void FolderListingSource::request(const RowRequest &request, std::function<void(FolderSnapshot)> done)
{
    // Read on a worker so that a slow or hung file system never stops the
    // window. A listing still running belongs to a folder no longer wanted:
    // the runner cancels it.
    TaskOptions options;
    options.resource = request.listing.path;
    m_runner->start(
        QStringLiteral("listing"),
        [reader = m_reader, request](TaskContext &task) {
            return snapshotFolder(*reader, request.listing, request.sortNo, request.watch, task.cancelFlag(),
                                  request.shown);
        },
        std::move(done), std::move(options));
}

// --- the list ---

FolderView::FolderView(TForm1 &window) : QObject(&window), m_window(window), m_model(new FileListModel(this))
{}

// The store goes first: its jobs are cancelled while the runner is there.
FolderView::~FolderView()
{
    // The model outlives this by a moment (a child object): nothing it lets
    // go of may reach the disposal then.
    m_model->setDisposer({});
}

const TFileList &FolderView::rows() const
{
    return m_model->files();
}

void FolderView::setServices(Services services)
{
    m_services = std::move(services);
    // Rows the list is done with (a million of them in a long folder take a
    // while to free) are freed on a worker, between listings.
    m_disposal = std::make_unique<RowDisposal>(m_services.runner);
    m_model->setDisposer([this](TFileList rows) { m_disposal->dispose(std::move(rows)); });
}

void FolderView::setRowSource(std::unique_ptr<FolderRowSource> source)
{
    m_source = std::move(source);
}

FileListView *FolderView::createView(QWidget *parent)
{
    m_view = new FileListView(m_model, parent);
    m_view->setObjectName(QStringLiteral("ListView1"));
    // A row that becomes selected, by the user or by a selection request,
    // runs the click steps; one that becomes unselected does nothing.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected) {
                if (!selected.isEmpty() && !m_reselecting)
                    emit rowsChosen();
            });
    // Drops are taken through the views' viewports.
    for (QAbstractItemView *view : m_view->views())
        view->viewport()->installEventFilter(this);

    // The thumbnail view draws what the store has; whatever changes which
    // rows it shows tells the store again.
    ThumbnailView *grid = m_view->thumbnailView();
    grid->setPictureSource([this](int row) -> QPixmap {
        if (!m_thumbnails)
            return {};
        const QString path = pathOfRow(row);
        return path.isEmpty() ? QPixmap() : m_thumbnails->thumbnail(path, thumbnailSize());
    });
    connect(grid, &ThumbnailView::shownRowsMayHaveChanged, this, &FolderView::scheduleThumbnails);
    connect(m_model, &QAbstractItemModel::modelReset, this, &FolderView::scheduleThumbnails);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &FolderView::scheduleThumbnails);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &FolderView::scheduleThumbnails);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &FolderView::scheduleThumbnails);
    connect(m_model, &FileListModel::rowsRefreshed, this, &FolderView::scheduleThumbnails);
    // An entry changed on disk (the watcher's listing in place): its
    // thumbnail is found or made again.
    connect(m_model, &FileListModel::entriesChanged, this, [this](const QStringList &names) {
        if (!m_thumbnails)
            return;
        for (const QString &name : names)
            m_thumbnails->forget(m_shownFolder + name);
        scheduleThumbnails();
    });
    return m_view;
}

void FolderView::setViewKind(ListViewKind kind)
{
    m_view->setViewKind(kind);
    if (kind == ListViewKind::Thumbnails && !m_thumbnails && m_services.runner) {
        m_thumbnails = std::make_unique<ThumbnailStore>(*m_services.runner, std::make_shared<ThumbnailMaker>());
        connect(m_thumbnails.get(), &ThumbnailStore::thumbnailReady, this, [this](const QString &path) {
            const int row = m_thumbnailRows.value(path, -1);
            if (row >= 0 && pathOfRow(row) == path)
                m_view->thumbnailView()->updateRow(row);
        });
    }
    // Another view wants no thumbnails: what was waiting is cancelled.
    if (kind != ListViewKind::Thumbnails && m_thumbnails) {
        m_thumbnails->setVisible({}, {}, thumbnailSize());
        m_thumbnailRows.clear();
    }
    scheduleThumbnails();
}

// --- thumbnails ---

void FolderView::setThumbnailLayout(bool large, double scale)
{
    m_largeThumbnails = large;
    m_thumbnailScale = scale > 0 ? scale : 1.0;
    m_view->thumbnailView()->setPictureEdge(qRound((large ? 256 : 128) * m_thumbnailScale));
    scheduleThumbnails();
}

ThumbnailSize FolderView::thumbnailSize() const
{
    const ThumbnailView *grid = m_view->thumbnailView();
    return thumbnailSizeFor(qRound(grid->pictureEdge() * grid->devicePixelRatioF()));
}

QString FolderView::pathOfRow(int row) const
{
    const TFileList &files = rows();
    if (row < 0 || size_t(row) >= files.size() || m_shownFolder.isEmpty() || files[size_t(row)].isDir)
        return {};
    return m_shownFolder + files[size_t(row)].name;
}

void FolderView::scheduleThumbnails()
{
    if (m_thumbnailsScheduled || !m_thumbnails || m_view->viewKind() != ListViewKind::Thumbnails)
        return;
    m_thumbnailsScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_thumbnailsScheduled = false;
        updateThumbnails();
    });
}

void FolderView::updateThumbnails()
{
    if (!m_thumbnails || m_view->viewKind() != ListViewKind::Thumbnails)
        return;
    // The rows on screen first, then about a screen below them and one
    // above, nearest first: where a scroll most likely goes next.
    const ThumbnailView *grid = m_view->thumbnailView();
    const auto [first, last] = grid->shownRows();
    QStringList visible, margin;
    m_thumbnailRows.clear();
    const auto add = [this](QStringList &to, int row) {
        const QString path = pathOfRow(row);
        if (!path.isEmpty()) {
            to << path;
            m_thumbnailRows.insert(path, row);
        }
    };
    if (first >= 0) {
        for (int row = first; row <= last; ++row)
            add(visible, row);
        const int count = int(rows().size());
        const int screen = std::max(1, grid->cellsPerScreen());
        for (int i = 1; i <= screen; ++i) {
            if (last + i < count)
                add(margin, last + i);
            if (first - i >= 0 && i <= screen / 2 + 1)
                add(margin, first - i);
        }
    }
    m_thumbnails->setVisible(visible, margin, thumbnailSize());
}

ListViewKind FolderView::viewKind() const
{
    return m_view->viewKind();
}

void FolderView::setSystemIcons(bool on)
{
    m_model->setSystemIcons(on);
}

void FolderView::setRowTint(bool on)
{
    const QPalette pal = QApplication::palette();
    m_model->setRowTint(on, pal.color(QPalette::Button), pal.color(QPalette::WindowText));
}

// --- listing ---

void FolderView::list(const ListingRequest &request, const WatchRequest &watch, bool recordHistory)
{
    // Another folder (or another mask) empties the list at once; the folder
    // on screen keeps its rows until the new listing updates them in place.
    if (request.path != m_shownFolder || request.mask != m_shownMask) {
        m_services.runner->cancel(QStringLiteral("sort"));
        // Another folder: no thumbnail job of this one goes on.
        if (m_thumbnails && request.path != m_shownFolder) {
            m_thumbnails->clear();
            m_thumbnailRows.clear();
        }
        m_model->setFiles({});
        m_shownFolder.clear();
    }
    m_folderLeft.clear();
    m_listing = true;
    if (m_disposal)
        m_disposal->pause();

    // Whether the history records this folder is decided now, as the caller
    // asked for it, not when the listing comes back.
    m_requestedMask = request.mask;
    RowRequest rows{request, watch, m_window.SortNo, {}};
    const int sortNo = rows.sortNo;
    // The rows of a long list listed again are compared with the new
    // listing on the worker too.
    if (this->rows().size() >= kSortOnWindowThreadBelow) {
        rows.shown.rows = m_model->leaseRows();
        // The rows are still a listing as it was sorted: a new listing of
        // the same names can take their order.
        if (m_readOrder && m_readOrderVersion == rows.shown.rows->version) {
            rows.shown.readOrder = m_readOrder;
            rows.shown.sortNo = m_readOrderSort;
        }
    }
    m_source->request(rows, [this, recordHistory, sortNo](FolderSnapshot snapshot) {
        listingFinished(recordHistory, sortNo, std::move(snapshot));
    });
}

void FolderView::listingFinished(bool recordHistory, int sortedBy, FolderSnapshot snapshot)
{
    const TFileList &FileList = rows();
    const QString &BasePath = m_window.BasePath;
    const int SortNo = m_window.SortNo;
    ListingResult &result = snapshot.listing;
    if (m_disposal)
        m_disposal->dispose(std::move(snapshot.spent));
    const bool inPlace = m_shownFolder == BasePath && m_shownMask == m_requestedMask;
    // A long list is not sorted or compared with the rows here: when the
    // order changed while the folder was read, or the rows changed since
    // they were compared (a sort came in between), that is done again on a
    // worker, and the listing shows once it fits the moment. A new listing
    // meanwhile cancels it as it would the read.
    const bool resort = sortedBy != SortNo && isValidSortNo(SortNo);
    const bool replan = inPlace && !FileList.empty() && !m_model->planFits(snapshot.plan, result.files.size());
    // Records left as read (the rows stood in their order) are sorted, on a
    // worker for a long list, unless they update these very rows.
    const bool toOrder = snapshot.asRead && (resort || replan || !inPlace);
    if (result.found && (resort || replan || toOrder)
        && std::max(result.files.size(), FileList.size()) >= kSortOnWindowThreadBelow) {
        freeOnWorker(*m_services.runner, snapshot.plan);
        auto held = std::make_shared<FolderSnapshot>(std::move(snapshot));
        const int sortNo = SortNo;
        ShownRows shown;
        if (inPlace && !FileList.empty())
            shown.rows = m_model->leaseRows();
        m_services.runner->start(
            QStringLiteral("listing"),
            [held, sortNo, shown, resort](TaskContext &task) {
                putInOrder(*held);
                TFileList &files = held->listing.files;
                if (resort) {
                    // The records stand in the order of the first sort:
                    // where each was read goes through both orders.
                    const ReadOrder order =
                        sortedOrder(SortKeys(files, sortNo), sortThreads(files.size()), task.cancelFlag());
                    if (held->readOrder && order.size() == files.size()) {
                        auto composed = std::make_shared<ReadOrder>(order.size());
                        for (size_t i = 0; i < order.size(); ++i)
                            (*composed)[i] = (*held->readOrder)[order[i]];
                        held->readOrder = std::move(composed);
                    } else {
                        held->readOrder.reset();
                    }
                    applyOrder(files, order);
                }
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
    if (m_disposal)
        m_disposal->resume();

    if (!result.found) {
        // Nothing found: the list is empty, nothing selected (the counts of
        // the folder shown before would describe nothing).
        m_model->setFiles({});
        m_shownFolder.clear();
        m_summary->clear();
        if (onListed)
            onListed(false, recordHistory, result.error);
        return;
    }

    // The order may have changed while the folder was read (a short list:
    // sorted here; a comparison made for the old order fits no more).
    if (toOrder)
        putInOrder(snapshot);
    if (sortedBy != SortNo) {
        SortFile(result.files, SortNo);
        freeOnWorker(*m_services.runner, snapshot.plan);
        snapshot.readOrder.reset();
    }
    m_view->setSortIndicator(SortNo);
    // Whether an entry the user chose is still listed: a deletion then asks
    // for nothing (another program removed something else).
    bool keptSelection = false;
    if (inPlace) {
        // The entry at the top of the view stays there, whatever came or
        // went above it.
        const int top = m_view->topVisibleRow();
        const QString anchor = top >= 0 && top < int(FileList.size()) ? FileList[size_t(top)].name : QString();
        // Where the top entry went: the plan of a long list says it, a short
        // one is searched.
        const bool planned = m_model->planFits(snapshot.plan, result.files.size());
        const int plannedTop = planned && top >= 0 ? snapshot.plan.newRowOfOld[size_t(top)] : -1;
        m_model->updateFiles(std::move(result.files), snapshot.plan,
                             snapshot.asRead ? snapshot.readOrder.get() : nullptr);
        int anchorRow = plannedTop;
        if (!planned && !anchor.isEmpty()) {
            const auto it =
                std::find_if(FileList.begin(), FileList.end(), [&](const TFileRec &rec) { return rec.name == anchor; });
            anchorRow = it != FileList.end() ? int(it - FileList.begin()) : -1;
        }
        freeOnWorker(*m_services.runner, snapshot.plan);
        if (anchorRow >= 0 && anchorRow != top)
            m_view->scrollRowToTop(anchorRow);
        // The user's selection stayed, but rows of it may have gone or
        // changed size: the summary follows what is selected now, and the
        // remembered row follows the entry (rows above it came or went).
        const int firstSelected = m_view->firstSelectedRow();
        keptSelection = firstSelected >= 0;
        if (!keptSelection) {
            m_summary->clear();
        } else {
            m_window.LineNo = firstSelected;
            if (!m_summary->text().isEmpty())
                showSelectionSummary();
        }
    } else {
        m_model->setFiles(std::move(result.files));
        m_shownFolder = BasePath;
        m_shownMask = m_requestedMask;
        // New rows: a summary of the old ones would describe nothing shown.
        m_summary->clear();
    }
    // The rows are now the listing in its order.
    m_readOrder = std::move(snapshot.readOrder);
    m_readOrderVersion = m_model->rowsVersion();
    m_readOrderSort = SortNo;
    fitListItems(result.longest.name.isEmpty() ? nullptr : &result.longest);
    if (onRowsShown)
        onRowsShown(snapshot);

    applySelectionRequests(keptSelection);
    if (onListed)
        onListed(true, recordHistory, 0);
}

void FolderView::applySelectionRequests(bool keptSelection)
{
    const TFileList &FileList = rows();
    TForm1 &w = m_window;
    // Selection requests of earlier operations; the last one that finds its
    // row wins. Without one, the user's own selection stays where it was.
    // A path being typed keeps the keyboard: a listing of the folder shown
    // (a change another program made) must not send the rest of what is
    // typed to the list.
    struct FocusHold
    {
        FileListView *list;
        ~FocusHold() { list->holdFocus(false); }
    } hold{m_view};
    m_view->holdFocus(w.rkSmartPath1->isEditing());
    // The row at the remembered position stands in for entries that were
    // removed (the user's own trash, or the chosen file deleted elsewhere);
    // while what the user chose is still listed it stays chosen, so a file
    // another program made and removed beside it never moves the selection
    // onto a neighbour the user did not choose.
    if (w.isDelete && keptSelection)
        w.isDelete = false;
    const bool selectionRequested = !w.FocusNameStr.isEmpty() || !w.CopyNameStr.isEmpty() || w.isDelete
        || !w.FocusNameExtStr.isEmpty() || !m_focusItems.names.isEmpty();
    if (selectionRequested) {
        if (!w.FocusNameStr.isEmpty())
            selectName(w.FocusNameStr);
        if (!w.CopyNameStr.isEmpty()) {
            selectName(w.CopyNameStr);
            w.CopyNameStr.clear(); // asked for once, like the other requests
        }
        if (w.isDelete) {
            selectIndex(w.LineNo);
            w.isDelete = false;
        }
        if (!w.FocusNameExtStr.isEmpty()) {
            selectNameExt(w.FocusNameExtStr);
            w.FocusNameExtStr.clear();
        }
        if (!m_focusItems.names.isEmpty()) {
            if (m_focusItems.folder == w.BasePath) {
                const QSet<QString> wanted(m_focusItems.names.begin(), m_focusItems.names.end());
                std::vector<int> rows;
                for (size_t i = 0; i < FileList.size(); ++i)
                    if (wanted.contains(FileList[i].name))
                        rows.push_back(int(i));
                m_view->selectionModel()->clearSelection();
                m_view->selectOnlyRows(rows);
            }
            m_focusItems = {};
        }
    }

    // Up asked for the folder it left, by its whole name (a folder named
    // "Photos.2020" shows that whole name, so a key without the extension
    // would never find it).
    if (!m_folderLeft.isEmpty()) {
        for (size_t i = 0; i < FileList.size(); ++i) {
            if (FileList[i].isDir && FileList[i].name == m_folderLeft) {
                m_view->selectOnlyRow(int(i));
                break;
            }
        }
        m_folderLeft.clear();
    }
}

void FolderView::fitListItems(const TFileRec *longest)
{
    if (!longest)
        for (const TFileRec &rec : rows())
            if (!longest || displayNameLength(rec) > displayNameLength(*longest))
                longest = &rec;
    m_view->fitListItems(longest ? platform::displayFileName(displayName(*longest)) : QString());
}

// --- selection ---

void FolderView::selectItemsAfterListing(const QString &folder, const QStringList &names)
{
    m_focusItems = {folder, names};
}

void FolderView::selectIndex(int index)
{
    const int count = int(rows().size());
    if (count == 0) {
        m_view->selectionModel()->clearSelection();
        return;
    }
    index = std::clamp(index, 0, count - 1);
    m_view->selectOnlyRow(index);
}

void FolderView::selectName(const QString &text)
{
    QString key = paths::lastComponent(text);
    const qsizetype dot = key.lastIndexOf(u'.');
    if (dot >= 0)
        key.truncate(dot);

    const TFileList &FileList = rows();
    m_view->selectionModel()->clearSelection();
    for (size_t i = 0; i < FileList.size(); ++i) {
        if (displayNameIs(FileList[i], key)) {
            m_view->selectOnlyRow(int(i));
            break;
        }
    }
    m_window.FocusNameStr.clear();
}

void FolderView::selectNameExt(const QString &text)
{
    const QString key = paths::lastComponent(text);
    const TFileList &FileList = rows();
    m_view->selectionModel()->clearSelection();
    for (size_t i = 0; i < FileList.size(); ++i) {
        if (displayNameIs(FileList[i], key, true)) {
            m_view->selectOnlyRow(int(i));
            break;
        }
    }
    m_window.FocusNameStr.clear();
}

void FolderView::showSelectionSummary()
{
    const TFileList &FileList = rows();
    const std::vector<int> selected = m_view->selectedRows();
    qint64 sum = 0;
    for (int row : selected)
        if (row < int(FileList.size()))
            sum += FileList[size_t(row)].size;
    m_summary->setText(QStringLiteral("選択:") + QString::number(selected.size()) + QStringLiteral(" Size: ")
                       + FormatSize(sum));
}

// --- order ---

void FolderView::sortByColumn(int column)
{
    // A place's own column has no order of its own.
    if (column < 0 || column >= FileListModel::colCount)
        return;
    m_window.SortOrder = -m_window.SortOrder;
    m_window.SortNo = (column + 1) * m_window.SortOrder;
    m_view->setSortIndicator(m_window.SortNo);
    sortList(m_window.SortNo);
}

bool FolderView::isSorting() const
{
    return m_services.runner->isActive(QStringLiteral("sort"));
}

void FolderView::sortList(int sortNo)
{
    const TFileList &FileList = rows();
    // A sort still running is for an order no longer wanted.
    m_services.runner->cancel(QStringLiteral("sort"));
    if (!isValidSortNo(sortNo))
        return;
    if (FileList.size() < kSortOnWindowThreadBelow) {
        const std::atomic_bool never{false};
        std::vector<quint32> order = sortedOrder(SortKeys(FileList, sortNo), 1, never);
        TFileList sorted = copyInOrder(FileList.data(), order, 1);
        applySortedRows(std::move(sorted), order);
        return;
    }
    // The worker reads the rows as they are (the model keeps them for it)
    // and hands back the sorted rows; the window only swaps them in. Rows
    // that changed since (another listing came in, in the order of the
    // moment) make the result fit nothing, and it is dropped.
    const quint64 version = m_model->rowsVersion();
    const int threads = sortThreads(FileList.size());
    struct Sorted
    {
        TFileList rows;
        std::vector<quint32> order;
    };
    m_services.runner->start(
        QStringLiteral("sort"),
        [rows = m_model->leaseRows(), sortNo, threads](TaskContext &task) {
            Sorted sorted;
            sorted.order = sortedOrder(SortKeys(rows->rows, rows->count, sortNo), threads, task.cancelFlag());
            if (!task.cancelled())
                sorted.rows = copyInOrder(rows->rows, sorted.order, threads);
            return std::make_shared<Sorted>(std::move(sorted));
        },
        [this, version](std::shared_ptr<Sorted> sorted) {
            if (version == m_model->rowsVersion() && sorted->rows.size() == rows().size())
                applySortedRows(std::move(sorted->rows), sorted->order);
        });
}

void FolderView::applySortedRows(TFileList sorted, const std::vector<quint32> &order)
{
    Q_UNUSED(order); // row order[i] of before is row i now
    // The rows move, the user's choice does not: what was selected and
    // current before is selected and current after, wherever it went, so
    // that F2 or Delete never acts on an entry that merely came to stand
    // where the chosen one was.
    const EntriesByName kept = selectedEntries();
    m_model->reorderRows(std::move(sorted));
    reselectEntries(kept);
    emit this->sorted();
}

FolderView::EntriesByName FolderView::selectedEntries() const
{
    const TFileList &FileList = rows();
    EntriesByName kept;
    for (int row : m_view->selectedRows())
        if (row < int(FileList.size()))
            kept.selected.insert(FileList[size_t(row)].name);
    const int current = m_view->selectionModel()->currentIndex().row();
    if (current >= 0 && current < int(FileList.size()))
        kept.current = FileList[size_t(current)].name;
    return kept;
}

void FolderView::reselectEntries(const EntriesByName &kept)
{
    if (kept.selected.isEmpty() && kept.current.isEmpty())
        return;
    const TFileList &FileList = rows();
    // One pass over the rows, one selection of whole ranges: cheap at
    // 100,000 rows whatever is selected.
    QItemSelection selection;
    int first = -1, current = -1;
    const int count = int(FileList.size());
    for (int row = 0; row <= count; ++row) {
        const bool selected = row < count && kept.selected.contains(FileList[size_t(row)].name);
        if (selected && first < 0)
            first = row;
        if (!selected && first >= 0) {
            selection.append(
                QItemSelectionRange(m_model->index(first, 0), m_model->index(row - 1, FileListModel::colCount - 1)));
            first = -1;
        }
        if (row < count && current < 0 && !kept.current.isEmpty() && FileList[size_t(row)].name == kept.current)
            current = row;
    }
    // The same entries stay selected: not a selection of the user's, so
    // the click steps do not run again (caption, preview and summary still
    // describe these entries); only the row number of the first one moved.
    m_reselecting = true;
    QItemSelectionModel *model = m_view->selectionModel();
    model->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (current >= 0) {
        const QModelIndex index = m_model->index(current, 0);
        model->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        m_view->currentView()->scrollTo(index, QAbstractItemView::EnsureVisible);
    }
    m_reselecting = false;
    if (const int row = m_view->firstSelectedRow(); row >= 0)
        m_window.LineNo = row;
}

// --- drop ---

bool FolderView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        for (QAbstractItemView *view : m_view->views())
            if (watched == view->viewport())
                return dragDropEvent(event);
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

bool FolderView::dragDropEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *e = static_cast<QDragMoveEvent *>(event);
        Qt::DropActions effect = droppedPaths(e->mimeData()).isEmpty() ? Qt::IgnoreAction : dropEffectOf(e);
        // The list takes copies and moves.
        if (effect == Qt::LinkAction)
            effect = Qt::IgnoreAction;
        // A place that is no folder (the trash) takes no drop.
        if (!m_window.BasePath.startsWith(u'/'))
            effect = Qt::IgnoreAction;
        // The folder row that would take the items, or the list itself.
        if (effect)
            m_view->showDropTarget(dropRowAt(e->position().toPoint()));
        else
            m_view->clearDropTarget();
        answerDrag(e, effect);
        return true;
    }
    case QEvent::DragLeave: m_view->clearDropTarget(); return true;
    case QEvent::Drop: {
        m_view->clearDropTarget();
        auto *e = static_cast<QDropEvent *>(event);
        const QStringList files = droppedPaths(e->mimeData());
        Qt::DropActions effect = files.isEmpty() ? Qt::IgnoreAction : dropEffectOf(e);
        if (effect != Qt::LinkAction)
            dropFiles(files, e->position().toPoint(), effect);
        // The copy or move is done here: "none" tells the source that
        // nothing is left for it to do (a source must not delete after a
        // move it did not make).
        e->setDropAction(Qt::IgnoreAction);
        e->accept();
        return true;
    }
    default: return false;
    }
}

int FolderView::dropRowAt(const QPoint &point) const
{
    const TFileList &FileList = rows();
    const QModelIndex index = m_view->currentView()->indexAt(point);
    if (!index.isValid() || index.row() >= int(FileList.size()))
        return -1;
    return FileList[size_t(index.row())].FileAttrib & platform::faDirectory ? index.row() : -1;
}

void FolderView::dropFiles(const QStringList &files, const QPoint &point, Qt::DropActions &effect)
{
    const QStringList list = files;
    if (!m_window.BasePath.startsWith(u'/')) {
        effect = Qt::IgnoreAction;
        return;
    }
    if (!list.isEmpty())
        m_window.CopyNameStr = list.front();
    const int row = dropRowAt(point);
    const QString destination = row >= 0 ? m_window.BasePath + rows()[size_t(row)].name : m_window.BasePath;
    if (effect == Qt::CopyAction) {
        m_window.isEvent = false;
        dropInto(list, destination, Qt::CopyAction);
        m_window.isEvent = true;
    } else if (effect == Qt::MoveAction || effect == kCopyOrMove) {
        dropInto(list, destination, effect);
    }
    effect = Qt::IgnoreAction;
}

void FolderView::dropInto(const QStringList &list, const QString &destination, Qt::DropActions effect)
{
    if (list.isEmpty())
        return;
    if (effect != kCopyOrMove) {
        dropPlanned(planDrop(list, destination, effect == Qt::MoveAction ? DropKind::Move : DropKind::Copy),
                    destination);
        return;
    }
    // Neither key held: each item moves when it shares the folder's file
    // system and is copied otherwise. Asking the file system is a worker's job.
    TaskOptions options;
    options.resource = destination;
    m_services.runner->start(
        QStringLiteral("drop:%1").arg(++m_dropCount),
        [sys = m_services.fileOps, list, destination](TaskContext &) {
            return planDrop(list, destination, DropKind::ByFileSystem, *sys);
        },
        [this, destination](DropPlan plan) { dropPlanned(plan, destination); }, std::move(options));
}

void FolderView::dropPlanned(const DropPlan &plan, const QString &destination)
{
    if (!plan.refusal.isEmpty()) {
        m_services.dialogs->message(&m_window, plan.refusal);
        return;
    }
    // One command, so that one undo takes back what was moved and copied.
    if (std::optional<FileCommand> command = dropCommand(plan, destination))
        m_services.commands->run(std::move(*command));
}

} // namespace zelk
