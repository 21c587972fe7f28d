#pragma once

#include "core/listing/FileRec.h"
#include "core/listing/Listing.h"
#include "core/listing/RowDisposal.h"
#include "core/preview/ThumbnailNames.h"
#include "ui/listing/FileListView.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLabel;
class QPoint;

namespace zelk {

class FileCommandService;
class FileListModel;
class TaskRunner;
class ThumbnailStore;
class TForm1;
struct DropPlan;

namespace platform {
class Dialogs;
class DirectoryReader;
class FileOpsSystem;
} // namespace platform

// What a listing asks of the place it lists: the place and its filter, the
// order the rows should come in, and the rows on screen when the place is
// listed again (so that the comparison is made off the window's thread).
struct RowRequest
{
    ListingRequest listing;
    WatchRequest watch;
    int sortNo = 0;
    ShownRows shown;
};

// Where the list's rows come from. The list asks, the source answers once
// on the window's thread; a request made while one is under way overtakes
// it (the earlier answer never comes). A folder is one such place; a place
// that is not a folder brings its rows the same way.
class FolderRowSource
{
public:
    virtual ~FolderRowSource() = default;
    virtual void request(const RowRequest &request, std::function<void(FolderSnapshot)> done) = 0;
};

// The rows of a folder, read, watched and measured on a worker.
class FolderListingSource final : public FolderRowSource
{
public:
    FolderListingSource(TaskRunner *runner, std::shared_ptr<platform::DirectoryReader> reader);
    void request(const RowRequest &request, std::function<void(FolderSnapshot)> done) override;

private:
    TaskRunner *m_runner;
    std::shared_ptr<platform::DirectoryReader> m_reader;
};

// The file list as one piece: its rows (the model), its views, its order,
// the selection a listing brings back, and what is dropped onto it. The
// window forwards its list handlers here and reads the rows through it; the
// requests earlier operations leave for the next listing (FocusNameStr,
// CopyNameStr, isDelete, LineNo, SortNo...) stay the window's fields, which
// this reads and clears as the listing consumes them.
class FolderView final : public QObject
{
    Q_OBJECT

public:
    explicit FolderView(TForm1 &window);
    ~FolderView() override;

    // What the list works with, once the window has made it.
    struct Services
    {
        TaskRunner *runner = nullptr;
        FileCommandService *commands = nullptr;
        std::shared_ptr<platform::FileOpsSystem> fileOps;
        std::shared_ptr<platform::Dialogs> dialogs;
    };
    void setServices(Services services);
    void setRowSource(std::unique_ptr<FolderRowSource> source);
    // The status panel that sums up the selection.
    void setSummaryLabel(QLabel *label) { m_summary = label; }

    FileListModel *model() const { return m_model; }
    const TFileList &rows() const;
    // Makes the views (the window's "ListView1") inside `parent`.
    FileListView *createView(QWidget *parent);
    FileListView *view() const { return m_view; }

    void setViewKind(ListViewKind kind);
    ListViewKind viewKind() const;
    // Icons of the desktop's theme for the rows, or the built-in ones.
    void setSystemIcons(bool on);
    // Odd rows tinted with the style's button face, when on.
    void setRowTint(bool on);

    // --- thumbnails ---
    // The thumbnail view's pictures: 128 pixels on a side, 256 when large,
    // times the window's scale.
    void setThumbnailLayout(bool large, double scale);
    bool largeThumbnails() const { return m_largeThumbnails; }
    // The cache size the thumbnail view asks for at its edge and the
    // screen's pixel ratio.
    ThumbnailSize thumbnailSize() const;
    // Made on the first switch to the thumbnail view; null before.
    ThumbnailStore *thumbnailStore() const { return m_thumbnails.get(); }

    // --- listing ---
    // What the window does around a listing, on its thread: once rows were
    // shown (before the selection requests run), and at the end (found or
    // not, and whether the caller wanted the folder in the history).
    std::function<void(FolderSnapshot &)> onRowsShown;
    std::function<void(bool found, bool recordHistory, int error)> onListed;

    // Lists `request`'s folder: another folder or mask empties the list at
    // once, the same one keeps its rows until they are updated in place.
    void list(const ListingRequest &request, const WatchRequest &watch, bool recordHistory);
    // A listing is on its way that has not been asked for yet (a start path
    // still being looked at).
    void expectListing() { m_listing = true; }
    // True from a list call until its listing has been shown or dropped.
    bool isListing() const { return m_listing; }
    // Up selects the folder it left, by its whole name, once it is listed.
    void selectAfterListing(const QString &folderName) { m_folderLeft = folderName; }

