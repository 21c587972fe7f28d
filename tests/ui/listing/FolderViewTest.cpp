/*
 * Checks that the folder view shows the rows its source delivers instead of the folder's own
 * entries, and that the compact and report views share one model and one selection. The source
 * here notes the path asked for, packs its fixed rows into a snapshot and delivers it from a zero
 * timer, so the rows arrive only after the event loop has run. The fixture settles the window
 * before a test fills a folder, shows it and reads rows, status text and selection back from the
 * window.
 */
#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"
#include "ui/listing/FolderView.h"
#include "support/ui/Fixtures.h"

#include <QTimer>
#include <QToolButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace zelk;
using zelk::test::FixtureDir;
using zelk::test::Window;

namespace {

TFileRec record(const QString &name, bool dir, qint64 size = 0)
{
    TFileRec rec;
    rec.name = name;
    rec.isDir = dir;
    // The dot stays in the extension: "kept.txt" gives ".txt". A folder has the fixed text DIR
    // instead.
    rec.ext = dir ? QStringLiteral("DIR") : name.mid(name.lastIndexOf(u'.'));
    rec.size = size;
    rec.FileAttrib = dir ? platform::faDirectory : platform::faArchive;
    return rec;
}

// Rows that come from somewhere other than the folder's entries, answered
// later on the window's thread as a worker's would be.
class ListedRows final : public FolderRowSource
{
public:
    explicit ListedRows(TFileList rows) : m_rows(std::move(rows)) {}
    void request(const RowRequest &request, std::function<void(FolderSnapshot)> done) override
    {
        requested << request.listing.path;
        FolderSnapshot snapshot;
        snapshot.listing.found = true;
        snapshot.listing.files = m_rows;
        for (const TFileRec &rec : m_rows)
            snapshot.listing.total += rec.size;
        // m_context is the timer's receiver, so an answer still pending when the source is
        // destroyed is dropped. The lambda is mutable because the snapshot is moved out of it.
        QTimer::singleShot(0, &m_context, [done = std::move(done), snapshot = std::move(snapshot)]() mutable {
            done(std::move(snapshot));
        });
    }
    QStringList requested;

private:
    TFileList m_rows;
    QObject m_context;
};

class FolderViewTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(w.settle()); }
    Window w;
    FixtureDir dir;
};

TEST_F(FolderViewTest, ShowsTheRowsItsSourceBringsWithTheSelectionAskedFor)
{
    dir.file("on-disk.txt", 1);
    auto source = std::make_unique<ListedRows>(
        TFileList{record("folder", true), record("kept.txt", false, 1024), record("other.txt", false, 1024)});
    // The source is moved into the view below; this pointer serves to read the requested paths
    // afterwards.
    ListedRows *rows = source.get();
    w.form->folderView()->setRowSource(std::move(source));
    // A drop or a paste leaves the name to select once the rows are in.
    w.form->CopyNameStr = QStringLiteral("/somewhere/else/kept.txt");

    ASSERT_TRUE(w.show(dir.path()));

    EXPECT_EQ(rows->requested, QStringList{dir.path()});
    // The source's rows, not the folder's entries.
    EXPECT_EQ(w.rowNames(), (QStringList{"folder", "kept.txt", "other.txt"}));
    EXPECT_EQ(w.form->FileList.size(), 3u);
    // The folder counts as one of the three; 0 + 1024 + 1024 bytes make 2.00 KB.
    EXPECT_EQ(w.form->statusText(0), QStringLiteral("File 3: 2.00 KB"));
    EXPECT_EQ(w.selectedNames(), QStringList{"kept.txt"});
    EXPECT_TRUE(w.form->CopyNameStr.isEmpty());
}

TEST_F(FolderViewTest, EveryViewKindShowsTheSameRowsAndSelection)
{
    dir.dir("sub");
    dir.file("a.txt", 1);
    dir.file("b.txt", 1);
    ASSERT_TRUE(w.show(dir.path()));
    w.selectNames({"b.txt"});
    FolderView *view = w.form->folderView();
    FileListView *list = view->view();
    EXPECT_EQ(list, w.form->ListView1);

    struct Case
    {
        ListViewKind kind;
        QAbstractItemView *shown;
    };
    for (const Case &c :
         {Case{ListViewKind::Compact, list->listView()}, Case{ListViewKind::Report, list->reportView()}}) {
        view->setViewKind(c.kind);
        EXPECT_EQ(view->viewKind(), c.kind);
        EXPECT_EQ(list->currentView(), c.shown);
        EXPECT_EQ(list->currentWidget(), c.shown);
        EXPECT_EQ(c.shown->model(), view->model());
        EXPECT_EQ(w.selectedNames(), QStringList{"b.txt"});
    }
    // The toolbar's button chooses the kind.
    w.form->ShowListBtn->setChecked(true);
    // setChecked does not emit clicked, so the handler is called directly.
    w.form->ShowListBtnClick();
    EXPECT_EQ(view->viewKind(), ListViewKind::Compact);
    w.form->ShowListBtn->setChecked(false);
    w.form->ShowListBtnClick();
    EXPECT_EQ(view->viewKind(), ListViewKind::Report);
}

} // namespace
