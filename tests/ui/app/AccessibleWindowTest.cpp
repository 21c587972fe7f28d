// The window as a screen reader reads it: every button, tab and field has a
// name, the dialogs read in the order they are seen, and everything the
// mouse does can be done from the keyboard.
#include "ui/fileops/ConflictDialog.h"
#include "ui/fileops/FileOpQuestions.h"
#include "ui/fileops/ProgressWindow.h"
#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"
#include "ui/navigation/SmartPath.h"
#include "ui/shell/AppChooserDialog.h"
#include "ui/shell/PropertiesDialog.h"
#include "ui/shell/plContextMenu.h"
#include "core/base/TaskRunner.h"
#include "support/ui/Accessibility.h"
#include "support/ui/Fixtures.h"
#include "support/ui/MenuDriver.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace zelk;
using namespace zelk::test;

namespace {

// Roles a reader announces by name: a control without one is read as its
// role alone ("button").
bool needsName(QAccessible::Role role)
{
    // Falls back to false, so a control whose role is not listed here passes unchecked however it
    // is named; a new kind of control needs its role added before the tests notice a missing name.
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::PageTab:
    case QAccessible::Table:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::Slider: return true;
    default: return false;
    }
}

QString describe(QAccessibleInterface *iface)
{
    QObject *object = iface->object();
    QString path;
    // Each ancestor is put in front of the last, so the path reads from the outermost object down
    // to the control, as in "QDialog(dlg)/QPushButton(ok)/". An interface with no object behind it
    // leaves the path empty, and just the role number is reported.
    for (QObject *o = object; o; o = o->parent())
        path.prepend(QLatin1String(o->metaObject()->className()) + u'(' + o->objectName() + QStringLiteral(")/"));
    return path + QStringLiteral(" role ") + QString::number(iface->role());
}

// Walks what a reader walks: every interface under `iface` that shows, but
// not the rows of lists and tables (those are read as rows).
void walk(QAccessibleInterface *iface, const std::function<void(QAccessibleInterface *)> &visit, int depth = 0)
{
    // An invisible interface ends the walk for its whole subtree, so controls on a hidden page or
    // pane go unchecked until the caller shows them. The depth limit stops a runaway recursion:
    // the root is depth 0 and nothing below depth 60 is visited.
    if (!iface || !iface->isValid() || iface->state().invisible || depth > 60)
        return;
    // The visit comes before the role test below, so a list, table or tree must itself have a name
    // although its rows are skipped.
    visit(iface);
    const QAccessible::Role role = iface->role();
    if (role == QAccessible::Table || role == QAccessible::List || role == QAccessible::Tree)
        return;
    for (int i = 0; i < iface->childCount(); ++i)
        walk(iface->child(i), visit, depth + 1);
}

QStringList unnamed(QWidget *window)
{
    // Collects descriptions instead of stopping at the first hit, so that a comparison with an
    // empty list prints every offender in one failure. A name made of blanks counts as missing
    // because it is trimmed first.
    QStringList found;
    walk(QAccessible::queryAccessibleInterface(window), [&](QAccessibleInterface *iface) {
        if (needsName(iface->role()) && iface->text(QAccessible::Name).trimmed().isEmpty())
            found << describe(iface);
    });
    return found;
}

class AccessibleWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Docs is the one folder at the top level, which lets a test take the tree's first node to
        // be Docs. Docs/inner gives the tests a place to start from that is neither Docs nor the
        // fixture's root.
        dir.dir("Docs");
        dir.dir("Docs/inner");
        dir.file("alpha.txt", 10);
        dir.file("beta.bin", 20);
        w.form->resize(1200, 800);
        w.form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.form.get()));
        ASSERT_TRUE(w.settle());
        ASSERT_TRUE(w.show(dir.path()));
        ASSERT_TRUE(w.settleTree());
        view = w.form->folderView()->view()->reportView();
    }

    Window w;
    FixtureDir dir;
    QAbstractItemView *view = nullptr;
};

