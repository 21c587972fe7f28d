/*
 * Drives the main window with mouse and key events over a small folder and checks cell texts,
 * selection, opening, sorting and row colours, then the initial texts and values of the window's
 * controls. The fixture shows the window, lists the folder and keeps its report view; its helpers
 * turn a file name into a row of FileList and the row into a click point. Opening a folder
 * finishes on the event loop, so those tests settle the window before they read BasePath. The
 * MainWindow tests build a window of their own without that folder.
 */
#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"
#include "support/ui/Fixtures.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace zelk;
using zelk::test::FixtureDir;
using zelk::test::Window;

namespace {

class ListViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clicks below are aimed at row rectangles, so the window has to be on screen and laid
        // out first.
        w.form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.form.get()));
        ASSERT_TRUE(w.settle());
        dir.dir("Music.old");
        dir.file("Report.final.docx", 1000);
        // Three files of equal size, 1048576 bytes, give the size sort ties and the selection
        // total a round figure.
        dir.file("one.bin", 1 << 20);
        dir.file("two.bin", 1 << 20);
        dir.file("three.bin", 1 << 20);
        dir.file("empty.txt", 0);
        ASSERT_TRUE(w.show(dir.path()));
        view = w.form->folderView()->view()->reportView();
    }

    // Finds the row by a linear search, relying on FileList being in the order of the rows shown.
    // Gives -1 for a name not listed.
    int rowOf(const char *name) const
    {
        for (size_t i = 0; i < w.form->FileList.size(); ++i)
            if (w.form->FileList[i].name == QString::fromUtf8(name))
                return int(i);
        return -1;
    }
    QPoint rowPoint(int row) const { return view->visualRect(view->model()->index(row, 0)).center(); }
    void click(const char *name, Qt::KeyboardModifiers mods = {})
    {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, rowPoint(rowOf(name)));
    }
    // QTest's double-click alone does not make a press the view remembers.
    void doubleClick(const char *name)
    {
        // Taken once, so that the press, the release and the double click land on the same spot.
        const QPoint at = rowPoint(rowOf(name));
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    }

    Window w;
    FixtureDir dir;
    ReportView *view = nullptr;
};

TEST_F(ListViewTest, CellTexts)
{
    const FileListModel *m = w.form->folderView()->model();
    struct Case
    {
        const char *name;
        const char *shown, *kind, *size;
    };
    // 1000 / 1024 rounds to 0.98 KB and 1048576 bytes are 1.00 MB. Only the last dot splits off an
    // extension, and a folder's name is not split at all. A folder and an empty file show a single
    // space as their size, not an empty text.
    const Case cases[] = {
        {"Report.final.docx", "Report.final", ".docx", "0.98 KB"},
        {"Music.old", "Music.old", "DIR", " "},
        {"empty.txt", "empty", ".txt", " "},
        {"one.bin", "one", ".bin", "1.00 MB"},
    };
    for (const Case &c : cases) {
        const int row = rowOf(c.name);
        ASSERT_GE(row, 0) << c.name;
        EXPECT_EQ(m->cellText(row, 0).toStdString(), c.shown);
        EXPECT_EQ(m->cellText(row, 1).toStdString(), c.kind);
        EXPECT_EQ(m->cellText(row, 2).toStdString(), c.size);
        // What the view reads through the display role must agree with cellText.
        EXPECT_EQ(m->data(m->index(row, 0), Qt::DisplayRole).toString().toStdString(), c.shown);
    }
    EXPECT_EQ(m->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("サイズ"));
}

TEST_F(ListViewTest, ClickShowsCaptionSelectionAndLineNo)
{
    click("Report.final.docx");
    EXPECT_EQ(w.form->windowTitle(), QStringLiteral("Zelk  : Report.final"));
    EXPECT_EQ(w.form->statusText(1), QStringLiteral("選択:1 Size: 0.98 KB"));
    EXPECT_EQ(w.form->LineNo, rowOf("Report.final.docx"));

    click("one.bin");
    click("two.bin", Qt::ControlModifier);
    click("three.bin", Qt::ControlModifier);
    click("Music.old", Qt::ControlModifier);
    // Three files of 1 MB make the 3.00 MB; the folder counts as the fourth entry without changing
    // the figure.
    EXPECT_EQ(w.form->statusText(1), QStringLiteral("選択:4 Size: 3.00 MB"));
    // The caption follows the first selected row: the folder is on top.
    EXPECT_EQ(w.form->windowTitle(), QStringLiteral("Zelk  : Music.old"));
    // Music.old is on row 0, both the first row selected and the last one clicked.
    EXPECT_EQ(w.form->LineNo, 0);
}

