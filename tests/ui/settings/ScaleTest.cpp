/*
 * Puts the main window through the scale presets and the scale spin box and checks what becomes of
 * fonts, style metrics, icons, panes and the window's place on the screen. One function turns the
 * window into a map of named numbers; the round trip takes such maps at the start, at 144, at 192
 * and back at 96 and compares them key by key. The fixture chooses the style and a font before a
 * test and puts the style scale back to 1.0 after it, because that scale is set for the
 * application and not for one window.
 */
#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"
#include "ui/navigation/SmartPath.h"
#include "ui/settings/Styles.h"
#include "support/ui/Fixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace zelk;
using zelk::test::Window;

namespace {

// Everything the scale changes, as numbers that can be compared.
std::map<std::string, double> measure(TForm1 &f)
{
    std::map<std::string, double> m;
    // Pending layout requests are carried out first; without this the sizes below could still be
    // those from before the last scaling.
    f.layout()->activate();
    m["window width"] = f.width();
    m["window height"] = f.height();
    const std::pair<const char *, QWidget *> fonts[] = {
        {"window", &f},
        {"tree", f.TreeView1},
        {"drives", f.DriveListView},
        {"bookmarks", f.FavListBox},
        {"list", f.folderView()->view()},
        {"breadcrumb", f.rkSmartPath1},
        {"tabs", f.PageControl1},
        {"status", f.StatusPanels[0]},
        {"settings pane", f.AllFileCheck},
    };
    for (const auto &[name, widget] : fonts)
        m[std::string("font of ") + name] = widget->font().pointSizeF();
    QStyle *style = QApplication::style();
    for (const auto &[name, metric] : std::initializer_list<std::pair<const char *, QStyle::PixelMetric>>{
             {"check box", QStyle::PM_IndicatorWidth},
             {"radio button", QStyle::PM_ExclusiveIndicatorWidth},
             {"small icon", QStyle::PM_SmallIconSize},
             {"scroll bar", QStyle::PM_ScrollBarExtent},
             {"tree indentation", QStyle::PM_TreeViewIndentation}})
        m[std::string("metric ") + name] = style->pixelMetric(metric, nullptr, f.AllFileCheck);
    // The style is asked about a box of a fixed 120 by 40, so the result does not depend on the
    // size the real spin box has at the moment.
    QStyleOptionSpinBox spin;
    spin.initFrom(f.SpinEdit1);
    spin.rect = QRect(0, 0, 120, 40);
    spin.subControls = QStyle::SC_All;
    m["spin button width"] =
        style->subControlRect(QStyle::CC_SpinBox, &spin, QStyle::SC_SpinBoxUp, f.SpinEdit1).width();
    m["check box hint"] = f.AllFileCheck->sizeHint().height();
    m["radio hint"] = f.TreeModeDouble->sizeHint().height();
    m["tool button"] = f.CutBtn->width();
    m["tool icon"] = f.CutBtn->iconSize().width();
    m["drop-down button"] = f.TargetBtn->width();
    m["back button"] = f.BackBtn->height();
    m["back icon"] = f.BackBtn->iconSize().width();
    m["launcher"] = f.LauncherBtn->width();
    m["toolbar"] = f.ToolBar1->height();
    m["breadcrumb"] = f.rkSmartPath1->height();
    m["status bar"] = f.StatusBar1->height();
    m["settings pane"] = f.SplitView1->width();
    m["tree icon"] = f.TreeView1->iconSize().width();
    m["tree indent"] = f.TreeView1->indentation();
    m["list icon"] = f.folderView()->view()->reportView()->iconSize().width();
    for (int c = 0; c < 4; ++c)
        m["column " + std::to_string(c)] = f.folderView()->view()->columnWidth(c);
    // value(0) gives 0 for a splitter without panes, where an index would be out of range.
    m["left pane"] = f.Splitter2->sizes().value(0);
    m["window x"] = f.x();
    m["window y"] = f.y();
    for (int i = 0; i < 4; ++i)
        m["panel " + std::to_string(i)] = f.StatusPanels[i]->sizeHint().width();
    return m;
}

// A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can rely on a settled
// window with the chosen font.
class ScaleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        applyStyle(QStringLiteral("Glow"));
        ASSERT_TRUE(w.settle());
        // A font with a size of its own, as the font dialog gives the drive list.
        QFont chosen = w.form->folderView()->view()->font();
        chosen.setBold(true);
        // The dialog's answer has to be in place before selectFontClick, which takes the font from
        // it.
        w.dialogs->font = platform::Dialogs::FontChoice{chosen, Qt::black};
        w.form->selectFontClick();
    }
    void TearDown() override { setStyleScale(1.0); }

    Window w;
};

class ScaleRoundTrip : public ScaleTest, public ::testing::WithParamInterface<bool>
{};