    // --- selection ---
    void selectIndex(int index);
    void selectName(const QString &text);
    void selectNameExt(const QString &text);
    // The whole names of `folder`'s entries to select together once it is
    // listed; a listing of another folder drops the request.
    void selectItemsAfterListing(const QString &folder, const QStringList &names);
    // Status panel 1 from the rows selected now.
    void showSelectionSummary();
    // List mode's cell, as wide as the longest name in the list's font:
    // `longest` when the listing knows it, else the rows are searched.
    void fitListItems(const TFileRec *longest = nullptr);

    // --- order ---
    // A header click: the other direction of the column's order.
    void sortByColumn(int column);
    // True from a header click on a long list until its order is on screen
    // or overtaken.
    bool isSorting() const;

    // --- drop ---
    // Files dropped at `point` of the current view: into the folder row
    // there, or the shown folder. Sets the effect to none once taken.
    void dropFiles(const QStringList &files, const QPoint &point, Qt::DropActions &effect);
    // Copy or move as the effect says (core/fileops/DropPlan.h decides item
    // by item); for copy and move together a worker looks at the items'
    // file systems first. The tree's drop comes here too.
    void dropInto(const QStringList &list, const QString &destination, Qt::DropActions effect);

signals:
    // Rows became selected by the user or a selection request (not by a
    // sort keeping the selection on its entries).
    void rowsChosen();
    // A header click's order is on screen.
    void sorted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void listingFinished(bool recordHistory, int sortedBy, FolderSnapshot snapshot);
    void applySelectionRequests(bool keptSelection);
    // Sorts the rows by `sortNo`: at once for a short list, on a worker for
    // a long one while the window goes on answering.
    void sortList(int sortNo);
    // The one place where a sort reaches the rows: `sorted` are the rows in
    // the new order, and row order[i] of before is row i of `sorted`.
    void applySortedRows(TFileList sorted, const std::vector<quint32> &order);
    // The selected and the current entry by name, to be found again after
    // the rows moved (a sort).
    struct EntriesByName
    {
        QSet<QString> selected;
        QString current;
    };
    EntriesByName selectedEntries() const;
    void reselectEntries(const EntriesByName &kept);
    // Drag enter, move, leave and drop over one of the views.
    bool dragDropEvent(QEvent *event);
    void dropPlanned(const DropPlan &plan, const QString &destination);
    // The folder row of the list under `point`; -1 for none (the drop then
    // goes into the shown folder).
    int dropRowAt(const QPoint &point) const;
    // The thumbnail view's rows on screen and around them go to the store
    // once the events of the moment are through (a scroll brings many).
    void scheduleThumbnails();
    void updateThumbnails();
    QString pathOfRow(int row) const;

    TForm1 &m_window;
    FileListModel *const m_model;
    FileListView *m_view = nullptr;
    Services m_services;
    std::unique_ptr<FolderRowSource> m_source;
    std::unique_ptr<RowDisposal> m_disposal;
    // Where each row was read, while the rows are that listing as sorted.
    std::shared_ptr<const ReadOrder> m_readOrder;
    quint64 m_readOrderVersion = 0;
    int m_readOrderSort = 0;
    QLabel *m_summary = nullptr;

    bool m_listing = false;
    // The folder whose entries the rows are; a listing of it again updates
    // them in place.
    QString m_shownFolder;
    // The mask those rows were listed with, and the one asked for last.
    QString m_shownMask, m_requestedMask;
    QString m_folderLeft;
    // Entries to select together, by their whole names, once `folder` is
    // listed (the desktop asked to show those items).
    struct FocusItemsRequest
    {
        QString folder;
        QStringList names;
    } m_focusItems;
    // Set while a sort puts the selection back on its entries.
    bool m_reselecting = false;
    quint64 m_dropCount = 0;

    std::unique_ptr<ThumbnailStore> m_thumbnails;
    bool m_largeThumbnails = false;
    double m_thumbnailScale = 1.0;
    bool m_thumbnailsScheduled = false;
    // The rows last given to the store, by path: a picture that arrives
    // redraws its own cell only.
    QHash<QString, int> m_thumbnailRows;
};

} // namespace zelk