TEST_F(ListViewTest, DoubleClickOpensFolderOrFile)
{
    doubleClick("Report.final.docx");
    // Whether the desktop has an application for it is asked on a worker.
    ASSERT_TRUE(w.settleWorkers());
    // The path handed over carries the full name with its extension, although the cell shows
    // "Report.final".
    EXPECT_EQ(w.desktop->opened, QStringList{dir.path() + QStringLiteral("Report.final.docx")});

    w.form->isNavi = true; // as after Back: the folder entered is not recorded
    const int count = w.form->Navi->Count;
    doubleClick("Music.old");
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.form->BasePath, dir.path() + QStringLiteral("Music.old/"));
    // Entering the folder uses the flag up: it is cleared, and the history count stays as it was.
    EXPECT_FALSE(w.form->isNavi);
    EXPECT_EQ(w.form->Navi->Count, count);
    // Still the one document from above: a folder is entered in the window and not passed to the
    // desktop.
    EXPECT_EQ(w.desktop->opened.size(), 1);
}

TEST_F(ListViewTest, EnterOpensTheSelectedFolderAndNothingWithoutSelection)
{
    // Focus can make a row current without selecting it, so Return here must open nothing.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(w.form->BasePath, dir.path());
    EXPECT_TRUE(w.desktop->opened.isEmpty());

    click("Music.old");
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.form->BasePath, dir.path() + QStringLiteral("Music.old/"));
    // The focus stays on the view after the new folder is listed, so the keyboard goes on working
    // there.
    EXPECT_TRUE(view->hasFocus());
}

TEST_F(ListViewTest, ArrowKeysStillMoveAfterTheKeyTable)
{
    click("Music.old");
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(w.selectedNames().size(), 1);
    EXPECT_NE(w.selectedNames(), QStringList{"Music.old"});
    // Music.old is on row 0, so one Down leads to row 1.
    EXPECT_EQ(w.form->LineNo, 1);
}

