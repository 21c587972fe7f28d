// The copy and cut keys of the file list record the selection for a later
// paste and leave the system clipboard alone, whichever way the list shows.
#include "ui/listing/FileListView.h"
#include "support/ui/Fixtures.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QListView>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <ostream>

using namespace zelk;
using zelk::test::FixtureDir;
using zelk::test::Window;

namespace {

struct ClipboardKey
{
    const char *title;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool records; // the key is the list's copy or cut command
    bool cut;
};

void PrintTo(const ClipboardKey &k, std::ostream *os)
{
    *os << k.title;
}

class ClipboardKeysTest : public ::testing::TestWithParam<std::tuple<ClipboardKey, bool>>
{
protected:
    void SetUp() override
    {
        w.form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.form.get()));
        ASSERT_TRUE(w.settle());
        dir.file("alpha.txt", 10);
        dir.file("beta.txt", 20);
        dir.file("gamma.txt", 30);
        ASSERT_TRUE(w.show(dir.path()));
    }

    Window w;
    FixtureDir dir;
};

TEST_P(ClipboardKeysTest, RecordsTheSelectionAndLeavesTheClipboard)
{
    const auto &[k, listMode] = GetParam();
    if (listMode)
        w.form->ShowListBtn->click();
    ASSERT_EQ(w.form->folderView()->view()->isListMode(), listMode);
    QAbstractItemView *view = w.form->folderView()->view()->currentView();

    QGuiApplication::clipboard()->setText(QStringLiteral("text of another program"));
    w.selectNames({QStringLiteral("beta.txt"), QStringLiteral("gamma.txt")});
    w.form->folderView()->view()->selectionModel()->setCurrentIndex(view->model()->index(w.rowOf("beta.txt"), 0),
                                                                    QItemSelectionModel::NoUpdate);
    w.form->folderView()->view()->focusList();
    w.form->isCut = !k.cut;

    // A real key press on the list, through everything that sees it first.
    QTest::keyClick(view, k.key, k.modifiers);

    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("text of another program"));
    if (k.records) {
        EXPECT_EQ(w.form->SelectList, (QStringList{dir.path() + "beta.txt", dir.path() + "gamma.txt"}));
        EXPECT_EQ(w.form->isCut, k.cut);
    } else {
        EXPECT_TRUE(w.form->SelectList.isEmpty());
    }
    // Nothing else changed: the same rows selected, the list keeps the keys.
    EXPECT_EQ(w.selectedNames(), (QStringList{"beta.txt", "gamma.txt"}));
    EXPECT_TRUE(view->hasFocus());
}

const ClipboardKey kKeys[] = {
    {"CtrlC", Qt::Key_C, Qt::ControlModifier, true, false},
    {"CtrlX", Qt::Key_X, Qt::ControlModifier, true, true},
    // The desktop's other copy key: not one of the list's commands, and not
    // a way onto the clipboard either.
    {"CtrlInsert", Qt::Key_Insert, Qt::ControlModifier, false, false},
};

INSTANTIATE_TEST_SUITE_P(Keys, ClipboardKeysTest, ::testing::Combine(::testing::ValuesIn(kKeys), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<ClipboardKey, bool>> &info) {
                             return std::string(std::get<0>(info.param).title)
                                 + (std::get<1>(info.param) ? "InListMode" : "InReportMode");
                         });

} // namespace