TEST_F(AccessibleWindowTest, EveryButtonTabAndFieldHasAName)
{
    AccessibilityRecorder listening;
    // Everything that can show: the settings pane, the mask row, each tab.
    w.form->SetBtn->click();
    w.form->SearchBtn->click();
    ASSERT_TRUE(w.form->SplitView1->isVisible());
    ASSERT_TRUE(w.form->MaskEdit->isVisible());
    // The walk skips what is invisible, so each page has to be made current, and the events that
    // follow processed, before its controls can be checked.
    for (int tab = 0; tab < w.form->PageControl1->count(); ++tab) {
        w.form->PageControl1->setCurrentIndex(tab);
        QApplication::processEvents();
        EXPECT_EQ(unnamed(w.form.get()), QStringList()) << "with tab " << tab;
    }

    // The glyph buttons are called by their hints.
    for (QToolButton *button :
         {w.form->MakeDirBtn,  w.form->ToolButton5,  w.form->CutBtn,      w.form->CopyBtn,    w.form->PasteBtn,
          w.form->TargetBtn,   w.form->TrashBtn,     w.form->DelBtn,      w.form->ShellBtn,   w.form->NameCopyBtn,
          w.form->ShowListBtn, w.form->IsolationBtn, w.form->SearchBtn,   w.form->SetBtn,     w.form->BackBtn,
          w.form->ForwardBtn,  w.form->UPDirBut,     w.form->LauncherBtn, w.form->RefreshBtn, w.form->SearchSpBtn})
        EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), button->toolTip())
            << button->objectName().toStdString();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(w.form->MaskEdit)->text(QAccessible::Name),
              QStringLiteral("マスク"));

    // The breadcrumb's parts are called by their folders, their arrows by
    // the folder they list.
    SmartPath *bar = w.form->rkSmartPath1;
    const QStringList texts = bar->segmentTexts();
    ASSERT_GE(texts.size(), 2);
    // Starts at the first visible segment, since the bar may not show the leading ones. The check
    // on texts.back() then ties the last part to the folder shown, so a bar that is consistent
    // with itself but shows another folder still fails.
    for (int i = bar->firstVisibleSegment(); i < texts.size(); ++i)
        EXPECT_EQ(QAccessible::queryAccessibleInterface(bar->segmentButton(i))->text(QAccessible::Name), texts[i]);
    EXPECT_EQ(texts.back(), QDir(dir.path()).dirName());
}

TEST_F(AccessibleWindowTest, TheListMenuOpensFromTheKeyboardAtTheCurrentRow)
{
    view->setFocus();
    const int row = w.rowOf(QStringLiteral("beta.bin"));
    w.form->SelectIndex(row);
    ASSERT_EQ(view->currentIndex().row(), row);
    // The top-left corner is mapped to the screen because a popup's pos() is in screen
    // coordinates; the size needs no mapping. The rectangle covers the cell of column 0, not the
    // whole row.
    const QRect rowRect(view->viewport()->mapToGlobal(view->visualRect(view->model()->index(row, 0)).topLeft()),
                        view->visualRect(view->model()->index(row, 0)).size());
    struct Way
    {
        const char *what;
        std::function<void()> press;
    };
    const Way ways[] = {
        // What the platform sends for the menu key: a context menu event of
        // the keyboard's, with no position of the pointer's.
        {"menu key",
         [&] {
             // The point passed is the view's own corner, not the row's. The check on rowRect
             // below therefore shows whether the menu is placed by the current row or by the
             // position in the event.
             QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(1, 1), view->mapToGlobal(QPoint(1, 1)));
             QApplication::sendEvent(view, &event);
         }},
        {"Shift+F10", [&] { QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier); }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.what);
        bool opened = false;
        QPoint at;
        QStringList items;
        // Must be queued before way.press(), which may not return while the menu runs its own
        // loop. Position and captions are copied out before dismiss() because the menu is not to
        // be relied on afterwards. The locals are captured by reference, so the wait for `opened`
        // has to come before they leave scope.
        whenMenuOpens([&](QMenu *menu) {
            opened = true;
            at = menu->pos();
            items = captions(menu);
            dismiss(menu);
        });
        way.press();
        QTRY_VERIFY_WITH_TIMEOUT(opened, 20000);
        EXPECT_TRUE(rowRect.contains(at)) << at.x() << "," << at.y();
        EXPECT_TRUE(items.contains(QStringLiteral("名前の変更(&M)")));
        EXPECT_EQ(w.form->plContextMenu1->Files, QStringList{QStringLiteral("beta.bin")});
    }
}