// With the settings pane closed and open; shown on the screen, placed
// where 192 pushes it to the screen's edge.
TEST_P(ScaleRoundTrip, ThereAndBackGivesTheWindowOfTheStart)
{
    TForm1 &f = *w.form;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    // The position is among the measured numbers, so the window gets a known place before the
    // first measurement.
    f.move(300, 200);
    if (GetParam())
        f.SetBtnClick();
    QApplication::processEvents();
    const auto start = measure(f);

    f.comboChooseScaleRatioSelect(2); // 144
    const auto at144 = measure(f);
    // Each font once, from its size at 96: no font grows by 1.5 twice.
    for (const char *name : {"window", "tree", "drives", "bookmarks", "list", "breadcrumb", "tabs"}) {
        const std::string key = std::string("font of ") + name;
        // Point sizes are fractions and need almost no tolerance: 10 points must become 15, and a
        // font scaled twice would show 22.5.
        EXPECT_NEAR(at144.at(key), start.at(key) * 1.5, 0.01) << key;
    }
    // Indicators, icons and fixed sizes grow with the scale.
    for (const char *key : {"metric check box", "metric radio button", "metric small icon", "spin button width",
                            "tool button", "tool icon", "back icon", "tree icon", "list icon", "launcher"})
        EXPECT_NEAR(at144.at(key), start.at(key) * 1.5, 1.01) << key;
    // Every toolbar glyph has one size.
    for (QToolButton *b : f.ToolBar1->findChildren<QToolButton *>()) {
        // Buttons without an object name are passed over. 36 at 144 is 24 at 96.
        if (!b->objectName().isEmpty()) {
            EXPECT_EQ(b->iconSize(), QSize(36, 36)) << b->objectName().toStdString();
        }
    }

    f.comboChooseScaleRatioSelect(4); // 192
    const auto at192 = measure(f);
    // The factor is taken from the start and not from the step before: 192 / 96 is 2, although the
    // step from 144 is only 4/3.
    EXPECT_NEAR(at192.at("font of tree"), start.at("font of tree") * 2, 0.01);
    // Pixel metrics are whole numbers, so a rounding of up to one pixel is let through.
    EXPECT_NEAR(at192.at("metric check box"), start.at("metric check box") * 2, 1.01);

    f.comboChooseScaleRatioSelect(0); // 96
    EXPECT_EQ(f.ScaleValue, 96);
    QApplication::processEvents();
    const auto back = measure(f);
    // No tolerance here: a length that came back one pixel off would drift further with each
    // change of scale. Both maps come from the same function and so have the same keys.
    for (const auto &[key, value] : start)
        EXPECT_EQ(back.at(key), value) << key;
}

INSTANTIATE_TEST_SUITE_P(SettingsPane, ScaleRoundTrip, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Open" : "Closed"; });

TEST_F(ScaleTest, TheWindowStaysInsideTheScreen)
{
    TForm1 &f = *w.form;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    const QRect area = f.screen()->availableGeometry();
    // At nine tenths of the screen the window cannot simply double: on a screen 1000 wide, 900
    // would become 1800, so the scaling has to cut it.
    f.resize(area.width() * 9 / 10, area.height() * 9 / 10);
    f.move(area.topLeft());
    f.SpinEdit1->setValue(192);
    ASSERT_EQ(f.ScaleValue, 192);
    f.layout()->activate();
    EXPECT_TRUE(area.contains(f.frameGeometry())) << f.frameGeometry().width() << "x" << f.frameGeometry().height();
    // The status bar and the scale control are on the screen.
    const QRect status(f.StatusBar1->mapToGlobal(QPoint(0, 0)), f.StatusBar1->size());
    EXPECT_TRUE(area.contains(status));
    // With the settings pane open too.
    f.SetBtnClick();
    ASSERT_TRUE(f.SplitView1->isVisible());
    f.layout()->activate();
    // A minimum wider than the screen would let the layout push the window over the edge, whatever
    // size it was given.
    EXPECT_LE(f.minimumSizeHint().width(), area.width());
    EXPECT_TRUE(area.contains(f.frameGeometry())) << f.frameGeometry().width() << "x" << f.frameGeometry().height();
    f.SetBtnClick();
    ASSERT_TRUE(w.settle());
    // Going back gives the window its own size again.
    f.SpinEdit1->setValue(96);
    // The same integer expressions as in the resize above, so the division rounds alike and the
    // sizes can be compared exactly.
    EXPECT_EQ(f.size(), QSize(area.width() * 9 / 10, area.height() * 9 / 10));
}

TEST_F(ScaleTest, StatusPanelsAndColumnsFitTheirTexts)
{
    TForm1 &f = *w.form;
    // Ending at 96 covers shrinking as well: a width left over from 192 would still fit, but one
    // cut too far would not.
    for (int dpi : {120, 144, 168, 192, 96}) {
        SCOPED_TRACE(dpi);
        f.SpinEdit1->setValue(dpi);
        for (int i : {0, 1, 3}) {
            const QLabel *panel = f.StatusPanels[i];
            EXPECT_GE(panel->sizeHint().width(), panel->fontMetrics().horizontalAdvance(panel->text())) << i;
            EXPECT_GE(f.StatusBar1->height(), panel->fontMetrics().height());
        }
        // The metrics are made anew for each scale, since the list's font has changed with it.
        const QFontMetrics list(f.folderView()->view()->reportView()->font());
        const int date = list.horizontalAdvance(f.folderView()->model()->cellText(0, FileListModel::colDate));
        EXPECT_GT(f.folderView()->view()->columnWidth(FileListModel::colDate), date);
    }
}

} // namespace