TEST_F(ListViewTest, HeaderClicksFlipTheDirection)
{
    click("one.bin");
    const int selectedRow = rowOf("one.bin");
    auto *header = view->header();
    const auto clickHeader = [&](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    clickHeader(2); // first click after start: descending
    // The size of the number is the column plus one, its sign the direction: column 2 descending
    // gives -3, column 0 ascending gives 1.
    EXPECT_EQ(w.form->SortNo, -3);
    // The folder stays on top in descending order too.
    EXPECT_EQ(w.form->FileList[0].name, QStringLiteral("Music.old"));
    // Only the size is checked, since three files tie for this row.
    EXPECT_EQ(w.form->FileList[1].size, 1 << 20);
    EXPECT_EQ(w.form->FileList.back().name, QStringLiteral("empty.txt"));
    // The selected entry stays selected, on its new row.
    EXPECT_EQ(w.selectedNames(), QStringList{"one.bin"});
    // By name one.bin is on row 2, behind Music.old and empty.txt. By size the three equal files
    // fill rows 1 to 3, and in name order or its reverse one.bin is at an end of them, so its row
    // must differ.
    EXPECT_NE(w.form->folderView()->view()->selectedRows(), std::vector<int>{selectedRow});

    clickHeader(0);
    EXPECT_EQ(w.form->SortNo, 1);
    // Letter case does not count: Report.final.docx comes between one.bin and three.bin, where an
    // order by character code would put it before empty.txt.
    EXPECT_EQ(w.rowNames(),
              (QStringList{"Music.old", "empty.txt", "one.bin", "Report.final.docx", "three.bin", "two.bin"}));
}

TEST_F(ListViewTest, ListAndReportShareFolderSelectionAndSort)
{
    click("two.bin");
    const QStringList rows = w.rowNames();
    // click() emits clicked as a user's click does, so the whole path from the button to the view
    // is run.
    w.form->ShowListBtn->click();
    EXPECT_TRUE(w.form->folderView()->view()->isListMode());
    EXPECT_EQ(w.selectedNames(), QStringList{"two.bin"});
    w.form->ShowListBtn->click();
    EXPECT_FALSE(w.form->folderView()->view()->isListMode());
    EXPECT_EQ(w.selectedNames(), QStringList{"two.bin"});
    EXPECT_EQ(w.rowNames(), rows);
    EXPECT_EQ(w.form->BasePath, dir.path());
}

TEST_F(ListViewTest, OddRowsAreTintedWhileTheOptionIsOn)
{
    const FileListModel *m = w.form->folderView()->model();
    // Rows count from 0, so the first row stays plain and the second is tinted.
    EXPECT_FALSE(m->data(m->index(0, 0), Qt::BackgroundRole).isValid());
    EXPECT_TRUE(m->data(m->index(1, 0), Qt::BackgroundRole).isValid());
    EXPECT_TRUE(m->data(m->index(3, 2), Qt::ForegroundRole).isValid());
    w.form->ColorRowCheck->setChecked(false);
    EXPECT_FALSE(m->data(m->index(1, 0), Qt::BackgroundRole).isValid());
}

TEST(MainWindow, ControlsCarryTheirTextsAndHints)
{
    Window w;
    struct Hint
    {
        const char *name, *hint;
    };
    const Hint hints[] = {
        {"MakeDirBtn", "フォルダー作成"},
        {"ToolButton5", "ファイル名変更"},
        {"CutBtn", "カット"},
        {"CopyBtn", "コピー"},
        {"PasteBtn", "貼り付け"},
        {"TargetBtn", "ターゲットフォルダー"},
        {"TrashBtn", "ゴミ箱"},
        {"DelBtn", "完全削除"},
        {"ShellBtn", "シェル起動"},
        {"NameCopyBtn", "ファイル名コピー"},
        {"ShowListBtn", "リスト  / レポート切り替え"},
        {"IsolationBtn", "左右独立動作"},
        {"SearchBtn", "検索"},
        {"SetBtn", "設定"},
        {"BackBtn", "戻る"},
        {"ForwardBtn", "進む"},
        {"UPDirBut", "フォルダーアップ"},
        {"LauncherBtn", "アプリ起動"},
        {"RefreshBtn", "更新"},
        {"SearchSpBtn", "更新"},
        {"MaskEdit", "マスク"},
    };
    for (const Hint &h : hints) {
        auto *widget = w.form->findChild<QWidget *>(QLatin1String(h.name));
        // Stops the test on a missing control, since the next line dereferences the pointer.
        ASSERT_NE(widget, nullptr) << h.name;
        EXPECT_EQ(widget->toolTip().toStdString(), h.hint) << h.name;
    }
    EXPECT_FALSE(w.form->ForwardBtn->isEnabled());
    EXPECT_EQ(w.form->MaskEdit->text(), QStringLiteral("*.*"));
    // The window is not shown in this test, so isVisible would be false for every control.
    // isVisibleTo tells whether the control would appear along with the window.
    EXPECT_FALSE(w.form->MaskEdit->isVisibleTo(w.form.get()));

    const QStringList tabs{"Folder", "BookMark", "連番", "画像", "属性"};
    for (int i = 0; i < tabs.size(); ++i)
        EXPECT_EQ(w.form->PageControl1->tabText(i), tabs[i]);

    // Separators are noted as "-", so the grouping of the commands is checked along with their
    // order.
    QStringList menu;
    for (QAction *a : w.form->NameCopyMenu->actions())
        menu << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    EXPECT_EQ(menu,
              (QStringList{"GetFilerNameCmd", "GetFillnameExtCmd", "GetFilenameFullCmd", "-", "GetAllFileNameCmd",
                           "GetAllFileNameExtCmd", "-", "GetPathNameCmd"}));
    QStringList target;
    for (QAction *a : w.form->TargetMenu->actions())
        target << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(target, (QStringList{"ターゲットフォルダーに設定", "-", "コピー", "移動"}));

    // The settings pane starts closed with its initial values.
    EXPECT_FALSE(w.form->SplitView1->isVisibleTo(w.form.get()));
    EXPECT_TRUE(w.form->IconCheck->isChecked());
    EXPECT_TRUE(w.form->ColorRowCheck->isChecked());
    EXPECT_FALSE(w.form->MultiCheck->isChecked());
    EXPECT_TRUE(w.form->AllFileCheck->isChecked());
    EXPECT_EQ(w.form->SpinEdit1->value(), 96);
    EXPECT_EQ(w.form->comboChooseScaleRatio->currentText(), QStringLiteral("100%"));
    EXPECT_EQ(w.form->DateEdit->text(), QStringLiteral("yyyy/mm/dd hh:nn (aaa)"));
    EXPECT_EQ(w.form->ComboBox1->currentText(), QStringLiteral("Glow"));
}

TEST(MainWindow, StartsOnTheVolumeOfTheProgram)
{
    Window w;
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.form->BasePath, platform::mountPointOf(w.programDir.path()));
    // The start folder is itself the first history entry, at index 0.
    EXPECT_EQ(w.form->Navi->Count, 1);
    EXPECT_EQ(w.form->NaviIndex, 0);
    EXPECT_EQ(w.form->SortNo, 1);
    EXPECT_EQ(w.form->FileAttr, 511);
    EXPECT_EQ(w.form->windowTitle(), QStringLiteral("Zelk"));
    EXPECT_EQ(w.form->pos(), QPoint(100, 100));
}

} // namespace