TEST_F(AccessibleWindowTest, EnterOpensTheFolderOfTheTreeTheDrivesAndTheBookmarks)
{
    QTreeWidget *tree = w.form->TreeView1;
    struct Case
    {
        const char *what;
        std::function<QWidget *()> choose; // puts the keyboard on an entry; returns the control
        QString expected;
    };
    const QString docs = dir.path() + QStringLiteral("Docs/");
    // The tree's first node current, with the tree in the mode `mode` sets.
    auto treeIn = [&](QAbstractButton *mode) -> std::function<QWidget *()> {
        // `mode` is captured by value because it is a parameter of the outer lambda, which has
        // returned long before a case runs. The rest can be taken by reference, as the test's
        // locals outlive the table of cases.
        return [&, mode]() -> QWidget * {
            mode->setChecked(true);
            w.form->BuildFolderTree(dir.path());
            EXPECT_TRUE(w.settleTree());
            tree->setFocus();
            tree->setCurrentItem(tree->topLevelItem(0));
            return tree;
        };
    };
    const Case cases[] = {
        {"tree, single-click mode", treeIn(w.form->TreeModeSingle), docs},
        {"tree, double-click mode", treeIn(w.form->TreeModeDouble), docs},
        {"bookmarks",
         [&]() -> QWidget * {
             // With the list's signals blocked, filling it and making a row current cannot open
             // the folder by themselves, which leaves the Enter sent in the loop below to do it.
             // The blocker lasts until this lambda returns, so that Enter is delivered with
             // signals on again.
             QSignalBlocker quiet(w.form->FavListBox);
             w.form->FavListBox->clear();
             w.form->RecFavListBox->clear();
             // An entry is a caption and a folder joined by a comma, here "docs," followed by the
             // path of Docs.
             w.form->FavList = QStringList{QStringLiteral("docs,") + docs};
             w.form->ShowFavorites();
             w.form->PageControl1->setCurrentIndex(1);
             w.form->FavListBox->setFocus();
             w.form->FavListBox->setCurrentRow(0);
             return w.form->FavListBox;
         },
         docs},
        {"drives",
         [&]() -> QWidget * {
             w.volumes->set({{dir.path(), QStringLiteral("/dev/fixture"), QStringLiteral("Fixture"),
                              platform::VolumeKind::Fixed}});
             w.form->PageControl1->setCurrentIndex(0);
             QTreeWidget *drives = w.form->DriveListView;
             drives->setFocus();
             QSignalBlocker quiet(drives);
             drives->setCurrentItem(drives->topLevelItem(0));
             return drives;
         },
         dir.path()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts in Docs/inner/, which differs from both expected folders, Docs/ and the
        // fixture's root. The ASSERT_NE before the key press makes sure that choosing the entry
        // has not already moved the window, so arriving there is the work of Enter.
        ASSERT_TRUE(w.show(docs + QStringLiteral("inner/")));
        QWidget *control = c.choose();
        ASSERT_NE(w.form->BasePath, c.expected);
        QTest::keyClick(control, Qt::Key_Return);
        ASSERT_TRUE(w.settle());
        EXPECT_EQ(w.form->BasePath, c.expected);
    }
}

TEST_F(AccessibleWindowTest, HeaderAndLauncherArrowWorkFromTheKeyboard)
{
    view->setFocus();
    // Ctrl+1..4 as a click on that column's header: each press flips the order.
    const auto clickedHeader = [&](int column) {
        // Relies on the digit keys having consecutive codes: column 2 gives Key_1 + 2, which is
        // Key_3. The sort may run on a worker, so SortNo is read after isSorting() has gone false.
        QTest::keyClick(view, Qt::Key(Qt::Key_1 + column), Qt::ControlModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w.form->folderView()->isSorting(); }, 20000));
        return w.form->SortNo;
    };
    for (int column = 0; column < 4; ++column) {
        const int first = clickedHeader(column);
        // SortNo is the column number counted from 1, negative for descending. The direction of
        // the first press depends on the order the window had before, hence abs(); the second
        // press must give the opposite sign. For column 2 the pair is 3 and -3, in either order.
        EXPECT_EQ(std::abs(first), column + 1);
        EXPECT_EQ(clickedHeader(column), -first);
        EXPECT_EQ(
            static_cast<QHeaderView *>(w.form->folderView()->view()->reportView()->header())->sortIndicatorSection(),
            column);
    }

    // Ctrl+Plus fits every column to its cells, as a double click on its edge does.
    auto *report = w.form->folderView()->view()->reportView();
    // Sets widths that do not fit first, so that a Ctrl+Plus that does nothing is noticed. The
    // expected width is the larger of what the cells and the header ask for: 120 for cells and 80
    // for the header gives 120.
    for (int column = 0; column < 4; ++column)
        report->setColumnWidth(column, 7);
    QTest::keyClick(view, Qt::Key_Plus, Qt::ControlModifier);
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(report->columnWidth(column),
                  std::max(report->sizeHintForColumn(column), report->header()->sectionSizeHint(column)))
            << column;

    // The launcher button's menu, which only its arrow opened.
    for (const auto &[key, modifiers] :
         {std::pair{Qt::Key_Down, Qt::AltModifier}, std::pair{Qt::Key_F4, Qt::NoModifier}}) {
        bool opened = false;
        whenMenuOpens([&](QMenu *menu) {
            // Compares with the button's own menu, so another popup opening instead leaves
            // `opened` false and the wait below times out.
            opened = menu == w.form->LauncherBtn->menu();
            dismiss(menu);
        });
        w.form->LauncherBtn->setFocus();
        QTest::keyClick(w.form->LauncherBtn, key, modifiers);
        QTRY_VERIFY_WITH_TIMEOUT(opened, 20000);
    }
}

// ---------------------------------------------------------------- dialogs

// Whether b comes after a when reading: below it, or beside it to the right.
bool readsAfter(const QRect &a, const QRect &b)
{
    // Two rectangles that overlap vertically by even one pixel count as one line and are judged by
    // their left edges. With a spanning 10 to 29, b starting at 30 is below and passes; b starting
    // at 25 is on the same line and passes if its left edge is not left of a's. Equal left edges
    // pass.
    if (b.bottom() < a.top())
        return false; // above
    if (b.top() > a.bottom())
        return true;             // below
    return b.left() >= a.left(); // on the same line
}

QRect globalRect(QAccessibleInterface *iface)
{
    return iface->rect();
}

// A reader reads each container's children in their order: it is the order
// they are seen in. Tabbing goes through the controls in that order too.
void expectReadsInOrder(QWidget *dialog)
{
    // A std::function, because the lambda calls itself by name. `previous` is local to each call,
    // so a child is compared with the sibling read before it and never with a child of another
    // container.
    std::function<void(QAccessibleInterface *)> check = [&](QAccessibleInterface *parent) {
        QAccessibleInterface *previous = nullptr;
        for (int i = 0; i < parent->childCount(); ++i) {
            QAccessibleInterface *child = parent->child(i);
            // Skipped children do not become `previous`: one without an area has no place on
            // screen to compare, and its neighbours are compared with each other instead.
            if (!child || !child->isValid() || child->state().invisible || child->rect().isEmpty())
                continue;
            if (previous) {
                EXPECT_TRUE(readsAfter(globalRect(previous), globalRect(child)))
                    << describe(child).toStdString() << " \"" << child->text(QAccessible::Name).toStdString()
                    << "\" is read after " << describe(previous).toStdString() << " \""
                    << previous->text(QAccessible::Name).toStdString() << "\"";
            }
            previous = child;
            if (child->role() != QAccessible::List && child->role() != QAccessible::Table)
                check(child);
        }
    };
    check(QAccessible::queryAccessibleInterface(dialog));

    QList<QWidget *> chain;
    QWidget *start = dialog;
    // The focus chain is a ring that also holds widgets Tab does not stop at, so it is followed
    // until it returns to the dialog and filtered on the way. A widget with a focus proxy is left
    // out because the focus goes to the proxy.
    for (QWidget *next = start->nextInFocusChain(); next && next != start; next = next->nextInFocusChain())
        if (next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus) && next->window() == dialog
            && !next->focusProxy())
            chain << next;
    // Compares neighbours from the second entry on, so a chain of none or one passes. The step
    // from the last control back to the first is not compared, since it naturally goes back up.
    for (qsizetype i = 1; i < chain.size(); ++i)
        EXPECT_TRUE(readsAfter(QRect(chain[i - 1]->mapToGlobal(QPoint()), chain[i - 1]->size()),
                               QRect(chain[i]->mapToGlobal(QPoint()), chain[i]->size())))
            << "Tab goes from " << chain[i - 1]->metaObject()->className() << " "
            << chain[i - 1]->objectName().toStdString() << " to " << chain[i]->metaObject()->className() << " "
            << chain[i]->objectName().toStdString();
    EXPECT_EQ(unnamed(dialog), QStringList());
}

TEST(AccessibleDialogs, ReadInTheOrderTheyAreSeen)
{
    AccessibilityRecorder listening;
    FixtureDir dir;
    dir.file("report.txt", 1234);
    TaskRunner runner;

    struct Dialog
    {
        const char *what;
        // A factory instead of a finished dialog, so that each one is built inside its own trace
        // and destroyed before the next is made.
        std::function<std::unique_ptr<QDialog>()> make;
    };
    const Dialog dialogs[] = {
        {"conflict",
         [] {
             // Kept as the concrete type until setQuestion() has been called, then moved into a
             // pointer to QDialog, the type shared by the table's factories.
             auto d = std::make_unique<ConflictDialog>();
             FileOpQuestion q;
             q.kind = FileOpQuestion::Conflict;
             q.operation = FileOpKind::Copy;
             q.path = QStringLiteral("/src/a.txt");
             q.target = QStringLiteral("/dst/a.txt");
             q.keepBothName = QStringLiteral("a (2).txt");
             q.sourceSize = 10;
             q.targetSize = 20;
             d->setQuestion(q);
             return std::unique_ptr<QDialog>(std::move(d));
         }},
        {"progress",
         [] {
             auto d = std::make_unique<ProgressWindow>();
             d->start(FileOpKind::Copy);
             return std::unique_ptr<QDialog>(std::move(d));
         }},
        {"properties",
         [&] {
             return std::unique_ptr<QDialog>(
                 std::make_unique<PropertiesDialog>(QStringList{dir.path() + QStringLiteral("report.txt")}, &runner));
         }},
        {"application chooser",
         [&] {
             // No applications are set, so all() answers with an empty list and the chooser is
             // read in that state.
             return std::unique_ptr<QDialog>(
                 std::make_unique<AppChooserDialog>(std::make_shared<RecordingApplications>(), &runner));
         }},
    };
    for (const Dialog &d : dialogs) {
        SCOPED_TRACE(d.what);
        std::unique_ptr<QDialog> dialog = d.make();
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        // Lets pending layout work finish, since the order check compares the rectangles the
        // controls have at that moment.
        QApplication::processEvents();
        expectReadsInOrder(dialog.get());
        dialog->hide();
    }
    // Comes after the loop, when the dialogs that were handed a pointer to the runner have been
    // destroyed.
    runner.shutdown(5000);
}

} // namespace
